// A report run through the control (the scheduler's property puts by dispatch identifier and
// Action = 1) against the same run through the runtime library's C functions directly, with
// the same report file and the same stand-in runtime program, in the same run. Prints the
// ratio.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "automation/dispatch.h"
#include "automation/guid.h"
#include "automation/unknown.h"
#include "control/bridge/runtime_api.h"
#include "control/object/identifiers.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/roots.h"
#include "recorder.h"
#include "testing/reportbuilder.h"

namespace {

namespace ac = ktw::automation;
namespace fs = std::filesystem;
using ac::Variant;

using GetClassObjectFn = ac::HRESULT (*)(const ac::Guid*, const ac::Guid*, void**);

// ok turns true only after the last step, so an early return leaves it false while root may
// already be set.
struct Setup {
  fs::path root, report, out;
  bool ok = false;
};

// The static runs its setup once, however often the benchmarks are entered, so both measure
// against the same report and main can find the directory to delete.
Setup& Scene() {
  static Setup s = [] {
    Setup s;
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/ktw-bench-control-XXXXXX";
    if (!mkdtemp(tmpl)) return s;
    s.root = tmpl;
    // Set before EnsureRoots and before either benchmark loads its library, since both call Scene
    // first.
    setenv("KTW_ROOT", s.root.c_str(), 1);
    unsetenv("KTWRUN_SCRIPT");
    if (!ktw::platform::EnsureRoots()) return s;
    if (!ktw::platform::WritePrivateProfileString("Defaults", "ProgDir32", KTW_PRODUCT_DIR,
                                                  "KTW.INI"))
      return s;
    s.report = s.root / "sales.ktw";
    s.out = s.root / "out.wks";
    ktw::testing::ReportBuilder b;
    b.DataSource("DS1").MasterTable("CUST");
    s.ok = b.WriteCompoundFile(s.report) == 0;
    return s;
  }();
  return s;
}

void BM_ThroughTheControl(benchmark::State& state) {
  Setup& s = Scene();
  std::string why;
  // Must outlive the object made from it, whose code lives in the library; it is declared before d
  // and goes away only after d is released.
  auto module = ktw::platform::Module::Load("KTW32.OCX", {KTW_PRODUCT_DIR}, &why);
  if (!s.ok || !module) {
    state.SkipWithError(("cannot load the control: " + why).c_str());
    return;
  }
  auto get = reinterpret_cast<GetClassObjectFn>(module->Symbol("DllGetClassObject"));
  void* out = nullptr;
  if (!get || get(&ktw::control::kClsidKTReport, &ac::IID_IClassFactory, &out) != ac::S_OK) {
    state.SkipWithError("no class factory");
    return;
  }
  auto* factory = static_cast<ac::ClassFactory*>(out);
  void* obj = nullptr;
  const ac::HRESULT made = factory->CreateInstance(nullptr, ac::IID_IDispatch, &obj);
  // Released before the result is looked at, so the failure path drops the factory too.
  factory->Release();
  if (made != ac::S_OK) {
    state.SkipWithError("the control refused to be made");
    return;
  }
  auto* d = static_cast<ac::Dispatch*>(obj);
  // Loading and creation stay outside the loop; only the property puts, the run and the check of
  // its result are timed.
  for (auto _ : state) {
    ac::Put(*d, 38, Variant::Bstr(s.report.string()));
    ac::Put(*d, 9, Variant::Bstr("5"));
    ac::Put(*d, 19, Variant::Bstr(s.out.string()));
    ac::Put(*d, 56, Variant::Bstr("joe"));
    ac::Put(*d, 55, Variant::Bstr("secret"));
    // Starts the run, so the settings have to be put before it.
    ac::Put(*d, 1, Variant::I2(1));
    // Anything but 0 counts as a failed run, and property 5 then supplies the text. The loop is
    // left by break so that the Release below still happens.
    if (ac::Get(*d, 4).value.i2() != 0) {
      state.SkipWithError(("the run failed: " + ac::Get(*d, 5).value.bstr()).c_str());
      break;
    }
  }
  d->Release();
}

void BM_ThroughTheCFunctions(benchmark::State& state) {
  Setup& s = Scene();
  ktw::control::bridge::RuntimeBinding b =
      ktw::control::bridge::BindRuntimeLibraryFrom({KTW_PRODUCT_DIR});
  if (!s.ok || !b.ok()) {
    state.SkipWithError(b.failure.c_str());
    return;
  }
  const ktw::control::bridge::RuntimeApi& api = b.api;
  for (auto _ : state) {
    char lib[260] = "", name[260] = "";
    // string::copy adds no terminator; the zeroed buffer and the one byte held back provide it.
    s.report.string().copy(name, sizeof name - 1);
    const int32_t h =
        api.chooseReport("bench", lib, sizeof lib, name, sizeof name, nullptr, nullptr, nullptr, 0);
    uint32_t status = 0, page = 0;
    char msg[256] = "";
    // The calls stop at the first one that fails, and a zero handle skips them all.
    const bool ok = h && api.setOutputDest(h, "W") && api.setOutputFile(h, s.out.c_str()) &&
                    api.setUserName(h, "joe") && api.setPassword(h, "secret") &&
                    api.execRuntime(h, 1, 1, &status, &page, msg, sizeof msg);
    // Every handle obtained is given back, also after a failed run, before the loop can be left.
    if (h) api.endReport(h);
    if (!ok) {
      state.SkipWithError("the run failed");
      break;
    }
  }
}

// Wall-clock time, because the report runs in another program whose work this process's CPU time
// would miss.
BENCHMARK(BM_ThroughTheControl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThroughTheCFunctions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  std::error_code ec;
  // Done after the last benchmark, as both use the directory. The error code keeps a failed
  // removal from throwing.
  if (!Scene().root.empty()) fs::remove_all(Scene().root, ec);
  auto& t = recorder.times;
  // A filter on the command line or a skipped run can leave a time out, and then there is no ratio
  // to print. With 22 ms against 20 ms it would be 1.10.
  if (!t.count("BM_ThroughTheControl") || !t.count("BM_ThroughTheCFunctions")) return 0;
  std::printf(
      "control run / C API run (same report, same stand-in program): %.2f (goal: at most 1.1)\n",
      t["BM_ThroughTheControl"] / t["BM_ThroughTheCFunctions"]);
  return 0;
}
