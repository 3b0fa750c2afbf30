// The event editing of the scheduler editor's main window.
#include "scheduler/editor/event_editing.h"

#include "scheduler/store/schedule_dialog.h"

namespace ktw::scheduler {

std::string OutputToString(int) { return {}; }
void CreateEventEditingPages(ui::Window&) {}

EventEditing::EventEditing(EditorWindow& window) : window_(window) {}
EventEditing::~EventEditing() = default;

void EventEditing::FillOutputList() {}
void EventEditing::FormInitialize() {}
void EventEditing::ToolTipSetCaption(bool on) { tooltips_ = on; }
void EventEditing::ShowDefaultSchedule() {}
void EventEditing::MnuFileNew() {}
void EventEditing::CmdAdd() {}
bool EventEditing::AddEvent() { return false; }
void EventEditing::CmdSch() {}
void EventEditing::CmdChange() {}
void EventEditing::CmdRemove() {}
void EventEditing::RunNow() {}
int EventEditing::ExitCheck() { return 0; }
bool EventEditing::OnCommand(int, int) { return false; }
void EventEditing::InitChange(FormChange&) const {}
bool EventEditing::ChangeFormToRec(const FormChange&) { return false; }

}  // namespace ktw::scheduler
