// ktw-ctlprops FILE: the report control's property sheet over a saved control. No form
// designer hosts the control here, so this program is its design-time host: it creates the
// control through the registry, loads FILE as the control's persisted stream (a new control
// when FILE does not exist), shows the sheet, and on OK writes the stream back to FILE. The
// sheet is drawn on the desktop when there is one (--host=desktop or --host=headless choose);
// headless, it is answered with its default button.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "automation/create_object.h"
#include "automation/host_site.h"
#include "platform/fsutil.h"
#include "ui_qt/host_choice.h"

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

int Fail(const std::string& what) {
  std::fprintf(stderr, "ktw-ctlprops: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The control's pages show on this process's host, so it is chosen before the control is made.
  ktw::ui::ProgramHost host(argc, argv);
  if (!host.error().empty()) return Fail(host.error());
  if (argc != 2) {
    std::fprintf(stderr, "usage: ktw-ctlprops [--host=desktop|headless] FILE\n");
    return 2;
  }
  const fs::path file = argv[1];
  ac::ObjectHandle object;
  std::string error;
  if (ac::CreateObject(kProgId, &object, &error) != ac::S_OK) return Fail(error);
  ac::Control* control = object.control();
  if (control == nullptr) return Fail("the object is no control");
  DesignSite site;
  control->SetSite(&site);

  std::error_code ec;
  if (fs::exists(file, ec)) {
    const std::optional<std::string> bytes = ktw::platform::ReadWholeFile(file, ec);
    if (!bytes) return Fail("cannot read " + file.string() + ": " + ec.message());
    const std::vector<uint8_t> stream(bytes->begin(), bytes->end());
    if (control->Load(stream) != ac::S_OK) return Fail(file.string() + " is no saved control");
  } else if (control->InitNew() != ac::S_OK) {
    return Fail("cannot start a new control");
  }

  const ac::HRESULT shown = control->DoVerb(ac::OLEIVERB_PROPERTIES);
  if (shown != ac::S_OK) {
    control->SetSite(nullptr);
    return shown == ac::S_FALSE ? 0 : Fail("the property sheet cannot be shown");
  }
  std::vector<uint8_t> stream;
  if (control->Save(&stream, true) != ac::S_OK) return Fail("the control cannot be saved");
  control->SetSite(nullptr);
  // A failed write leaves the old stream as it was.
  const std::string_view content(reinterpret_cast<const char*>(stream.data()), stream.size());
  if (!ktw::platform::AtomicWriteFile(file, content, ec))
    return Fail("cannot write " + file.string() + ": " + ec.message());
  return 0;
}
