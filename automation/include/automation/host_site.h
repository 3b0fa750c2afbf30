// The meeting of a control and its host: what the host offers the control (HostSite), what
// the control offers the host (Control), and the property bag a host may save into by name.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "automation/dispatch.h"
#include "automation/unknown.h"
#include "automation/variant.h"

namespace ktw::automation {

// Implemented by the host; the control holds it without owning it (the host outlives the
// control's use of it and detaches by SetSite(nullptr)).
class HostSite {
 public:
  virtual ~HostSite() = default;
  // Ambient user mode: true at run time, false while a form is being designed.
  virtual bool AmbientUserMode() = 0;
  // The control's state changed since it was last saved or loaded.
  virtual void OnModified() {}
  // A bound property changed (its dispatch identifier).
  virtual void OnPropertyChanged(DISPID /*dispid*/) {}
};

// A host's store of named values. Read gives S_OK and *value, or S_FALSE when the name is
// absent.
class PropertyBag {
 public:
  virtual ~PropertyBag() = default;
  virtual HRESULT Read(std::string_view name, Variant* value) = 0;
  virtual HRESULT Write(std::string_view name, const Variant& value) = 0;
};

// HIMETRIC (0.01 mm) sizes, as a control reports its extent.
struct Extent {
  int32_t cx = 0, cy = 0;
  bool operator==(const Extent&) const = default;
};

// Size conversion at the fixed resolution the model draws at.
inline constexpr int kScreenDpi = 96;
inline constexpr int kHimetricPerInch = 2540;
constexpr int32_t PixelsToHimetric(int32_t pixels) {
  // Rounded as MulDiv rounds.
  return static_cast<int32_t>((int64_t{pixels} * kHimetricPerInch + kScreenDpi / 2) / kScreenDpi);
}

// The OLE verb that shows a control's property pages.
inline constexpr int32_t OLEIVERB_PROPERTIES = -7;

// What a control offers its host besides Dispatch.
class Control : public Unknown {
 public:
  virtual void SetSite(HostSite* site) = 0;
  // A new control's state.
  virtual HRESULT InitNew() = 0;
  // The control's own byte layout. A refused load leaves the control as it was.
  virtual HRESULT Load(std::span<const uint8_t> stream) = 0;
  virtual HRESULT Save(std::vector<uint8_t>* stream, bool clearDirty) = 0;
  virtual HRESULT LoadFromBag(PropertyBag* bag) = 0;
  virtual HRESULT SaveToBag(PropertyBag* bag, bool clearDirty) = 0;
  // S_OK when modified since the last save or load, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT GetExtent(Extent* size) = 0;
  virtual HRESULT SetExtent(const Extent& size) = 0;
  virtual HRESULT GetMiscStatus(uint32_t* status) = 0;
  virtual HRESULT GetClassId(Guid* clsid) = 0;
  virtual HRESULT DoVerb(int32_t verb) = 0;

 protected:
  ~Control() = default;
};

// This system's own interface identifier for Control.
inline constexpr Guid IID_KtwControl = "{C3F0A0E1-5B7D-4C2E-9A41-6E2B0D7F1A10}"_guid;

}  // namespace ktw::automation
