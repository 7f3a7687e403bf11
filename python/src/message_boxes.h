// Message boxes the component shows, as a script sees them: how many so far
// (the host's exit status 3), and a Python callable that shows them itself
// (a macro inside an office application shows them there).
#pragma once

#include <pybind11/pybind11.h>

namespace velcom_python {

namespace py = pybind11;

// Adds _message_box_count() and _set_message_box_handler(callable or None).
void AddMessageBoxFunctions(py::module_& m);

}  // namespace velcom_python
