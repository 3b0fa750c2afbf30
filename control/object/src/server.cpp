/*
 * Serves the class factories of a COM module and writes or removes its registry entries. The
 * kFactories table drives this: GetClassObject looks a class up there and hands out the factory at
 * the same index, and RegisterServer and UnregisterServer walk the same rows. CreateInstance makes
 * the control, while the property page classes are registered but cannot be created. RefuseObjects
 * sets a reason that blocks creation, and CanUnloadNow checks live controls and the lock count
 * shared by the factories.
 */
#include "control/object/server.h"

#include <atomic>

#include "automation/registration.h"
#include "automation/unknown.h"
#include "control/object/identifiers.h"
#include "control/object/kvocx_ctrl.h"

namespace ktw::control {

namespace ac = automation;
using ac::Guid;
using ac::HRESULT;

namespace {

// A row holds the class name, class id, program id, the ControlStrings id of the type name, and
// whether the class is the control. Rows pair with g_factories by position, so a new row also
// needs a factory at the same place and a string.
constexpr FactoryInfo kFactories[] = {
    {"CKvocxCtrl", kClsidKTReport, kControlProgId, 12, true},
    {"CKtwocxPropPage", "{96DFA109-9D01-11CF-BD27-10005AE6AFFA}"_guid, "KTWOCX.KtwocxPropPage.1",
     13, false},
    {"CFilterPropPage", "{5BBA9420-143D-11CF-BD27-10005AE6AFFA}"_guid,
     "CFilterPropPage0.CFilterPropPage", 14, false},
    {"CPrintToPropPage", "{65957940-0D46-11CF-BD27-10005AE6AFFA}"_guid,
     "CPrintToPropPage0.CPrintToPropPage", 15, false},
    {"CVelDefaultsPropPage", "{EA51DD20-9EB0-11CF-BD27-10005AE6AFFA}"_guid,
     "CVelDefaultsPropPage0.CVelDefaultsPropPage", 16, false},
    {"CPrinterOptionsPropPage", "{5BBA9423-143D-11CF-BD27-10005AE6AFFA}"_guid,
     "CPrinterOptionsPropPage0.CPrinterOptionsPropPage", 17, false},
    {"CSortPropPage", "{15591180-143D-11CF-BD27-10005AE6AFFA}"_guid, "CSortPropPage0.CSortPropPage",
     18, false},
    {"CGroupPropPage", "{15591181-143D-11CF-BD27-10005AE6AFFA}"_guid,
     "CGroupPropPage0.CGroupPropPage", 19, false},
    {"CVelRelationsPropPage", "{31043A20-9EBA-11CF-BD27-10005AE6AFFA}"_guid,
     "CVelRelationsPropPage0.CVelRelationsPropPage", 20, false},
    {"CParamsPropPage", "{5BBA9421-143D-11CF-BD27-10005AE6AFFA}"_guid,
     "CParamsPropPage0.CParamsPropPage", 21, false},
    {"CPrevWindowPropPage", "{5BBA9422-143D-11CF-BD27-10005AE6AFFA}"_guid,
     "CPrevWindowPropPage0.CPrevWindowPropPage", 22, false},
    {"CVelDatabasePropPage", "{EA51DD21-9EB0-11CF-BD27-10005AE6AFFA}"_guid,
     "CVelDatabasePropPage0.CVelDatabasePropPage", 23, false},
    {"CReplacePropPage", "{AF0F2FE1-A1BE-11CF-BD27-10005AE6AFFA}"_guid,
     "CReplacePropPage0.CReplacePropPage", 24, false},
};

std::atomic<int> g_locks{0};

// One static factory per class; its reference count does not own it.
class ServerFactory final : public ac::ClassFactory {
 public:
  explicit ServerFactory(const FactoryInfo& info) : info_(info) {}
  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (!out) return ac::E_POINTER;
    if (iid == ac::IID_IUnknown || iid == ac::IID_IClassFactory) {
      *out = static_cast<ac::ClassFactory*>(this);
      return ac::S_OK;
    }
    *out = nullptr;
    return ac::E_NOINTERFACE;
  }
  // The count is fixed because the factory is static: no Release destroys it, and QueryInterface
  // can hand out the pointer without an AddRef.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT CreateInstance(ac::Unknown* outer, const Guid& iid, void** out) override {
    if (!out) return ac::E_POINTER;
    *out = nullptr;
    if (outer) return ac::CLASS_E_NOAGGREGATION;
    // Checked on each call, so a refusal set after a client obtained its factory still takes
    // effect.
    if (!ObjectRefusal().empty()) return ac::E_FAIL;
    // Creating a page belongs to the property pages; until they exist none can be made.
    if (!info_.control) return ac::CLASS_E_CLASSNOTAVAILABLE;
    CKvocxCtrl* ctl = nullptr;
    // Exceptions must not cross the COM boundary; whatever the constructor throws is reported as
    // E_OUTOFMEMORY.
    try {
      ctl = new CKvocxCtrl();
    } catch (...) {
      return ac::E_OUTOFMEMORY;
    }
    HRESULT hr = ctl->QueryInterface(iid, out);
    // Gives up the reference held since construction; after a failed query no other is left, so
    // the control is not leaked.
    ctl->Release();  // the query's reference is the caller's
    return hr;
  }
  HRESULT LockServer(bool lock) override {
    // Locks and unlocks must balance, since CanUnloadNow looks for a count of exactly zero.
    if (lock)
      ++g_locks;
    else
      --g_locks;
    return ac::S_OK;
  }

 private:
  const FactoryInfo& info_;
};

ServerFactory g_factories[] = {
    ServerFactory(kFactories[0]),  ServerFactory(kFactories[1]),  ServerFactory(kFactories[2]),
    ServerFactory(kFactories[3]),  ServerFactory(kFactories[4]),  ServerFactory(kFactories[5]),
    ServerFactory(kFactories[6]),  ServerFactory(kFactories[7]),  ServerFactory(kFactories[8]),
    ServerFactory(kFactories[9]),  ServerFactory(kFactories[10]), ServerFactory(kFactories[11]),
    ServerFactory(kFactories[12]),
};
// Compares the counts only; the matching order of the two arrays must be kept by hand.
static_assert(std::size(g_factories) == std::size(kFactories));

bool DefaultWriter(const std::function<void(platform::Registry&)>& edit) {
  return platform::Registry::Update(edit);
}

// Runs edit through writer; false when the edit itself failed or the save did.
bool Apply(const RegistryWriter& writer, const std::function<bool(platform::Registry&)>& edit) {
  bool edited = true;
  // The writer's callback returns nothing, so the edit's own result is carried out through edited.
  // It starts as true, so if a writer never runs the edit, the writer's result alone decides.
  const auto wrapped = [&](platform::Registry& reg) { edited = edit(reg); };
  const bool saved = writer ? writer(wrapped) : DefaultWriter(wrapped);
  return saved && edited;
}

}  // namespace

std::span<const FactoryInfo> Factories() { return kFactories; }

const platform::StringTable& ControlStrings() {
  // Built on the first call and kept, so the returned reference stays valid. The ids must cover
  // each type_name_id in kFactories, here 12 to 24.
  static const platform::StringTable table{
      {12, "VELUMINA Report Control"},
      {13, "VELUMINA Report Control Property Page"},
      {14, "VELUMINA Report Filter Property Page"},
      {15, "VELUMINA Report Print to Property Page"},
      {16, "VELUMINA Report Defaults Property Page"},
      {17, "VELUMINA Report Printer Property Page"},
      {18, "VELUMINA Report Sort Property Page"},
      {19, "VELUMINA Report Group Property Page"},
      {20, "VELUMINA Report Joins Property Page"},
      {21, "VELUMINA Report User Parameters Property Page"},
      {22, "VELUMINA Report Preview Window Property Page"},
      {23, "VELUMINA Report Database Property Page"},
      {24, "VELUMINA Report Replace Property Page"},
  };
  return table;
}

HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** out) {
  if (!out) return ac::E_POINTER;
  *out = nullptr;
  // A page's class id also yields a factory here; its CreateInstance is what turns the request
  // down.
  for (size_t i = 0; i < std::size(kFactories); ++i)
    if (kFactories[i].clsid == clsid) return g_factories[i].QueryInterface(iid, out);
  return ac::CLASS_E_CLASSNOTAVAILABLE;
}

namespace {
std::string& Refusal() {
  static std::string reason;
  return reason;
}
}  // namespace

// An empty reason lifts the refusal, because CreateInstance tests only whether the text is empty.
void RefuseObjects(std::string reason) { Refusal() = std::move(reason); }
const std::string& ObjectRefusal() { return Refusal(); }

HRESULT CanUnloadNow() {
  // Factory references do not count here, so a client that keeps only a factory must hold a
  // LockServer lock to keep the module loaded.
  return CKvocxCtrl::LiveObjects() == 0 && g_locks == 0 ? ac::S_OK : ac::S_FALSE;
}

// Library and classes go through two separate edits, library first. If the classes fail, the
// library entries from the first edit are not taken back.
HRESULT RegisterServer(const std::string& modulePath, const RegistryWriter& writer) {
  const bool lib = Apply(writer, [&](platform::Registry& reg) {
    return ac::RegisterTypeLib(
        reg, {kLibId, kLibMajor, kLibMinor, kLibLcid, KtwocxLib().help(), modulePath});
  });
  if (!lib) return ac::SELFREG_E_TYPELIB;
  const bool classes = Apply(writer, [&](platform::Registry& reg) {
    const auto& strings = ControlStrings();
    for (const FactoryInfo& f : kFactories) {
      const std::string typeName = strings.Load(f.type_name_id);
      bool ok = f.control
                    ? ac::RegisterControlClass(
                          reg, {f.clsid, f.prog_id, typeName, modulePath, kToolboxBitmap,
                                /*insertable=*/true, kMiscStatus, kLibId, kLibMajor, kLibMinor})
                    : ac::RegisterPlainClass(reg, f.clsid, typeName, modulePath);
      if (!ok) return false;
    }
    return true;
  });
  return classes ? ac::S_OK : ac::SELFREG_E_CLASS;
}

HRESULT UnregisterServer(const RegistryWriter& writer) {
  // Version and locale 0: every version of the library goes.
  const bool lib = Apply(writer, [](platform::Registry& reg) {
    // The result is not used, so only a failed save makes this step report an error.
    ac::UnregisterTypeLib(reg, kLibId, 0, 0);
    return true;
  });
  if (!lib) return ac::SELFREG_E_TYPELIB;
  const bool classes = Apply(writer, [](platform::Registry& reg) {
    // Pages pass an empty program id because RegisterPlainClass was not given one to register.
    for (const FactoryInfo& f : kFactories)
      ac::UnregisterClass(reg, f.clsid, f.control ? f.prog_id : std::string_view());
    return true;
  });
  return classes ? ac::S_OK : ac::SELFREG_E_CLASS;
}

}  // namespace ktw::control
