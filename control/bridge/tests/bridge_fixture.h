// A control on a site of its own whose bridge talks to a recording runtime library.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/host_site.h"
#include "control/bridge/runtime_bridge.h"
#include "control/object/kvocx_ctrl.h"
#include "recording_runtime.h"

namespace ktw::control::bridge::testing {

// Notifications are kept in arrival order with repeats, so tests can compare the exact sequence.
// user_mode may be switched in mid-test to move the control between run time and design time.
struct Site final : automation::HostSite {
  bool user_mode = true;
  int modified = 0;
  std::vector<automation::DISPID> changed;
  bool AmbientUserMode() override { return user_mode; }
  void OnModified() override { ++modified; }
  void OnPropertyChanged(automation::DISPID id) override { changed.push_back(id); }
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    ctl->SetSite(&site);
    ctl->InitNew();
  }
  // Detaches the control before any member goes. ctl is declared last and so released first, while
  // the site, bridge and recorder it was given still exist.
  ~BridgeTest() override { ctl->SetSite(nullptr); }

  automation::CallResult Put(automation::DISPID id, automation::Variant v) {
    return automation::Put(*ctl, id, std::move(v));
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void PutText(automation::DISPID id, const std::string& text) {
    ASSERT_TRUE(Put(id, automation::Variant::Bstr(text)).ok()) << id;
  }
  void PutNumber(automation::DISPID id, int32_t n) {
    ASSERT_TRUE(Put(id, automation::Variant::I4(n)).ok()) << id;
  }
  void PutFlag(automation::DISPID id, bool on) {
    ASSERT_TRUE(Put(id, automation::Variant::Bool(on)).ok()) << id;
  }
  // Action 1 (wait) or 2, with the calls of the run alone recorded.
  automation::CallResult Run(int16_t action = 1) {
    // Earlier property puts can call the runtime library too, so the record is emptied just before
    // the run.
    rt.calls.clear();
    return Put(dispid::Action, automation::Variant::I2(action));
  }
  int16_t LastErrorCode() { return automation::Get(*ctl, dispid::LastErrorCode).value.i2(); }
  std::string LastErrorString() {
    return automation::Get(*ctl, dispid::LastErrorString).value.bstr();
  }
  int16_t LastErrorPage() { return automation::Get(*ctl, dispid::LastErrorPage).value.i2(); }
  // The last error as one text, "code page message".
  std::string LastError() {
    return std::to_string(LastErrorCode()) + " " + std::to_string(LastErrorPage()) + " " +
           LastErrorString();
  }
  // Writes the stored properties directly, past the dispatch puts, and leaves the page as it was.
  void SetLastError(int16_t code, const std::string& text) {
    ctl->props().LastErrorCode = code;
    ctl->props().LastErrorString = text;
  }

  RecordingRuntime rt;
  // Api() also makes rt the current recorder. The bridge needs api and api needs rt, so these
  // members must stay in this order.
  RuntimeApi api = rt.Api();
  RuntimeBridge bridge{api};
  Site site;
  automation::Ref<CKvocxCtrl> ctl = automation::Ref<CKvocxCtrl>::Adopt(new CKvocxCtrl(&bridge));
};

}  // namespace ktw::control::bridge::testing
