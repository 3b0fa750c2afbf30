// formProp: an event's properties, read-only.
#include "scheduler/service/event_properties.h"

#include <charconv>

#include "scheduler/common/sch_info.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::scheduler {
namespace {

// Shows one event record in a modal, read-only dialog. The template is built in code and
// registered during static initialisation, under the name that ShowEventProperties later passes to
// RunDialog. As the dialog opens, its handler copies the plain fields straight into the controls.
// The schedule takes a detour: its fields go into an InfoRecord, and InfoRecordToScreen hands the
// texts back label by label through View. Nothing is written back to the record.
constexpr int kCaptionBase = 500;

ui::DialogTemplate PropertiesTemplate() {
  using ui::WindowClass;
  ui::DialogTemplate t{std::string(kPropertiesTemplate), "Properties", {0, 0, 260, 230}, {}};
  auto& c = t.controls;
  c.push_back(
      {kLblEvent, WindowClass::Edit, "", {5, 5, 250, 11}, ui::ES_READONLY | ui::ES_AUTOHSCROLL});
  c.push_back({kCaptionBase, WindowClass::Static, "Description:", {5, 20, 50, 8}});
  // SS_NOPREFIX shows an ampersand in the event's text as it is, instead of turning it into an
  // underlined letter.
  c.push_back({kLblDescription, WindowClass::Static, "", {60, 20, 195, 8}, ui::SS_NOPREFIX});
  c.push_back({kFraSchedule, WindowClass::GroupBox, "Schedule", {5, 32, 250, 110}});
  // Table order is screen order. Eight rows, 12 units apart from 42, put the last at 126 to 134,
  // inside the group box that ends at 142; another row needs a taller box and everything below it
  // moved.
  const struct {
    int id;
    const char* caption;
  } schedule[] = {{kLblSD, "Starting Date:"}, {kLblST, "Starting Time:"},
                  {kLblFreq, "Frequency:"},   {kLblUFY, "Use Fiscal Year:"},
                  {kLblDays, "Days:"},        {kLblExDays, "Excluded Days:"},
                  {kLblOrd, "Ordinal:"},      {kLblDes, "Description:"}};
  int y = 42;
  for (const auto& s : schedule) {
    // A caption's id is its value label's id plus the base, which leaves the plain id to the
    // control the handler fills.
    c.push_back({kCaptionBase + s.id, WindowClass::Static, s.caption, {10, y, 60, 8}});
    c.push_back({s.id, WindowClass::Static, "", {75, y, 175, 8}, ui::SS_NOPREFIX});
    y += 12;
  }
  c.push_back({kFraReportEvent, WindowClass::GroupBox, "Report Event", {5, 145, 250, 35}});
  c.push_back({kCaptionBase + kLblOutputType, WindowClass::Static, "Output to:", {10, 155, 60, 8}});
  c.push_back({kLblOutputType, WindowClass::Static, "", {75, 155, 175, 8}, ui::SS_NOPREFIX});
  c.push_back(
      {kCaptionBase + kLblOutFilename, WindowClass::Static, "Output file name:", {10, 167, 60, 8}});
  c.push_back({kLblOutFilename, WindowClass::Static, "", {75, 167, 175, 8}, ui::SS_NOPREFIX});
  c.push_back({kFraSystemEvent, WindowClass::GroupBox, "System Event", {5, 182, 250, 22}});
  c.push_back({kCaptionBase + kLblCmdLine, WindowClass::Static, "Command Line:", {10, 192, 60, 8}});
  c.push_back({kLblCmdLine, WindowClass::Static, "", {75, 192, 175, 8}, ui::SS_NOPREFIX});
  c.push_back({kCmdPropOK, WindowClass::DefaultButton, "OK", {105, 210, 50, 14}});
  return t;
}

// Built before main runs, so the template is known by the time a dialog asks for it.
const ui::TemplateRegistrar kProperties{PropertiesTemplate()};

// Text that does not start with a number, or one too large for an int, gives 0. Trailing text is
// ignored ("12x" gives 12), but a leading blank is not skipped (" 5" gives 0).
int Number(std::string_view text) {
  int n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

struct View : ScheduleView {
  ui::Dialog& d;
  explicit View(ui::Dialog& dlg) : d(dlg) {}
  void SetLabel(ScheduleLabel label, std::string_view text) override {
    // Relies on the schedule ids running consecutively from kLblSD in the order IdOrder gives;
    // renumbering one means changing both.
    if (ui::Window* w = d.Child(kLblSD + static_cast<int>(IdOrder(label)))) w->SetText(text);
  }
  // The labels' ids run in the window's order, not the enumeration's.
  static int IdOrder(ScheduleLabel label) {
    switch (label) {
      case ScheduleLabel::lblSD:
        return 0;
      case ScheduleLabel::lblST:
        return 1;
      case ScheduleLabel::lblFreq:
        return 2;
      case ScheduleLabel::lblUFY:
        return 3;
      case ScheduleLabel::lblDays:
        return 4;
      case ScheduleLabel::lblExDays:
        return 5;
      case ScheduleLabel::lblOrd:
        return 6;
      case ScheduleLabel::lblDes:
        return 7;
    }
    return 0;
  }
};

struct PropertiesHandler : ui::DialogHandler {
  // Held by reference, so the caller's record must live until the dialog has closed.
  const SchRecord& record;
  bool alwaysOnTop;
  PropertiesHandler(const SchRecord& r, bool top) : record(r), alwaysOnTop(top) {}
  bool OnInit(ui::Dialog& d) override {
    const ui::SystemMetrics& m = ui::CurrentHost().metrics();
    const ui::Rect r = d.rect();
    // Centres the window and keeps its size: 400 wide on a 1000 wide screen starts at 300.
    d.Move({(m.cxScreen - r.cx) / 2, (m.cyScreen - r.cy) / 2, r.cx, r.cy});
    // InitProperties.
    d.SetTopmost(alwaysOnTop);
    d.SetText("Properties - " + record.EventName);
    d.Child(kLblEvent)->SetText(record.EventPath + record.EventName);
    d.Child(kLblDescription)->SetText(record.Description);
    d.Child(kLblOutFilename)->SetText(record.OutputFile);
    d.Child(kLblCmdLine)->SetText(record.CmdLine);
    InfoRecord info;
    info.SD = record.SD;
    info.ST = record.ST;
    info.Days = record.Days;
    info.ExDays = record.ExDays;
    info.UFY = record.UFY;
    info.Ord = record.Ord;
    info.Freq = record.Freq;
    info.Des = record.Des;
    View view(d);
    InfoRecordToScreen(info, view);
    // Type 0 is a report event; an empty or unreadable type counts as one too, because Number
    // gives 0 for it.
    const bool report = Number(record.EventType) == 0;
    d.Child(kFraReportEvent)->Show(report);
    d.Child(kLblOutputType)->Show(report);
    d.Child(kLblOutFilename)->Show(report);
    d.Child(kFraSystemEvent)->Show(!report);
    d.Child(kLblCmdLine)->Show(!report);
    if (report) d.Child(kLblOutputType)->SetText(OutputTypeText(Number(record.OutputDest)));
    return false;
  }
  bool OnCommand(ui::Dialog& d, int id, int) override {
    // Cancel closes the dialog just as OK does, since there is nothing to discard. Other commands
    // are reported as not handled.
    if (id != kCmdPropOK && id != ui::IDCANCEL) return false;
    d.EndDialog(id);
    return true;
  }
};

}  // namespace

std::string OutputTypeText(int code) {
  // Answered before the table is searched. An empty or unreadable destination arrives here as 0 as
  // well and reads "Saved".
  if (code == 0) return "Saved";
  for (const OutputDestination& o : kOutputDestinations)
    if (o.code == code) return std::string(o.text);
  return "Unknown";
}

void ShowEventProperties(const SchRecord& record, bool alwaysOnTop, ui::Window* owner) {
  // The handler lives on this stack frame, which is enough because RunDialog returns only after
  // the dialog has ended.
  PropertiesHandler handler(record, alwaysOnTop);
  ui::RunDialog(&handler, kPropertiesTemplate, owner, 0);
}

}  // namespace ktw::scheduler
