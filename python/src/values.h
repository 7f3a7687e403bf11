// Python values <-> VARIANTs. Numbers, texts, booleans, dates and None map
// to their automation types; a component's object becomes a velcom.Dispatch
// and any other Python object an IDispatch over it (python_dispatch.h).
#pragma once

#include <pybind11/pybind11.h>

#include "platform/com/activation.h"
#include "platform/com/typelib.h"
#include "platform/com/variant.h"

namespace velcom_python {

namespace py = pybind11;

// A value for a callee that declares nothing about it.
velcom::Variant FromPython(py::handle value);
// A value for a parameter of the type library: dates from datetime or a
// number, Long from an int or an enumeration member's name, String from a
// str, objects from None (Nothing), a velcom.Dispatch or any Python object.
// A value that does not fit goes as it is, for the member to accept or refuse.
velcom::Variant FromPythonFor(py::handle value, const velcom::ParamDesc& param, const velcom::TypeLibHandle& lib);
// BYREF followed; an object that came from Python comes back as itself.
py::object ToPython(const velcom::VARIANT& value);

}  // namespace velcom_python
