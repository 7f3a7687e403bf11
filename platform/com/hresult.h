// Status codes of the component runtime, with the values automation callers
// know them by.
#pragma once

#include <string>

#include "platform/com/types.h"

namespace velcom {

constexpr HRESULT Hr(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = Hr(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = Hr(0x80004002);
inline constexpr HRESULT E_POINTER = Hr(0x80004003);
inline constexpr HRESULT E_FAIL = Hr(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = Hr(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = Hr(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = Hr(0x80070057);
inline constexpr HRESULT E_ACCESSDENIED = Hr(0x80070005);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = Hr(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = Hr(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = Hr(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = Hr(0x80040151);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = Hr(0x80040154);
inline constexpr HRESULT REGDB_E_IIDNOTREG = Hr(0x80040155);
inline constexpr HRESULT CO_E_CLASSSTRING = Hr(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = Hr(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = Hr(0x800401F9);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = Hr(0x80080005);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = Hr(0x8002801D);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = Hr(0x80029C4A);
inline constexpr HRESULT SELFREG_E_TYPELIB = Hr(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = Hr(0x80040201);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = Hr(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = Hr(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = Hr(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = Hr(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = Hr(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = Hr(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = Hr(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = Hr(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = Hr(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = Hr(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = Hr(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = Hr(0x8002000F);
inline constexpr HRESULT RPC_E_CALL_CANCELED = Hr(0x80010002);
inline constexpr HRESULT RPC_E_DISCONNECTED = Hr(0x80010108);
inline constexpr HRESULT RPC_E_SERVERFAULT = Hr(0x80010105);
inline constexpr HRESULT RPC_E_WRONG_THREAD = Hr(0x8001010E);
inline constexpr HRESULT RPC_E_TIMEOUT = Hr(0x8001011F);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// A run-time error number as the status a caller sees: 0x800A0000 + number.
constexpr HRESULT RuntimeErrorHr(int number) { return Hr(0x800A0000u + static_cast<std::uint32_t>(number & 0xFFFF)); }

// "0x80040154", the form every message of ours shows a status in.
std::string HrToString(HRESULT hr);

// A short English description of a status: every status above and every
// run-time error status has one; "" for a status from elsewhere.
const char* HrDescription(HRESULT hr);

}  // namespace velcom
