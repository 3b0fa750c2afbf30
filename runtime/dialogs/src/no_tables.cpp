// "NOTABLES" and "NODSTABLES", and the NODSTABLES step of the table chooser.
#include "runtime/dialogs/no_tables.h"

#include <utility>

#include "runtime/core/text_widths.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/table_chooser.h"
#include "runtime/dialogs/tables_path.h"
#include "ui/modal.h"

namespace ktw::rt {

using namespace ktw::ui;
using namespace no_tables;

namespace {

// Paths from this length on are shortened to fit the label.
constexpr size_t kLongPathLabel = 26;
constexpr size_t kShortenedPathSize = 41;
constexpr int kExclamationIcon = 0x7F03;
// What a driver description is read into.
constexpr size_t kDriverDescriptionSize = 256;

const DialogTemplate NoTablesTemplate(const char* name, bool withConnect) {
  DialogTemplate t{
      name,
      "",
      {0, 0, 220, 100},
      {
          {kHeading,
           WindowClass::Static,
           "No table names were found for this Data Source",
           {36, 8, 176, 8}},
          {kDataSourceLabel, WindowClass::Static, "Data Source:", {36, 24, 70, 8}},
          {kDataSourceText, WindowClass::Static, "", {110, 24, 100, 8}},
          {kDriverLabel, WindowClass::Static, "Database Driver:", {36, 36, 70, 8}},
          {kDriverText, WindowClass::Static, "", {110, 36, 100, 8}},
          {kDatabaseLabel, WindowClass::Static, "Database/Directory:", {36, 48, 70, 8}},
          {kDatabaseText, WindowClass::Static, "", {110, 48, 100, 8}},
          {kIcon, WindowClass::Icon, "", {8, 8, 20, 20}},
          {IDCANCEL, WindowClass::DefaultButton, "Cancel", {20, 78, 56, 14}},
          {kConfigure, WindowClass::PushButton, "&Configure...", {82, 78, 56, 14}},
      }};
  // Only the template run by RunNoTables has the Connect button, so kConnect cannot come from a
  // button of the other dialog.
  if (withConnect)
    t.controls.push_back({kConnect, WindowClass::PushButton, "Co&nnect...", {144, 78, 56, 14}});
  return t;
}
const TemplateRegistrar kNoTablesRegistrar{NoTablesTemplate(kNoTablesTemplate, true)};
const TemplateRegistrar kNoDsTablesRegistrar{NoTablesTemplate(kNoDsTablesTemplate, false)};

// One handler serves both dialogs, and dsName_ tells them apart. OnInit uses the child windows
// without a null check, so each template run with it must contain the text and icon controls that
// NoTablesTemplate creates.
class NoTablesDlgProc : public DialogHandler {
 public:
  // dsName: the data source to show ("NODSTABLES"); empty shows the active one ("NOTABLES").
  explicit NoTablesDlgProc(KvDataSourceState& ds, std::string dsName = {})
      : ds_(ds), dsName_(std::move(dsName)) {}
  bool OnInit(Dialog& d) override {
    d.SetText("Report Runtime");
    DataSourceConnection* a = ds_.DBIactiveConnection();
    // A named source that is also the active one, compared without regard to case, is treated as
    // active, so its details come from the open connection.
    bool showsActive = dsName_.empty() || (a && EqualsNoCase(a->name, dsName_));
    d.Child(kDataSourceText)->SetText(!dsName_.empty() ? dsName_ : a ? a->name : "");
    char db[BufferSize(kPathWidth)] = {};
    // Only shown: a connection made to ask for it is not kept.
    int got = showsActive ? ds_.DBIactiveDatabaseName(db, sizeof db)
                          : ds_.DBIgetDatabaseName(dsName_.c_str(), db, sizeof db, false);
    // With any result but 1 the database text stays blank and the dialog still opens.
    if (got == 1) {
      std::string text = db;
      if (text.size() >= kLongPathLabel) text = dialogs::ShortenPath(text, kShortenedPathSize);
      d.Child(kDatabaseText)->SetText(text);
    }
    char driver[kDriverDescriptionSize] = {};
    // The driver query takes no source name and answers for the active connection, so for another
    // source the text is left empty rather than showing the wrong driver.
    if (showsActive && ds_.DBIgetDriverDescription(driver, sizeof driver) == 1)
      d.Child(kDriverText)->SetText(driver);
    d.Child(kIcon)->image = kExclamationIcon;
    return false;
  }
  bool OnCommand(Dialog& d, int id, int) override {
    // The button's number is the dialog's result, which NoDsTablesFlow compares with kConfigure.
    // Other commands are swallowed and leave the dialog open.
    if (id == IDCANCEL || id == kConfigure || id == kConnect) d.EndDialog(id);
    return true;
  }

 private:
  KvDataSourceState& ds_;
  std::string dsName_;
};

}  // namespace

intptr_t RunNoTables(KvDataSourceState& ds, CKvDoc* doc, Window* parent) {
  NoTablesDlgProc proc(ds);
  return RunModalDialog(doc, parent, &proc, kNoTablesTemplate, 0);
}

intptr_t RunNoDsTables(KvDataSourceState& ds, CKvDoc* doc, Window* parent,
                       const std::string& dsName) {
  NoTablesDlgProc proc(ds, dsName);
  return RunModalDialog(doc, parent, &proc, kNoDsTablesTemplate, 0);
}

// Returns 0 only when the user chose Configure and the setup succeeded; a cancel, a dialog that
// did not run and a failed setup all give 1.
int TableChooser::NoDsTablesFlow(Window* tableDialog, const std::string& name) {
  if (RunNoDsTables(ds, doc, tableDialog, name) != kConfigure) return 1;
  if (ds.DBIconfigureDataSource(name.c_str()) == 1) {
    // The lists are dropped only after a successful setup; on the other paths they are left as
    // they were.
    DropLists();
    return 0;
  }
  // The name is passed as a text view, which selects the string form of the value for "%s". The
  // message belongs to the table dialog, since the NODSTABLES box has already closed.
  dialogs::ShowStopMessageArg(doc, tableDialog, "Unable to find or load the setup DLL for %s",
                              std::string_view(name));
  return 1;
}

}  // namespace ktw::rt
