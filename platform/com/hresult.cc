#include "platform/com/hresult.h"

#include <array>
#include <cstdio>
#include <utility>

namespace velcom {

std::string HrToString(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

const char* HrDescription(HRESULT hr) {
  static constexpr std::array<std::pair<HRESULT, const char*>, 32> kDescriptions{{
      {S_OK, "Success"},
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
      {SELFREG_E_CLASS, "The library is not self-registering"},
      {DISP_E_MEMBERNOTFOUND, "Member not found"},
      {DISP_E_PARAMNOTFOUND, "Parameter not found"},
      {DISP_E_TYPEMISMATCH, "Type mismatch"},
      {DISP_E_UNKNOWNNAME, "Unknown name"},
      {DISP_E_EXCEPTION, "Exception occurred"},
      {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"},
      {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients"},
      {RPC_E_SERVERFAULT, "The server threw an exception"},
      {RPC_E_WRONG_THREAD, "The application called an interface that was marshalled for a different thread"},
      {RPC_E_TIMEOUT, "The server did not answer in time"},
  }};
  for (const auto& [code, text] : kDescriptions) {
    if (code == hr) return text;
  }
  return "";
}

}  // namespace velcom
