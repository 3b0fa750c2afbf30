// The report file dialog (an open-file dialog model with the data-source panel) and the
// readers that peek at a report compound file's data-source records.
#include "runtime/dialogs/report_file.h"

#include <new>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "doclib/KvDoc.h"
#include "doclib/KvRecords.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/storage.h"
#include "platform/text.h"
#include "runtime/core/text_widths.h"
#include "runtime/datasource/datasource.h"
#include "runtime/datasource/document_link.h"
#include "runtime/dialogs/filters.h"
#include "runtime/dialogs/library_report_picker.h"
#include "ui/modal.h"

namespace ktw::rt {

namespace {

namespace plat = ktw::platform;
using ui::Dialog;
using ui::Window;
using ui::WindowClass;

// The complete old-style open dialog with the data-source combo box.
const ui::TemplateRegistrar kFileTemplate{{
    kReportFileTemplate,
    "Open",
    {0, 0, 280, 164},
    {
        {0, WindowClass::Static, "File &Name:", {6, 6, 76, 10}},
        {kFileNameEdit, WindowClass::Edit, "", {6, 16, 90, 12}},
        {kFileList, WindowClass::ListBox, "", {6, 32, 90, 68}, ui::LBS_SORT},
        {0, WindowClass::Static, "&Directories:", {110, 6, 92, 9}},
        {kDirectoryText, WindowClass::Static, "", {110, 18, 92, 9}},
        {kDirectoryList, WindowClass::ListBox, "", {110, 32, 92, 68}},
        {0, WindowClass::Static, "List Files of &Type:", {6, 104, 90, 9}},
        {kFileTypeCombo, WindowClass::ComboBox, "", {6, 114, 90, 36}},
        {0, WindowClass::Static, "Dri&ves:", {110, 104, 92, 9}},
        {kDriveCombo, WindowClass::ComboBox, "", {110, 114, 92, 68}},
        {kDataSourceLabel, WindowClass::Static, "Data &Source:", {6, 134, 90, 9}},
        {kDataSourceCombo, WindowClass::ComboBox, "", {6, 144, 196, 68}},
        {ui::IDOK, WindowClass::DefaultButton, "OK", {208, 6, 66, 14}},
        {ui::IDCANCEL, WindowClass::PushButton, "Cancel", {208, 24, 66, 14}},
        {kReadOnlyCheck, WindowClass::CheckBox, "&Read Only", {208, 68, 66, 12}},
    },
}};

// Takes the text up to its first NUL and cuts it to max characters, so a long record is shortened
// rather than refused.
std::string RecordText(const std::vector<uint8_t>& data, size_t max) {
  std::string text = plat::ReadNulText(data, 0);
  if (text.size() > max) text.resize(max);
  return text;
}

// The open dialog with the data-source panel. The file must exist; a name that does not is
// not answered with a message, the dialog simply stays open.
class DataSourceFileDialog : public dialogs::FileDialog {
 public:
  DataSourceFileDialog(CKvDoc* doc, OpenFileRequest request)
      : FileDialog(Prepared(std::move(request))), doc_(doc) {}

  bool OnInit(Dialog& d) override {
    // The base class fills its controls first. Selection changes it reports meanwhile are ignored,
    // because ready_ is still false and the combo box has no data sources yet.
    FileDialog::OnInit(d);
    // The panel: the configured data sources, then the data source of the current file.
    Window* combo = d.Child(kDataSourceCombo);
    if (KvDataSourceState* ds = DataSourceStateOf(doc_)) {
      if (ds->DBIbeginSources() == 1) {
        // The list ends at the first null name; the bound stops the loop if the names never end.
        for (int guard = 0; guard < 100000; ++guard) {
          const char* name = ds->DBInextSource();
          if (!name) break;
          combo->AddString(name);
        }
      }
    }
    ready_ = true;
    // Makes up for the selection changes ignored so far, so a file that is already selected gets
    // its data source shown at once.
    OnSelectionChanged(d, SelectedPath(d));
    return false;
  }

  bool OnCommand(Dialog& d, int id, int code) override {
    if (id == kDataSourceCombo) return true;  // the drop-down (and every other notification) needs nothing
    if (id == ui::kHelpCommand) return true;  // the dialog has no help file
    return FileDialog::OnCommand(d, id, code);
  }

  const ReportFileChoice& choice() const { return choice_; }

 protected:
  void OnSelectionChanged(Dialog& d, const std::string& path) override {
    if (!ready_) return;  // the panel is filled after the classic controls
    // Cleared first, so a folder, an unreadable report or a name longer than the panel allows all
    // end as "no data source" and not as that of the previous file.
    own_.clear();
    if (!path.empty() && plat::IsFileAt(path)) {
      ReportSourceInfo info;
      if (GetReportDataSource(doc_, path, info) && info.dataSource.size() <= kPanelDataSourceMax)
        own_ = info.dataSource;
    }
    ShowOwn(d);
  }

  bool OnFileOk(Dialog& d, const dialogs::FileChoice& file) override {
    Window* combo = d.Child(kDataSourceCombo);
    choice_ = {};
    choice_.path = file.paths.front();
    if (combo->enabled() && combo->cursel() >= 0) {
      const std::string picked = combo->ItemText(combo->cursel()).value_or("");
      // Only a real change counts as an override. If the report's own "Sales" is not configured
      // and its temporary entry stays selected, override remains empty and dataSource is "Sales";
      // picking "Orders" sets both to "Orders".
      if (!ui::EqualsNoCase(picked, own_) && !(tempPos_ && picked == tempText_))
        choice_.override = picked;
    }
    choice_.dataSource = choice_.override.empty() ? own_ : choice_.override;
    return true;
  }

  void ShowRefusal(Dialog&, const std::string&) override {}

 private:
  // Static because it runs while the base class is still being constructed. It forces
  // fileMustExist whatever the caller asked for.
  static OpenFileRequest Prepared(OpenFileRequest r) {
    r.fileMustExist = true;
    return r;
  }

  void RemoveTemporary(Window* combo) {
    // The position is only good as long as the combo box has not changed since the entry was
    // added. Code that adds or deletes other entries must take this into account.
    if (tempPos_) {
      combo->DeleteString(tempPos_ - 1);
      tempPos_ = 0;
      tempText_.clear();
    }
  }

  void ShowOwn(Dialog& d) {
    Window* combo = d.Child(kDataSourceCombo);
    // The old temporary entry goes before the search, so it can neither be matched nor pile up as
    // the user moves through files.
    RemoveTemporary(combo);
    if (own_.empty()) {
      // A disabled combo box also makes OnFileOk skip the selection, so such a report gets no
      // override.
      combo->Enable(false);
      return;
    }
    int at = combo->FindStringExact(-1, own_);
    if (at == ui::LB_ERR) {
      // The "no data source" name is shown as it is; any other name missing from the list gets the
      // suffix.
      tempText_ = own_ == kNoDataSource ? own_ : own_ + kNotAvailableSuffix;
      at = combo->AddString(tempText_);
      tempPos_ = at + 1;
    }
    combo->SetCurSel(at);
    combo->Enable(true);
  }

  CKvDoc* doc_;
  bool ready_ = false;
  std::string own_;        // the selected report's data source, "" for none
  int tempPos_ = 0;        // 0 = no temporary entry, else its position + 1
  std::string tempText_;
  ReportFileChoice choice_;
};

}  // namespace

// Reads one record: a head of two little-endian 16-bit numbers, type and length, then that many
// bytes. The head 05 00 03 00 means type 5 with 3 bytes of data. A short read at any point gives
// kStreamReadFailed with data empty.
uint16_t ReadStreamRecord(const StreamReader& read, std::vector<uint8_t>& data) {
  data.clear();
  constexpr size_t kHeadSize = 4;
  uint8_t head[kHeadSize];
  if (read(std::span<uint8_t>(head, kHeadSize)) != kHeadSize) return kStreamReadFailed;
  const uint16_t type = *plat::ReadU16LE(head, 0);
  const uint16_t length = *plat::ReadU16LE(head, 2);
  if (length < kKeptRecordLimit) {
    data.resize(length);
    if (length && read(std::span<uint8_t>(data.data(), length)) != length) {
      data.clear();
      return kStreamReadFailed;
    }
  } else {
    uint8_t scratch[512];
    // The reader cannot seek, so a long record is read and thrown away to reach the next head. The
    // largest length, 65535, takes 127 reads of 512 and one of 511. The type is still returned,
    // with data empty.
    for (size_t left = length; left > 0;) {
      const size_t n = std::min(left, sizeof scratch);
      if (read(std::span<uint8_t>(scratch, n)) != n) return kStreamReadFailed;
      left -= n;
    }
  }
  // Bit 0x4000 is cleared so that both forms of a type compare equal: 0x4005 comes back as 5.
  return static_cast<uint16_t>(type & ~0x4000u);
}

// Stops at the first data-source record, so the connect string and driver are picked up only if
// they come before it. They may be filled even when the result is false.
bool ReadReportSourceRecords(const StreamReader& read, ReportSourceInfo& out) {
  out.connectString.clear();
  out.driver.clear();
  std::vector<uint8_t> data;
  if (ReadStreamRecord(read, data) != REC_HEADER) return false;
  // Every record takes at least its head from a finite stream; the bound is a second guard.
  for (int guard = 0; guard < 1000000; ++guard) {
    const uint16_t type = ReadStreamRecord(read, data);
    switch (type) {
      case REC_DATASOURCE:
      case REC_DATASOURCE2: {
        std::string name = RecordText(data, kReportSourceNameMax);
        // An empty name is replaced, because GetReportDataSource takes an empty dataSource as
        // failure.
        out.dataSource = name.empty() ? std::string(kNoDataSource) : name;
        return true;
      }
      case REC_CONNECTSTRING:
        // An empty record does not wipe out a connect string found earlier; the driver below
        // follows the same rule.
        if (std::string t = RecordText(data, kReportConnectMax); !t.empty()) out.connectString = t;
        break;
      case REC_DRIVER:
        if (std::string t = RecordText(data, kReportDriverMax); !t.empty()) out.driver = t;
        break;
      // The end, a master table or a failed read closes the search, so the rest of a large report
      // is not read.
      case REC_END:
      case REC_MASTERTABLE:
      case REC_MASTERTABLE2:
      case kStreamReadFailed:
        return false;
      default:
        break;
    }
  }
  return false;
}

bool GetReportDataSource(CKvDoc* doc, const std::string& path, ReportSourceInfo& out) {
  out = {};
  const std::filesystem::path host = plat::HostPath(path);
  if (!plat::IsCompoundFile(host)) return false;
  plat::StgStatus status = plat::STG_OK;
  auto storage = plat::CompoundFile::Open(host, plat::StgAccess::Read, plat::StgShare::Exclusive,
                                          &status);
  std::unique_ptr<plat::CompoundStream> stream;
  // A file that cannot be opened and a missing stream both leave stream null and lead to the
  // branch that asks the live connection.
  if (storage) stream = storage->Root().OpenStream("Contents", plat::StgAccess::Read, &status);
  if (stream) {
    StreamReader read = [&](std::span<uint8_t> buf) {
      size_t done = 0;
      // An error is turned into a count of 0, which ReadStreamRecord sees as a short read, so
      // errors need no path of their own.
      if (stream->Read(buf, &done) != plat::STG_OK) return size_t{0};
      return done;
    };
    if (!ReadReportSourceRecords(read, out)) out.dataSource.clear();
  } else if (doc) {
    // Open elsewhere in this document: the live connection is the report's data source.
    KvDataSourceState* ds = DataSourceStateOf(doc);
    const char* own = doc->WorkReportPath();
    DataSourceConnection* active = ds ? ds->DBIactiveConnection() : nullptr;
    // The live connection may answer only for the document's own report. The path field is read up
    // to its fixed size, so it need not end in a NUL.
    if (active && own &&
        plat::EqualsNoCase(std::string_view(own, strnlen(own, CKvDoc::kWorkPathSize)), path)) {
      out.dataSource = active->name.substr(0, kReportSourceNameMax);
      out.driver = active->driverDescription.substr(0, kReportDriverMax);
      char buf[BufferSize(kConnectStringWidth)] = "";
      if (ds->DBIconnectStringNoLogin(buf)) out.connectString = std::string(buf, strnlen(buf, sizeof buf));
    }
  }
  return !out.dataSource.empty();
}

OpenFileRequest PrepareOpenFileName(const std::string& fileName,
                                    const std::string& initialDirectory,
                                    const std::string& filterText,
                                    const std::string& defaultExtension,
                                    const std::string& title) {
  OpenFileRequest r;
  r.initialDirectory = initialDirectory;
  const size_t n = r.initialDirectory.size();
  // One trailing separator is removed, but not where it is the root: "C:\Reports\" becomes
  // "C:\Reports", while "C:\" and a lone "\" stay.
  if (n > 1 && plat::IsPathSeparator(r.initialDirectory[n - 1]) && r.initialDirectory[n - 2] != ':')
    r.initialDirectory.pop_back();
  r.filter = dialogs::LoadFilterString(filterText);
  const size_t dot = fileName.rfind('.');
  // The text after the last dot selects the filter: "sales.rpt" gives "rpt". A name without a dot
  // uses the default extension.
  const std::string ext = dot == std::string::npos ? defaultExtension : fileName.substr(dot + 1);
  r.filterIndex = dialogs::FilterIndexForExtension(ext, filterText);
  r.defaultExtension = defaultExtension;
  r.fileName = fileName.substr(0, kSystemPathWidth);
  r.title = title;
  return r;
}

bool OpenReportFileDialog(CKvDoc* doc, const std::string& initialDirectory,
                          ReportFileChoice& choice) {
  DataSourceFileDialog dialog(doc, PrepareOpenFileName("", initialDirectory, kReportFilter,
                                                       kReportDefaultExtension, kOpenReportTitle));
  // On a cancel or a failure, choice and the document's path field keep their old values.
  if (ui::RunModalDialog(doc, nullptr, &dialog, kReportFileTemplate, 0) != 1) return false;
  choice = dialog.choice();
  if (doc) {
    // GetReportDataSource compares against this field when it falls back on the live connection,
    // so the chosen report is recorded here.
    if (char* field = doc->WorkReportPath())
      ktw::platform::CopyToBufferPadded(choice.path, field, CKvDoc::kWorkPathSize);
  }
  return true;
}

bool RuntimeReportDialogs::ChooseReportFile(CReportHandle& handle, const std::string& startDir,
                                            std::string& chosen) {
  // Cleared before the dialog runs, so a cancel cannot leave the override of an earlier choice to
  // be taken for this one.
  override_.clear();
  ReportFileChoice choice;
  if (!OpenReportFileDialog(handle.document(), startDir, choice)) return false;
  chosen = choice.path;
  override_ = choice.override;
  return true;
}

bool RuntimeReportDialogs::PickLibraryReport(CReportHandle& handle, PickedReport& picked) {
  return RunReportPicker(handle.document(), picked);
}

// Hands the override out once and leaves it empty, so a second call without a new choice returns
// nothing.
std::string RuntimeReportDialogs::TakeDataSourceOverride() { return std::exchange(override_, {}); }

RuntimeReportDialogs& TheRuntimeReportDialogs() {
  // Never destroyed (handles may still use it while the library unloads), and kept in the
  // library's own storage rather than on the heap, so unloading leaves nothing behind.
  alignas(RuntimeReportDialogs) static unsigned char storage[sizeof(RuntimeReportDialogs)];
  // The static reference makes the construction happen once, on the first call; later calls return
  // the same object.
  static RuntimeReportDialogs& dialogs = *new (storage) RuntimeReportDialogs;
  return dialogs;
}

}  // namespace ktw::rt
