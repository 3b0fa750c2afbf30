// The file and directory choosers of the pages, over the runtime's dialogs, and the filter
// lists they take.
#pragma once
#include <string>
#include <string_view>

#include "ui/window.h"

namespace ktw::control::pages {

// The filter text (its last character is the separator) as a double-NUL list of at most size
// characters. A text that does not fit is cut so that the list still ends in two NULs.
std::string MakeFilterList(std::string_view text, size_t size);
// The size the pages' filter lists are made with.
inline constexpr size_t kFilterListSize = 260;

// The classic directory chooser over owner. True with the directory, ending with "\", when
// one was chosen.
bool ChooseDirectory(ui::Window* owner, std::string_view initialFile,
                     std::string_view initialDirectory, std::string_view filter,
                     std::string_view defaultExtension, std::string_view title,
                     std::string* directory);

// The open dialog (path must exist, Help, no read-only box). True when a file was chosen:
// fileName is its name and directory the rest, up to and including its last "\". Cancel
// leaves both alone. No default extension is given: memo and output files take any name.
bool ChooseFile(ui::Window* owner, std::string_view initialFile,
                std::string_view initialDirectory, std::string_view filter,
                std::string_view title, std::string* fileName, std::string* directory);

}  // namespace ktw::control::pages
