// A control with a bridge that records what reached it, the fake runtime table, a scripted
// host, and a sheet run over one page: what every page test starts from.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "control/object/kvocx_ctrl.h"
#include "control/object/report_bridge.h"
#include "control/pages/pages.h"
#include "fake_runtime.h"
#include "ui/property_sheet.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::control::pages::testing {

// What the control asked of its bridge, with the library and name it held at that moment.
struct RecordingBridge final : ReportBridge {
  std::vector<std::string> calls;
  void RunReportCore(CKvocxCtrl&, int16_t) override {}
  bool LoadProperties(CKvocxCtrl& ctl) override {
    calls.push_back("load " + ctl.props().ReportLibrary + "|" + ctl.props().ReportName);
    return true;
  }
  void GatherReportLists(CKvocxCtrl& ctl, int32_t) override {
    calls.push_back("gather " + ctl.props().ReportLibrary + "|" + ctl.props().ReportName);
  }
};

struct PageTest : ::testing::Test {
  ui::TestHost t;
  FakeRuntime rt;
  RecordingBridge bridge;
  automation::Ref<CKvocxCtrl> ctl = automation::Ref<CKvocxCtrl>::Adopt(new CKvocxCtrl(&bridge));
  PageSite site;

  PageTest() {
    ctl->InitNew();
    site.objects = {ctl.get()};
    site.api = &rt.api;
  }

  automation::Variant Get(std::string_view name) {
    automation::Variant v;
    automation::DISPID id = 0;
    EXPECT_EQ(ctl->GetIDOfName(name, &id), automation::S_OK) << name;
    automation::ExcepInfo e;
    ctl->Invoke(id, automation::InvokeKind::PropertyGet, {}, &v, &e);
    return v;
  }
  void Put(std::string_view name, automation::Variant v) {
    ASSERT_TRUE(SetPropertyByName(ctl.get(), name, v)) << name;
  }
  std::string Text(std::string_view name) { return Get(name).bstr(); }

  // The sheet over page; the test's script for the sheet dialog comes first.
  intptr_t RunSheet(PageFrame& page) {
    ui::PropertySheet sheet("Properties", {&page});
    return sheet.Run(nullptr);
  }
};

// The page dialog inside a running sheet.
inline ui::Dialog& PageOf(ui::Dialog& sheet) { return *ui::PropertySheet::Of(sheet)->ActivePage(); }

}  // namespace ktw::control::pages::testing
