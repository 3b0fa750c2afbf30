// CKvocxCtrl: the report control. It keeps the settings of one report run as persistent
// automation properties of its host form, offers them by dispatch identifier (dispatch_table.h),
// and runs the report through the bridge when the host sets Action or calls RunReport. It
// draws a fixed icon at design time, is invisible at run time and fires no events.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/host_site.h"
#include "automation/type_info.h"
#include "control/object/dispatch_table.h"
#include "control/object/properties.h"
#include "control/object/report_bridge.h"

namespace ktw::control {

class PropExchange;

// One predefined value a property browser offers.
struct PredefinedString {
  std::string text;
  int32_t cookie;
};

// What OnDraw renders: the bitmap stretched over the bounds. A host draws it.
struct DrawCommand {
  int bitmap;
  int x, y, cx, cy;
};

class CKvocxCtrl final : public automation::Dispatch, public automation::Control {
 public:
  // bridge null: the installed one (report_bridge.h). The object starts with one reference.
  explicit CKvocxCtrl(ReportBridge* bridge = nullptr);
  CKvocxCtrl(const CKvocxCtrl&) = delete;
  CKvocxCtrl& operator=(const CKvocxCtrl&) = delete;

  // ---- Unknown ----
  automation::HRESULT QueryInterface(const automation::Guid& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // ---- Dispatch ----
  automation::HRESULT GetTypeInfoCount(uint32_t* count) override;
  automation::HRESULT GetTypeLib(const automation::TypeLibDesc** lib) override;
  automation::HRESULT GetIDOfName(std::string_view name, DISPID* dispid) override;
  automation::HRESULT Invoke(DISPID dispid, automation::InvokeKind kind,
                             std::span<const automation::Variant> args,
                             automation::Variant* result, automation::ExcepInfo* excep) override;

  // ---- Control ----
  void SetSite(automation::HostSite* site) override { site_ = site; }
  automation::HRESULT InitNew() override;
  automation::HRESULT Load(std::span<const uint8_t> stream) override;
  automation::HRESULT Save(std::vector<uint8_t>* stream, bool clearDirty) override;
  automation::HRESULT LoadFromBag(automation::PropertyBag* bag) override;
  automation::HRESULT SaveToBag(automation::PropertyBag* bag, bool clearDirty) override;
  automation::HRESULT IsDirty() override;
  automation::HRESULT GetExtent(automation::Extent* size) override;
  automation::HRESULT SetExtent(const automation::Extent& size) override;
  automation::HRESULT GetMiscStatus(uint32_t* status) override;
  automation::HRESULT GetClassId(automation::Guid* clsid) override;
  automation::HRESULT DoVerb(int32_t verb) override;

  // ---- the framework's overrides, in their table order ----
  // The persisted exchange: fields 1 to 63 in order; lists parsed after field 56 on load.
  // False when the exchange failed (a damaged stream, a foreign version).
  [[nodiscard]] bool DoPropExchange(PropExchange& px);
  // A new control, or a host's request to re-initialise.
  void OnResetState();
  DrawCommand OnDraw(int x, int y, int cx, int cy) const;
  static uint32_t PreCreateWindowStyle(uint32_t style);
  void OnSetExtent(const automation::Extent& asked);
  std::optional<std::string> OnGetDisplayString(DISPID dispid) const;
  // The page class identifier, or nullopt for the class library's default.
  std::optional<automation::Guid> OnMapPropertyToPage(DISPID dispid) const;
  // nullopt: the class library's default (no predefined strings).
  std::optional<std::vector<PredefinedString>> OnGetPredefinedStrings(DISPID dispid) const;
  std::optional<automation::Variant> OnGetPredefinedValue(DISPID dispid, int32_t cookie) const;
  // The twelve property pages, in the order a property sheet shows them.
  static std::span<const automation::Guid> PropertyPages();
  // The properties verb: shows the installed property sheet (property_sheet_seam.h); true
  // when it was closed with OK.
  bool OnProperties();

  // ---- the control's own operations ----
  void ResetControlDefaults();
  void AboutBox();

  // The state, for the bridge and the property pages.
  KvocxProperties& props() { return p_; }
  const KvocxProperties& props() const { return p_; }
  bool modified() const { return modified_; }
  void SetModifiedFlag(bool on = true);
  void BoundPropertyChanged(DISPID dispid);
  // Run time (true) or design time (false), asked of the host at every call.
  bool AmbientUserMode() const;

  // Objects of this class alive in this module.
  static int LiveObjects();

 private:
  ~CKvocxCtrl();
  // A refused exchange leaves the control as it was.
  automation::HRESULT LoadWith(PropExchange& px);
  void PutProperty(const KvocxEntry& e, const automation::Variant& v);
  automation::Variant GetProperty(const KvocxEntry& e) const;
  void PutAction(int16_t action);
  void PutReportName(const std::string& name);
  void RunReport(int16_t action);
  automation::Variant GetIndexed(DISPID dispid, int16_t index) const;
  void PutIndexed(DISPID dispid, int16_t index, const std::string& text);
  void ParseList(ListParse which);
  void ParseAllLists();
  // Sets every entry with a reset value; through the put for StdParse entries when
  // viaPuts, else directly.
  void ApplyResetValues(bool viaPuts);
  void InvokeBody(const automation::MemberDesc& m, automation::InvokeKind kind,
                  std::span<const automation::Variant> args, automation::Variant& out);

  std::atomic<uint32_t> refs_{1};
  ReportBridge* bridge_;
  automation::HostSite* site_ = nullptr;
  KvocxProperties p_;
  automation::Extent extent_;
  bool modified_ = false;
};

// Raised to the automation caller: 383 with the entry's message, 380, set-not-supported.
[[noreturn]] void ThrowControlError(automation::HRESULT scode, std::string_view description);

// The Defaults page's focus request that mapping a Defaults property leaves (1 ReportDirectory,
// 2 DataDirectory, 3 ImageDirectory); taking it clears it.
int TakeDefaultsFocusRequest();

// The static description of KtwocxLib 1.0: _DKtwocx, _DKtwocxEvents and the coclass KTReport.
const automation::TypeLibDesc& KtwocxLib();

}  // namespace ktw::control
