/*
 * Checks the texts that describe a schedule: first each builder alone, then InfoRecordToScreen,
 * which combines them and hands the results to a ScheduleView. RecordingView stands in for the
 * window and keeps the texts by label name. The masks are strings of flags: in Days and ExDays the
 * first character is a switch and the next seven are Sunday to Saturday, while Ord starts with
 * "last", followed by the first, second and so on.
 */
#include <gtest/gtest.h>

#include <map>

#include "scheduler/common/sch_info.h"

namespace ktw::scheduler {
namespace {

// Keeps the latest text for each label, so the size of the map is the number of different labels
// set.
class RecordingView : public ScheduleView {
 public:
  void SetLabel(ScheduleLabel label, std::string_view text) override {
    labels[std::string(ScheduleLabelName(label))] = std::string(text);
  }
  std::map<std::string, std::string> labels;
};

const std::string kNoDates(32, '0');

// The Ord mask with the given positions set.
std::string Ord(std::initializer_list<int> positions) {
  std::string out = kNoDates;
  // Positions count from 1 and must stay within 1 to 32. Ord({1, 2, 16}) sets characters 0, 1 and
  // 15, which as dates read last day, first day and 15.
  for (int p : positions) out[static_cast<size_t>(p - 1)] = '1';
  return out;
}

TEST(ScheduleTexts, Builders) {
  struct Case {
    std::string_view what;
    std::string got;
    std::string_view want;
  };
  // In GetDays "00101001" has characters 2, 4 and 7 set, giving Mon, Wed, Sat; a "1" in front
  // gives "Specific Date" instead. An empty second argument makes GetOrdinal read the mask as
  // dates, where position p above 2 is day p - 1. With weekdays given, the same positions become
  // 1st, 2nd and so on, and "last" moves to the end of the list.
  const Case cases[] = {
      {"freq once", GetFreq("O"), "Once"},
      {"freq by first character", GetFreq("Monthly"), "Monthly"},
      {"freq quarterly", GetFreq("Q"), "Quarterly"},
      {"freq annual", GetFreq("A"), "Annually"},
      {"freq semimonthly", GetFreq("S"), "Semimonthly"},
      {"freq unknown", GetFreq("X"), ""},
      {"freq empty", GetFreq(""), ""},
      {"year calendar", GetYearType("0"), "Calendar"},
      {"year fiscal", GetYearType("1"), "Fiscal"},
      {"year other", GetYearType("2"), ""},
      {"exdays off", GetExDays("01000001"), "Use All Days"},
      {"exdays on", GetExDays("11000001"), "Sun, Sat"},
      {"exdays on, nothing excluded", GetExDays("10000000"), ""},
      {"exdays any switch but 0", GetExDays("T0100000"), "Mon"},
      {"exdays empty is off", GetExDays(""), "Use All Days"},
      {"days once shows the date", GetDays("1111", "O", "03/05/1998", false), "03/05/1998"},
      {"days daily, all", GetDays("00000000", "D", "", true), "Every day."},
      {"days daily, excluded", GetDays("00000000", "D", "", false),
       "Every day except for excluded days."},
      {"days specific", GetDays("10100000", "M", "", false), "Specific Date"},
      {"days weekdays", GetDays("00101001", "W", "", false), "Mon, Wed, Sat"},
      {"days none", GetDays("00000000", "W", "", false), "N/A"},
      {"days short mask", GetDays("001", "W", "", false), "Mon"},
      {"ord dates none", GetOrdinal(kNoDates, ""), "N/A"},
      {"ord dates last", GetOrdinal(Ord({1}), ""), "last day"},
      {"ord dates first", GetOrdinal(Ord({2}), ""), "first day"},
      {"ord dates first last 15", GetOrdinal(Ord({1, 2, 16}), ""), "first day, last day, 15"},
      {"ord dates day 2 and 31", GetOrdinal(Ord({3, 32}), ""), "2, 31"},
      {"ord dates short mask", GetOrdinal("0001", ""), "3"},
      {"ord dates long mask is cut", GetOrdinal(kNoDates + "1", ""), "N/A"},
      {"ord weekday", GetOrdinal(Ord({2, 4}), "Mon"), "1st, 3rd Mon"},
      {"ord weekday last", GetOrdinal(Ord({1, 3}), "Mon, Fri"), "2nd, last Mon, Fri"},
      {"ord weekday only last", GetOrdinal(Ord({1}), "Tue"), "last Tue"},
      {"ord weekday 4th", GetOrdinal(Ord({5}), "Sun"), "4th Sun"},
      {"ord weekday none", GetOrdinal(kNoDates, "Mon"), " Mon"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

InfoRecord Schedule(std::string_view freq, std::string_view days, std::string_view exDays,
                    std::string ord) {
  // Start, year type and sentence are the same in each row, so the test can compare those labels
  // with fixed texts. User name and password are filled in although no label shows them.
  InfoRecord info;
  info.SD = "03/05/1998";
  info.ST = "14:07";
  info.Freq = freq;
  info.Days = days;
  info.ExDays = exDays;
  info.Ord = std::move(ord);
  info.UFY = "0";
  info.Des = "sentence";
  info.Username = "user";
  info.Password = "secret";
  return info;
}

TEST(ScheduleTexts, InfoRecordToScreen) {
  struct Case {
    std::string_view what;
    InfoRecord info;
    std::string_view exDays, days, freq, ord;
  };
  // Only the monthly rows without the specific-date switch pass their weekdays on to the ordinals:
  // "00101000" with Ord({2, 4}) gives "1st, 3rd Mon, Wed". The weekly row reads Ord({3}) as a date
  // and shows "2". For daily rows the exclusion switch decides the sentence, so "10000000"
  // mentions excluded days although it excludes none.
  const Case cases[] = {
      {"unknown frequency", Schedule("", "00101000", "01000001", Ord({2})), "Use All Days",
       "Mon, Wed", "", "first day"},
      {"daily with nothing excluded", Schedule("D", "00000000", "10000000", kNoDates), "",
       "Every day except for excluded days.", "Daily", "N/A"},
      {"daily, all days", Schedule("D", "00000000", "01000001", kNoDates), "Use All Days",
       "Every day.", "Daily", "N/A"},
      {"monthly, specific dates", Schedule("M", "10000000", "01000001", Ord({1, 2, 16})),
       "Use All Days", "Specific Date", "Monthly", "first day, last day, 15"},
      {"monthly, weekdays", Schedule("M", "00101000", "01000001", Ord({2, 4})), "Use All Days",
       "Mon, Wed", "Monthly", "1st, 3rd Mon, Wed"},
      {"once ignores the days", Schedule("O", "10101010", "11000001", kNoDates), "Sun, Sat",
       "03/05/1998", "Once", "N/A"},
      {"weekly shows dates mode", Schedule("W", "00100000", "01000001", Ord({3})), "Use All Days",
       "Mon", "Weekly", "2"},
      // A malformed mask shows what the due rule will run: exclusion on, days read as "1" only.
      {"malformed masks", Schedule("M", "0Y1", "x0000001", "01"), "Sat", "Mon", "Monthly",
       "1st Mon"},
  };
  for (const Case& c : cases) {
    RecordingView view;
    InfoRecordToScreen(c.info, view);
    // Counted before the lookups below, because operator[] on the map adds an entry for a label
    // that was never set.
    EXPECT_EQ(view.labels.size(), 8u) << c.what;
    EXPECT_EQ(view.labels["lblSD"], "03/05/1998") << c.what;
    EXPECT_EQ(view.labels["lblST"], "14:07") << c.what;
    EXPECT_EQ(view.labels["lblExDays"], c.exDays) << c.what;
    EXPECT_EQ(view.labels["lblDays"], c.days) << c.what;
    EXPECT_EQ(view.labels["lblUFY"], "Calendar") << c.what;
    EXPECT_EQ(view.labels["lblFreq"], c.freq) << c.what;
    EXPECT_EQ(view.labels["lblOrd"], c.ord) << c.what;
    EXPECT_EQ(view.labels["lblDes"], "sentence") << c.what;
  }
}

TEST(ScheduleTexts, DefaultScheduleRunsOnceAtTheGivenStart) {
  InfoRecord info;
  // Old values are put in first to show that DefaultSchInfo clears them and does not just leave
  // the fields alone.
  info.Username = "left over";
  info.Password = "left over";
  DefaultSchInfo(info, "12/19/2026", "11:08");
  EXPECT_EQ(info.Days, "00000000");
  EXPECT_EQ(info.ExDays, "01000001");
  EXPECT_EQ(info.UFY, "0");
  EXPECT_EQ(info.Ord, kNoDates);
  EXPECT_EQ(info.Freq, "O");
  EXPECT_EQ(info.Des, "Run once beginning today.");
  EXPECT_EQ(info.Username, "");
  EXPECT_EQ(info.Password, "");

  RecordingView view;
  InfoRecordToScreen(info, view);
  // The whole map is compared, so an extra label fails as well as a missing one. The frequency is
  // "O", so lblDays repeats the start date.
  const std::map<std::string, std::string> want = {{"lblSD", "12/19/2026"},
                                                   {"lblST", "11:08"},
                                                   {"lblExDays", "Use All Days"},
                                                   {"lblDays", "12/19/2026"},
                                                   {"lblUFY", "Calendar"},
                                                   {"lblFreq", "Once"},
                                                   {"lblOrd", "N/A"},
                                                   {"lblDes", "Run once beginning today."}};
  EXPECT_EQ(view.labels, want);
}

}  // namespace
}  // namespace ktw::scheduler
