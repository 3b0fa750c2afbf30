// The control's side of its conversation with the report runtime library: how a run gets a
// report handle, the fixed order in which the properties are applied to it, how the run's
// answer becomes LastErrorCode, LastErrorString and LastErrorPage, and how a report's saved
// settings and lists are read back into the properties.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "control/bridge/runtime_api.h"
#include "control/object/kvocx_ctrl.h"
#include "control/object/report_bridge.h"

namespace ktw::control::bridge {

// Buffer sizes of the conversation; a text is refused rather than cut when it does not fit,
// since a cut filter or data source would run another query or connect elsewhere.
inline constexpr int32_t kTextBufferSize = 1024;  // texts sent with the set calls
inline constexpr int32_t kNameBufferSize = 260;   // report and library names
inline constexpr int32_t kDataSourceLimit = 32;   // characters of a data source
inline constexpr int32_t kDataSourceBufferSize = kDataSourceLimit + 1;
inline constexpr int32_t kRunMessageSize = 256;
inline constexpr int32_t kListErrorSize = 200;
inline constexpr int32_t kFieldBufferSize = 129;
inline constexpr int32_t kJoinTableBufferSize = 256;
inline constexpr int32_t kJoinAliasBufferSize = 11;  // the ten characters an alias may have
inline constexpr int32_t kParamNameBufferSize = 130;
inline constexpr int32_t kParamValueBufferSize = 1025;
inline constexpr int32_t kReplaceBufferSize = 1025;
inline constexpr int32_t kLetterBufferSize = 2;
inline constexpr int kMaxReportJoins = 9;
inline constexpr int kMaxReportParameters = 10;

// GatherReportLists with this handle opens (and ends) the report the properties name.
inline constexpr int32_t kOpenReportItself = -1;

inline constexpr std::string_view kReportMissingMessage =
    "A report or report pick value is required";
inline constexpr std::string_view kNoReportMessage = "No Report Specified";
inline constexpr std::string_view kNotOpenedMessage = "The report could not be opened";
inline constexpr std::string_view kLoadingCaption = "Loading Report Properties";

class RuntimeBridge final : public ReportBridge {
 public:
  // api must outlive the bridge.
  explicit RuntimeBridge(const RuntimeApi& api) : api_(api) {}

  // ---- the seam ----
  void RunReportCore(CKvocxCtrl& ctl, int16_t action) override;
  bool LoadProperties(CKvocxCtrl& ctl) override;
  void GatherReportLists(CKvocxCtrl& ctl, int32_t handle) override { GatherLists(ctl, handle); }

  // ---- the steps, each as the control's operation of the same name ----
  // True when every property reached the handle; a refusal has been recorded otherwise.
  bool ApplyReportProperties(CKvocxCtrl& ctl, int32_t handle);
  bool RecordRunError(CKvocxCtrl& ctl, int32_t handle);
  void StoreRunResult(CKvocxCtrl& ctl);
  bool ReportMissing(CKvocxCtrl& ctl);
  // After a creating call failed. True when the failure is recorded; raises 380 with the
  // library's message when it has a real one to tell.
  bool HandleCreationFailure(CKvocxCtrl& ctl);
  void ReadSavedReportSettings(CKvocxCtrl& ctl, int32_t handle);
  bool GatherLists(CKvocxCtrl& ctl, int32_t handle);

  // The list readers: a list the enumeration ended with a real error on is discarded.
  std::string ReportSortFieldList(int32_t handle);
  std::string ReportGroupFieldList(int32_t handle);
  std::string SuitableFieldList(int32_t handle, int32_t kind);
  bool ReadReportJoinList(CKvocxCtrl& ctl, int32_t handle);
  bool ReadReportParameterList(CKvocxCtrl& ctl, int32_t handle);
  bool ReadReportReplaceList(CKvocxCtrl& ctl, int32_t handle);

  // The number a join override is sent under: the position of its alias among the report's
  // own joins (ReportsRTString), or slot + 1 for an alias the report does not have.
  static int32_t JoinNumber(const KvocxProperties& p, int slot);

 private:
  // A refusal of the control's own (a text too long): recorded like a failed call.
  void RecordOwnError(CKvocxCtrl& ctl, int16_t code, std::string_view message);
  // True when the last enumeration of the handle ended on "no more entries" (or nothing).
  bool EnumerationEndedCleanly(int32_t handle);

  const RuntimeApi& api_;
};

// Binds the runtime library once and installs the bridge over it for new controls. When the
// library or an entry is missing, the reason is written to `log` and the module's factories
// refuse every object. True when the bridge is installed.
bool StartRuntimeBridge(std::FILE* log = stderr);
// The same over a given binding (tests).
bool StartRuntimeBridge(const RuntimeBinding& binding, std::FILE* log);

}  // namespace ktw::control::bridge
