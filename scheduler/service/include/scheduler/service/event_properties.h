// formProp, "Properties": the read-only event properties window of the background scheduler,
// filled from the current record (InitProperties).
#pragma once
#include <string>
#include <string_view>

#include "scheduler/common/sch_record.h"
#include "ui/window.h"

namespace ktw::scheduler {

inline constexpr std::string_view kPropertiesTemplate = "FORMPROP";

enum PropertiesControl : int {
  kLblEvent = 400,
  kLblDescription,
  kFraSchedule,
  kLblSD,
  kLblST,
  kLblFreq,
  kLblUFY,
  kLblDays,
  kLblExDays,
  kLblOrd,
  kLblDes,
  kFraReportEvent,
  kLblOutputType,
  kLblOutFilename,
  kFraSystemEvent,
  kLblCmdLine,
  kCmdPropOK = 1,
};

// The output type shown for a destination code: 0 "Saved" ... 7 "RTF File", and 12 and 13 as
// the editor names them; "Unknown" for any other code.
std::string OutputTypeText(int destinationCode);

// Shows the record's properties modally over `owner`.
void ShowEventProperties(const SchRecord& record, bool alwaysOnTop, ui::Window* owner);

}  // namespace ktw::scheduler
