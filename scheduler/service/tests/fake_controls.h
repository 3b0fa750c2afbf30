// Report controls that record what the runner asks of them, behind the forms interface: the
// driving sequence is checked call by call without a report run behind it.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/variant.h"
#include "scheduler/service/hosted_control.h"

namespace ktw::scheduler::testing {

// "put 38 'r.ktw'", "put 11 True", "put 1 2", "get 4".
inline std::string Describe(const automation::Variant& v) {
  using automation::VarType;
  switch (v.type()) {
    case VarType::Bstr:
      return "'" + v.bstr() + "'";
    case VarType::Bool:
      return v.boolean() ? "True" : "False";
    case VarType::I2:
      return std::to_string(v.i2());
    default:
      return std::string(automation::VarTypeName(v.type()));
  }
}

struct RecordingControl final : HostedReportControl {
  std::string name;  // "ktw" or "kvw": the prefix of its calls in the log
  std::vector<std::string>* log = nullptr;
  int16_t last_error = 0;
  int16_t error_of_run = 0;        // what a run (Action 1 or 2) leaves in LastErrorCode
  automation::DISPID raising = 0;  // this put raises `raised`
  EventError raised{0, ""};
  std::function<void()> on_run;

  void Put(automation::DISPID id, const automation::Variant& v) override {
    log->push_back(name + " put " + std::to_string(id) + " " + Describe(v));
    if (id == raising) throw raised;
    if (id == ktw_dispid::kLastErrorCode) last_error = v.i2();
    if (id == ktw_dispid::kAction) {
      if (on_run) on_run();
      last_error = error_of_run;
    }
  }
  automation::Variant Get(automation::DISPID id) override {
    log->push_back(name + " get " + std::to_string(id));
    return id == ktw_dispid::kLastErrorCode ? automation::Variant::I2(last_error)
                                            : automation::Variant();
  }
};

struct RecordingForms final : ReportControlForms {
  std::vector<std::string> log;
  RecordingControl ktw, kvw;
  bool kvw_missing = true;  // the older control is absent unless a test registers one
  RecordingForms() {
    ktw.name = "ktw";
    kvw.name = "kvw";
    ktw.log = kvw.log = &log;
  }
  HostedReportControl& KtwControl() override { return ktw; }
  HostedReportControl& KvwControl() override {
    if (kvw_missing) throw EventError{kComponentsMissing, "not registered"};
    return kvw;
  }
};

}  // namespace ktw::scheduler::testing
