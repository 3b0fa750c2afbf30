/*
 * Turns a class name into a live object in stages: the text becomes a class identifier, the
 * registry gives the server's path, the path is held against the allowed directories, and the
 * loaded module's factory makes the object. ObjectLoader runs the stages after the first and fills
 * an ObjectHandle. The handle keeps the module together with the references into it and lets go of
 * the references first.
 */
#include "automation/create_object.h"

#include <system_error>

#include "automation/registration.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace ktw::automation {
namespace fs = std::filesystem;

ObjectHandle::ObjectHandle() = default;
ObjectHandle::ObjectHandle(ObjectHandle&&) noexcept = default;
// Written out because a defaulted move would assign in declaration order, module_ first, and could
// unload the old module while its object was still held.
ObjectHandle& ObjectHandle::operator=(ObjectHandle&& o) noexcept {
  if (this != &o) {
    // The object's code lives in the module: release first, unload after.
    control_.reset();
    dispatch_.reset();
    module_.reset();
    control_ = std::move(o.control_);
    dispatch_ = std::move(o.dispatch_);
    module_ = std::move(o.module_);
  }
  return *this;
}
ObjectHandle::~ObjectHandle() {
  control_.reset();
  dispatch_.reset();
  module_.reset();
}

const fs::path& ObjectHandle::module_path() const {
  // Static, so the reference returned for an empty handle stays valid after the call.
  static const fs::path kNone;
  return module_ ? module_->path() : kNone;
}

HRESULT ObjectHandle::CanUnloadNow() const {
  if (!module_) return S_OK;
  auto fn = reinterpret_cast<DllCanUnloadNowFn>(module_->Symbol("DllCanUnloadNow"));
  return fn ? fn() : S_FALSE;
}

HRESULT ClassIdOf(std::string_view text, Guid* clsid) {
  if (auto g = Guid::Parse(text)) {
    *clsid = *g;
    return S_OK;
  }
  // A backslash would reach into a nested key below the classes root instead of naming one ProgID.
  if (text.empty() || text.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
  platform::Registry reg = platform::Registry::Open();
  std::string key(kClassesRoot);
  key += '\\';
  key += text;
  auto id = reg.GetString(key + "\\CLSID", "");
  if (!id) return REGDB_E_CLASSNOTREG;
  auto g = Guid::Parse(*id);
  // An entry that does not parse counts as no registration, the same as a missing one.
  if (!g) return REGDB_E_CLASSNOTREG;
  *clsid = *g;
  return S_OK;
}

namespace {

void Say(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

bool SameDirectory(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  // Compared after links and dot segments are resolved, so two spellings of one directory match;
  // an error on either side counts as different.
  fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
  if (ec1 || ec2) return false;
  return ca == cb;
}

// The name Module::Load maps back to the file: "libktw32.so" -> "ktw32.dll".
std::string WindowsNameOf(const fs::path& file) {
  std::string name = file.filename().string();
  constexpr std::string_view kPrefix = "lib", kSuffix = ".so";
  // The strict comparison demands at least one character between prefix and suffix: "libktw32.so"
  // has 11, so 11 - 3 - 3 = 5 are kept, while "lib.so" stays as it is.
  if (name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
      name.ends_with(kSuffix))
    return name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()) + ".dll";
  return name;
}

}  // namespace

struct ObjectLoader {
  static HRESULT Create(const Guid& clsid, const std::vector<fs::path>& dirs, ObjectHandle* out,
                        std::string* error) {
    platform::Registry reg = platform::Registry::Open();
    auto path = reg.GetString(ClassKey(clsid) + "\\InprocServer32", "");
    if (!path || path->empty()) {
      Say(error, clsid.ToString() + " is not registered");
      return REGDB_E_CLASSNOTREG;
    }
    const fs::path file(*path);
    const fs::path* home = nullptr;
    // A relative path never sets home, and so is refused below like one from a foreign directory.
    for (const fs::path& d : dirs)
      if (file.is_absolute() && SameDirectory(file.parent_path(), d)) home = &d;
    if (!home) {
      Say(error, *path + " is not in the product's directories");
      return CO_E_DLLNOTFOUND;
    }
    std::string why;
    auto mod = platform::Module::Load(WindowsNameOf(file), {file.parent_path()}, &why);
    if (!mod) {
      Say(error, why);
      return CO_E_DLLNOTFOUND;
    }
    // Declared before factory, disp and ctl, so that an early return destroys those references
    // first and the module last.
    auto shared = std::make_shared<platform::Module>(std::move(*mod));
    auto get = reinterpret_cast<DllGetClassObjectFn>(shared->Symbol("DllGetClassObject"));
    if (!get) {
      Say(error, *path + " has no DllGetClassObject");
      return CO_E_ERRORINDLL;
    }
    Ref<ClassFactory> factory;
    HRESULT hr = get(&clsid, &IID_IClassFactory, factory.put());
    if (Failed(hr)) {
      Say(error, "the module has no factory for " + clsid.ToString());
      return hr;
    }
    Ref<Dispatch> disp;
    hr = factory->CreateInstance(nullptr, IID_IDispatch, disp.put());
    if (Failed(hr)) {
      Say(error, "the factory of " + clsid.ToString() + " made no object");
      return hr;
    }
    Ref<Control> ctl;
    // Control is optional: a class without it still succeeds, with a null control().
    if (Failed(disp->QueryInterface(IID_KtwControl, ctl.put()))) ctl.reset();
    factory.reset();
    // Assembled aside and moved into *out last, so a creation that fails leaves the caller's
    // handle and its object as they were.
    ObjectHandle h;
    h.module_ = std::move(shared);
    h.dispatch_ = std::move(disp);
    h.control_ = std::move(ctl);
    *out = std::move(h);
    return S_OK;
  }
};

HRESULT CreateObject(std::string_view progIdOrClsid, const std::vector<fs::path>& dirs,
                     ObjectHandle* object, std::string* error) {
  Guid clsid;
  HRESULT hr = ClassIdOf(progIdOrClsid, &clsid);
  if (Failed(hr)) {
    Say(error, std::string(progIdOrClsid) + " names no registered class");
    return hr;
  }
  return ObjectLoader::Create(clsid, dirs, object, error);
}

HRESULT CreateObject(std::string_view progIdOrClsid, ObjectHandle* object, std::string* error) {
  return CreateObject(progIdOrClsid, platform::ProductDirs(), object, error);
}

}  // namespace ktw::automation
