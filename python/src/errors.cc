/*
 * Builds the exception from the Python class velcom.Error and throws it as a C++ exception; the
 * caller must hold the GIL.
 */
#include "python/src/errors.h"

#include <pybind11/pybind11.h>

#include "platform/com/hresult.h"

namespace velcom_python {

namespace py = pybind11;

void RaiseError(velcom::HRESULT status, std::string description, std::string source) {
  const auto code = static_cast<std::uint32_t>(status);
  if (description.empty()) description = velcom::HrDescription(status);
  // Run-time errors travel as 0x800A0000 + their number.
  py::object number = py::none();
  // 0x800A03EC gives 0x03EC, that is 1004; other statuses leave None.
  if ((code & 0xFFFF0000u) == 0x800A0000u) number = py::int_(code & 0xFFFFu);
  py::object error_class = py::module_::import("velcom").attr("Error");
  py::object error = error_class(code, description, source, number);
  PyErr_SetObject(error_class.ptr(), error.ptr());
  // The constructor takes over the pending Python error, so it must be set first.
  throw py::error_already_set();
}

}  // namespace velcom_python
