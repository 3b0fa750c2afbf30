// CKvocxCtrl. Divisions: identity and reference counts; Invoke and the put kinds; the special
// entries (Action, ReportName, RunReport, indexed properties); resets; persistence; size and
// drawing; browsing support.
#include "control/object/kvocx_ctrl.h"
#include "control/object/property_sheet_seam.h"

#include <algorithm>
#include <array>

#include "automation/result.h"
#include "control/object/identifiers.h"
#include "control/object/prop_exchange.h"

namespace ktw::control {

using automation::DispatchError;
using automation::Guid;
using automation::HRESULT;
using automation::InvokeKind;
using automation::Variant;
using automation::VarType;
namespace ac = automation;

namespace {

// Goes up in the constructor and down in the destructor. It is atomic so that controls made or
// released on different threads keep it right.
std::atomic<int> g_liveObjects{0};

constexpr std::string_view kRunReportDesignMessage = "Method (RunReport) not available at design time";
constexpr std::string_view kRunReportValueMessage = "RunReport takes a value of 1 or 2";
constexpr std::string_view kReadOnlyMessage = "Property is read-only";
constexpr std::string_view kInvalidValueMessage = "Invalid property value";
constexpr int16_t kRunAndWait = 1, kStartRun = 2;
constexpr int32_t kOpenItself = -1;  // GatherReportLists opens and ends the report itself
constexpr uint32_t WS_BORDER = 0x00800000;

// Any other action is merely stored by PutAction and refused by RunReport.
bool RunsReport(int16_t action) { return action == kRunAndWait || action == kStartRun; }

// The fallback that lets bridge calls be made without a null check: runs and list gathering do
// nothing, and LoadProperties reports false.
class NoReportBridge final : public ReportBridge {
 public:
  void RunReportCore(CKvocxCtrl&, int16_t) override {}
  bool LoadProperties(CKvocxCtrl&) override { return false; }
  void GatherReportLists(CKvocxCtrl&, int32_t) override {}
};

NoReportBridge g_noBridge;
ReportBridge* g_installedBridge = &g_noBridge;
// One pending request for the whole process, not one per control: OnMapPropertyToPage sets it and
// TakeDefaultsFocusRequest takes it. 0 means none.
int g_defaultsFocus = 0;

}  // namespace

ReportBridge& InstalledReportBridge() { return *g_installedBridge; }
// The pointer is never null, so InstalledReportBridge can dereference it unchecked. The bridge is
// not owned and must outlive its use. A control picks up the installed bridge in its constructor,
// so this call is meant to come before controls are made.
void InstallReportBridge(ReportBridge* bridge) { g_installedBridge = bridge ? bridge : &g_noBridge; }

// Never returns. PutProperty relies on that: its ReadOnly case has no return after the call and
// would otherwise run on into RunTime and store the value.
void ThrowControlError(HRESULT scode, std::string_view description) {
  throw DispatchError{scode, std::string(description)};
}

// Reading clears the request, so each one is served once and a second call gives 0.
int TakeDefaultsFocusRequest() { return std::exchange(g_defaultsFocus, 0); }

// ---- identity and reference counts ----

CKvocxCtrl::CKvocxCtrl(ReportBridge* bridge)
    : bridge_(bridge ? bridge : &InstalledReportBridge()),
      extent_{ac::PixelsToHimetric(kInitialWidthPx), ac::PixelsToHimetric(kInitialHeightPx)} {
  ++g_liveObjects;
}

CKvocxCtrl::~CKvocxCtrl() { --g_liveObjects; }

int CKvocxCtrl::LiveObjects() { return g_liveObjects; }

// IUnknown and IDispatch give the same Dispatch pointer, as COM wants one identity per object;
// Control is another base and needs its own cast. A refused query sets the output to null and
// takes no reference, while a granted one adds a reference that the caller must release.
HRESULT CKvocxCtrl::QueryInterface(const Guid& iid, void** out) {
  if (!out) return ac::E_POINTER;
  if (iid == ac::IID_IUnknown || iid == ac::IID_IDispatch || iid == kIidDKtwocx) {
    *out = static_cast<ac::Dispatch*>(this);
  } else if (iid == ac::IID_KtwControl) {
    *out = static_cast<ac::Control*>(this);
  } else {
    *out = nullptr;
    return ac::E_NOINTERFACE;
  }
  AddRef();
  return ac::S_OK;
}

uint32_t CKvocxCtrl::AddRef() { return ++refs_; }

uint32_t CKvocxCtrl::Release() {
  // The new count is copied first, because refs_ is gone once the object is deleted.
  uint32_t n = --refs_;
  if (n == 0) delete this;
  return n;
}

// ---- Invoke and the put kinds ----

HRESULT CKvocxCtrl::GetTypeInfoCount(uint32_t* count) {
  if (!count) return ac::E_POINTER;
  *count = 1;
  return ac::S_OK;
}

HRESULT CKvocxCtrl::GetTypeLib(const ac::TypeLibDesc** lib) {
  if (!lib) return ac::E_POINTER;
  *lib = &KtwocxLib();
  return ac::S_OK;
}

HRESULT CKvocxCtrl::GetIDOfName(std::string_view name, DISPID* id) {
  if (!id) return ac::E_POINTER;
  return ac::TableDispatch(KvocxMembers()).IdOfName(name, id);
}

HRESULT CKvocxCtrl::Invoke(DISPID id, InvokeKind kind, std::span<const Variant> args,
                           Variant* result, ac::ExcepInfo* excep) {
  // A body may release the last outside reference (a host that lets go inside a call).
  AddRef();
  // TableDispatch works on the member table and calls back into InvokeBody with the member it
  // found, so field access and side effects stay in this class.
  HRESULT hr = ac::TableDispatch(KvocxMembers())
                   .Invoke(id, kind, args, result, excep,
                           [this](const ac::MemberDesc& m, InvokeKind k,
                                  std::span<const Variant> a, Variant& out) { InvokeBody(m, k, a, out); });
  // This may delete the object, so nothing after it may touch a member; hr is a local for that
  // reason.
  Release();
  return hr;
}

void CKvocxCtrl::InvokeBody(const ac::MemberDesc& m, InvokeKind kind,
                            std::span<const Variant> args, Variant& out) {
  // The member comes from KvocxMembers, which is copied from the same rows, so the lookup cannot
  // give null. The arguments must already have the member's count and types, since they are read
  // below without a check.
  const KvocxEntry& e = *FindKvocxEntry(m.dispid);
  switch (e.put) {
    case PutKind::Method:
      switch (m.dispid) {
        case dispid::LoadProperties: out = Variant::Bool(bridge_->LoadProperties(*this)); return;
        // The result is always true: a refused call raises before out is set.
        case dispid::RunReport: RunReport(args[0].i2()); out = Variant::Bool(true); return;
        case dispid::ResetControl: ResetControlDefaults(); return;
        case dispid::AboutBox: AboutBox(); return;
      }
      return;
    case PutKind::Indexed:
      // A get has the index alone; a put has the index in args[0] and the text in args[1].
      if (kind == InvokeKind::PropertyGet) out = GetIndexed(m.dispid, args[0].i2());
      else PutIndexed(m.dispid, args[0].i2(), args[1].bstr());
      return;
    default:
      if (kind == InvokeKind::PropertyGet) out = GetProperty(e);
      else PutProperty(e, args[0]);
      return;
  }
}

Variant CKvocxCtrl::GetProperty(const KvocxEntry& e) const {
  // The kind of member pointer held in the row picks the branch, so one function serves every
  // plain property. A field that holds none of the four kinds gives an empty Variant.
  return std::visit(
      [this](auto field) -> Variant {
        using F = decltype(field);
        if constexpr (std::is_same_v<F, int16_t KvocxProperties::*>) return Variant::I2(p_.*field);
        else if constexpr (std::is_same_v<F, int32_t KvocxProperties::*>) return Variant::I4(p_.*field);
        else if constexpr (std::is_same_v<F, bool KvocxProperties::*>) return Variant::Bool(p_.*field);
        else if constexpr (std::is_same_v<F, std::string KvocxProperties::*>) return Variant::Bstr(p_.*field);
        else return Variant();
      },
      e.field);
}

namespace {
// Stores v (already of the entry's type) into its field.
void StoreField(KvocxProperties& p, const Field& field, const Variant& v) {
  // The counterpart of GetProperty. It sets no flag, notifies nobody and checks no design mode, so
  // callers must add what the put kind asks for.
  std::visit(
      [&](auto f) {
        using F = decltype(f);
        if constexpr (std::is_same_v<F, int16_t KvocxProperties::*>) p.*f = v.i2();
        else if constexpr (std::is_same_v<F, int32_t KvocxProperties::*>) p.*f = v.i4();
        else if constexpr (std::is_same_v<F, bool KvocxProperties::*>) p.*f = v.boolean();
        else if constexpr (std::is_same_v<F, std::string KvocxProperties::*>) p.*f = v.bstr();
      },
      field);
}

// Builds the reset value in the type StoreField will read. DisplayError (Bool, number 1) becomes
// true, EndPage (I4) becomes 99999, and a text row takes reset.text. It is meant for rows of kind
// Number or Text, as the others carry no value.
Variant ResetVariant(const KvocxEntry& e) {
  switch (e.member.type) {
    case VarType::I2: return Variant::I2(static_cast<int16_t>(e.reset.number));
    case VarType::I4: return Variant::I4(e.reset.number);
    case VarType::Bool: return Variant::Bool(e.reset.number != 0);
    default: return Variant::Bstr(e.reset.text);
  }
}
}  // namespace

void CKvocxCtrl::PutProperty(const KvocxEntry& e, const Variant& v) {
  const DISPID id = e.member.dispid;
  switch (e.put) {
    case PutKind::Special:
      if (id == dispid::Action) PutAction(v.i2());
      else PutReportName(v.bstr());
      return;
    case PutKind::ReadOnly: ThrowControlError(ac::CTL_E_SETNOTSUPPORTED, kReadOnlyMessage);
    case PutKind::RunTime:
      // Checked before the store, so a refused put leaves the old value. A put that passes neither
      // marks the control modified nor notifies the host.
      if (!AmbientUserMode()) ThrowControlError(ac::CTL_E_SETNOTSUPPORTED, e.design_message);
      StoreField(p_, e.field, v);
      return;
    case PutKind::Store: StoreField(p_, e.field, v); return;
    case PutKind::Mod:
      StoreField(p_, e.field, v);
      SetModifiedFlag();
      return;
    case PutKind::Std:
    case PutKind::StdParse:
      // The store comes first because the host may read the property back when it is notified, and
      // because ParseList splits the stored text and does not look at v.
      StoreField(p_, e.field, v);
      SetModifiedFlag();
      BoundPropertyChanged(id);
      if (e.put == PutKind::StdParse) ParseList(e.parse);
      return;
    case PutKind::Method:
    case PutKind::Indexed: return;
  }
}

// Only setting the flag tells the site; clearing it is silent. Without a site the flag is just
// kept.
void CKvocxCtrl::SetModifiedFlag(bool on) {
  modified_ = on;
  if (on && site_) site_->OnModified();
}

void CKvocxCtrl::BoundPropertyChanged(DISPID id) {
  if (site_) site_->OnPropertyChanged(id);
}

// A control without a site counts as running, so the design-time refusals need a host that reports
// design mode.
bool CKvocxCtrl::AmbientUserMode() const { return site_ ? site_->AmbientUserMode() : true; }

// ---- the special entries ----

void CKvocxCtrl::PutAction(int16_t action) {
  if (!AmbientUserMode())
    ThrowControlError(ac::CTL_E_SETNOTSUPPORTED, FindKvocxEntry(dispid::Action)->design_message);
  // Stored for any value and before the run, so the bridge finds it in the control. A put of 5
  // reads back as 5 and runs nothing, whereas RunReport raises for it.
  p_.Action = action;
  if (RunsReport(action)) bridge_->RunReportCore(*this, action);
}

void CKvocxCtrl::PutReportName(const std::string& name) {
  // Reset and reload depend on a changed name; putting the same name again only marks the control
  // modified and notifies the host.
  if (name != p_.ReportName) {
    // The new name can go in before the reset because ReportName is Kept in the dispatch table, so
    // ResetControlDefaults does not wipe it.
    p_.ReportName = name;
    if (p_.ResetProperties) {
      // These six settings are carried across the reset, which would otherwise put the table's
      // values in their place: a ReportPick of 2 would become 0 and DataSource would be emptied.
      // ResetProperties needs no copy, since it was true to get here and resets to true.
      const bool update = p_.UpdateControl, status = p_.DisplayStatus, noEscape = p_.NoEscape,
                 error = p_.DisplayError;
      const int16_t pick = p_.ReportPick;
      const std::string dataSource = p_.DataSource;
      ResetControlDefaults();
      p_.UpdateControl = update;
      p_.DisplayStatus = status;
      p_.ReportPick = pick;
      p_.NoEscape = noEscape;
      p_.DisplayError = error;
      p_.DataSource = dataSource;
    }
    // Tested after the settings are restored. Straight after the reset UpdateControl is false, so
    // an earlier test would never load the report's saved settings.
    if (p_.UpdateControl) bridge_->LoadProperties(*this);
    else bridge_->GatherReportLists(*this, kOpenItself);
  }
  SetModifiedFlag();
  BoundPropertyChanged(dispid::ReportName);
}

void CKvocxCtrl::RunReport(int16_t action) {
  if (!AmbientUserMode()) ThrowControlError(ac::CTL_E_SETNOTSUPPORTED, kRunReportDesignMessage);
  p_.Action = action;
  if (!RunsReport(action)) ThrowControlError(ac::CTL_E_INVALIDPROPERTYVALUE, kRunReportValueMessage);
  bridge_->RunReportCore(*this, action);
}

namespace {
// Expects one of the four indexed identifiers; whatever is not fields or tables is taken for
// Parameters.
int SlotCount(DISPID id) {
  switch (id) {
    case dispid::SortFields:
    case dispid::GroupFields: return kFieldSlots;
    case dispid::RelatedTables: return kJoinSlots;
    default: return kParameterSlots;
  }
}

// An index outside the slots is refused before any slot is touched.
void CheckIndex(DISPID id, int16_t index) {
  // SortFields and GroupFields accept 0 to 7, RelatedTables 0 to 8 and Parameters 0 to 9, so index
  // 8 is valid for a table but raises for a sort field.
  if (index < 0 || index >= SlotCount(id))
    ThrowControlError(ac::CTL_E_INVALIDPROPERTYVALUE, kInvalidValueMessage);
}
}  // namespace

// Tables and parameters are put together from two arrays, so a get need not return the text that
// was put: a table whose alias is empty reads back as empty text.
Variant CKvocxCtrl::GetIndexed(DISPID id, int16_t index) const {
  CheckIndex(id, index);
  switch (id) {
    case dispid::SortFields: return Variant::Bstr(p_.SortFields[index]);
    case dispid::GroupFields: return Variant::Bstr(p_.GroupFields[index]);
    case dispid::RelatedTables: return Variant::Bstr(JoinEntryText(p_.Joins, index));
    default: return Variant::Bstr(ParameterEntryText(p_.Parameters, index));
  }
}

// Changes the slot but not the list text. After the text A;B, a put of C at index 1 gives the
// slots A and C while SortFieldsString still reads A;B, and the next parse of that list overwrites
// the slot. DoPropExchange handles the texts, not the slots.
void CKvocxCtrl::PutIndexed(DISPID id, int16_t index, const std::string& text) {
  CheckIndex(id, index);
  switch (id) {
    case dispid::SortFields: p_.SortFields[index] = text; break;
    case dispid::GroupFields: p_.GroupFields[index] = text; break;
    case dispid::RelatedTables: SetJoinEntry(p_.Joins, index, text); break;
    default: SetParameterEntry(p_.Parameters, index, text); break;
  }
  SetModifiedFlag();
  BoundPropertyChanged(id);
}

// Each split writes every slot, so a shorter list clears what a longer one left: after A;B;C, the
// text X gives X and seven empty field slots. The text must be stored before the call.
void CKvocxCtrl::ParseList(ListParse which) {
  switch (which) {
    case ListParse::SortFields: SplitFieldList(p_.SortFieldsString, p_.SortFields); break;
    case ListParse::GroupFields: SplitFieldList(p_.GroupFieldsString, p_.GroupFields); break;
    case ListParse::ReportSort: SplitFieldList(p_.ReportSortFieldsString, p_.ReportSortFields); break;
    case ListParse::ReportGroup: SplitFieldList(p_.ReportGroupFieldsString, p_.ReportGroupFields); break;
    case ListParse::Joins: SplitJoinList(p_.RelatedTablesString, p_.Joins); break;
    case ListParse::Parameters: SplitParameterList(p_.ParametersString, p_.Parameters); break;
    case ListParse::None: break;
  }
}

void CKvocxCtrl::ParseAllLists() {
  for (ListParse l : {ListParse::Parameters, ListParse::Joins, ListParse::SortFields,
                      ListParse::GroupFields, ListParse::ReportSort, ListParse::ReportGroup})
    ParseList(l);
}

// ---- resets ----

void CKvocxCtrl::ApplyResetValues(bool viaPuts) {
  for (const KvocxEntry& e : KvocxEntries()) {
    const auto k = e.reset.kind;
    // Rows of kind None have no field to store to, so they must not get past this test.
    if (k != ResetValue::Kind::Number && k != ResetValue::Kind::Text) continue;
    // With viaPuts, the four list texts that have a reset value (sort, tables, parameters, group)
    // go through PutProperty, which also clears their slots and notifies the host. All other rows
    // are stored directly in both modes, because PutProperty would raise for Action and the
    // RunTime rows at design time.
    if (viaPuts && e.put == PutKind::StdParse) PutProperty(e, ResetVariant(e));
    else StoreField(p_, e.field, ResetVariant(e));
  }
  // This field has no row in the dispatch table, so the loop cannot reach it.
  p_.WindowParentHandle = 0;
}

void CKvocxCtrl::OnResetState() {
  // The exchange applies its defaults first and the table's reset values follow, so the table wins
  // where both name a value.
  ResetExchange defaults;
  (void)DoPropExchange(defaults);  // a reset cannot fail
  ApplyResetValues(false);
  // ReportName and ReportLibrary are Kept in the table and have no default in the exchange, so
  // neither step above clears them.
  p_.ReportName.clear();
  p_.ReportLibrary.clear();
  // The list texts were set directly; the slots follow them, so a run after the reset sends
  // no override the texts no longer hold.
  ParseList(ListParse::SortFields);
  // ReportSort and ReportGroup are left out on purpose of this second parse: their texts are Kept,
  // and the exchange, which counts as loading, has already split them.
  ParseList(ListParse::GroupFields);
  ParseList(ListParse::Joins);
  ParseList(ListParse::Parameters);
}

// Serves the ResetControl method and PutReportName. Unlike OnResetState, it leaves ReportName and
// ReportLibrary as they are.
void CKvocxCtrl::ResetControlDefaults() { ApplyResetValues(true); }

// ---- persistence ----

bool CKvocxCtrl::DoPropExchange(PropExchange& px) {
  // The order of the calls below is the stream format: a stream holds no names, so moving, adding
  // or dropping a call shifts every later field and streams already saved would be misread. A bag
  // finds its values by key instead, so there the keys must stay the same.
  KvocxProperties& p = p_;
  uint32_t version = kStreamVersion, stockMask = 0;
  // What a load reads into version and stockMask ends with this call. The extent is the member
  // itself and changes at once, which is why LoadWith keeps a copy of it.
  px.Header(version, extent_, stockMask);
  px.Bool("NoEscape", p.NoEscape, false);
  px.Bool("TestPattern", p.TestPattern, false);
  px.Bool("DisplayError", p.DisplayError, true);
  px.Bool("DisplayStatus", p.DisplayStatus, true);
  px.Bool("WindowMaxButton", p.WindowMaxButton, true);
  px.Bool("WindowMinButton", p.WindowMinButton, true);
  px.Bool("WindowControlBox", p.WindowControlBox, true);
  px.Short("WindowTop", p.WindowTop, 0);
  px.Short("WindowLeft", p.WindowLeft, 0);
  px.Short("WindowHeight", p.WindowHeight, 0);
  px.Short("WindowWidth", p.WindowWidth, 0);
  px.Short("WindowBorderStyle", p.WindowBorderStyle, std::nullopt);
  px.Text("WindowTitle", p.WindowTitle, std::nullopt);
  px.Short("CopiesToPrinter", p.CopiesToPrinter, 1);
  px.Short("Destination", p.Destination, 0);
  px.Text("PrintFileName", p.PrintFileName, std::nullopt);
  px.Short("ExportDestination", p.ExportDestination, 0);
  px.Text("ReportName", p.ReportName, std::nullopt);
  px.Text("ReportLibrary", p.ReportLibrary, std::nullopt);
  px.Text("MemoFileName", p.MemoFileName, std::nullopt);
  px.Long("StartPage", p.StartPage, 1);
  px.Long("EndPage", p.EndPage, 99999);
  px.Text("Printer", p.Printer, std::nullopt);
  px.Text("Port", p.Port, std::nullopt);
  px.Text("MasterTable", p.MasterTable, std::nullopt);
  px.Text("Filter", p.Filter, std::nullopt);
  // This text is exchanged twice, here and under RelatedTablesString below, and ParametersString
  // is handled the same way. On a load the later value wins; a bag with just one of the two keys
  // still fills the field, because without a default an absent key leaves the value alone.
  px.Text("RelatedTables", p.RelatedTablesString, std::nullopt);
  px.Short("Include", p.Include, 0);
  px.Short("WindowParentHandle", p.WindowParentHandle, std::nullopt);
  px.Text("DataDirectory", p.DataDirectory, std::nullopt);
  px.Text("ReportDirectory", p.ReportDirectory, std::nullopt);
  px.Text("ImageDirectory", p.ImageDirectory, std::nullopt);
  px.Short("LastErrorCode", p.LastErrorCode, std::nullopt);
  px.Text("LastErrorString", p.LastErrorString, std::nullopt);
  px.Short("LastErrorPage", p.LastErrorPage, std::nullopt);
  px.Bool("SuppressTitle", p.SuppressTitle, std::nullopt);
  px.Text("Parameters", p.ParametersString, std::nullopt);
  px.Text("SortFields", p.SortFieldsString, std::nullopt);
  px.Text("GroupFields", p.GroupFieldsString, std::nullopt);
  px.Text("ReportSortFields", p.ReportSortFieldsString, std::nullopt);
  px.Text("ReportGroupFields", p.ReportGroupFieldsString, std::nullopt);
  px.Text("ControlFile", p.ControlFile, std::nullopt);
  px.Text("SuitableGroupFields", p.SuitableGroupFields, std::nullopt);
  px.Text("SuitableSortFields", p.SuitableSortFields, std::nullopt);
  px.Text("DataSource", p.DataSource, std::nullopt);
  px.Text("Where", p.Where, std::nullopt);
  px.Text("ReportReplaceString", p.ReportReplaceString, std::nullopt);
  px.Text("Replace", p.Replace, std::nullopt);
  px.Text("ReportsRTString", p.ReportsRTString, std::nullopt);
  px.Text("RelatedTablesString", p.RelatedTablesString, std::nullopt);
  px.Text("ParametersString", p.ParametersString, std::nullopt);
  // The key differs from the name of the property, ReportsParameterString; a bag looks the value
  // up by the key. The list parse comes after this point so that it sees the final texts.
  px.Text("ReportParametersString", p.ReportsParameterString, std::nullopt);
  // So that a run right after loading merges the overrides with the report's own fields.
  if (px.loading()) ParseAllLists();
  px.Short("ReportPick", p.ReportPick, 0);
  px.Text("StatusFileName", p.StatusFileName, std::nullopt);
  px.Bool("UpdateControl", p.UpdateControl, false);
  px.Bool("ResetProperties", p.ResetProperties, true);
  px.Text("Username", p.Username, std::nullopt);
  if (px.loading()) {
    px.Text("Password", p.Password, std::nullopt);
  } else {
    std::string none;  // no password is ever saved
    // The call is made with an empty text and not skipped, because a stream load reads a field at
    // this position before it reads Database.
    px.Text("Password", none, std::nullopt);
  }
  px.Text("Database", p.Database, std::nullopt);
  return px.ok();
}

HRESULT CKvocxCtrl::InitNew() {
  OnResetState();
  // The one size the control agrees to is the size it reports from the start.
  OnSetExtent(extent_);
  // Cleared last, so that a control changed before InitNew starts out as unmodified.
  modified_ = false;
  return ac::S_OK;
}

HRESULT CKvocxCtrl::Load(std::span<const uint8_t> stream) {
  StreamLoadExchange px(stream);
  return LoadWith(px);
}

HRESULT CKvocxCtrl::LoadFromBag(ac::PropertyBag* bag) {
  if (!bag) return ac::E_POINTER;
  BagLoadExchange px(*bag);
  return LoadWith(px);
}

HRESULT CKvocxCtrl::LoadWith(PropExchange& px) {
  // A load is all or nothing. The exchange writes straight into p_ and extent_, so both are copied
  // first and put back if it fails. The slot arrays lie inside p_ and go back together with their
  // texts. After a failure modified_ keeps its old value.
  KvocxProperties saved = p_;
  ac::Extent savedExtent = extent_;
  if (!DoPropExchange(px)) {
    p_ = std::move(saved);
    extent_ = savedExtent;
    return ac::STG_E_READFAULT;
  }
  modified_ = false;
  return ac::S_OK;
}

HRESULT CKvocxCtrl::Save(std::vector<uint8_t>* stream, bool clearDirty) {
  if (!stream) return ac::E_POINTER;
  StreamSaveExchange px;
  (void)DoPropExchange(px);
  *stream = px.Take();
  // A host that writes a copy passes false, and the control then still counts as modified.
  if (clearDirty) modified_ = false;
  return ac::S_OK;
}

HRESULT CKvocxCtrl::SaveToBag(ac::PropertyBag* bag, bool clearDirty) {
  if (!bag) return ac::E_POINTER;
  BagSaveExchange px(*bag);
  // Returns before the flag is cleared, so after a failed write the control still asks to be
  // saved.
  if (!DoPropExchange(px)) return ac::E_FAIL;
  if (clearDirty) modified_ = false;
  return ac::S_OK;
}

HRESULT CKvocxCtrl::IsDirty() { return modified_ ? ac::S_OK : ac::S_FALSE; }

// ---- size and drawing ----

HRESULT CKvocxCtrl::GetExtent(ac::Extent* size) {
  if (!size) return ac::E_POINTER;
  *size = extent_;
  return ac::S_OK;
}

// Succeeds for any size although the size kept is the fixed one; GetExtent tells the host what the
// control really has.
HRESULT CKvocxCtrl::SetExtent(const ac::Extent& size) {
  OnSetExtent(size);
  return ac::S_OK;
}

// The requested size is ignored: width and height both become kFixedSizePx, converted to HIMETRIC.
// InitNew can therefore pass in the current extent just to get the fixed one.
void CKvocxCtrl::OnSetExtent(const ac::Extent&) {
  const int32_t fixed = ac::PixelsToHimetric(kFixedSizePx);
  extent_ = {fixed, fixed};
}

HRESULT CKvocxCtrl::GetMiscStatus(uint32_t* status) {
  if (!status) return ac::E_POINTER;
  *status = kMiscStatus;
  return ac::S_OK;
}

HRESULT CKvocxCtrl::GetClassId(Guid* clsid) {
  if (!clsid) return ac::E_POINTER;
  *clsid = kClsidKTReport;
  return ac::S_OK;
}

HRESULT CKvocxCtrl::DoVerb(int32_t verb) {
  if (verb != ac::OLEIVERB_PROPERTIES) return ac::E_NOTIMPL;
  // S_FALSE tells a host that the sheet was cancelled (or there is none to show).
  return OnProperties() ? ac::S_OK : ac::S_FALSE;
}

namespace {
// Not owned, and unlike the bridge pointer it may be null, so users must test it as OnProperties
// does.
PropertySheetSeam* g_propertySheet = nullptr;
}  // namespace

PropertySheetSeam* InstalledPropertySheet() { return g_propertySheet; }
void InstallPropertySheet(PropertySheetSeam* sheet) { g_propertySheet = sheet; }

// The property sheet belongs to the property pages, which install it.
bool CKvocxCtrl::OnProperties() {
  PropertySheetSeam* sheet = InstalledPropertySheet();
  return sheet != nullptr && sheet->ShowProperties(*this);
}

// Paints nothing itself: it returns the bitmap command with the rectangle unchanged for the caller
// to carry out.
DrawCommand CKvocxCtrl::OnDraw(int x, int y, int cx, int cy) const {
  return {kDrawBitmap, x, y, cx, cy};
}

// Adds the border bit and keeps every other bit of the style.
uint32_t CKvocxCtrl::PreCreateWindowStyle(uint32_t style) { return style | WS_BORDER; }

// ---- browsing support ----

namespace {

// Each text begins with the property value it stands for, and LeadingNumber reads that value back.
// An entry's position has no meaning of its own, but its number must stay in front.
constexpr std::string_view kDestinations[] = {
    "0 - Saved",        "1 - Window",         "2 - Printer",           "3 - Text File",
    "4 - DBF File",     "5 - WKS File",       "6 - Prompt User",       "7 - RTF File",
    "8 - Text Data File", "9 - Word Merge File", "10 - Excel Chart",   "11 - Excel Pivot Table",
    "12 - ActiveX Viewer File", "13 - HTML"};
constexpr std::string_view kExportDestinations[] = {"0 - Window", "1 - Printer", "2 - File"};
constexpr std::string_view kReportPicks[] = {"0 - Pick none", "1 - Pick one", "2 - Pick many"};
constexpr std::string_view kIncludes[] = {"0 - Saved", "1 - Entire", "2 - Override",
                                          "3 - Prompt User"};

// The list a property browser offers for dispid; empty for any other property.
std::span<const std::string_view> PredefinedList(DISPID id) {
  // All four properties are of type I2. OnGetPredefinedValue and OnGetDisplayString depend on
  // that, so a property of another type cannot simply be added here.
  switch (id) {
    case dispid::Destination: return kDestinations;
    case dispid::ExportDestination: return kExportDestinations;
    case dispid::ReportPick: return kReportPicks;
    case dispid::Include: return kIncludes;
    default: return {};
  }
}

// The cookie of an entry is its leading number.
int32_t LeadingNumber(std::string_view text) {
  // Stops at the first character that is not a digit: for "12 - ActiveX Viewer File" v becomes 1,
  // then 1 * 10 + 2 = 12, and the space ends the loop. Text without a leading digit gives 0, the
  // same as a real entry 0.
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

struct PageMapping {
  DISPID id;
  Guid page;
  int focus;  // the Defaults page's focus request, 0 for none
};

constexpr Guid kPageDefaults = "{EA51DD20-9EB0-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPageFilter = "{5BBA9420-143D-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPageDatabase = "{EA51DD21-9EB0-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPagePrinter = "{5BBA9423-143D-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPagePrintTo = "{65957940-0D46-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPageGeneral = "{96DFA109-9D01-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPageSort = "{15591180-143D-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPageJoins = "{31043A20-9EBA-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPageParameters = "{5BBA9421-143D-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPageGroup = "{15591181-143D-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPageUserSql = "{AF0F2FE1-A1BE-11CF-BD27-10005AE6AFFA}"_guid;
constexpr Guid kPagePreviewWindow = "{5BBA9422-143D-11CF-BD27-10005AE6AFFA}"_guid;

// The numbers start at 1 because 0 means no request, both in PageMapping and in g_defaultsFocus.
constexpr int kFocusReportDirectory = 1, kFocusDataDirectory = 2, kFocusImageDirectory = 3;

// A property without a row, such as WindowTitle, maps to no page. The three directories share one
// page, so they need a focus number to tell them apart.
constexpr PageMapping kPageMap[] = {
    {dispid::DataDirectory, kPageDefaults, kFocusDataDirectory},
    {dispid::ImageDirectory, kPageDefaults, kFocusImageDirectory},
    {dispid::ReportDirectory, kPageDefaults, kFocusReportDirectory},
    {dispid::Filter, kPageFilter, 0},
    {dispid::Where, kPageFilter, 0},
    {dispid::MasterTable, kPageDatabase, 0},
    {dispid::MemoFileName, kPageDatabase, 0},
    {dispid::Port, kPagePrinter, 0},
    {dispid::Printer, kPagePrinter, 0},
    {dispid::PrintFileName, kPagePrintTo, 0},
    {dispid::ReportLibrary, kPageGeneral, 0},
    {dispid::ReportName, kPageGeneral, 0},
    {dispid::DataSource, kPageGeneral, 0},
    {dispid::SortFieldsString, kPageSort, 0},
    {dispid::RelatedTablesString, kPageJoins, 0},
    {dispid::ParametersString, kPageParameters, 0},
    {dispid::GroupFieldsString, kPageGroup, 0},
    {dispid::Replace, kPageUserSql, 0},
};

// The twelve pages in the order PropertyPages hands them out. The preview window page is listed
// although no row of kPageMap leads to it.
constexpr Guid kPropertyPages[] = {kPageGeneral, kPagePrintTo,  kPagePrinter, kPagePreviewWindow,
                                   kPageFilter,  kPageUserSql,  kPageSort,    kPageGroup,
                                   kPageJoins,   kPageDatabase, kPageDefaults, kPageParameters};

}  // namespace

std::optional<std::vector<PredefinedString>> CKvocxCtrl::OnGetPredefinedStrings(DISPID id) const {
  auto list = PredefinedList(id);
  if (list.empty()) return std::nullopt;
  std::vector<PredefinedString> out;
  // The cookie is the entry's own number, so "10 - Excel Chart" gets 10, which
  // OnGetPredefinedValue returns as the value.
  for (std::string_view s : list) out.push_back({std::string(s), LeadingNumber(s)});
  return out;
}

std::optional<Variant> CKvocxCtrl::OnGetPredefinedValue(DISPID id, int32_t cookie) const {
  if (PredefinedList(id).empty()) return std::nullopt;
  // No lookup is needed, as the cookie already is the value. It is not compared with the entries
  // of the list.
  return Variant::I2(static_cast<int16_t>(cookie));
}

std::optional<std::string> CKvocxCtrl::OnGetDisplayString(DISPID id) const {
  auto list = PredefinedList(id);
  if (!list.empty()) {
    // A non-empty list means id is one of the four listed properties, so the row exists and its
    // value is an I2.
    const int16_t value = GetProperty(*FindKvocxEntry(id)).i2();
    for (std::string_view s : list)
      if (LeadingNumber(s) == value) return std::string(s);
    // A value outside the list, such as 14 for Destination, has no display text.
    return std::nullopt;
  }
  switch (id) {
    case dispid::DataDirectory: return p_.DataDirectory;
    case dispid::ImageDirectory: return p_.ImageDirectory;
    case dispid::MasterTable: return p_.MasterTable;
    case dispid::MemoFileName: return p_.MemoFileName;
    case dispid::ReportDirectory: return p_.ReportDirectory;
    case dispid::ReportLibrary: return p_.ReportLibrary;
    case dispid::ReportName: return p_.ReportName;
    default: return std::nullopt;
  }
}

std::optional<Guid> CKvocxCtrl::OnMapPropertyToPage(DISPID id) const {
  for (const PageMapping& m : kPageMap) {
    if (m.id != id) continue;
    // Set only for a nonzero focus, so mapping a property of another page does not wipe a request
    // still waiting.
    if (m.focus) g_defaultsFocus = m.focus;
    return m.page;
  }
  return std::nullopt;
}

std::span<const Guid> CKvocxCtrl::PropertyPages() { return kPropertyPages; }

// ---- the type library ----

namespace {
// The members of _DKtwocx are empty here because KvocxMembers is not constexpr; KtwocxLib fills
// them in on its own copy.
constexpr ac::TypeDesc kTypes[] = {
    {ac::TypeKind::Dispatch, "_DKtwocx", kIidDKtwocx,
     "Dispatch interface for VELUMINA Report Control", true, {}, -1, -1},
    {ac::TypeKind::Dispatch, "_DKtwocxEvents", kIidDKtwocxEvents,
     "Event interface for VELUMINA Report Control", false, {}, -1, -1},
    {ac::TypeKind::Coclass, "KTReport", kClsidKTReport, "VELUMINA Report Control", false, {}, 0, 1},
};
}  // namespace

const ac::TypeLibDesc& KtwocxLib() {
  // The dispatch interface's members are the dispatch table itself.
  static const std::array<ac::TypeDesc, 3> types = [] {
    std::array<ac::TypeDesc, 3> t{kTypes[0], kTypes[1], kTypes[2]};
    t[0].members = KvocxMembers();
    return t;
  }();
  // Built from types, which therefore has to be declared first. Both are function statics, made
  // once on the first call, so the address that GetTypeLib hands out stays valid until the program
  // ends.
  static const ac::TypeLibDesc lib("KtwocxLib", kLibId, kLibMajor, kLibMinor, kLibLcid,
                                   "VELUMINA Report Control", types);
  return lib;
}

}  // namespace ktw::control
