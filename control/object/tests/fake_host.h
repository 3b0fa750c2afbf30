// A host site and a bridge that record what the control did to them, and a control owned the
// way a host owns one (released, never deleted).
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/host_site.h"
#include "automation/unknown.h"
#include "control/object/kvocx_ctrl.h"

namespace ktw::automation {
// Lets a failing comparison show the value.
inline void PrintTo(const Variant& v, std::ostream* os) {
  *os << VarTypeName(v.type()) << ":";
  if (v.type() == VarType::Bstr)
    *os << '"' << v.bstr() << '"';
  else if (v.type() == VarType::R8 || v.type() == VarType::Date)
    *os << v.r8();
  else
    *os << (v.i2() + v.i4() + (v.boolean() ? 1 : 0) + v.scode());
}
}  // namespace ktw::automation

namespace ktw::control::testing {

struct FakeSite final : automation::HostSite {
  bool user_mode = true;  // run time unless a test says design time
  int modified = 0;
  std::vector<automation::DISPID> changed;
  int mode_queries = 0;
  bool AmbientUserMode() override {
    ++mode_queries;
    return user_mode;
  }
  void OnModified() override { ++modified; }
  void OnPropertyChanged(automation::DISPID id) override { changed.push_back(id); }
  void Clear() {
    modified = 0;
    changed.clear();
  }
};

struct FakeBridge final : ReportBridge {
  std::vector<std::string> calls;
  bool load_result = true;
  void RunReportCore(CKvocxCtrl&, int16_t action) override {
    calls.push_back("run " + std::to_string(action));
  }
  bool LoadProperties(CKvocxCtrl& ctl) override {
    calls.push_back("load " + ctl.props().ReportName);
    return load_result;
  }
  void GatherReportLists(CKvocxCtrl& ctl, int32_t handle) override {
    calls.push_back("gather " + ctl.props().ReportName + " " + std::to_string(handle));
  }
};

// A new control on a fake site, as a host creates and initialises one.
struct ControlFixture {
  FakeSite site;
  FakeBridge bridge;
  automation::Ref<CKvocxCtrl> ctl = automation::Ref<CKvocxCtrl>::Adopt(new CKvocxCtrl(&bridge));
  ControlFixture() {
    ctl->SetSite(&site);
    ctl->InitNew();
    site.Clear();
  }
  automation::CallResult Put(automation::DISPID id, automation::Variant v) {
    return automation::Put(*ctl, id, std::move(v));
  }
  automation::CallResult Get(automation::DISPID id) { return automation::Get(*ctl, id); }
  automation::CallResult Call(automation::DISPID id, std::vector<automation::Variant> args = {}) {
    return automation::Call(*ctl, id, automation::InvokeKind::Method, std::move(args));
  }
  automation::CallResult GetAt(automation::DISPID id, int16_t i) {
    return automation::Call(*ctl, id, automation::InvokeKind::PropertyGet,
                            {automation::Variant::I2(i)});
  }
  automation::CallResult PutAt(automation::DISPID id, int16_t i, std::string text) {
    return automation::Call(*ctl, id, automation::InvokeKind::PropertyPut,
                            {automation::Variant::I2(i), automation::Variant::Bstr(text)});
  }
  std::string Text(automation::DISPID id) { return Get(id).value.bstr(); }
  std::string TextAt(automation::DISPID id, int16_t i) { return GetAt(id, i).value.bstr(); }
};

}  // namespace ktw::control::testing
