// "DREPPICK", the library report picker, and the data-source names of a library's reports.
#include "runtime/dialogs/library_report_picker.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "doclib/KvDoc.h"
#include "doclib/KvLibrary.h"
#include "doclib/KvRecords.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "runtime/core/strings.h"
#include "runtime/core/text_widths.h"
#include "runtime/dialogs/message.h"
#include "ui/modal.h"

namespace ktw::rt {

namespace {

using ui::Dialog;
using ui::WindowClass;

// Lets the user choose a report from the document's work library and hands back its name, first
// record and the open library. RunReportPicker runs the dialog; OnInit has Fill open the library,
// read the report list with its data sources, sort it and show it. OK copies the choice out of the
// list before the list is freed. The picker owns the open library until TakeLibrary passes it on,
// and the other ways out close it through Abandon or Fail.
const ui::TemplateRegistrar kPickTemplate{{
    kReportPickTemplate,
    "Select Report",
    {0, 0, 186, 120},
    {
        {kReportPickTitle, WindowClass::Static, "", {6, 6, 174, 10}},
        {kReportPickList, WindowClass::ListBox, "", {6, 18, 120, 96}},
        {ui::IDOK, WindowClass::DefaultButton, "OK", {132, 18, 48, 14}},
        {ui::IDCANCEL, WindowClass::PushButton, "Cancel", {132, 36, 48, 14}},
    },
}};

constexpr size_t kPickDataSourceMax = kShortNameWidth;

class ReportPicker : public ui::DialogHandler {
 public:
  explicit ReportPicker(CKvDoc* doc) : doc_(doc) {}
  ~ReportPicker() override { FreeList(); }

  bool OnInit(Dialog& d) override {
    const char* path = doc_->WorkLibraryPath();
    // The length is bounded by the size of the path buffer, so a path that fills it without a NUL
    // is not read past its end.
    const std::string lib = path ? std::string(path, strnlen(path, CKvDoc::kWorkPathSize)) : "";
    d.Child(kReportPickTitle)->SetText(std::string(platform::PathFileName(lib)));
    d.Child(kReportPickTitle)->image = dialogs::GetDialogFont();
    // False means Fail has already ended the dialog, so the controls are left alone. An empty
    // library returns true and goes on with OK disabled.
    if (!Fill(d, lib)) return true;
    ui::Window* list = d.Child(kReportPickList);
    d.Child(ui::IDOK)->Enable(list->count() > 0);
    if (list->count() > 0) list->SetCurSel(0);
    dialogs::CentreWindow(d);
    return false;
  }

  bool OnCommand(Dialog& d, int id, int code) override {
    if (id == kReportPickList && code == ui::LBN_DBLCLK)
      id = ui::IDOK;
    else if (id == kReportPickList)
      return true;
    switch (id) {
      case ui::IDOK: {
        const int sel = d.Child(kReportPickList)->cursel();
        // The list box position indexes nodes_ directly. That holds because Fill adds the strings
        // in the sorted order of nodes_.
        if (sel < 0 || static_cast<size_t>(sel) >= nodes_.size()) return true;
        // Name and record are copied before FreeList, which frees the entry they are read from.
        name_ = std::string(nodes_[sel]->name).substr(0, kPickedNameMax);
        first_ = static_cast<int64_t>(nodes_[sel]->firstRecord);
        FreeList();
        d.EndDialog(1);
        return true;
      }
      case ui::IDCANCEL:
        Abandon();
        d.EndDialog(0);
        return true;
      case ui::kHelpCommand:
        return true;
      default:
        return false;
    }
  }

  // The chosen report (first record -1 when none) and the library left open for it.
  const std::string& name() const { return name_; }
  int64_t first() const { return first_; }
  KvLibrary* TakeLibrary() { return std::exchange(library_, nullptr); }
  // Runs on Cancel and again in RunReportPicker; the first call leaves library_ null, so the
  // library is not closed twice.
  void Abandon() {
    first_ = -1;
    if (library_) doc_->CloseLibrary(library_);
    library_ = nullptr;
    FreeList();
  }

 private:
  using Window = ui::Window;

  void FreeList() {
    // The nodes are bare pointers into the list and go before the list itself.
    nodes_.clear();
    CKvDoc::FreeReportList(list_);
    list_ = nullptr;
  }

  // Returns false so that Fill can pass the result straight on. An empty text ends the dialog
  // without a message.
  bool Fail(Dialog& d, const std::string& text) {
    if (library_) doc_->CloseLibrary(library_);
    library_ = nullptr;
    FreeList();
    if (!text.empty()) dialogs::ShowStopMessage(doc_, &d, text);
    d.EndDialog(0);
    return false;
  }

  bool Fill(Dialog& d, const std::string& path) {
    first_ = -1;
    dialogs::ScopedWaitCursor wait;
    char nameBuf[CKvDoc::kWorkPathSize] = "";
    ktw::platform::CopyToBufferPadded(path, nameBuf, sizeof nameBuf);
    uint32_t oem = 0;
    if (path.empty() || !doc_->OpenReportLibrary(nameBuf, &library_, 0, &oem) || !library_) {
      library_ = nullptr;
      // A file that opened but is no accepted library ends the dialog silently.
      return Fail(d, nameBuf[0] ? std::string()
                                : std::string(LoadRuntimeString(IDS_INVALID_REPORT_LIBRARY)));
    }
    if (doc_->m_repIO) doc_->m_repIO->m_oemText = oem;
    doc_->m_curLibrary = library_;
    // Cleared first, so that a null list can be told apart afterwards: with an error set it is a
    // failure, without one the library just has no reports.
    doc_->m_libError = 0;
    list_ = doc_->ListReports(library_);
    if (!list_) {
      if (doc_->m_libError) return Fail(d, LibraryError());
      return true;
    }
    if (!doc_->m_repIO || doc_->m_repIO->FillReportListInfo(list_) ||
        ReadListDataSources(doc_, library_, list_))
      return Fail(d, LibraryError());
    size_t count = 0;
    // The bound stops the walk should the links form a ring.
    for (KvReportListEntry* e = list_; e && count < 1000000; e = e->next) {
      nodes_.push_back(e);
      ++count;
    }
    // Names are compared as stored, before any OEM conversion; names equal but for case keep their
    // order in the library.
    std::stable_sort(nodes_.begin(), nodes_.end(), [](KvReportListEntry* a, KvReportListEntry* b) {
      return platform::CompareNoCase(a->name, b->name) < 0;
    });
    Window* list = d.Child(kReportPickList);
    for (KvReportListEntry* e : nodes_) {
      // The converted name is written back into the entry, so the name OK returns is the one the
      // list shows.
      if (oem)
        ktw::platform::CopyToBufferPadded(platform::OemToAnsi(e->name), e->name, sizeof e->name);
      list->AddString(e->name);
    }
    return true;
  }

  std::string LibraryError() {
    const char* t = doc_->GetLibraryErrorText();
    return t ? t : "";
  }

  CKvDoc* doc_;
  KvLibrary* library_ = nullptr;
  KvReportListEntry* list_ = nullptr;
  std::vector<KvReportListEntry*> nodes_;
  std::string name_;
  int64_t first_ = -1;
};

}  // namespace

// Returns 0 on success and 1 on failure. For each report it seeks to the first record, expects a
// header there and scans on for a data-source record; a report without one keeps an empty name.
int ReadListDataSources(CKvDoc* doc, KvLibrary* library, KvReportListEntry* list) {
  if (!doc || !doc->m_repIO) return 1;
  uint8_t buffer[kRecordHeaderSize + kListRecordMax + 1];
  const uint8_t* data = buffer + kRecordHeaderSize;
  for (KvReportListEntry* e = list; e; e = e->next) {
    e->dataSource[0] = 0;
    doc->SeekRecordChain(library, e->firstRecord);
    uint16_t length = 0;
    uint16_t type = doc->m_repIO->ReadListRecord(buffer, &length);
    // A chain that does not start with a header fails the whole list, whereas a read error further
    // on only ends the scan of that report.
    if (type == kRecordError || !RecordTypeIs(type, REC_HEADER)) {
      doc->m_libError = LIBERR_RECORD_RANGE;
      return 1;
    }
    // A chain ends with its end record; the bound guards against one that never does.
    for (int guard = 0; guard < 100000; ++guard) {
      type = doc->m_repIO->ReadListRecord(buffer, &length);
      if (type == kRecordError || RecordTypeIs(type, REC_END)) break;
      // Keeps the text reads below within the buffer, whatever length the record reports.
      length = std::min<uint16_t>(length, kListRecordMax);
      std::string text;
      if (RecordTypeIs(type, REC_DATASOURCE2)) {
        // The first byte counts the text after it and is held to what the record contains: length
        // 5 with a count of 9 gives 4 characters.
        const size_t n = length ? std::min<size_t>(data[0], length - 1u) : 0;
        text.assign(reinterpret_cast<const char*>(data + 1), n);
      } else if (RecordTypeIs(type, REC_DATASOURCE)) {
        text.assign(reinterpret_cast<const char*>(data),
                    strnlen(reinterpret_cast<const char*>(data), length));
      } else {
        continue;
      }
      // Without a NUL, find returns npos and the minimum is the width limit.
      text = text.substr(0, std::min(text.find('\0'), kPickDataSourceMax));
      ktw::platform::CopyToBufferPadded(text, e->dataSource, sizeof e->dataSource);
      break;
    }
  }
  return 0;
}

bool RunReportPicker(CKvDoc* doc, PickedReport& picked) {
  if (!doc) return false;
  ReportPicker picker(doc);
  // Owned by the active window, so that a caller's own dialog stays below the picker.
  const intptr_t r = ui::RunModalDialog(doc, ui::ActiveDialog(), &picker, kReportPickTemplate, 0);
  // On any result but a valid choice the library is closed and picked keeps its former contents.
  if (r != 1 || picker.first() < 0) {
    picker.Abandon();
    doc->m_reportFirstRecord = static_cast<uint32_t>(-1);
    return false;
  }
  picked.name = picker.name();
  picked.firstRecord = static_cast<uint32_t>(picker.first());
  // From here the caller holds the library; the picker's own pointer is null.
  picked.library = picker.TakeLibrary();
  ktw::platform::CopyToBufferPadded(picked.name, doc->m_reportName, sizeof doc->m_reportName);
  doc->m_reportFirstRecord = picked.firstRecord;
  return true;
}

}  // namespace ktw::rt
