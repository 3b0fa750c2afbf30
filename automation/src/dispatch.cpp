/*
 * Carries a late-bound call from a host to a member in a table. Call, Get and Put go through
 * Dispatch::Invoke; in an object built on TableDispatch, Prepare matches the member and converts
 * the arguments before the body runs, and Raised or OutOfMemory turn what the body throws into a
 * result code. The FindType lookups search a library's types by name or identifier.
 */
#include "automation/dispatch.h"

#include "automation/type_info.h"
#include "platform/paths.h"

namespace ktw::automation {

const MemberDesc* TableDispatch::Find(DISPID dispid) const {
  for (const MemberDesc& m : members_)
    if (m.dispid == dispid) return &m;
  return nullptr;
}

HRESULT TableDispatch::IdOfName(std::string_view name, DISPID* dispid) const {
  for (const MemberDesc& m : members_) {
    if (platform::EqualsNoCase(m.name, name)) {
      *dispid = m.dispid;
      return S_OK;
    }
  }
  *dispid = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT TableDispatch::Prepare(DISPID dispid, InvokeKind kind, std::span<const Variant> args,
                               const MemberDesc** member, std::vector<Variant>* converted) const {
  const MemberDesc* m = Find(dispid);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  // The expected arguments in call order: a put of a Bstr property indexed by I2 gives {I2, Bstr},
  // a get of it {I2}.
  std::vector<VarType> types;
  switch (m->kind) {
    case MemberKind::Method:
      if (kind != InvokeKind::Method) return DISP_E_MEMBERNOTFOUND;
      for (const ParamDesc& p : m->params) types.push_back(p.type);
      break;
    case MemberKind::Property:
    case MemberKind::IndexedProperty:
      if (kind == InvokeKind::Method) return DISP_E_MEMBERNOTFOUND;
      for (const ParamDesc& p : m->params) types.push_back(p.type);
      if (kind == InvokeKind::PropertyPut) types.push_back(m->type);
      break;
  }
  if (args.size() != types.size()) return DISP_E_BADPARAMCOUNT;
  converted->resize(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // Stops at the first argument that does not fit; the failure makes Invoke return before the
    // body could see half-converted arguments.
    HRESULT hr = ChangeType(args[i], types[i], &(*converted)[i]);
    if (Failed(hr)) return hr;
  }
  *member = m;
  return S_OK;
}

// The member's own code travels in excep; the call's result is DISP_E_EXCEPTION even when excep is
// null.
HRESULT TableDispatch::Raised(const DispatchError& e, ExcepInfo* excep) {
  if (excep) {
    excep->scode = e.scode;
    excep->description = e.description;
  }
  return DISP_E_EXCEPTION;
}

HRESULT TableDispatch::OutOfMemory(ExcepInfo* excep) {
  if (excep) {
    excep->scode = E_OUTOFMEMORY;
    excep->description = "Insufficient memory";
  }
  return DISP_E_EXCEPTION;
}

CallResult Call(Dispatch& d, DISPID dispid, InvokeKind kind, std::vector<Variant> args) {
  CallResult r;
  r.hr = d.Invoke(dispid, kind, args, &r.value, &r.excep);
  return r;
}

CallResult Get(Dispatch& d, DISPID dispid) { return Call(d, dispid, InvokeKind::PropertyGet); }

CallResult Put(Dispatch& d, DISPID dispid, Variant value) {
  // Passes the value alone, so a property with an index needs Call with the index first and the
  // value last.
  return Call(d, dispid, InvokeKind::PropertyPut, {std::move(value)});
}

const TypeDesc* TypeLibDesc::FindType(std::string_view name) const {
  for (const TypeDesc& t : types_)
    if (platform::EqualsNoCase(t.name, name)) return &t;
  return nullptr;
}

const TypeDesc* TypeLibDesc::FindType(const Guid& guid) const {
  for (const TypeDesc& t : types_)
    if (t.guid == guid) return &t;
  return nullptr;
}

}  // namespace ktw::automation
