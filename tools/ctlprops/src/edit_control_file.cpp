// No form designer hosts the control here, so this is its design-time host.
#include "tools/ctlprops/edit_control_file.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "automation/create_object.h"
#include "automation/host_site.h"
#include "platform/fsutil.h"

namespace ktw::tools {
namespace {

namespace ac = ktw::automation;
namespace fs = std::filesystem;

constexpr char kProgId[] = "VELUMINA.ReportControl.1";

// The design-time host: the pages edit a control that is not running a report.
struct DesignSite final : ac::HostSite {
  bool AmbientUserMode() override { return false; }
  void OnModified() override {}
  void OnPropertyChanged(ac::DISPID) override {}
};

// The control must not outlive its site, whichever way the edit ends.
class SiteScope {
 public:
  SiteScope(ac::Control& control, ac::HostSite& site) : control_(control) {
    control_.SetSite(&site);
  }
  ~SiteScope() { control_.SetSite(nullptr); }
  SiteScope(const SiteScope&) = delete;
  SiteScope& operator=(const SiteScope&) = delete;

 private:
  ac::Control& control_;
};

EditOutcome Fail(std::string* error, std::string what) {
  if (error) *error = std::move(what);
  return EditOutcome::Failed;
}

}  // namespace

EditOutcome EditControlFile(const fs::path& file, const std::vector<fs::path>& dirs,
                            std::string* error) {
  ac::ObjectHandle object;
  std::string why;
  if (ac::CreateObject(kProgId, dirs, &object, &why) != ac::S_OK) return Fail(error, why);
  ac::Control* control = object.control();
  if (control == nullptr) return Fail(error, "the object is no control");
  DesignSite site;
  SiteScope scope(*control, site);

  std::error_code ec;
  if (fs::exists(file, ec)) {
    const std::optional<std::string> bytes = ktw::platform::ReadWholeFile(file, ec);
    if (!bytes) return Fail(error, "cannot read " + file.string() + ": " + ec.message());
    const std::vector<uint8_t> stream(bytes->begin(), bytes->end());
    if (control->Load(stream) != ac::S_OK)
      return Fail(error, file.string() + " is no saved control");
  } else if (control->InitNew() != ac::S_OK) {
    return Fail(error, "cannot start a new control");
  }

  const ac::HRESULT shown = control->DoVerb(ac::OLEIVERB_PROPERTIES);
  if (shown != ac::S_OK && shown != ac::S_FALSE)
    return Fail(error, "the property sheet cannot be shown");
  // Cancel undoes nothing an Apply already wrote into the control.
  if (shown == ac::S_FALSE && control->IsDirty() != ac::S_OK) return EditOutcome::Unchanged;
  std::vector<uint8_t> stream;
  if (control->Save(&stream, true) != ac::S_OK) return Fail(error, "the control cannot be saved");
  // A failed write leaves the old stream as it was.
  const std::string_view content(reinterpret_cast<const char*>(stream.data()), stream.size());
  if (!ktw::platform::AtomicWriteFile(file, content, ec))
    return Fail(error, "cannot write " + file.string() + ": " + ec.message());
  return EditOutcome::Saved;
}

}  // namespace ktw::tools
