/*
 * Fills the table of runtime library entry points that the bridge calls through.
 * BindRuntimeLibrary does this once, building the list of search directories and handing it to
 * BindRuntimeLibraryFrom, which loads the library and lets BindByOrdinal look up each entry. A
 * failed load or lookup leaves its reason in the binding's failure text.
 */
#include "control/bridge/runtime_api.h"

#include "platform/roots.h"

namespace ktw::control::bridge {

namespace {
constexpr int kOrdinals[] = {
#define KTW_BRIDGE_ORDINAL(name) KTRPT32_ORD_##name,
    KTW_BRIDGE_EXPORTS(KTW_BRIDGE_ORDINAL)
#undef KTW_BRIDGE_ORDINAL
};
static_assert(std::size(kOrdinals) == kBoundExportCount);

constexpr std::string_view kRuntimeLibrary = "KTRPT32.DLL";
}  // namespace

const int* BoundOrdinals() { return kOrdinals; }

// The table is all or nothing: one absent entry resets every pointer, and only the first absent
// one is named in missing.
bool BindByOrdinal(const platform::Module& library, RuntimeApi& api, std::string* missing) {
  bool ok = true;
  auto bind = [&](auto& slot, int ordinal) {
    const char* name = ktrpt32_name_of_ordinal(ordinal);
    void* address = name ? library.Symbol(name) : nullptr;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
    if (!address && ok) {
      ok = false;
      if (missing)
        *missing = "ordinal " + std::to_string(ordinal) + " (" + (name ? name : "unnamed") + ")";
    }
  };
#define KTW_BRIDGE_BIND(name) bind(api.name, KTRPT32_ORD_##name);
  KTW_BRIDGE_EXPORTS(KTW_BRIDGE_BIND)
#undef KTW_BRIDGE_BIND
  if (!ok) api = RuntimeApi{};
  return ok;
}

RuntimeBinding BindRuntimeLibraryFrom(const std::vector<std::filesystem::path>& dirs) {
  RuntimeBinding b;
  std::string why;
  b.library = platform::Module::Load(kRuntimeLibrary, dirs, &why);
  if (!b.library) {
    b.failure = "the runtime library " + platform::ArtifactName(kRuntimeLibrary) +
                " cannot be loaded: " + (why.empty() ? "not found" : why);
    return b;
  }
  std::string missing;
  if (!BindByOrdinal(*b.library, b.api, &missing))
    b.failure = "the runtime library " + b.library->path().string() + " lacks " + missing;
  return b;
}

const RuntimeBinding& BindRuntimeLibrary() {
  static const RuntimeBinding binding = [] {
    // Its address lies in this module, so the module's own directory is searched before the
    // product directories.
    static const char kAnchor = 0;
    std::vector<std::filesystem::path> dirs{platform::ModuleDirOf(&kAnchor)};
    for (auto& d : platform::ProductDirs()) dirs.push_back(d);
    return BindRuntimeLibraryFrom(dirs);
  }();
  return binding;
}

}  // namespace ktw::control::bridge
