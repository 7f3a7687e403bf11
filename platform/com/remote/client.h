// The client side of local-server activation: a class object that starts the
// registered executable for every instance, and the proxy that carries calls
// to it.
#pragma once

#include <string>

#include "platform/com/interfaces.h"

namespace velcom::remote {

// A class object whose CreateInstance starts `exe` as a child process serving
// one object of class `clsid`.
HRESULT LocalServerClassObject(const std::string& exe, REFCLSID clsid, REFIID iid, void** out);

// Typed proxies: for a dual interface, a factory that wraps the generic
// dispatch proxy in an object with that interface's vtable (see
// dual_proxy.h). A query for an interface the server supports but no factory
// is registered for fails with E_NOINTERFACE.
using ProxyFactory = HRESULT (*)(IDispatch* remote, void** out);
void RegisterProxyFactory(const IID& iid, ProxyFactory factory);

// The process id of the server behind a proxy, or -1 (for tests).
int ServerProcessId(IUnknown* proxy);

}  // namespace velcom::remote
