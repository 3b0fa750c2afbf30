// ktw_qt_caller OK|Cancel LIBRARY [thread]: a Qt program of a user's that calls the runtime
// library's report chooser through the C header only (it knows nothing of the window model), with a
// timer of its own that presses OK or Cancel in the chooser. Prints the report chosen (an empty
// line for none) and how many choosers its timer answered; exit code 3 when the library's
// dialog made an application object of its own. With "thread" the chooser is called from a
// second thread, where no widget may be made.
#include <QApplication>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "chooser_clicker.h"
#include "ktrpt32.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: ktw_qt_caller OK|Cancel LIBRARY [thread]\n");
    return 2;
  }
  namespace t = ktw::ui::testing;
  t::ArmChooserClicker(t::ParseChooserAnswer(argv[1]));
  char libBuf[261] = "", repBuf[261] = "", dsBuf[64] = "";
  std::string(argv[2]).copy(libBuf, sizeof libBuf - 1);
  auto choose = [&] {
    const int32_t h = chooseReport("Samples", libBuf, sizeof libBuf, repBuf, sizeof repBuf, "", "",
                                   dsBuf, sizeof dsBuf);
    if (h) endReport(h);
  };
  if (argc == 4 && std::string_view(argv[3]) == "thread")
    std::thread(choose).join();
  else
    choose();
  std::printf("%s\nanswered %d\n", repBuf, t::ChoosersAnswered());
  return QCoreApplication::instance() == &app ? 0 : 3;
}
