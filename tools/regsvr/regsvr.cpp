// ktw-regsvr [-u] MODULE: registers (or with -u unregisters) an in-process server of the
// product, the way the platform's registration program does. MODULE is named as the system's
// texts name it ("KTW32.OCX"); it is loaded from the product's directories only. Prints the
// entry point's result code; the exit status is 0 for S_OK.
#include <cstdio>
#include <cstring>
#include <string>

#include "automation/create_object.h"
#include "automation/result.h"
#include "platform/module.h"

namespace {

constexpr int kUsage = 2, kFailed = 1;

int Usage() {
  std::fprintf(stderr, "usage: ktw-regsvr [-u] MODULE\n");
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  const char* name = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0 && !unregister && !name)
      unregister = true;
    else if (!name)
      name = argv[i];
    else
      return Usage();
  }
  if (!name) return Usage();
  std::string error;
  auto mod = ktw::platform::Module::Load(name, ktw::platform::ProductDirs(), &error);
  if (!mod) {
    std::fprintf(stderr, "ktw-regsvr: %s: %s\n", name, error.c_str());
    return kFailed;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<ktw::automation::DllRegisterServerFn>(mod->Symbol(entry));
  if (!fn) {
    std::fprintf(stderr, "ktw-regsvr: %s has no %s\n", mod->path().c_str(), entry);
    return kFailed;
  }
  const ktw::automation::HRESULT hr = fn();
  std::printf("%s %s: 0x%08X\n", entry, mod->path().c_str(), static_cast<unsigned>(hr));
  return hr == ktw::automation::S_OK ? 0 : kFailed;
}
