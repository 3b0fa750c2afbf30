// Host plumbing: the process's current host, message-box button rules and the fixed text measure.
#include "ui/host.h"

#include <algorithm>

#include "ui/default_host.h"

namespace ktw::ui {

namespace {
// Returned by reference so that ScopedHost can assign through it; null means nothing is installed
// and CurrentHost falls back to DefaultHost.
Host*& Installed() {
  static Host* host = nullptr;
  return host;
}
}  // namespace

Host& CurrentHost() {
  Host* h = Installed();
  return h ? *h : DefaultHost();
}

// Remembers the host it replaces and puts it back on destruction, so scopes may nest but must end
// in the reverse order of their creation. Only the address is kept: the host has to outlive the
// scope.
ScopedHost::ScopedHost(Host& host) : previous_(Installed()) { Installed() = &host; }
ScopedHost::~ScopedHost() { Installed() = previous_; }

std::vector<int> MessageBoxButtons(uint32_t type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int MessageBoxDefault(uint32_t type) {
  std::vector<int> b = MessageBoxButtons(type);
  // A zero-based button index: MB_YESNO with 0x100 gives 1, so IDNO. An index past the last button
  // falls back to the first, so MB_OKCANCEL with 0x200 answers IDOK.
  size_t which = (type >> 8) & 0xF;  // MB_DEFBUTTON1..4 = 0x000, 0x100, 0x200, 0x300
  return which < b.size() ? b[which] : b[0];
}

Rect MeasureFixedText(const SystemMetrics& m, std::string_view text, const Rect& bounds,
                      uint32_t flags) {
  // Lines broken at CR LF or LF and, with DT_WORDBREAK, between words at the bounds' width;
  // every character is charWidth wide, a tab 8 characters with DT_EXPANDTABS.
  int maxWidth = std::max(bounds.cx, m.charWidth);
  int widest = 0, lines = 0;
  std::string line;
  auto width = [&](std::string_view s) {
    int w = 0;
    for (char c : s) w += (c == '\t' && (flags & DT_EXPANDTABS)) ? 8 * m.charWidth : m.charWidth;
    return w;
  };
  // Counts a line even when it is empty, so blank lines add to the height.
  auto flush = [&] {
    widest = std::max(widest, width(line));
    ++lines;
    line.clear();
  };
  size_t i = 0;
  // The <= gives empty text one pass and text ending in a newline a last empty one: "" measures
  // one line, "a\n" two.
  while (i <= text.size()) {
    size_t end = text.find('\n', i);
    std::string_view para =
        text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    if (!(flags & DT_WORDBREAK)) {
      line.assign(para);
      flush();
    } else {
      size_t p = 0;
      line.clear();
      while (p < para.size()) {
        size_t sp = para.find(' ', p);
        std::string_view word =
            para.substr(p, sp == std::string_view::npos ? std::string_view::npos : sp - p);
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        // An empty line takes its word whatever the width, so a word wider than the bounds stays
        // whole and widest can exceed maxWidth. With charWidth 5 and maxWidth 20, "ab cde" would
        // need 30, so it becomes two lines and widest is 15.
        if (!line.empty() && width(candidate) > maxWidth) {
          flush();
          line.assign(word);
        } else {
          line = candidate;
        }
        if (sp == std::string_view::npos) break;
        p = sp + 1;
      }
      flush();
    }
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  // The fixed font has no external leading, so DT_EXTERNALLEADING changes nothing here.
  return Rect{bounds.x, bounds.y, widest, lines * m.lineHeight};
}

Rect Host::MeasureText(std::string_view text, const Rect& bounds, uint32_t flags) const {
  return MeasureFixedText(metrics(), text, bounds, flags);
}

// ---- notification-area icons ----

namespace {
std::string CutTip(std::string_view tip) {
  return std::string(tip.substr(0, kNotifyTipLength));
}
}  // namespace

const NotifyIcon* Host::FindNotifyIcon(const Window& owner, int id) const {
  for (const NotifyIcon& icon : icons_)
    if (icon.owner == &owner && icon.id == id) return &icon;
  return nullptr;
}

// Owner and id together identify an icon. A duplicate is refused: the existing icon keeps its tip
// and message, and OnNotifyIconsChanged is not called.
bool Host::AddNotifyIcon(Window& owner, int id, uint32_t callbackMessage, std::string_view tip) {
  if (FindNotifyIcon(owner, id)) return false;
  icons_.push_back({&owner, id, callbackMessage, CutTip(tip)});
  OnNotifyIconsChanged();
  return true;
}

bool Host::ModifyNotifyTip(Window& owner, int id, std::string_view tip) {
  // The cast is sound because the icon lives in this object's own icons_ and this method is not
  // const.
  auto* icon = const_cast<NotifyIcon*>(FindNotifyIcon(owner, id));
  if (!icon) return false;
  icon->tip = CutTip(tip);
  OnNotifyIconsChanged();
  return true;
}

bool Host::DeleteNotifyIcon(Window& owner, int id) {
  auto it = std::find_if(icons_.begin(), icons_.end(),
                         [&](const NotifyIcon& i) { return i.owner == &owner && i.id == id; });
  if (it == icons_.end()) return false;
  icons_.erase(it);
  OnNotifyIconsChanged();
  return true;
}

bool Host::NotifyIconEvent(Window& owner, int id, uint32_t mouseMessage) {
  const NotifyIcon* icon = FindNotifyIcon(owner, id);
  Dialog* dlg = owner.OwningDialog();
  if (!icon || !dlg) return false;
  // Posted, not handled here: the icon's id and the mouse message travel as the two parameters of
  // the callback message.
  dlg->Post(icon->callbackMessage, id, static_cast<intptr_t>(mouseMessage));
  return true;
}

}  // namespace ktw::ui
