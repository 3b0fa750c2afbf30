// A person at the runtime's report chooser, for programs that call it through the C library
// only: a timer on the program's Qt event loop finds the chooser's window, picks a row and
// presses OK or Cancel, and answers whatever message box follows with its default button.
#pragma once

#include <string_view>

namespace ktw::ui::testing {

enum class ChooserAnswer { Ok, Cancel };
inline constexpr int kChooserRow = 1;  // the row picked before OK

// Arms the timer on the running QApplication. Each chooser shown is answered once.
void ArmChooserClicker(ChooserAnswer answer);
// How many choosers were answered so far.
int ChoosersAnswered();

// "OK" or "Cancel"; Cancel for anything else.
ChooserAnswer ParseChooserAnswer(std::string_view text);

}  // namespace ktw::ui::testing
