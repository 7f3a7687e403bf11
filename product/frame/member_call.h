// How every public member runs: on the creator's thread only, holding a
// reference on its own instance for the duration, and with no exception ever
// leaving the library. A run-time error becomes 0x800A0000 + its number with
// its description left for the caller's EXCEPINFO.
#pragma once

#include <new>
#include <string>

#include "platform/com/call_failure.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/sys/runtime_error.h"

namespace velmora::frame {

// The description a caller sees for a member that a later release fills in.
inline constexpr const char kNotBuilt[] = "This member is not available in this build";

template <class Object, class Body>
velcom::HRESULT RunMember(Object* self, Body&& body) {
  if (!self->OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
  velcom::ComPtr<Object> keep_alive(self);
  try {
    return body();
  } catch (const velcom::CallFailure& e) {
    return e.Report("Corvelle");
  } catch (const velsys::RuntimeError& e) {
    const velcom::HRESULT hr = velcom::RuntimeErrorHr(e.number());
    velcom::SetErrorInfo({hr, "Corvelle", e.description()});
    return hr;
  } catch (const std::bad_alloc&) {
    const velcom::HRESULT hr = velcom::RuntimeErrorHr(7);
    velcom::SetErrorInfo({hr, "Corvelle", "Out of memory"});
    return hr;
  } catch (const std::exception& e) {
    velcom::SetErrorInfo({velcom::E_UNEXPECTED, "Corvelle", e.what()});
    return velcom::E_UNEXPECTED;
  } catch (...) {
    return velcom::E_UNEXPECTED;
  }
}

inline velcom::HRESULT NotBuilt() {
  velcom::SetErrorInfo({velcom::E_NOTIMPL, "Corvelle", kNotBuilt});
  return velcom::E_NOTIMPL;
}

}  // namespace velmora::frame
