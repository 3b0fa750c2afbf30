// The pages' choosers: the runtime's classic directory dialog with a context of their own,
// and the general open dialog.
#include "control/pages/choosers.h"

#include "runtime/dialogs/context.h"
#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/file_dialog.h"

namespace ktw::control::pages {

namespace {

// The most of an initial file name the open dialog's buffer takes.
constexpr size_t kFileBufferChars = 260;

// What the directory dialog needs of a report handle, for a page that has none: the chosen
// directory.
class PageDialogContext final : public dialogs::DialogContext {
 public:
  CKvDoc* document() override { return nullptr; }
  void LoadDefaultPrinter() override {}
  dialogs::PrinterNames printer() const override { return {}; }
  void set_printer(const dialogs::PrinterNames&) override {}
  void set_chosen_directory(std::string_view path) override { chosen_ = path; }
  const std::string& chosen() const { return chosen_; }

 private:
  std::string chosen_;
};

}  // namespace

std::string MakeFilterList(std::string_view text, size_t size) {
  if (size < 2) return std::string(size, '\0');
  if (text.empty()) return std::string(2, '\0');
  const char separator = text.back();
  std::string list(text.substr(0, size - 1));
  for (char& c : list)
    if (c == separator) c = '\0';
  if (list.size() < text.size()) {
    // Cut: two NULs still end the list within the buffer.
    list.resize(size - 2);
    list.append(2, '\0');
  } else {
    list += '\0';  // the text's own last separator is the first of the two
  }
  return list;
}

bool ChooseDirectory(ui::Window* owner, std::string_view initialFile,
                     std::string_view initialDirectory, std::string_view filter,
                     std::string_view defaultExtension, std::string_view title,
                     std::string* directory) {
  PageDialogContext ctx;
  if (dialogs::ChooseDirectoryClassic(ctx, owner, initialFile, initialDirectory, filter,
                                      defaultExtension, title) == 0)
    return false;
  *directory = ctx.chosen();
  return true;
}

bool ChooseFile(ui::Window* owner, std::string_view initialFile, std::string_view initialDirectory,
                std::string_view filter, std::string_view title, std::string* fileName,
                std::string* directory) {
  dialogs::OpenFileRequest r;
  r.initialDirectory = std::string(initialDirectory);
  r.filter = MakeFilterList(filter, kFilterListSize);
  r.fileName = std::string(initialFile.substr(0, kFileBufferChars));
  r.title = std::string(title);
  r.pathMustExist = true;
  r.help = true;
  dialogs::FileChoice choice;
  if (!dialogs::GetOpenFileName(r, owner, choice)) return false;
  *directory = choice.directory;
  *fileName = choice.names.front();
  return true;
}

}  // namespace ktw::control::pages
