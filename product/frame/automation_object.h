// The IDispatch half of the library's dual interfaces: names and calls are
// resolved from the type library's tables (see type_library.cc) and reach the
// same vtable members a direct caller reaches.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "product/frame/member_call.h"

namespace velmora::frame {

// Live objects of this library, which DllCanUnloadNow reports.
velcom::ModuleCounter& LibraryObjects();

template <class Derived, class Interface, class... Rest>
class AutomationObject : public velcom::ComObject<Derived, Interface, Rest...> {
 public:
  static velcom::ModuleCounter& Module() { return LibraryObjects(); }

  velcom::HRESULT GetTypeInfoCount(velcom::UINT* count) override {
    if (count == nullptr) return velcom::E_POINTER;
    *count = 0;  // callers find the type library through the registry
    return velcom::S_OK;
  }
  velcom::HRESULT GetTypeInfo(velcom::UINT, velcom::LCID, velcom::ITypeInfo**) override { return velcom::E_NOTIMPL; }
  velcom::HRESULT GetIDsOfNames(velcom::REFIID, velcom::OLECHAR** names, velcom::UINT count, velcom::LCID,
                                velcom::DISPID* ids) override {
    if (!this->OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
    return velcom::DispatchGetIDsOfNames(*Derived::kDispatch.desc, names, count, ids);
  }
  velcom::HRESULT Invoke(velcom::DISPID member, velcom::REFIID, velcom::LCID, velcom::WORD flags,
                         velcom::DISPPARAMS* params, velcom::VARIANT* result, velcom::EXCEPINFO* exception,
                         velcom::UINT* arg_error) override {
    if (!this->OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
    velcom::ComPtr<Derived> keep_alive(static_cast<Derived*>(this));
    return velcom::DispatchInvoke(static_cast<Interface*>(this), Derived::kDispatch, member, flags, params, result,
                                  exception, arg_error);
  }
};

}  // namespace velmora::frame
