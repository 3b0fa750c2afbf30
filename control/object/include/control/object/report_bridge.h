// The control's one seam to the report runtime: running a report, loading a report's saved
// settings into the control, and gathering a report's lists. The bridge module installs the
// real one; until then every control uses one that does nothing.
#pragma once
#include <cstdint>

namespace ktw::control {

class CKvocxCtrl;

// A bridge may raise automation errors (automation::DispatchError); they reach the caller of
// the property or method that ran it.
class ReportBridge {
 public:
  virtual ~ReportBridge() = default;
  // action 1: run and wait; 2: start the run and return.
  virtual void RunReportCore(CKvocxCtrl& ctl, int16_t action) = 0;
  // The report's saved settings into the control; the result of the LoadProperties method.
  virtual bool LoadProperties(CKvocxCtrl& ctl) = 0;
  // The report's own lists into the control. handle -1: the bridge opens and ends the
  // report itself.
  virtual void GatherReportLists(CKvocxCtrl& ctl, int32_t handle) = 0;
};

// The bridge new controls use. Installing null puts back the one that does nothing.
ReportBridge& InstalledReportBridge();
void InstallReportBridge(ReportBridge* bridge);

}  // namespace ktw::control
