// formChange, "Change Event".
#include "scheduler/editor/change_dialog.h"

namespace ktw::scheduler {

void FormChange::Show(ui::Window*, const Filler&) {}
int FormChange::AddEvent(ui::Dialog&) { return kChangeDeclined; }

}  // namespace ktw::scheduler
