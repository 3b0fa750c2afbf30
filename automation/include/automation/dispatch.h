// Late-bound calls: names to dispatch identifiers, and Invoke with arguments converted to the
// declared types. A member is described once (MemberDesc); the same table gives the type
// description (type_info.h).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/unknown.h"
#include "automation/variant.h"

namespace ktw::automation {

using DISPID = int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_ABOUTBOX = -552;

enum class InvokeKind : uint16_t { Method = 1, PropertyGet = 2, PropertyPut = 4 };

struct ExcepInfo {
  HRESULT scode = S_OK;
  std::string description;
};

struct ParamDesc {
  std::string_view name;
  VarType type;
};

enum class MemberKind : uint8_t {
  Property,         // get and put of one value
  IndexedProperty,  // get(index) and put(index, value)
  Method,
};

struct MemberDesc {
  DISPID dispid;
  std::string_view name;
  MemberKind kind;
  VarType type;                       // of the property, or of a method's result (Empty: none)
  std::span<const ParamDesc> params;  // a method's arguments, or an indexed property's index
  bool hidden = false;
};

class TypeLibDesc;

class Dispatch : public Unknown {
 public:
  virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
  // The description of the library the object's type belongs to (static, never released).
  virtual HRESULT GetTypeLib(const TypeLibDesc** lib) = 0;
  // Case-insensitive; DISP_E_UNKNOWNNAME when no member has the name.
  virtual HRESULT GetIDOfName(std::string_view name, DISPID* dispid) = 0;
  // args in their natural order (a put's value last). S_OK with *result (may be null);
  // DISP_E_EXCEPTION with *excep filled when the member raised an error;
  // DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW when
  // the call does not fit the member.
  virtual HRESULT Invoke(DISPID dispid, InvokeKind kind, std::span<const Variant> args,
                         Variant* result, ExcepInfo* excep) = 0;

 protected:
  ~Dispatch() = default;
};

// Raised by a member's body inside a module; TableDispatch turns it into DISP_E_EXCEPTION.
struct DispatchError {
  HRESULT scode;
  std::string description;
};

// The common half of a Dispatch over a member table: finds the member, checks the kind and
// the argument count, converts each argument to its declared type, and keeps exceptions
// inside. The object supplies the bodies.
class TableDispatch {
 public:
  explicit TableDispatch(std::span<const MemberDesc> members) : members_(members) {}
  const MemberDesc* Find(DISPID dispid) const;
  HRESULT IdOfName(std::string_view name, DISPID* dispid) const;
  // Calls body(member, kind, converted args, result) for a call that fits.
  template <class Body>
  HRESULT Invoke(DISPID dispid, InvokeKind kind, std::span<const Variant> args, Variant* result,
                 ExcepInfo* excep, Body&& body) const;

 private:
  HRESULT Prepare(DISPID dispid, InvokeKind kind, std::span<const Variant> args,
                  const MemberDesc** member, std::vector<Variant>* converted) const;
  static HRESULT Raised(const DispatchError& e, ExcepInfo* excep);
  static HRESULT OutOfMemory(ExcepInfo* excep);
  std::span<const MemberDesc> members_;
};

template <class Body>
HRESULT TableDispatch::Invoke(DISPID dispid, InvokeKind kind, std::span<const Variant> args,
                              Variant* result, ExcepInfo* excep, Body&& body) const {
  try {
    const MemberDesc* m = nullptr;
    std::vector<Variant> converted;
    HRESULT hr = Prepare(dispid, kind, args, &m, &converted);
    if (Failed(hr)) return hr;
    Variant out;
    body(*m, kind, std::span<const Variant>(converted), out);
    if (result) *result = std::move(out);
    return S_OK;
  } catch (const DispatchError& e) {
    return Raised(e, excep);
  } catch (...) {
    // std::bad_alloc and anything else a body lets slip: nothing may cross the interface.
    return OutOfMemory(excep);
  }
}

// A host's convenience over Invoke.
struct CallResult {
  HRESULT hr = S_OK;
  Variant value;
  ExcepInfo excep;
  bool ok() const { return hr == S_OK; }
};
CallResult Call(Dispatch& d, DISPID dispid, InvokeKind kind, std::vector<Variant> args = {});
CallResult Get(Dispatch& d, DISPID dispid);
CallResult Put(Dispatch& d, DISPID dispid, Variant value);

}  // namespace ktw::automation
