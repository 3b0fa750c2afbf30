// The runtime message dialog and its helpers.
#include "runtime/dialogs/message.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/core/text_widths.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::dialogs {

using namespace ktw::ui;

namespace {

// Runs modal message boxes whose template, icon and default button are picked by a type number,
// which is the position in this table, so the order of the entries matters. ShowMessageDialog
// builds a handler on its stack and runs the template. The handler's OnInit sizes the box around
// the text, then fills in the text, icon and default button, and the pressed button's number ends
// the dialog and becomes the result. The stop messages go through the same route after a cursor
// change and a beep, with FormatOneValue filling in a single value where there is one.
constexpr MessageType kTypes[] = {
    {"DEx_Mess", IDI_EXCLAMATION, IDOK},    {"DYNY_Mess", IDI_QUESTION, IDYES},
    {"DYNN_Mess", IDI_QUESTION, IDNO},      {"DYNC_Mess", IDI_QUESTION, IDYES},
    {"DInfo_Mess", IDI_ASTERISK, IDOK},     {"DEx_Mess", IDI_HAND, IDOK},
    {"DOk_Can", IDI_EXCLAMATION, IDCANCEL}, {"DIgnore", IDI_HAND, IDOK},
    {"DYNCH_Mess", IDI_QUESTION, IDYES},
};

// The templates: text 200, icon place 201 and frame 202, then the buttons. Sizes are a start;
// LayoutMessageDialog places everything around the text.
DialogTemplate MessageTemplate(const char* name, std::vector<std::pair<int, const char*>> buttons,
                               int defaultButton) {
  DialogTemplate t{name, "", {0, 0, 220, 80}, {}};
  t.controls.push_back({kMessageIcon, WindowClass::Icon, "", {10, 12, 20, 20}});
  t.controls.push_back({kMessageText, WindowClass::Static, "", {40, 12, 170, 30}});
  t.controls.push_back({kMessageFrame, WindowClass::GroupBox, "", {4, 6, 212, 44}});
  int x = 10;
  for (auto [id, text] : buttons) {
    t.controls.push_back(
        {id,
         id == defaultButton ? WindowClass::DefaultButton : WindowClass::PushButton,
         text,
         {x, 58, 44, 14}});
    // A button of 44 and a gap of 6: the four buttons of DYNCH_Mess start at 10, 60, 110 and 160,
    // and the last ends at 204, inside the width of 220.
    x += 50;
  }
  return t;
}

// The names must match those in kTypes, since ShowMessageDialog runs a template by that name.
// DEx_Mess serves two types with one template because the icon is set in OnInit.
const TemplateRegistrar kTemplates[] = {
    TemplateRegistrar{MessageTemplate("DEx_Mess", {{IDOK, "OK"}}, IDOK)},
    TemplateRegistrar{MessageTemplate("DYNY_Mess", {{IDYES, "&Yes"}, {IDNO, "&No"}}, IDYES)},
    TemplateRegistrar{MessageTemplate("DYNN_Mess", {{IDYES, "&Yes"}, {IDNO, "&No"}}, IDNO)},
    TemplateRegistrar{MessageTemplate(
        "DYNC_Mess", {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}, IDYES)},
    TemplateRegistrar{MessageTemplate("DInfo_Mess", {{IDOK, "OK"}}, IDOK)},
    TemplateRegistrar{MessageTemplate("DOk_Can", {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}, IDCANCEL)},
    TemplateRegistrar{MessageTemplate("DIgnore", {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}, IDOK)},
    TemplateRegistrar{MessageTemplate(
        "DYNCH_Mess",
        {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}, {kHelpCommand, "&Help"}}, IDYES)},
};

class MessageDlgProc : public DialogHandler {
 public:
  MessageDlgProc(std::string text, std::string caption, int icon, int defaultButton)
      : text_(std::move(text)),
        caption_(std::move(caption)),
        icon_(icon),
        default_(defaultButton) {}

  bool OnInit(Dialog& d) override {
    // The layout measures the string passed to it, not the control's content, so it can run before
    // the text is set.
    LayoutMessageDialog(d, text_);
    d.SetText(caption_);
    if (Window* t = d.Child(kMessageText)) t->SetText(text_);
    DrawSystemIcon(d, kMessageIcon, icon_);
    d.SetDefaultId(default_);
    d.SetFocus(default_);
    return true;
  }
  // Every button, and the command 300 of the F1 hook, closes it with its number.
  bool OnCommand(Dialog& d, int id, int) override {
    d.EndDialog(id);
    return true;
  }

 private:
  std::string text_, caption_;
  int icon_, default_;
};

}  // namespace

const MessageType& MessageTypeInfo(int type) {
  // Negative and too large types fall back to entry 0, so the reference is valid for any number:
  // -1 and 9 both give DEx_Mess with the exclamation icon.
  return type >= 0 && type < static_cast<int>(std::size(kTypes)) ? kTypes[type] : kTypes[0];
}

const std::string& LibraryMessageCaption() {
  static const std::string caption;
  return caption;
}

int ShowMessageDialog(CKvDoc* doc, Window* parent, std::string_view text, std::string_view caption,
                      int type) {
  const MessageType& t = MessageTypeInfo(type);
  MessageDlgProc proc{std::string(text), std::string(caption), t.icon, t.defaultButton};
  intptr_t r = RunModalDialog(doc, parent, &proc, t.templateName, 0);
  // A result of zero or less is reported as IDCANCEL. A caller of a Yes/No type must therefore
  // expect IDCANCEL although that box has no Cancel button.
  return r <= 0 ? IDCANCEL : static_cast<int>(r);
}

void LayoutMessageDialog(Dialog& dlg, std::string_view text) {
  // With no text there is nothing to measure: the box keeps its template layout and is not centred
  // here.
  if (text.empty()) return;
  Host& host = CurrentHost();
  const SystemMetrics& m = host.metrics();
  // 1. Over the whole desktop: the controls' screen rectangles are then their own.
  dlg.Move({0, 0, m.cxScreen, m.cyScreen});
  Window* icon = dlg.Child(kMessageIcon);
  Window* msg = dlg.Child(kMessageText);
  Window* frame = dlg.Child(kMessageFrame);
  if (!icon || !msg || !frame) return;
  // 2.
  const Rect ir = icon->rect();
  // The order of this list is the order of the buttons from left to right. The last one found
  // gives its size to all of them.
  std::vector<Window*> buttons;
  for (int id : {IDOK, IDYES, IDNO, IDCANCEL, kHelpCommand})
    if (Window* b = dlg.Child(id)) buttons.push_back(b);
  int count = static_cast<int>(buttons.size());
  int bw = count ? buttons.back()->rect().cx : 0;
  int bh = count ? buttons.back()->rect().cy : 0;
  // 3.
  msg->Move({0, 0, 5, ir.cy});
  // The text starts 5 right of the icon and wraps at the middle of the screen: on a width of 1024
  // with the icon ending at 52, it starts at 57 and may be 455 wide.
  Rect bounds{ir.right() + 5, 20, m.cxScreen / 2 - (ir.right() + 5), ir.bottom() - 20};
  Rect measured = host.MeasureText(text, bounds,
                                   DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_EXTERNALLEADING);
  // 4.
  int tw = measured.cx;
  // A short text is widened so that the box has room for its buttons: three of 88 raise the width
  // to 269.
  if (tw < count * bw) tw = count * bw + 5;
  // The screen limit comes after the widening, so on a narrow screen it wins over the buttons'
  // need.
  tw = std::min(tw, m.cxScreen - ir.right() - 3 * (5 + m.cxDlgFrame));
  // At least the icon's height, so a one-line text still gets a frame that encloses the icon.
  int th = std::max(measured.cy, ir.cy);
  // 5.
  msg->Move({ir.right() + 5, 20, tw, th});
  frame->Move({5, 10, tw + ir.cx + 30, th + 30});
  // 6.
  int dw = frame->rect().right() + 2 * m.cxBorder + 10;
  int dh = frame->rect().bottom() + m.cyDlgFrame + bh + 20;
  dlg.Move({0, 0, dw, dh});
  // 7. Rows of four or five buttons start at the middle.
  int y = dh - 2 * (bh + 5) - m.cyDlgFrame;
  // For one to three buttons this is half the width of the row, counting gaps of 10. With a width
  // of 80, two buttons take 170 and start 85 left of the middle, three take 260 and start 130
  // left.
  int offset = count == 1 ? bw / 2 : count == 2 ? bw + 5 : count == 3 ? bw / 2 + bw + 10 : 0;
  int x = dw / 2 - m.cxDlgFrame - offset;
  for (Window* b : buttons) {
    b->Move({x, y, bw, bh});
    x += bw + 10;
  }
  // 8.
  CentreWindow(dlg);
}

int ShowStopMessage(CKvDoc* doc, Window* owner, std::string_view text) {
  WaitCursor(false);
  CurrentHost().Beep(0);
  return ShowMessageDialog(doc, owner, text.substr(0, kStopMessageMax), LibraryMessageCaption(),
                           kStopMessageType);
}

int ShowStopMessageArg(CKvDoc* doc, Window* owner, std::string_view format,
                       std::variant<int32_t, std::string_view> value) {
  // The formatted string is a temporary, but it lives until the whole call returns, which is after
  // the box has closed. The length limit applies to the result, with the value already filled in.
  return ShowStopMessage(doc, owner, FormatOneValue(format, value));
}

int ShowStopMessageActive(CKvDoc* doc, std::string_view text) {
  // Without an active dialog nothing is shown. The button pressed is not passed on, as the result
  // is 0 either way.
  if (Dialog* active = ActiveDialog()) ShowStopMessage(doc, active, text);
  return 0;
}

void ShowPlainMessage(CKvDoc*, std::string_view text) {
  // The document's owner window is never set, so the box has no owner.
  CurrentHost().MessageBox(nullptr, text, "VELUMINA", MB_TASKMODAL);
}

std::string FormatOneValue(std::string_view format, std::variant<int32_t, std::string_view> value) {
  std::string out;
  bool used = false;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    // Remembers where the '%' stood, so that an unfinished conversion at the end can be copied out
    // unchanged: "50%" stays "50%".
    size_t start = i - 1;
    std::string flags;
    // Only these three flags are known. In "%+d" the '+' is taken as the conversion itself, so the
    // output is "+d" and the value stays unused.
    while (i < format.size() && (format[i] == '-' || format[i] == '0' || format[i] == '#'))
      flags += format[i++];
    int width = 0, precision = -1;
    // Widths and precisions are held to a message's width so that one field cannot grow
    // without bound.
    constexpr int kFieldMax = static_cast<int>(rt::kMessageWidth);
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      width = std::min(kFieldMax, width * 10 + (format[i++] - '0'));
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A dot without digits means precision 0, while -1 means none was given; "%.s" therefore
      // prints an empty text.
      precision = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        precision = std::min(kFieldMax, precision * 10 + (format[i++] - '0'));
    }
    while (i < format.size() && (format[i] == 'l' || format[i] == 'h')) ++i;
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    char conv = format[i++];
    std::string body;
    switch (conv) {
      case 's':
      case 'c':
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': {
        if (used) break;  // only one value: a later conversion shows nothing
        used = true;
        // The specifier is rebuilt from the parsed parts, so the caller's format never reaches
        // snprintf. The length letters are dropped because the argument is passed as a plain int
        // or unsigned.
        std::string spec = "%" + flags + (width ? std::to_string(width) : "") +
                           (precision >= 0 ? "." + std::to_string(precision) : "");
        char buf[2200];
        if (conv == 's') {
          std::string s = std::holds_alternative<std::string_view>(value)
                              ? std::string(std::get<std::string_view>(value))
                              : std::to_string(std::get<int32_t>(value));
          std::string sp = "%";
          if (flags.find('-') != std::string::npos) sp += "-";
          if (width) sp += std::to_string(width);
          // Precision cuts the string here instead of going into the specifier: "%.3s" with
          // "Orders" gives "Ord".
          if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(precision);
          std::snprintf(buf, sizeof buf, (sp + "s").c_str(), s.c_str());
          body = buf;
          if (s.size() > sizeof buf - 1) body = s;  // wider than the buffer: the text itself
        } else {
          // A text value under a numeric conversion counts as 0, just as a number under 's' is
          // written in decimal, so format and value may disagree without a mismatched argument.
          int32_t n = std::holds_alternative<int32_t>(value) ? std::get<int32_t>(value) : 0;
          if (conv == 'c') {
            std::string sp = "%" + std::string(flags.find('-') != std::string::npos ? "-" : "") +
                             (width ? std::to_string(width) : "") + "c";
            std::snprintf(buf, sizeof buf, sp.c_str(), static_cast<unsigned char>(n));
          } else if (conv == 'd' || conv == 'i') {
            std::snprintf(buf, sizeof buf, (spec + "d").c_str(), static_cast<int>(n));
          } else {
            std::snprintf(buf, sizeof buf, (spec + conv).c_str(), static_cast<unsigned>(n));
          }
          body = buf;
        }
        break;
      }
      default:
        body = std::string(1, conv);  // "%%" and unknown conversions give the character
    }
    out += body;
  }
  return out;
}

void CentreWindow(Window& w) {
  const SystemMetrics& m = CurrentHost().metrics();
  Rect r = w.rect();
  // Adding 4 and clearing the low three bits rounds to the nearest multiple of 8: a box 301 wide
  // on a screen of 1024 gives 361, then 365, then 360.
  int x = ((m.cxScreen - r.cx) / 2 + 4) & ~7;
  int y = (m.cyScreen - r.cy) / 2;
  w.Move({x, y, r.cx, r.cy});
}

void DrawSystemIcon(Dialog& dlg, int controlNumber, int iconIdentifier) {
  if (Window* c = dlg.Child(controlNumber)) c->image = iconIdentifier;
}

int GetDialogFont() { return ANSI_VAR_FONT; }

int WaitCursor(bool on) {
  // No count is kept: one call with false brings the arrow back however many calls with true came
  // before.
  CurrentHost().SetCursor(on ? Cursor::Wait : Cursor::Arrow);
  return 1;
}

}  // namespace ktw::dialogs
