// datetime.date / datetime.datetime <-> automation dates (days since
// 1899-12-30, the time as the fraction).
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "platform/com/types.h"

namespace velcom_python {

namespace py = pybind11;

// The date a datetime.date or datetime.datetime stands for; empty for any
// other object or a date outside the runtime's range.
std::optional<velcom::DATE> DateFromPython(py::handle value);
// A naive datetime.datetime, to the second; None outside the runtime's range.
py::object DateToPython(velcom::DATE date);

}  // namespace velcom_python
