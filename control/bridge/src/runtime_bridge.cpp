// The bridge from the control's properties to the runtime library's exports.
// Divisions: helpers (property puts, the handle guard that ends a handle once, name buffers);
// errors and results (RecordRunError, StoreRunResult, ReportMissing, HandleCreationFailure);
// running (RunReportCore, ApplyReportProperties, JoinNumber); loading (LoadProperties,
// ReadSavedReportSettings, the list readers); start (binding the library, installing the bridge).
#include "control/bridge/runtime_bridge.h"

#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "automation/dispatch.h"
#include "control/bridge/vocabulary.h"
#include "control/object/server.h"
#include "platform/text.h"
#include "ui/host.h"

namespace ktw::control::bridge {

namespace {

namespace ac = automation;
using ac::Variant;

constexpr size_t kTextLimit = kTextBufferSize - 1;
constexpr size_t kNameLimit = kNameBufferSize - 1;
constexpr uint32_t kNoMoreEntries = 'I';
constexpr uint32_t kCancelled = 'C';
constexpr char kPathSeparator = '\\';
constexpr int32_t kShowNormal = 1;

// A property put as a host makes it, so the control marks itself modified and notifies.
void PutProperty(CKvocxCtrl& ctl, ac::DISPID id, Variant value) {
  ac::CallResult r = ac::Put(ctl, id, std::move(value));
  if (r.hr == ac::DISP_E_EXCEPTION) throw ac::DispatchError{r.excep.scode, r.excep.description};
}

// The report handle of one operation: ended exactly once, whichever way the operation leaves.
class ReportHandle {
 public:
  ReportHandle(const RuntimeApi& api, int32_t handle) : api_(api), handle_(handle) {}
  ReportHandle(const ReportHandle&) = delete;
  ReportHandle& operator=(const ReportHandle&) = delete;
  ~ReportHandle() {
    if (handle_) api_.endReport(handle_);
  }
  int32_t get() const { return handle_; }

 private:
  const RuntimeApi& api_;
  int32_t handle_;
};

// A name in a buffer of the runtime's name size; the caller has checked that it fits.
std::array<char, kNameBufferSize> NameBuffer(std::string_view text) {
  std::array<char, kNameBufferSize> buf{};
  platform::CopyToBuffer(text, buf.data(), buf.size());
  return buf;
}

// The report that ReportLibrary and ReportName name, opened as loading opens it, or 0; the
// caller has checked that both names fit.
int32_t ChooseNamedReport(const RuntimeApi& api, const KvocxProperties& p) {
  auto lib = NameBuffer(p.ReportLibrary);
  auto name = NameBuffer(p.ReportName);
  return api.chooseReport(kApplicationName.data(), lib.data(), kNameBufferSize, name.data(),
                          kNameBufferSize, nullptr, nullptr, nullptr, 0);
}

std::string TooLong(std::string_view what, size_t limit) {
  return std::string(what) + " is longer than " + std::to_string(limit) + " characters";
}

// Reads an enumeration into its items: first, then next until a call says there is no more.
using EnumerationStep = std::function<int32_t(char* buf, int32_t size)>;
std::vector<std::string> Enumerate(const EnumerationStep& first, const EnumerationStep& next,
                                   int32_t size) {
  std::vector<char> buf(static_cast<size_t>(size), '\0');
  std::vector<std::string> items;
  // One buffer serves the whole walk, so each item is copied out before the next call overwrites
  // it. A zero result ends the walk for an error as well as for the natural end; callers tell the
  // two apart with EnumerationEndedCleanly.
  for (int32_t found = first(buf.data(), size); found; found = next(buf.data(), size))
    items.emplace_back(buf.data());
  return items;
}

std::string JoinWith(const std::vector<std::string>& items, bool trailing) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    out += items[i];
    if (trailing || i + 1 < items.size()) out += ';';
  }
  return out;
}

}  // namespace

// ---- errors and results ----

bool RuntimeBridge::RecordRunError(CKvocxCtrl& ctl, int32_t handle) {
  // The letter and message are parked in the properties because StoreRunResult reads them there;
  // the page it publishes is whatever run_page already holds. The result is false on every path,
  // as this only records failures.
  KvocxProperties& p = ctl.props();
  std::array<char, kRunMessageSize> msg{};
  uint32_t letter = 0;
  api_.getErrorInfo(handle, msg.data(), kRunMessageSize, &letter);
  p.run_message = msg.data();
  p.run_status_letter = static_cast<int32_t>(letter);
  StoreRunResult(ctl);
  return false;
}

void RuntimeBridge::StoreRunResult(CKvocxCtrl& ctl) {
  KvocxProperties& p = ctl.props();
  // Replaces the letter by its code in the same field, so a second call without a fresh letter
  // would go wrong: "L" becomes 3, and 3 read as a letter would give kUnknownLetterCode.
  p.run_status_letter = ErrorLetterToCode(static_cast<uint32_t>(p.run_status_letter));
  PutProperty(ctl, dispid::LastErrorCode, Variant::I2(static_cast<int16_t>(p.run_status_letter)));
  PutProperty(ctl, dispid::LastErrorString, Variant::Bstr(p.run_message));
  // The property is 16 bits wide, so only the low half of the page number goes out: page 65538 is
  // stored as 2.
  PutProperty(ctl, dispid::LastErrorPage, Variant::I2(static_cast<int16_t>(p.run_page & 0xFFFF)));
}

void RuntimeBridge::RecordOwnError(CKvocxCtrl& ctl, int16_t code, std::string_view message) {
  // The last-error properties exist at run time only; a design-time caller shows its own.
  if (!ctl.AmbientUserMode()) return;
  PutProperty(ctl, dispid::LastErrorCode, Variant::I2(code));
  PutProperty(ctl, dispid::LastErrorPage, Variant::I2(0));
  PutProperty(ctl, dispid::LastErrorString, Variant::Bstr(message));
}

bool RuntimeBridge::ReportMissing(CKvocxCtrl& ctl) {
  RecordOwnError(ctl, kReportMissingCode, kReportMissingMessage);
  return false;
}

bool RuntimeBridge::HandleCreationFailure(CKvocxCtrl& ctl) {
  KvocxProperties& p = ctl.props();
  std::array<char, kRunMessageSize> msg{};
  uint32_t letter = 0;
  api_.getErrorInfo(0, msg.data(), kRunMessageSize, &letter);
  p.run_message = msg.data();
  p.run_status_letter = static_cast<int32_t>(letter);
  // A run that made no handle did not run, whatever handle 0 says: it never reads as success.
  if (letter == kCancelled) {
    RecordOwnError(ctl, kCancelledCode, p.run_message);
    return true;
  }
  if (letter == kNoMoreEntries || letter == 0 || p.run_message.empty()) {
    RecordOwnError(ctl, kNotOpenedCode, kNotOpenedMessage);
    return true;
  }
  // A letter "N" that came with a text converts to 0 and is recorded as kNotOpenedCode, 3; "J"
  // keeps its 2. Recording comes before the throw, so the last-error properties are filled even
  // though the caller is left by an exception.
  int16_t code = ErrorLetterToCode(letter);
  RecordOwnError(ctl, code ? code : kNotOpenedCode, p.run_message);
  throw ac::DispatchError{ac::CTL_E_INVALIDPROPERTYVALUE, p.run_message};
}

// ---- running ----

void RuntimeBridge::RunReportCore(CKvocxCtrl& ctl, int16_t action) {
  KvocxProperties& p = ctl.props();
  // Cleared first because RecordRunError publishes run_page: a property refused before the report
  // runs then shows page 0 and not the page of the previous run.
  p.run_status_letter = 0;
  p.run_page = 0;
  p.run_message.clear();

  int32_t created = 0;
  // A pick takes precedence over the name: the handle is made without naming a report, and
  // ReportName is not looked at in this run. Only without a pick is an empty name an error.
  if (p.ReportPick != 0) {
    created = api_.getNewReportHandle(kApplicationName.data());
  } else if (p.ReportName.empty()) {
    ReportMissing(ctl);
    return;
  } else {
    // The directory is put in front only of a bare name without a library. ReportDirectory
    // "C:\Reports" and ReportName "Sales" open "C:\Reports\Sales", while a name holding a
    // backslash is used as it stands.
    std::string path = p.ReportName;
    if (p.ReportName.find(kPathSeparator) == std::string::npos && !p.ReportDirectory.empty() &&
        p.ReportLibrary.empty()) {
      // The separator is added to the property itself, so the setLibraryDir call in
      // ApplyReportProperties sends the directory with it too.
      if (p.ReportDirectory.back() != kPathSeparator) p.ReportDirectory += kPathSeparator;
      path = p.ReportDirectory + p.ReportName;
    }
    // Checked after joining, since a directory and a name that each fit can exceed 259 characters
    // together.
    if (p.ReportLibrary.size() > kNameLimit || path.size() > kNameLimit) {
      RecordOwnError(
          ctl, kTextTooLongCode,
          TooLong(p.ReportLibrary.size() > kNameLimit ? "ReportLibrary" : "The report path",
                  kNameLimit));
      return;
    }
    auto lib = NameBuffer(p.ReportLibrary);
    auto name = NameBuffer(path);
    created = api_.chooseReport(kApplicationName.data(), lib.data(),
                                static_cast<int32_t>(p.ReportLibrary.size()), name.data(),
                                static_cast<int32_t>(path.size()), nullptr, nullptr, nullptr, 0);
  }
  if (!created) {
    HandleCreationFailure(ctl);
    return;
  }
  ReportHandle handle(api_, created);
  const bool accepted = ApplyReportProperties(ctl, handle.get());

  // Only action 1 waits for the run. Without waiting, a successful start leaves the last-error
  // properties as ApplyReportProperties left them.
  const int32_t wait = action == 1 ? 1 : 0;
  std::array<char, kRunMessageSize> msg{};
  uint32_t letter = 0, page = 0;
  const int32_t ran = api_.execRuntime(handle.get(), wait, kShowNormal, &letter, &page, msg.data(),
                                       kRunMessageSize);
  p.run_status_letter = static_cast<int32_t>(letter);
  p.run_page = static_cast<int32_t>(page);
  p.run_message = msg.data();
  // RecordRunError replaces the letter and message just stored with those of getErrorInfo and
  // keeps the page from execRuntime. It runs whether or not a property was refused before, so a
  // failed run takes the place of that refusal.
  if (!ran) {
    RecordRunError(ctl, handle.get());
    return;
  }
  // A refused setting means the report ran otherwise than asked: the refusal stays the run's
  // result rather than being overwritten by the program's success.
  if (wait && accepted) StoreRunResult(ctl);
}

// Works through the properties in numbered steps with small helpers that report into accepted. A
// refusal is recorded and the remaining steps still go on, so with several refusals the last-error
// properties show the last one recorded, while accepted stays false from the first.
bool RuntimeBridge::ApplyReportProperties(CKvocxCtrl& ctl, int32_t h) {
  KvocxProperties& p = ctl.props();
  bool accepted = true;
  auto check = [&](int32_t result) {
    if (!result) {
      RecordRunError(ctl, h);
      accepted = false;
    }
    return result != 0;
  };
  auto fits = [&](const std::string& text, std::string_view what, size_t limit = kTextLimit) {
    if (text.size() <= limit) return true;
    RecordOwnError(ctl, kTextTooLongCode, TooLong(what, limit));
    accepted = false;
    return false;
  };
  auto text = [&](auto fn, const std::string& value, std::string_view what) {
    if (fits(value, what)) check(fn(h, value.c_str()));
  };
  auto number = [&](auto fn, int32_t value) { check(fn(h, value)); };

  // 1-2
  if (!p.ReportLibrary.empty() && fits(p.ReportLibrary, "ReportLibrary", kNameLimit))
    check(api_.setLibrary(h, p.ReportLibrary.c_str()));
  // The text is sent only when it differs from what the handle already has. saved starts zeroed,
  // so if the get delivers nothing it compares as empty and a filled DataSource is sent.
  if (fits(p.DataSource, "DataSource", kDataSourceLimit)) {
    std::array<char, kDataSourceBufferSize> saved{};
    api_.getDataSource(h, saved.data(), kDataSourceBufferSize);
    if (p.DataSource != saved.data()) check(api_.setDataSource(h, p.DataSource.c_str()));
  }
  // 3-9
  number(api_.setBeginPage, p.StartPage);
  number(api_.setCopies, p.CopiesToPrinter);
  if (!p.StatusFileName.empty()) text(api_.setStatusFileName, p.StatusFileName, "StatusFileName");
  // Sent even when empty, unlike StatusFileName above and the other texts under an empty() test:
  // for those an empty property leaves the handle's own value in place.
  text(api_.setDataDir, p.DataDirectory, "DataDirectory");
  number(api_.setDisplayErrors, p.DisplayError);
  number(api_.setDisplayStatus, p.DisplayStatus);
  number(api_.setEndPage, p.EndPage);
  // 10-13
  number(api_.setExportDest, ExportDestinationLetter(p.ExportDestination));
  text(api_.setFilter, p.Filter, "Filter");
  if (auto dest = DestinationText(p.Destination))
    check(api_.setOutputDest(h, std::string(*dest).c_str()));
  // Letters travel as numbers, the char widening to its character code: Include 2 is sent as 'O',
  // 79.
  number(api_.setFilterUsage, IncludeLetter(p.Include));
  // 14-21
  text(api_.setImageDir, p.ImageDirectory, "ImageDirectory");
  text(api_.setLibraryDir, p.ReportDirectory, "ReportDirectory");
  text(api_.setMasterTableName, p.MasterTable, "MasterTable");
  text(api_.setMemoName, p.MemoFileName, "MemoFileName");
  text(api_.setOutputFile, p.PrintFileName, "PrintFileName");
  if (!p.Printer.empty()) text(api_.setPrinter, p.Printer, "Printer");
  number(api_.setPreventEscape, p.NoEscape);
  if (auto pick = ReportPickLetter(p.ReportPick)) number(api_.setReportPick, *pick);
  // 22: the join overrides; the first failure ends them.
  for (int k = 0; k < kJoinSlots; ++k) {
    const std::string& table = p.Joins.tables[k];
    const std::string& alias = p.Joins.aliases[k];
    if (table.empty()) continue;
    if (!fits(table, "RelatedTables") || !fits(alias, "RelatedTables")) break;
    if (!check(api_.setJoinInfo(h, table.c_str(), alias.c_str(), JoinNumber(p, k)))) break;
  }
  // 23-27
  if (!p.Replace.empty()) text(api_.setReplace, p.Replace, "Replace");
  if (!p.Where.empty()) text(api_.setWhere, p.Where, "Where");
  if (!p.Username.empty()) text(api_.setUserName, p.Username, "Username");
  if (!p.Password.empty()) text(api_.setPassword, p.Password, "Password");
  if (!p.Database.empty()) text(api_.setDatabase, p.Database, "Database");
  // 28-29: the overrides up to the last one set, the report's own levels filling the gaps.
  auto levels = [&](auto fn, const FieldSlots& overrides, const FieldSlots& own,
                    std::string_view what) {
    // With only the second override set to "B" and the report's own first field "A", last is 1:
    // "A" goes out as level 1 and "B" as level 2. If the report has no field for the gap, the loop
    // stops there, so no level is sent above an empty one. With no overrides last stays -1 and
    // nothing is sent.
    int last = -1;
    for (int j = 0; j < kFieldSlots; ++j)
      if (!overrides[j].empty()) last = j;
    for (int j = 0; j <= last; ++j) {
      const std::string& field = overrides[j].empty() ? own[j] : overrides[j];
      if (field.empty() || !fits(field, what)) break;
      if (!check(fn(h, field.c_str(), j + 1))) break;
    }
  };
  levels(api_.setSortField, p.SortFields, p.ReportSortFields, "SortFields");
  levels(api_.setGroupField, p.GroupFields, p.ReportGroupFields, "GroupFields");
  // 30
  for (int k = 0; k < kParameterSlots; ++k) {
    const std::string& name = p.Parameters.names[k];
    const std::string& value = p.Parameters.values[k];
    // The first empty name ends the list, so parameters have to fill the slots from the start
    // without gaps, unlike the joins. An empty value is still sent.
    if (name.empty() || !fits(name, "Parameters") || !fits(value, "Parameters")) break;
    if (!check(api_.setUserParam(h, name.c_str(), value.c_str()))) break;
  }
  // 31-41
  number(api_.setStatusEveryPage, 1);
  number(api_.setSuppressTitle, p.SuppressTitle);
  number(api_.setTestPattern, p.TestPattern);
  number(api_.setWinHeight, p.WindowHeight);
  number(api_.setWinWidth, p.WindowWidth);
  number(api_.setWinLeft, p.WindowLeft);
  number(api_.setWinTop, p.WindowTop);
  text(api_.setWinTitle, p.WindowTitle, "WindowTitle");
  // The call takes the style one higher than the property holds it: 0 is sent as 1.
  number(api_.setWinBorderStyle, p.WindowBorderStyle + 1);
  number(api_.setWinMinButton, p.WindowMinButton);
  number(api_.setWinMaxButton, p.WindowMaxButton);
  return accepted;
}

// Walks the list as it was last gathered; RunReportCore does not refresh it. With "c=CUST;o=ORD;"
// the alias "o" fails on the first piece and matches the second, giving 2. An alias "x" in slot 4
// is not found and gives 5.
int32_t RuntimeBridge::JoinNumber(const KvocxProperties& p, int slot) {
  // ReportsRTString holds the report's joins in their order: alias, "=", table and ";".
  std::string_view list = p.ReportsRTString;
  const std::string& alias = p.Joins.aliases[slot];
  int32_t number = 1;
  while (!list.empty()) {
    size_t end = list.find(';');
    std::string_view piece = list.substr(0, end);
    if (piece.substr(0, piece.find('=')) == alias && !alias.empty()) return number;
    ++number;
    // Without this break the last piece of a list lacking a final ";" would never be removed: npos
    // + 1 wraps to 0 and the loop would not end.
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return slot + 1;
}

// ---- loading ----

bool RuntimeBridge::LoadProperties(CKvocxCtrl& ctl) {
  KvocxProperties& p = ctl.props();
  if (p.ReportName.empty()) {
    RecordOwnError(ctl, kReportMissingCode, kNoReportMessage);
    return false;
  }
  if (p.ReportName.size() > kNameLimit || p.ReportLibrary.size() > kNameLimit) {
    const std::string why =
        TooLong(p.ReportName.size() > kNameLimit ? "ReportName" : "ReportLibrary", kNameLimit);
    if (ctl.AmbientUserMode())
      RecordOwnError(ctl, kTextTooLongCode, why);
    else
      ui::CurrentHost().MessageBox(nullptr, why, kLoadingCaption, ui::MB_OK | ui::MB_ICONHAND);
    return false;
  }
  const int32_t created = ChooseNamedReport(api_, p);
  if (!created) {
    std::array<char, kRunMessageSize> msg{};
    uint32_t letter = 0;
    api_.getErrorInfo(0, msg.data(), kRunMessageSize, &letter);
    p.run_message = msg.data();
    p.run_status_letter = static_cast<int32_t>(letter);
    if (letter == kCancelled) return false;
    // RecordRunError has no design-time check of its own, unlike RecordOwnError, so the choice is
    // made here: recorded at run time, shown in a box at design time.
    if (ctl.AmbientUserMode())
      RecordRunError(ctl, 0);
    else
      ui::CurrentHost().MessageBox(nullptr, p.run_message, kLoadingCaption,
                                   ui::MB_OK | ui::MB_ICONHAND);
    return false;
  }
  ReportHandle handle(api_, created);
  ReadSavedReportSettings(ctl, handle.get());
  // The result is not used: loading counts as done once the report was opened, even if a list
  // could not be read.
  GatherLists(ctl, handle.get());
  return true;
}

void RuntimeBridge::ReadSavedReportSettings(CKvocxCtrl& ctl, int32_t h) {
  // A get that fails leaves its zero or empty value, which the property then receives.
  auto number = [&](auto fn) {
    uint32_t n = 0;
    fn(h, &n);
    return n;
  };
  auto text = [&](auto fn, int32_t size) {
    std::vector<char> buf(static_cast<size_t>(size), '\0');
    fn(h, buf.data(), size);
    return std::string(buf.data());
  };
  auto letter = [&](auto fn) {
    std::array<char, kLetterBufferSize> buf{};
    fn(h, buf.data());
    return buf[0];
  };
  PutProperty(ctl, dispid::CopiesToPrinter,
              Variant::I2(static_cast<int16_t>(number(api_.getCopies))));
  // Not read from the report: 0 makes DestinationText return nothing, so a later run sends no
  // destination.
  PutProperty(ctl, dispid::Destination, Variant::I2(0));
  PutProperty(ctl, dispid::ExportDestination,
              Variant::I2(ExportDestinationCode(letter(api_.getExportDest))));
  PutProperty(ctl, dispid::PrintFileName, Variant::Bstr(text(api_.getOutputFile, kNameBufferSize)));
  PutProperty(ctl, dispid::MemoFileName, Variant::Bstr(text(api_.getMemoName, kNameBufferSize)));
  PutProperty(ctl, dispid::StartPage, Variant::I4(static_cast<int32_t>(number(api_.getBeginPage))));
  PutProperty(ctl, dispid::EndPage, Variant::I4(static_cast<int32_t>(number(api_.getEndPage))));
  // Emptied so that ApplyReportProperties skips setPrinter and a printer set for another report
  // does not carry over.
  PutProperty(ctl, dispid::Printer, Variant::Bstr(""));
  PutProperty(ctl, dispid::Port, Variant::Bstr(""));
  PutProperty(ctl, dispid::MasterTable,
              Variant::Bstr(text(api_.getMasterTableName, kNameBufferSize)));
  PutProperty(ctl, dispid::Filter, Variant::Bstr(text(api_.getFilter, kTextBufferSize)));
  PutProperty(ctl, dispid::Include, Variant::I2(IncludeCode(letter(api_.getFilterUsage))));
  // A data source that is already set wins over the saved one; ApplyReportProperties then sends it
  // if the two differ.
  if (ctl.props().DataSource.empty())
    PutProperty(ctl, dispid::DataSource,
                Variant::Bstr(text(api_.getDataSource, kDataSourceBufferSize)));
}

bool RuntimeBridge::GatherLists(CKvocxCtrl& ctl, int32_t h) {
  KvocxProperties& p = ctl.props();
  // Stays empty when the caller passes a handle, which remains the caller's to end. Only a report
  // opened here is put into it and ended on return.
  std::optional<ReportHandle> own;
  if (h == kOpenReportItself) {
    // Cleared before the early returns, so that JoinNumber cannot match aliases against the joins
    // of a report named earlier.
    p.ReportsRTString.clear();
    // A name that would not fit cannot name a report; the run refuses it with a reason.
    if (p.ReportName.empty() || p.ReportName.size() > kNameLimit ||
        p.ReportLibrary.size() > kNameLimit)
      return false;
    h = ChooseNamedReport(api_, p);
    if (!h) return false;
    own.emplace(api_, h);
  }
  ReadReportJoinList(ctl, h);
  ReadReportParameterList(ctl, h);
  // The return value tells only whether the replace list was read; a failed join or parameter list
  // shows as an empty property.
  const bool result = ReadReportReplaceList(ctl, h);
  PutProperty(ctl, dispid::ReportSortFieldsString, Variant::Bstr(ReportSortFieldList(h)));
  p.SuitableSortFields = SuitableFieldList(h, 1);
  PutProperty(ctl, dispid::ReportGroupFieldsString, Variant::Bstr(ReportGroupFieldList(h)));
  p.SuitableGroupFields = SuitableFieldList(h, 2);
  return result;
}

// Asks for the handle's latest error, so it must be called right after its own enumeration and
// before the next one starts. A getErrorInfo that itself returns 0 counts as a clean end.
bool RuntimeBridge::EnumerationEndedCleanly(int32_t h) {
  std::array<char, kListErrorSize> msg{};
  uint32_t letter = 0;
  if (!api_.getErrorInfo(h, msg.data(), kListErrorSize, &letter)) return true;
  return letter == 0 || letter == kNoMoreEntries;
}

std::string RuntimeBridge::ReportSortFieldList(int32_t h) {
  auto items = Enumerate([&](char* b, int32_t s) { return api_.getFirstSortField(h, b, s); },
                         [&](char* b, int32_t s) { return api_.getNextSortField(h, b, s); },
                         kFieldBufferSize);
  return EnumerationEndedCleanly(h) ? JoinWith(items, false) : std::string();
}

std::string RuntimeBridge::ReportGroupFieldList(int32_t h) {
  auto items = Enumerate([&](char* b, int32_t s) { return api_.getFirstGroupField(h, b, s); },
                         [&](char* b, int32_t s) { return api_.getNextGroupField(h, b, s); },
                         kFieldBufferSize);
  return EnumerationEndedCleanly(h) ? JoinWith(items, false) : std::string();
}

std::string RuntimeBridge::SuitableFieldList(int32_t h, int32_t kind) {
  auto items =
      Enumerate([&](char* b, int32_t s) { return api_.getFirstFilteredFieldName(h, b, s, kind); },
                [&](char* b, int32_t s) { return api_.getNextFilteredFieldName(h, b, s, kind); },
                kFieldBufferSize);
  return EnumerationEndedCleanly(h) ? JoinWith(items, false) : std::string();
}

bool RuntimeBridge::ReadReportJoinList(CKvocxCtrl& ctl, int32_t h) {
  std::string& list = ctl.props().ReportsRTString;
  list.clear();
  std::array<char, kJoinTableBufferSize> table{};
  std::array<char, kJoinAliasBufferSize> alias{};
  for (int k = 0; k < kMaxReportJoins; ++k) {
    const int32_t found = k == 0 ? api_.getFirstJoinInfo(h, table.data(), kJoinTableBufferSize,
                                                         alias.data(), kJoinAliasBufferSize)
                                 : api_.getNextJoinInfo(h, table.data(), kJoinTableBufferSize,
                                                        alias.data(), kJoinAliasBufferSize);
    if (!found) break;
    // Alias first, as JoinNumber compares the part before "=": alias "c" and table "CUST" give
    // "c=CUST;".
    list += std::string(alias.data()) + "=" + table.data() + ";";
  }
  if (EnumerationEndedCleanly(h)) return true;
  list.clear();
  return false;
}

bool RuntimeBridge::ReadReportParameterList(CKvocxCtrl& ctl, int32_t h) {
  std::string& list = ctl.props().ReportsParameterString;
  list.clear();
  std::vector<char> name(kParamNameBufferSize, '\0'), value(kParamValueBufferSize, '\0');
  for (int k = 0; k < kMaxReportParameters; ++k) {
    const int32_t found = k == 0 ? api_.getFirstUserParam(h, name.data(), kParamNameBufferSize,
                                                          value.data(), kParamValueBufferSize)
                                 : api_.getNextUserParam(h, name.data(), kParamNameBufferSize,
                                                         value.data(), kParamValueBufferSize);
    if (!found) break;
    list += std::string(name.data()) + "=" + value.data() + ";";
  }
  if (EnumerationEndedCleanly(h)) return true;
  list.clear();
  return false;
}

bool RuntimeBridge::ReadReportReplaceList(CKvocxCtrl& ctl, int32_t h) {
  auto items = Enumerate([&](char* b, int32_t s) { return api_.getFirstReplace(h, b, s); },
                         [&](char* b, int32_t s) { return api_.getNextReplace(h, b, s); },
                         kReplaceBufferSize);
  std::string& list = ctl.props().ReportReplaceString;
  // A report without replacements ends cleanly with no items, which gives an empty text and true;
  // an error also empties the text but gives false.
  if (!EnumerationEndedCleanly(h)) {
    list.clear();
    return false;
  }
  list = JoinWith(items, true);
  return true;
}

// ---- start ----

bool StartRuntimeBridge(const RuntimeBinding& binding, std::FILE* log) {
  if (!binding.ok()) {
    if (log)
      std::fprintf(log, "ktw32: report controls cannot be created: %s\n", binding.failure.c_str());
    RefuseObjects(binding.failure);
    return false;
  }
  // Static, because InstallReportBridge is handed only its address. A repeated call builds the new
  // bridge in the same place. The bridge keeps a reference to binding.api, so the binding has to
  // outlive it, as the static one from BindRuntimeLibrary does.
  static std::optional<RuntimeBridge> bridge;
  bridge.emplace(binding.api);
  InstallReportBridge(&*bridge);
  RefuseObjects("");
  return true;
}

bool StartRuntimeBridge(std::FILE* log) {
  static std::once_flag once;
  static bool started = false;
  // Later calls return the first result, and their log argument is not used. If the start throws,
  // the flag stays open and the next call tries again.
  std::call_once(once, [&] { started = StartRuntimeBridge(BindRuntimeLibrary(), log); });
  return started;
}

}  // namespace ktw::control::bridge
