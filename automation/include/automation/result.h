// Result codes with the original platform's numbers, as every automation call returns them.
#pragma once
#include <cstdint>

namespace ktw::automation {

using HRESULT = int32_t;

// The codes are written as unsigned 32-bit numbers. The cast keeps the bits, so one with the top
// bit set comes out negative: 0x80004005 becomes -2147467259. The sign tests below rest on that.
constexpr HRESULT MakeHresult(uint32_t v) { return static_cast<HRESULT>(v); }
// True for S_FALSE (1) as well as S_OK, so a caller that must tell the two apart compares with the
// code itself, as CallResult::ok does.
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
// Facility 7 carries a system error number in the low word: 0x000E is 14 here, and 0x0057 is 87 in
// E_INVALIDARG.
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9);
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHresult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201);
// TableDispatch also returns this for a member that exists but is called by the wrong kind, such
// as a property invoked as a method.
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000E);
// What a damaged or foreign persisted stream gives: the load is refused as a whole.
inline constexpr HRESULT STG_E_READFAULT = MakeHresult(0x8003001E);
// Control errors (facility "control", code in the low word).
inline constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE = MakeHresult(0x800A017C);  // 380
inline constexpr HRESULT CTL_E_SETNOTSUPPORTED = MakeHresult(0x800A017F);       // 383

}  // namespace ktw::automation
