#include "python/src/dates.h"

#include <datetime.h>

#include "platform/sys/convert.h"

namespace velcom_python {
namespace {

// The datetime C API is bound per translation unit, so every conversion lives here.
void ImportDateTime() {
  if (PyDateTimeAPI == nullptr) PyDateTime_IMPORT;
  if (PyDateTimeAPI == nullptr) throw py::error_already_set();
}

}  // namespace

std::optional<velcom::DATE> DateFromPython(py::handle value) {
  ImportDateTime();
  PyObject* p = value.ptr();
  if (!PyDate_Check(p)) return std::nullopt;
  velsys::CivilDateTime when{PyDateTime_GET_YEAR(p), PyDateTime_GET_MONTH(p), PyDateTime_GET_DAY(p)};
  double fraction = 0;
  if (PyDateTime_Check(p)) {
    when.hour = PyDateTime_DATE_GET_HOUR(p);
    when.minute = PyDateTime_DATE_GET_MINUTE(p);
    when.second = PyDateTime_DATE_GET_SECOND(p);
    fraction = PyDateTime_DATE_GET_MICROSECOND(p) / 86'400e6;
  }
  auto date = velsys::ToAutomationDate(when);
  if (!date) return std::nullopt;
  // Before 1899-12-30 the day counts down while its time still counts up.
  return *date < 0 ? *date - fraction : *date + fraction;
}

py::object DateToPython(velcom::DATE date) {
  ImportDateTime();
  auto when = velsys::FromAutomationDate(date);
  if (!when) return py::none();
  return py::reinterpret_steal<py::object>(
      PyDateTime_FromDateAndTime(when->year, when->month, when->day, when->hour, when->minute, when->second, 0));
}

}  // namespace velcom_python
