// The hidden host forms of the report controls and the error numbers of their calls.
#include "scheduler/service/hosted_control.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "automation/result.h"
#include "platform/fsutil.h"
#include "platform/module.h"
#include "platform/roots.h"

namespace ktw::scheduler {

namespace {
// Run-time error numbers of the automation failures that are not the control's own.
constexpr int32_t kTypeMismatch = 13;
constexpr int32_t kOverflow = 6;
constexpr int32_t kMemberNotFound = 438;
// A control error carries its number in the low word under this facility.
constexpr uint32_t kControlErrorFacility = 0x800A0000u;
constexpr uint32_t kFacilityMask = 0xFFFF0000u;
constexpr uint32_t kNumberMask = 0x0000FFFFu;

// A result of the control facility is cut down to its low word: 0x800A01B6 gives 0x01B6, which is
// 438. Any other result comes back whole, so 0x80004005 stays the negative number -2147467259.
int32_t NumberOfResult(automation::HRESULT hr) {
  const auto bits = static_cast<uint32_t>(hr);
  if ((bits & kFacilityMask) == kControlErrorFacility)
    return static_cast<int32_t>(bits & kNumberMask);
  return hr;
}

// The control's own description wins; without one the text is built from the call, such as
// "Setting property 5 failed".
[[noreturn]] void Raise(const automation::CallResult& call, std::string_view what) {
  std::string text = call.excep.description;
  if (text.empty()) text = std::string(what) + " failed";
  throw EventError{ErrorNumberOf(call), std::move(text)};
}

std::string DispidText(automation::DISPID id) { return "property " + std::to_string(id); }
}  // namespace

// For DISP_E_EXCEPTION the result says no more than that the control raised an error, so the
// number is taken from the scode in the exception record. The three dispatch failures after it are
// given run-time error numbers; the rest pass through NumberOfResult.
int32_t ErrorNumberOf(const automation::CallResult& call) {
  if (call.hr == automation::DISP_E_EXCEPTION) return NumberOfResult(call.excep.scode);
  if (call.hr == automation::DISP_E_TYPEMISMATCH) return kTypeMismatch;
  if (call.hr == automation::DISP_E_OVERFLOW) return kOverflow;
  if (call.hr == automation::DISP_E_MEMBERNOTFOUND) return kMemberNotFound;
  return NumberOfResult(call.hr);
}

ControlForm::ControlForm(std::string progId, std::filesystem::path settingsFile,
                         std::vector<std::filesystem::path> dirs)
    : prog_id_(std::move(progId)),
      settings_file_(std::move(settingsFile)),
      dirs_(std::move(dirs)) {}

ControlForm::~ControlForm() {
  // The control holds this form as its site: it lets go before the form goes.
  if (object_.control()) object_.control()->SetSite(nullptr);
}

// Creates the control on first use. object_ is assigned last, after the settings are in, so a
// failed attempt leaves it empty and the next call starts again from the beginning.
automation::Dispatch& ControlForm::Control() {
  if (object_.dispatch()) return *object_.dispatch();
  automation::ObjectHandle made;
  std::string why;
  const std::vector<std::filesystem::path> dirs = dirs_.empty() ? platform::ProductDirs() : dirs_;
  const automation::HRESULT hr = automation::CreateObject(prog_id_, dirs, &made, &why);
  if (automation::Failed(hr) || made.dispatch() == nullptr)
    throw EventError{kComponentsMissing, why.empty() ? prog_id_ + " cannot be created" : why};
  // An object without the control interface takes no site and no settings; it is used through its
  // dispatch interface as created.
  if (automation::Control* ctl = made.control()) {
    ctl->SetSite(this);
    std::error_code ec;
    automation::HRESULT loaded;
    // A settings file that exists must load: one that cannot be read counts as a load failure
    // instead of falling back to defaults. With no path, or no such file, the control starts fresh
    // through InitNew.
    if (!settings_file_.empty() && std::filesystem::is_regular_file(settings_file_, ec)) {
      const std::optional<std::string> bytes = platform::ReadWholeFile(settings_file_, ec);
      loaded = bytes ? ctl->Load({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()})
                     : automation::STG_E_READFAULT;
    } else {
      loaded = ctl->InitNew();
    }
    if (automation::Failed(loaded)) {
      // The destructor detaches the site of object_, not of made, so the site has to be taken back
      // here before the throw lets made go.
      ctl->SetSite(nullptr);
      throw EventError{kComponentsMissing,
                       "The saved settings in " + settings_file_.string() + " cannot be loaded"};
    }
  }
  object_ = std::move(made);
  return *object_.dispatch();
}

void ControlForm::Put(automation::DISPID dispid, const automation::Variant& value) {
  // The first Put or Get may create the control, so an EventError for missing components can come
  // out of either one, besides the errors of the property itself.
  automation::CallResult r = automation::Put(Control(), dispid, value);
  if (!r.ok()) Raise(r, "Setting " + DispidText(dispid));
}

automation::Variant ControlForm::Get(automation::DISPID dispid) {
  automation::CallResult r = automation::Get(Control(), dispid);
  if (!r.ok()) Raise(r, "Reading " + DispidText(dispid));
  return std::move(r.value);
}

std::filesystem::path KtwRunSettingsFile() {
  return platform::Root() / "scheduler" / "frmKTWRun.ctl";
}

// The older control is given an empty settings path, which sends it to InitNew in Control().
RegisteredControlForms::RegisteredControlForms(std::vector<std::filesystem::path> dirs)
    : ktw_(std::string(kReportControlProgId), KtwRunSettingsFile(), dirs),
      kvw_(std::string(kOlderReportControlProgId), {}, dirs) {}

namespace {
// The static holds a pointer, not the forms, so that they can be destroyed on request before the
// process's statics go, and made again later.
std::unique_ptr<RegisteredControlForms>& ProcessForms() {
  static std::unique_ptr<RegisteredControlForms> forms;
  return forms;
}
}  // namespace

ReportControlForms& ProcessControlForms() {
  auto& forms = ProcessForms();
  if (!forms) forms = std::make_unique<RegisteredControlForms>();
  return *forms;
}

// References handed out by ProcessControlForms are dead after this; the next call there builds a
// new pair.
void ReleaseProcessControlForms() { ProcessForms().reset(); }

}  // namespace ktw::scheduler
