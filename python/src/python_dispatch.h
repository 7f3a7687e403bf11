// Any Python object as an IDispatch, so that a script hands the component an
// object of its own (a worksheet, an application). Names resolve to the
// object's attributes without regard to letter case; a property get reads an
// attribute (calling it when it is a method), a put writes one, a call with
// arguments calls it, and what comes back is converted or wrapped the same
// way. A Python exception becomes a failing call: DISP_E_EXCEPTION with the
// exception's message as description (a velcom.Error keeps its own status).
#pragma once

#include <pybind11/pybind11.h>

#include "platform/com/com_ptr.h"
#include "platform/com/interfaces.h"

namespace velcom_python {

namespace py = pybind11;

// A new wrapper. `declared` is the interface the receiving parameter names,
// which the wrapper answers too: the object model's interfaces are reached
// late-bound, through IDispatch, by every caller of ours.
velcom::ComPtr<velcom::IDispatch> WrapPythonObject(py::object object, const velcom::IID* declared = nullptr);

// The Python exception being handled as a failing call's EXCEPINFO (which
// may be null): a velcom.Error keeps its status and texts, any other is
// E_FAIL with its message.
void FillException(velcom::EXCEPINFO* exception, py::error_already_set& error);

// Answered by the wrappers of this module only: the Python object behind one.
extern const velcom::IID IID_PythonObject;

// The Python object behind a wrapper made here; empty for any other object.
py::object PythonObjectOf(velcom::IUnknown* object);

}  // namespace velcom_python
