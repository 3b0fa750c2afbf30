// frmShowLog: one run-log row, read-only.
#include "scheduler/service/run_log_dialogs.h"

#include <string>

#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::scheduler {
namespace {

constexpr int kCaptionBase = 300;
constexpr int kRowHeight = 12;

struct FieldRow {
  int id;
  const char* caption;
  LogField field;
  bool edit;
};
constexpr FieldRow kRows[] = {
    {kShowLogReport, "Report:", LogField::Report, true},
    {kShowLogPath, "Path:", LogField::Path, true},
    {kShowLogDescription, "Description:", LogField::Description, false},
    {kShowLogStartingDate, "Starting Date:", LogField::StartingDate, false},
    {kShowLogStartingTime, "Starting Time:", LogField::StartingTime, false},
    {kShowLogEndingDate, "Ending Date:", LogField::EndingDate, false},
    {kShowLogEndingTime, "Ending Time:", LogField::EndingTime, false},
    {kShowLogStatus, "Status:", LogField::Status, false},
};

ui::DialogTemplate ShowLogTemplate() {
  ui::DialogTemplate t{
      std::string(kShowLogTemplate), std::string(kShowLogCaption), {0, 0, 240, 130}, {}};
  int y = 5;
  for (const FieldRow& r : kRows) {
    t.controls.push_back({kCaptionBase + (r.id - kShowLogReport),
                          ui::WindowClass::Static,
                          r.caption,
                          {5, y + 2, 60, 8},
                          ui::SS_NOPREFIX});
    if (r.edit)
      t.controls.push_back({r.id,
                            ui::WindowClass::Edit,
                            "",
                            {70, y, 165, 11},
                            ui::ES_READONLY | ui::ES_AUTOHSCROLL | ui::Not(ui::WS_TABSTOP)});
    else
      t.controls.push_back(
          {r.id, ui::WindowClass::Static, "", {70, y + 2, 165, 8}, ui::SS_NOPREFIX});
    y += kRowHeight;
  }
  t.controls.push_back({ui::IDOK, ui::WindowClass::DefaultButton, "OK", {95, y + 4, 50, 14}});
  return t;
}

const ui::TemplateRegistrar kShowLog{ShowLogTemplate()};

struct ShowLogHandler : ui::DialogHandler {
  LogTable& lt;
  bool alwaysOnTop;
  ShowLogHandler(LogTable& t, bool top) : lt(t), alwaysOnTop(top) {}
  bool OnInit(ui::Dialog& d) override {
    const ui::SystemMetrics& m = ui::CurrentHost().metrics();
    const ui::Rect r = d.rect();
    d.Move({(m.cxScreen - r.cx) / 2, (m.cyScreen - r.cy) / 2, r.cx, r.cy});
    d.SetTopmost(alwaysOnTop);
    for (const FieldRow& row : kRows)
      if (ui::Window* w = d.Child(row.id)) w->SetText(lt.Text(row.field));
    return false;
  }
  bool OnCommand(ui::Dialog& d, int id, int) override {
    if (id != ui::IDOK && id != ui::IDCANCEL) return false;
    d.EndDialog(id);
    return true;
  }
};

}  // namespace

void ShowLogRecord(LogTable& lt, bool alwaysOnTop, ui::Window* owner) {
  ShowLogHandler handler(lt, alwaysOnTop);
  ui::RunDialog(&handler, kShowLogTemplate, owner, 0);
}

}  // namespace ktw::scheduler
