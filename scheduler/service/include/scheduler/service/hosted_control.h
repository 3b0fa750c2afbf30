// The report controls the event runner drives, each on its hidden host form: frmKTWRun holds
// the report control "VELUMINA.ReportControl.1", frmKVWRun the older xBase report control. A
// form creates its control through the registry on first use and keeps it between events.
// Both are reached late-bound by dispatch identifier, behind HostedReportControl, so that a
// test (or a stand-in of the older control) can take a form's place.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/create_object.h"
#include "automation/dispatch.h"
#include "automation/host_site.h"
#include "automation/variant.h"

namespace ktw::scheduler {

// A run-time error of an event step: the number the runner's handler reads, and its text.
struct EventError {
  int32_t number;
  std::string description;
};

// The error a missing component raises: a control that cannot be created counts as it.
inline constexpr int32_t kComponentsMissing = 367;

// Identifiers the runner uses on the report control (its dispatch interface's contract).
namespace ktw_dispid {
inline constexpr automation::DISPID kAction = 1;
inline constexpr automation::DISPID kLastErrorCode = 4;
inline constexpr automation::DISPID kDestination = 9;
inline constexpr automation::DISPID kDisplayError = 10;
inline constexpr automation::DISPID kDisplayStatus = 11;
inline constexpr automation::DISPID kPrintFileName = 19;
inline constexpr automation::DISPID kReportName = 38;
inline constexpr automation::DISPID kPassword = 55;
inline constexpr automation::DISPID kUsername = 56;
}  // namespace ktw_dispid
// The older control's: only these and their order are known of it.
namespace kvw_dispid {
inline constexpr automation::DISPID kAction = 1;
inline constexpr automation::DISPID kLastErrorCode = 4;
inline constexpr automation::DISPID kDestination = 9;
inline constexpr automation::DISPID kOutputFile = 23;
inline constexpr automation::DISPID kReportName = 46;
}  // namespace kvw_dispid

// The action values both controls take.
inline constexpr int16_t kActionRunAndWait = 1;
inline constexpr int16_t kActionStart = 2;

inline constexpr std::string_view kReportControlProgId = "VELUMINA.ReportControl.1";
// The older control is an outside component; nothing here registers it.
inline constexpr std::string_view kOlderReportControlProgId = "KVW32.ReportControl.1";

// One hosted control, driven by identifier. Both calls raise EventError when the control
// raises an error or the value does not convert to the property's type.
class HostedReportControl {
 public:
  virtual ~HostedReportControl() = default;
  virtual void Put(automation::DISPID dispid, const automation::Variant& value) = 0;
  virtual automation::Variant Get(automation::DISPID dispid) = 0;
};

// The two hidden forms. Each raises EventError (kComponentsMissing) when its control cannot
// be created or its saved settings cannot be loaded.
class ReportControlForms {
 public:
  virtual ~ReportControlForms() = default;
  virtual HostedReportControl& KtwControl() = 0;  // frmKTWRun
  virtual HostedReportControl& KvwControl() = 0;  // frmKVWRun
};

// The error number of a failed dispatch call, as the runner's handler sees it: an error the
// control raised gives its own number (the low word of a control error), a type mismatch 13,
// an overflow 6, an unknown member 438; anything else its result code.
int32_t ErrorNumberOf(const automation::CallResult& call);

// A hidden form with one control created through the registry. The control sees run time
// (the form's ambient user mode), and starts from the saved settings file when there is one,
// else from a new control's defaults. Created on first use, kept until the form goes.
class ControlForm final : public HostedReportControl, private automation::HostSite {
 public:
  // settingsFile empty: none is looked for. dirs: where the control's module may be loaded.
  ControlForm(std::string progId, std::filesystem::path settingsFile,
              std::vector<std::filesystem::path> dirs);
  ~ControlForm() override;
  ControlForm(const ControlForm&) = delete;
  ControlForm& operator=(const ControlForm&) = delete;

  void Put(automation::DISPID dispid, const automation::Variant& value) override;
  automation::Variant Get(automation::DISPID dispid) override;
  // Creates the control now when it does not exist yet (raises as above).
  automation::Dispatch& Control();
  bool created() const { return object_.dispatch() != nullptr; }

 private:
  bool AmbientUserMode() override { return true; }
  std::string prog_id_;
  std::filesystem::path settings_file_;
  std::vector<std::filesystem::path> dirs_;
  automation::ObjectHandle object_;
};

// Where frmKTWRun's saved control settings live: Root()/scheduler/frmKTWRun.ctl.
std::filesystem::path KtwRunSettingsFile();

// The forms of this process: frmKTWRun with its settings file, frmKVWRun without one.
class RegisteredControlForms final : public ReportControlForms {
 public:
  // dirs: where the controls' modules may be loaded (the product's directories by default).
  explicit RegisteredControlForms(std::vector<std::filesystem::path> dirs = {});
  HostedReportControl& KtwControl() override { return ktw_; }
  HostedReportControl& KvwControl() override { return kvw_; }

 private:
  ControlForm ktw_;
  ControlForm kvw_;
};

// The forms every StatusClass uses unless given others: made on first use, kept for the
// process, so a control's settings persist from one event to the next.
ReportControlForms& ProcessControlForms();
// Releases them (the program's end); the next use makes them again.
void ReleaseProcessControlForms();

}  // namespace ktw::scheduler
