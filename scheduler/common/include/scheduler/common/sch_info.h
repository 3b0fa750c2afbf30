// SchInfo: the human-readable schedule texts of an InfoRecord, written into a schedule view
// (the editor's main window, the background scheduler's event properties window), and the
// default schedule of a new event. Masks are read through scheduler/common/sch_record.h.
#pragma once
#include <string>
#include <string_view>

#include "scheduler/common/sch_record.h"

namespace ktw::scheduler {

// The eight text members of a schedule view, named as the windows name them.
enum class ScheduleLabel { lblSD, lblST, lblExDays, lblDays, lblUFY, lblFreq, lblOrd, lblDes };
inline constexpr int kScheduleLabelCount = 8;
// "lblSD" ... "lblDes".
std::string_view ScheduleLabelName(ScheduleLabel label);

// A window that shows a schedule.
class ScheduleView {
 public:
  virtual ~ScheduleView() = default;
  virtual void SetLabel(ScheduleLabel label, std::string_view text) = 0;
};

// Writes all eight texts; Username and Password are never shown.
void InfoRecordToScreen(const InfoRecord& info, ScheduleView& view);
// The schedule of a new event: once, at the given start, exclusions off with Sunday and
// Saturday preset.
void DefaultSchInfo(InfoRecord& info, std::string_view startDate, std::string_view startTime);

// "O..." => "Once" ... "A..." => "Annually"; "" for any other first character.
std::string GetFreq(std::string_view freq);
// "0..." => "Calendar", "1..." => "Fiscal", else "".
std::string GetYearType(std::string_view ufy);
// "Use All Days" with exclusion off, else the excluded day names ("10000001" => "Sat").
std::string GetExDays(std::string_view exDays);
// The days text: the start date for once, the every-day sentences for daily, "Specific Date"
// in date mode, else the chosen day names or "N/A". allDays: the excluded-days text is
// "Use All Days".
std::string GetDays(std::string_view days, std::string_view freq, std::string_view startDate,
                    bool allDays);
// The dates or ordinals of Ord. An empty daysText asks for date mode ("first day, last day,
// 15"); otherwise weekday mode, ending in the days text ("2nd, last Mon, Fri").
std::string GetOrdinal(std::string_view ord, std::string_view daysText);

}  // namespace ktw::scheduler
