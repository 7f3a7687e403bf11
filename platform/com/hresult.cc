/*
 * Turns status codes into text, either as fixed-width hexadecimal or as an English description. A
 * description is looked up by exact code in a table first; a status in the run-time error range is
 * then described by the number in its low 16 bits. Descriptions are returned as pointers to
 * literals, so callers do not free them.
 */
#include "platform/com/hresult.h"

#include <cstdio>
#include <utility>

#include "platform/sys/runtime_error.h"

namespace velcom {
namespace {

struct Described {
  HRESULT code;
  const char* text;
};

// Every status of hresult.h, so that no failure is reported without words.
constexpr Described kDescriptions[] = {
    {S_OK, "Success"},
    {S_FALSE, "Success, with a false result"},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_FAIL, "Unspecified error"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_OUTOFMEMORY, "Out of memory"},
    {E_INVALIDARG, "The parameter is incorrect"},
    {E_ACCESSDENIED, "Access is denied"},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation"},
    {CLASS_E_CLASSNOTAVAILABLE, "Class factory cannot supply requested class"},
    {REGDB_E_READREGDB, "Could not read the registration store"},
    {REGDB_E_WRITEREGDB, "Could not write the registration store"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {REGDB_E_IIDNOTREG, "Interface not registered"},
    {CO_E_CLASSSTRING, "Invalid class string"},
    {CO_E_DLLNOTFOUND, "The server library could not be loaded"},
    {CO_E_ERRORINDLL, "The server library has no usable entry points"},
    {CO_E_SERVER_EXEC_FAILURE, "Server execution failed"},
    {TYPE_E_LIBNOTREGISTERED, "Library not registered"},
    {TYPE_E_CANTLOADLIBRARY, "Error loading type library"},
    {SELFREG_E_TYPELIB, "The type library could not be registered"},
    {SELFREG_E_CLASS, "The library is not self-registering"},
    {DISP_E_UNKNOWNINTERFACE, "Unknown interface"},
    {DISP_E_MEMBERNOTFOUND, "Member not found"},
    {DISP_E_PARAMNOTFOUND, "Parameter not found"},
    {DISP_E_TYPEMISMATCH, "Type mismatch"},
    {DISP_E_UNKNOWNNAME, "Unknown name"},
    {DISP_E_NONAMEDARGS, "Named arguments are not supported"},
    {DISP_E_BADVARTYPE, "Bad variable type"},
    {DISP_E_EXCEPTION, "Exception occurred"},
    {DISP_E_OVERFLOW, "Out of present range"},
    {DISP_E_BADINDEX, "Invalid index"},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"},
    {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional"},
    {RPC_E_CALL_CANCELED, "The call was cancelled"},
    {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients"},
    {RPC_E_SERVERFAULT, "The server threw an exception"},
    {RPC_E_WRONG_THREAD, "The application called an interface that was marshalled for a different thread"},
    {RPC_E_TIMEOUT, "The server did not answer in time"},
};

// Must stay equal to the base used by RuntimeErrorHr in hresult.h, which builds the statuses that
// HrDescription takes apart.
constexpr std::uint32_t kRuntimeErrorBase = 0x800A0000u;

}  // namespace

std::string HrToString(HRESULT hr) {
  char text[16];
  // The cast shows a negative status as its bit pattern, and the width pads small ones: S_FALSE
  // gives "0x00000001". Ten characters and the NUL fit in the buffer.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

const char* HrDescription(HRESULT hr) {
  for (const auto& [code, text] : kDescriptions) {
    if (code == hr) return text;
  }
  // A run-time error's status carries its number; the system describes every number.
  const auto bits = static_cast<std::uint32_t>(hr);
  // (Its descriptions are literals, so the view's text ends in a NUL.)
  if ((bits & 0xFFFF0000u) == kRuntimeErrorBase) return velsys::RuntimeErrorDescription(bits & 0xFFFF).data();
  // FillExcepInfo builds a std::string from this pointer, so an unknown status must give an empty
  // string and not null.
  return "";
}

}  // namespace velcom
