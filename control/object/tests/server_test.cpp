// Registration into a test root (through the module's functions and through ktw-regsvr),
// CreateObject over the registry, the unload count, and a host that drives the control.
#include "control/object/server.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "automation/create_object.h"
#include "automation/registration.h"
#include "control/object/dispatch_table.h"
#include "control/object/identifiers.h"
#include "fake_host.h"
#include "platform/registry.h"
#include "testing/fresh_root.h"
#include "testing/product_programs.h"

namespace ktw::control {
namespace {

namespace ac = automation;
namespace fs = std::filesystem;
using ac::Guid;
using ac::Variant;

// Fixed when the tests are built; both the module and ktw-regsvr are taken from here.
const fs::path kProductDir = KTW_PRODUCT_DIR;

// Each test its own settings root, so registrations never meet.
struct ScopedRoot : ktw::testing::FreshRoot {
  ScopedRoot() : FreshRoot("reg") {}
};

// Gives back the program's exit code, which the tests compare with 0 for success and 2 for a call
// without arguments.
int RunRegsvr(const std::vector<std::string>& args) {
  return ktw::testing::RunToEnd(kProductDir / "ktw-regsvr", args);
}

TEST(RegisterServer, WritesAndRemovesEveryKey) {
  ScopedRoot root;
  const std::string module = (kProductDir / "libktw32.so").string();
  ASSERT_EQ(RegisterServer(module), ac::S_OK);
  platform::Registry reg = platform::Registry::Open();
  const std::string ctl = ac::ClassKey(kClsidKTReport);
  EXPECT_EQ(reg.GetString(ctl, ""), "VELUMINA Report Control");
  EXPECT_EQ(reg.GetString(ctl + "\\InprocServer32", ""), module);
  EXPECT_EQ(reg.GetString(ctl + "\\ProgID", ""), "VELUMINA.ReportControl.1");
  EXPECT_TRUE(reg.KeyExists(ctl + "\\Control"));
  EXPECT_TRUE(reg.KeyExists(ctl + "\\Insertable"));
  // The flags are kept as decimal text: 0x20591 is written as "132497". The same number must come
  // from the control's GetMiscStatus, which the host test below checks.
  EXPECT_EQ(reg.GetString(ctl + "\\MiscStatus\\1", ""), std::to_string(0x20591));
  EXPECT_EQ(reg.GetString(ctl + "\\ToolboxBitmap32", ""), module + ", 1");
  EXPECT_EQ(reg.GetString(ctl + "\\TypeLib", ""), "{96DFA108-9D01-11CF-BD27-10005AE6AFFA}");
  EXPECT_EQ(reg.GetString(ctl + "\\Version", ""), "1.0");
  EXPECT_EQ(reg.GetString("HKEY_CLASSES_ROOT\\VELUMINA.ReportControl.1\\CLSID", ""),
            kClsidKTReport.ToString());
  EXPECT_EQ(reg.GetString(ac::TypeLibKey(kLibId) + "\\1.0", ""), "VELUMINA Report Control");
  // The factories include classes that are not controls. They get the same class key, named from
  // the string table, and the same module path.
  for (const FactoryInfo& f : Factories()) {
    SCOPED_TRACE(f.class_name);
    EXPECT_EQ(reg.GetString(ac::ClassKey(f.clsid), ""), ControlStrings().Load(f.type_name_id));
    EXPECT_EQ(reg.GetString(ac::ClassKey(f.clsid) + "\\InprocServer32", ""), module);
  }
  ASSERT_EQ(UnregisterServer(), ac::S_OK);
  // The registry is opened anew, because reg dates from before the removal.
  reg = platform::Registry::Open();
  for (const FactoryInfo& f : Factories()) EXPECT_FALSE(reg.KeyExists(ac::ClassKey(f.clsid)));
  EXPECT_FALSE(reg.KeyExists("HKEY_CLASSES_ROOT\\VELUMINA.ReportControl.1"));
  EXPECT_FALSE(reg.KeyExists(ac::TypeLibKey(kLibId)));
}

TEST(RegisterServer, UnregisteringRemovesEveryVersionOfTheLibrary) {
  ScopedRoot root;
  // RegisterServer writes version 1.0, so this key stands for a version the module did not write.
  // The check passes only if the library's whole key goes, not just its 1.0 part.
  ASSERT_TRUE(platform::Registry::Update([](platform::Registry& r) {
    (void)r.SetValue(ac::TypeLibKey(kLibId) + "\\2.3", "", std::string("older"));
  }));
  ASSERT_EQ(UnregisterServer(), ac::S_OK);
  EXPECT_FALSE(platform::Registry::Open().KeyExists(ac::TypeLibKey(kLibId)));
}

TEST(RegisterServer, FailuresGiveTheirCodesAndStopThere) {
  // Registering and unregistering each make two writes, the type library's before the classes'.
  // With the first failing, calls must be 1, which shows that the second was not attempted.
  struct Case {
    int failing_call;  // 1: the type library's write, 2: the classes'
    ac::HRESULT want;
    int calls;
  } cases[] = {{1, ac::SELFREG_E_TYPELIB, 1}, {2, ac::SELFREG_E_CLASS, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_call);
    ScopedRoot root;
    int calls = 0;
    // Fails the chosen call without touching the registry and passes the others on to the real
    // update, so in the second case the type library really is written before the classes fail.
    RegistryWriter writer = [&](const std::function<void(platform::Registry&)>& edit) {
      if (++calls == c.failing_call) return false;
      return platform::Registry::Update(edit);
    };
    EXPECT_EQ(RegisterServer("/x/libktw32.so", writer), c.want);
    EXPECT_EQ(calls, c.calls);
    // Holds in both cases: either the classes' write was never reached, or it was the one that
    // failed.
    EXPECT_FALSE(platform::Registry::Open().KeyExists(ac::ClassKey(kClsidKTReport)));
    // The writer counts through a reference to this variable, so without the reset the chosen call
    // number would not come round again for UnregisterServer.
    calls = 0;
    EXPECT_EQ(UnregisterServer(writer), c.want);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST(KtwRegsvr, RegistersAndUnregistersTheModuleFromTheProductDirectory) {
  ScopedRoot root;
  // The tool is given the name KTW32.OCX, and the path it registers is that of libktw32.so in the
  // product directory.
  EXPECT_EQ(RunRegsvr({"KTW32.OCX"}), 0);
  platform::Registry reg = platform::Registry::Open();
  EXPECT_EQ(reg.GetString(ac::ClassKey(kClsidKTReport) + "\\InprocServer32", ""),
            (kProductDir / "libktw32.so").string());
  EXPECT_EQ(RunRegsvr({"-u", "KTW32.OCX"}), 0);
  EXPECT_FALSE(platform::Registry::Open().KeyExists(ac::ClassKey(kClsidKTReport)));
  EXPECT_NE(RunRegsvr({"NOSUCH.OCX"}), 0);
  EXPECT_EQ(RunRegsvr({}), 2);
}

TEST(RegisterServer, ARegistryThatCannotBeWrittenFailsTheTypeLibrary) {
  ScopedRoot root;
  // A directory where the registry file should be: nothing can be saved there.
  fs::create_directories(platform::RegistryFile());
  // The type library is written first, so its code is the one returned although the classes could
  // not be written either.
  EXPECT_EQ(RegisterServer((kProductDir / "libktw32.so").string()), ac::SELFREG_E_TYPELIB);
}

TEST(CreateObject, EveryRegisteredClassIsKnown) {
  ScopedRoot root;
  ASSERT_EQ(RunRegsvr({"KTW32.OCX"}), 0);
  for (const FactoryInfo& f : Factories()) {
    SCOPED_TRACE(f.class_name);
    Guid id;
    // ClassIdOf takes the braced text of a class id as well as a name such as the one used after
    // the loop.
    ASSERT_EQ(ac::ClassIdOf(f.clsid.ToString(), &id), ac::S_OK);
    ac::ObjectHandle obj;
    std::string why;
    // The second argument lists the directories a module may be loaded from.
    const ac::HRESULT hr = ac::CreateObject(f.clsid.ToString(), {kProductDir}, &obj, &why);
    if (f.control) {
      ASSERT_EQ(hr, ac::S_OK) << why;
      EXPECT_TRUE(obj.dispatch());
      EXPECT_TRUE(obj.control());
    } else {
      // The pages register now; making one belongs to the pages themselves.
      EXPECT_EQ(hr, ac::CLASS_E_CLASSNOTAVAILABLE) << why;
    }
  }
  Guid id;
  EXPECT_EQ(ac::ClassIdOf("VELUMINA.ReportControl.1", &id), ac::S_OK);
  EXPECT_EQ(id, kClsidKTReport);
  EXPECT_EQ(ac::ClassIdOf("No.Such.1", &id), ac::REGDB_E_CLASSNOTREG);
}

TEST(CreateObject, OnlyFromTheProductsDirectories) {
  ScopedRoot root;
  ASSERT_EQ(RunRegsvr({"KTW32.OCX"}), 0);
  ac::ObjectHandle obj;
  // The registration itself is good here; the call fails because the only directory allowed is the
  // test's own and not the one the module is registered in. The handle must stay empty.
  EXPECT_EQ(ac::CreateObject("VELUMINA.ReportControl.1", {root.dir()}, &obj), ac::CO_E_DLLNOTFOUND);
  EXPECT_FALSE(obj.dispatch());
  // A registration that points somewhere else is not followed either.
  ASSERT_TRUE(platform::Registry::Update([&](platform::Registry& r) {
    (void)r.SetValue(ac::ClassKey(kClsidKTReport) + "\\InprocServer32", "",
                     (root.dir() / "libktw32.so").string());
  }));
  // Now the reverse: the product directory is allowed, but the registered path lies outside it.
  EXPECT_EQ(ac::CreateObject("VELUMINA.ReportControl.1", {kProductDir}, &obj),
            ac::CO_E_DLLNOTFOUND);
}

TEST(CreateObject, TheModuleCannotUnloadWhileAnObjectLives) {
  ScopedRoot root;
  ASSERT_EQ(RunRegsvr({"KTW32.OCX"}), 0);
  ac::ObjectHandle a, b;
  ASSERT_EQ(ac::CreateObject("VELUMINA.ReportControl.1", {kProductDir}, &a), ac::S_OK);
  // S_FALSE is the answer that keeps a module loaded, S_OK the one that lets it go.
  EXPECT_EQ(a.CanUnloadNow(), ac::S_FALSE);
  ASSERT_EQ(ac::CreateObject("VELUMINA.ReportControl.1", {kProductDir}, &b), ac::S_OK);
  // Release one: the other still holds the module.
  a = ac::ObjectHandle();
  // The question goes through b because a, now replaced by an empty handle, no longer refers to
  // any object.
  EXPECT_EQ(b.CanUnloadNow(), ac::S_FALSE);
}

TEST(CreateObject, AHostDrivesTheControlByNumberAndKeepsItsState) {
  ScopedRoot root;
  ASSERT_EQ(RunRegsvr({"KTW32.OCX"}), 0);
  // The site and the saved bytes are declared outside the block: the site must outlive the control
  // that points to it, and the bytes carry the state over to the second object.
  testing::FakeSite site;
  std::vector<uint8_t> saved;
  {
    ac::ObjectHandle obj;
    ASSERT_EQ(ac::CreateObject("VELUMINA.ReportControl.1", {kProductDir}, &obj), ac::S_OK);
    // The control gets its site before InitNew and before the puts, so that it can ask the host
    // for the mode; Password and Action depend on that answer.
    obj.control()->SetSite(&site);
    ASSERT_EQ(obj.control()->InitNew(), ac::S_OK);
    // What the scheduler sends, by number.
    ac::Dispatch& d = *obj.dispatch();
    ASSERT_TRUE(ac::Put(d, dispid::ReportName, Variant::Bstr("Sales")).ok());
    // Sent as text and stored as a number, so the reloaded object must give I2(3).
    ASSERT_TRUE(ac::Put(d, dispid::Destination, Variant::Bstr("3")).ok());
    ASSERT_TRUE(ac::Put(d, dispid::PrintFileName, Variant::Bstr("C:\\OUT.TXT")).ok());
    ASSERT_TRUE(ac::Put(d, dispid::Username, Variant::Bstr("me")).ok());
    ASSERT_TRUE(ac::Put(d, dispid::Password, Variant::Bstr("pw")).ok());
    // The run reaches the runtime library beside the control, which finds no such report:
    // the failure comes back to the host, never as success.
    ac::CallResult run = ac::Put(d, dispid::Action, Variant::I2(1));
    EXPECT_EQ(run.hr, ac::DISP_E_EXCEPTION);
    EXPECT_EQ(run.excep.scode, ac::CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_FALSE(run.excep.description.empty());
    // The failed run also leaves a code that the host can read after the call has returned.
    EXPECT_NE(ac::Get(d, dispid::LastErrorCode).value, Variant::I2(0));
    uint32_t misc = 0;
    obj.control()->GetMiscStatus(&misc);
    EXPECT_EQ(misc, 0x20591u);
    ASSERT_EQ(obj.control()->Save(&saved, true), ac::S_OK);
    // Taken away while the site still exists, before the handle lets go of the control at the end
    // of the block.
    obj.control()->SetSite(nullptr);
  }
  ac::ObjectHandle again;
  ASSERT_EQ(ac::CreateObject("VELUMINA.ReportControl.1", {kProductDir}, &again), ac::S_OK);
  // This object gets no InitNew and no site: the loaded bytes alone must bring the name and
  // destination back.
  ASSERT_EQ(again.control()->Load(saved), ac::S_OK);
  EXPECT_EQ(ac::Get(*again.dispatch(), dispid::ReportName).value, Variant::Bstr("Sales"));
  EXPECT_EQ(ac::Get(*again.dispatch(), dispid::Destination).value, Variant::I2(3));
  // "pw" was put before the save but reads back empty, so a host has to send the password again
  // after each load.
  EXPECT_EQ(ac::Get(*again.dispatch(), dispid::Password).value, Variant::Bstr(""));
}

TEST(ClassObject, FactoriesLocksAndTheUnloadCount) {
  void* out = nullptr;
  EXPECT_EQ(
      GetClassObject("{00000000-0000-0000-0000-000000000001}"_guid, ac::IID_IClassFactory, &out),
      ac::CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(GetClassObject(kClsidKTReport, ac::IID_IClassFactory, &out), ac::S_OK);
  auto* factory = static_cast<ac::ClassFactory*>(out);
  // The factory is held at this point and the answer is still S_OK: a reference to it does not
  // count, only locks and living objects do.
  EXPECT_EQ(CanUnloadNow(), ac::S_OK);
  factory->LockServer(true);
  EXPECT_EQ(CanUnloadNow(), ac::S_FALSE);
  // Each lock needs its own unlock, or the S_OK expected at the end would not come.
  factory->LockServer(false);
  void* obj = nullptr;
  // Any outer object that is not null must be refused; the factory's own pointer is used only
  // because it is at hand.
  EXPECT_EQ(
      factory->CreateInstance(reinterpret_cast<ac::Unknown*>(factory), ac::IID_IDispatch, &obj),
      ac::CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(nullptr, ac::IID_IDispatch, &obj), ac::S_OK);
  EXPECT_EQ(CanUnloadNow(), ac::S_FALSE);
  // The cast is right because IID_IDispatch was asked for. This was the object's only reference,
  // so releasing it destroys the object and the count falls back to zero.
  static_cast<ac::Dispatch*>(obj)->Release();
  EXPECT_EQ(CanUnloadNow(), ac::S_OK);
  // Gives back the reference that GetClassObject handed out.
  factory->Release();
}

}  // namespace
}  // namespace ktw::control
