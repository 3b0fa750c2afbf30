// Report handles for the accessor tests: a fresh library per test, and handles whose record is
// built from a report made in the test (its fields, aliases, levels, relations, parameters).
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/api/c_convention.h"
#include "runtime/api/testing/frame_fixture.h"
#include "runtime/core/report_handle.h"
#include "runtime/core/report_source.h"

using ktw::rt::CReportHandle;

// A report made in the test, read through the narrow interface the record builder uses.
struct TestReport : ktw::rt::ReportSource {
  std::string dataSource = "SALES";
  std::map<ktw::rt::KeySource, std::string> fills;
  std::vector<std::string> sorts, groups, relations, params;
  std::optional<std::string> replace;
  std::vector<ktw::rt::FieldEntry> fields;
  std::vector<ktw::rt::AliasEntry> aliases;

  ktw::rt::Result<void> ReadReportHeader() override { return ktw::rt::Success(); }
  ktw::rt::Result<std::string> ReadDataSourceName() override { return dataSource; }
  ktw::rt::Result<void> ReadAliasesAndFields(CReportHandle& h) override {
    h.fields = fields;
    h.aliases = aliases;
    return ktw::rt::Success();
  }
  ktw::rt::Result<std::string> FillKey(ktw::rt::KeySource source) override {
    auto it = fills.find(source);
    return it == fills.end() ? std::string() : it->second;
  }
  ktw::rt::Result<ktw::rt::ReadResult> NextSortEntry(bool f, std::string& e) override {
    return Next(sorts, sortPos_, f, e);
  }
  ktw::rt::Result<ktw::rt::ReadResult> NextGroupEntry(bool f, std::string& e) override {
    return Next(groups, groupPos_, f, e);
  }
  ktw::rt::Result<ktw::rt::ReadResult> NextRelationValue(bool f, std::string& v) override {
    return Next(relations, relPos_, f, v);
  }
  ktw::rt::Result<ktw::rt::ReadResult> NextUserParameter(bool f, std::string& n) override {
    return Next(params, paramPos_, f, n);
  }
  ktw::rt::Result<std::optional<std::string>> ReadReplaceText() override { return replace; }
  void Close() override {}

 private:
  static ktw::rt::ReadResult Next(const std::vector<std::string>& list, size_t& pos, bool first,
                                  std::string& out) {
    if (first) pos = 0;
    if (pos >= list.size()) return ktw::rt::ReadResult::End;
    out = list[pos++];
    return ktw::rt::ReadResult::Found;
  }
  size_t sortPos_ = 0, groupPos_ = 0, relPos_ = 0, paramPos_ = 0;
};

class AccessorFrame : public RuntimeFrame {
 protected:
  // A handle whose record is built from `report`; libraryMode says which form its sort and
  // group levels take (2-byte field ids in a library, 4-byte ids in a report file).
  static int32_t OpenReport(TestReport report, bool libraryMode = true) {
    return ktw::rt::CreateReportHandle([&](CReportHandle& h) {
      h.libraryMode = libraryMode ? 1 : 0;
      h.libraryPath = "C:\\REPORTS\\SALES.RP5";
      h.reportName = "Monthly";
      h.report = std::make_unique<TestReport>(std::move(report));
      return ktw::rt::Answer(h.errorInfo, h.BuildRuntimeRecord(nullptr, 0));
    });
  }
  static CReportHandle& H(int32_t handle) { return *ktw::rt::PeekReportHandle(handle); }
  // The value a key holds now, as the runtime program would be given it.
  static std::string Effective(int32_t handle, const char* key) {
    ktw::rt::Result<const char*> value = H(handle).GetJobValue(key);
    return value ? std::string(value.value()) : std::string("<none>");
  }
  // A report level as the report file keeps it: entry number, field id, direction byte.
  static std::string Level(uint8_t n, uint32_t fieldId, bool ascending, bool libraryMode) {
    std::string bytes(1, static_cast<char>(n));
    bytes += static_cast<char>(fieldId & 0xFF);
    bytes += static_cast<char>((fieldId >> 8) & 0xFF);
    if (!libraryMode) {
      bytes += static_cast<char>((fieldId >> 16) & 0xFF);
      bytes += static_cast<char>((fieldId >> 24) & 0xFF);
    }
    bytes += static_cast<char>(ascending ? 1 : 0);
    return bytes;
  }
  static ktw::rt::FieldEntry Field(std::string name, int32_t alias, uint32_t id,
                                   uint32_t attributes = 0, uint8_t kind = 0, uint32_t extra = 0) {
    ktw::rt::FieldEntry f;
    f.name = std::move(name);
    f.aliasNumber = alias;
    f.fieldId = id;
    f.attributes = attributes;
    f.kind = kind;
    f.extraAttributes = extra;
    return f;
  }
};
