// The clicker of chooser_clicker.h. Loaded into a plain C program as well: there the program
// makes no QApplication (the desktop host does), so the clicker arms itself when one is made
// and KTW_TEST_CHOOSER_ANSWER says what to press.
#include "chooser_clicker.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <vector>

namespace ktw::ui::testing {
namespace {

constexpr char kAnswerVariable[] = "KTW_TEST_CHOOSER_ANSWER";
constexpr int kLookMs = 20;
// The chooser's window and its controls, as the desktop host names them.
constexpr char kChooserName[] = "DREPPICK";
constexpr char kListName[] = "id200";
constexpr char kOkName[] = "id1";
constexpr char kCancelName[] = "id2";

int answered = 0;
// By guarded pointer: a later chooser may be made where a deleted one was.
std::vector<QPointer<QWidget>> seen;

bool Seen(const QWidget* w) {
  for (const QPointer<QWidget>& p : seen)
    if (p == w) return true;
  return false;
}

void Look(ChooserAnswer answer) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto* box = qobject_cast<QMessageBox*>(top)) {
      // What the library says after a pick (the sample's data source is not there).
      if (QAbstractButton* b =
              box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
        b->click();
      return;
    }
    if (top->objectName() != QLatin1String(kChooserName) || Seen(top)) continue;
    seen.emplace_back(top);
    if (answer == ChooserAnswer::Ok) {
      auto* list = top->findChild<QListWidget*>(QLatin1String(kListName));
      if (list && list->count() > kChooserRow)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(kChooserRow)).center());
    }
    const char* button = answer == ChooserAnswer::Ok ? kOkName : kCancelName;
    if (auto* b = top->findChild<QPushButton*>(QLatin1String(button))) {
      ++answered;
      QTest::mouseClick(b, Qt::LeftButton);
    }
    return;
  }
}

// For a program that makes no QApplication itself: armed when the desktop host makes one.
void ArmFromEnvironment() {
  if (const char* text = std::getenv(kAnswerVariable); text && *text)
    ArmChooserClicker(ParseChooserAnswer(text));
}
Q_COREAPP_STARTUP_FUNCTION(ArmFromEnvironment)

}  // namespace

void ArmChooserClicker(ChooserAnswer answer) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [answer] { Look(answer); });
  timer->start(kLookMs);
}

int ChoosersAnswered() { return answered; }

ChooserAnswer ParseChooserAnswer(std::string_view text) {
  return text == "OK" ? ChooserAnswer::Ok : ChooserAnswer::Cancel;
}

}  // namespace ktw::ui::testing
