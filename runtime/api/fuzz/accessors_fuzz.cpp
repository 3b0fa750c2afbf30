// Walks every list enumeration of a report handle whose lists come from arbitrary bytes
// (fields, aliases, binary sort and group levels, relation values, replace text), with buffer
// sizes taken from the input, and sets list values from the input as a caller would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/api/c_convention.h"
#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/report_source.h"
#include "runtime/core/runtime_app.h"

using namespace ktw::rt;

namespace {

// A forward-only cursor over bytes it does not own, so the data must outlive it. Reads past the
// end give zeros or shortened text instead of touching memory outside the range, which lets the
// code below parse input of any length without checking for errors.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  uint32_t Word() { return Byte() | Byte() << 8 | uint32_t{Byte()} << 16 | uint32_t{Byte()} << 24; }
  // One length byte, so at most 255 characters, and the text stops early when the input does: a
  // length of 5 followed by just two bytes gives a two-character string. The bytes are taken as
  // they are, NULs included.
  std::string Text() {
    size_t n = Byte();
    std::string s;
    while (n-- && p_ < end_) s += static_cast<char>(*p_++);
    return s;
  }
  bool Done() const { return p_ >= end_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// An in-memory report whose lists are filled before the handle is created. Each enumeration has
// its own position, so walks of different lists can be interleaved without disturbing one another.
struct BytesReport : ReportSource {
  std::vector<FieldEntry> fields;
  std::vector<AliasEntry> aliases;
  std::vector<std::string> sorts, groups, relations, params;
  std::optional<std::string> replace;
  size_t s = 0, g = 0, r = 0, u = 0;

  Result<void> ReadReportHeader() override { return Success(); }
  Result<std::string> ReadDataSourceName() override { return std::string("DS"); }
  Result<void> ReadAliasesAndFields(CReportHandle& h) override {
    h.fields = fields;
    h.aliases = aliases;
    return Success();
  }
  Result<std::string> FillKey(KeySource) override { return std::string(); }
  // The position resets only when first is set. At the end, neither i nor o changes, so further
  // calls keep answering End. With two entries, the calls give l[0], l[1], End, End.
  static ReadResult Next(const std::vector<std::string>& l, size_t& i, bool first, std::string& o) {
    if (first) i = 0;
    if (i >= l.size()) return ReadResult::End;
    o = l[i++];
    return ReadResult::Found;
  }
  Result<ReadResult> NextSortEntry(bool f, std::string& e) override { return Next(sorts, s, f, e); }
  Result<ReadResult> NextGroupEntry(bool f, std::string& e) override {
    return Next(groups, g, f, e);
  }
  Result<ReadResult> NextRelationValue(bool f, std::string& v) override {
    return Next(relations, r, f, v);
  }
  Result<ReadResult> NextUserParameter(bool f, std::string& n) override {
    return Next(params, u, f, n);
  }
  Result<std::optional<std::string>> ReadReplaceText() override { return replace; }
  void Close() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A function-level static, so the application starts once per process and not for each input.
  static bool started = App().InitInstance();
  (void)started;
  Input in(data, size);
  auto report = std::make_unique<BytesReport>();
  const bool library = in.Byte() & 1;
  // The remainder bounds the list: a byte of 35 gives 35 % 16 = 3 fields. Once the input is used
  // up, the counts read as 0 and the remaining lists stay empty.
  for (int n = in.Byte() % 16; n > 0; --n) {
    FieldEntry f;
    f.name = in.Text();
    f.aliasNumber = static_cast<int32_t>(in.Word());
    f.fieldId = in.Word();
    f.attributes = in.Word();
    f.extraAttributes = in.Word();
    f.kind = in.Byte();
    report->fields.push_back(f);
  }
  // Braces evaluate left to right, so the alias text is read before its number.
  for (int n = in.Byte() % 8; n > 0; --n) report->aliases.push_back({in.Text(), in.Byte()});
  for (int n = in.Byte() % 10; n > 0; --n) report->sorts.push_back(in.Text());
  for (int n = in.Byte() % 10; n > 0; --n) report->groups.push_back(in.Text());
  for (int n = in.Byte() % 6; n > 0; --n) report->relations.push_back(in.Text());
  for (int n = in.Byte() % 4; n > 0; --n) report->params.push_back(in.Text());
  // Keeps a report without replace text (no value) distinct from one whose replace text is empty.
  if (in.Byte() & 1) report->replace = in.Text();

  // The source and the mode are set before the record is built. The lambda may capture locals by
  // reference because the work runs before this call returns.
  int32_t h = CreateReportHandle([&](CReportHandle& handle) {
    handle.libraryMode = library;
    handle.report = std::move(report);
    return Answer(handle.errorInfo, handle.BuildRuntimeRecord(nullptr, 0));
  });
  // Nothing to end here: the failed object now sits in slot 0, and the next failed creation
  // replaces it.
  if (!h) return 0;

  std::vector<char> a(256), b(256);
  // Each pass takes at least three bytes, so the loop ends with the input. The last pass may run
  // partly on zeros.
  while (!in.Done()) {
    // Sizes come out from 0 to 255, within the 256 bytes allocated.
    const int32_t sa = in.Byte() % 257, sb = in.Byte() % 257;
    // Refilled before each call, so a NUL found afterwards was written by this call and not left
    // by an earlier one.
    std::fill(a.begin(), a.end(), 'x');
    std::fill(b.begin(), b.end(), 'x');
    int32_t r = 0;
    // The input picks the order too, so a "next" call can come before its "first", or after a
    // setter has changed the list.
    const uint8_t op = in.Byte() % 12;
    switch (op) {
      case 0:
        r = Export_getFirstFieldName(h, a.data(), sa);
        break;
      case 1:
        r = Export_getNextFilteredFieldName(h, a.data(), sa, in.Byte() % 3);
        break;
      case 2:
        r = Export_getFirstSortField(h, a.data(), sa);
        break;
      case 3:
        r = Export_getNextSortField(h, a.data(), sa);
        break;
      case 4:
        r = Export_getNextGroupField(h, a.data(), sa);
        break;
      case 5:
        r = Export_getNextJoinInfo(h, a.data(), sa, b.data(), sb);
        break;
      case 6:
        r = Export_getFirstJoinInfo(h, a.data(), sa, b.data(), sb);
        break;
      case 7:
        r = Export_getNextReplace(h, a.data(), sa);
        break;
      case 8:
        // One more input bit selects which of the two functions is called, since both take the
        // same arguments.
        r = (in.Byte() & 1 ? Export_getFirstUserParam : Export_getNextUserParam)(h, a.data(), sa,
                                                                                 b.data(), sb);
        break;
      case 9:
        // The temporary string lives until the call returns. Setters leave r at 0, so the buffer
        // checks below do not apply to them.
        Export_setSortField(h, in.Text().c_str(), in.Byte() % 10);
        break;
      case 10:
        Export_setJoinInfo(h, in.Text().c_str(), in.Text().c_str(), in.Byte() % 8);
        break;
      case 11:
        Export_setGroupField(h, in.Text().c_str(), in.Byte() % 10);
        break;
    }
    // A success always leaves a terminated text within the caller's size.
    if (r == 1 && std::find(a.begin(), a.begin() + sa, '\0') == a.begin() + sa) __builtin_trap();
    // The join and user-parameter walks fill a second buffer under the same rule.
    const bool pair = op == 5 || op == 6 || op == 8;
    // With sb at 0 the searched range is empty, so reporting success for a zero-size buffer traps
    // as well.
    if (pair && r == 1 && std::find(b.begin(), b.begin() + sb, '\0') == b.begin() + sb)
      __builtin_trap();
  }
  // Frees the numbered slot; otherwise the table would fill after 100 successful inputs in the
  // same process.
  EndReportHandle(h);
  return 0;
}
