// The model's texts are Windows-1252; Qt's are Unicode. Every text crossing between them goes
// through these two, so no widget ever shows the single-byte form.
#pragma once
#include <QString>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace ktw::ui::qt {

inline QString ToQt(std::string_view ansi) {
  return QString::fromStdString(platform::AnsiToUtf8(ansi));
}
inline std::string FromQt(const QString& text) { return platform::Utf8ToAnsi(text.toStdString()); }

}  // namespace ktw::ui::qt
