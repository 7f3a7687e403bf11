// velcom.Dispatch: a component's object as Python calls it. Members are
// called by name in any letter case; a class created by ProgID types the
// arguments by its type library, an object that came back from a call is
// reached late-bound.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/typelib.h"

namespace velcom_python {

namespace py = pybind11;

class ClientObject {
 public:
  // Creates the object through the registration store; raises velcom.Error.
  static std::shared_ptr<ClientObject> Create(const std::string& progid);
  static std::shared_ptr<ClientObject> LateBound(velcom::ComPtr<velcom::IDispatch> object);

  ClientObject(velcom::ComPtr<velcom::IDispatch> object, velcom::TypeLibHandle lib, const velcom::InterfaceDesc* iface,
               std::string name);
  ~ClientObject();

  // A member with a result returns it; one without returns the value of
  // every argument after the call (all go by reference), in order.
  py::object Call(const std::string& member, const py::args& args);
  // A property put, for late-bound objects.
  void Put(const std::string& member, py::handle value);

  velcom::IDispatch* get() const { return object_.get(); }
  const std::string& name() const { return name_; }

 private:
  velcom::ComPtr<velcom::IDispatch> object_;
  velcom::TypeLibHandle lib_;
  const velcom::InterfaceDesc* iface_;  // null when late-bound
  std::string name_;
};

}  // namespace velcom_python
