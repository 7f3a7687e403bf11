/*
 * Converts values between Python and VARIANT in both directions. Going out, FromPythonFor looks at
 * the parameter's declared type first and leaves what that does not settle to FromPython, which
 * goes by the Python value alone. Coming back, ToPython reads values held directly or by
 * reference, and gives back the original object where a wrapper made here returns. All of this
 * touches Python objects, so the caller must hold the GIL.
 */
#include "python/src/values.h"

#include <limits>

#include "platform/com/late_call.h"
#include "python/src/buffered_sheet.h"
#include "python/src/client_object.h"
#include "python/src/dates.h"
#include "python/src/python_dispatch.h"

namespace velcom_python {
namespace {

using velcom::Variant;

py::object StringToPython(velcom::BSTR text) {
  // -1 fixes the byte order as little-endian, so a leading U+FEFF stays in the text instead of
  // being consumed as a byte order mark.
  int little_endian = -1;
  const velcom::UINT length = velcom::SysStringLen(text);
  PyObject* out =
      PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text ? text : u""), 2 * length, "replace", &little_endian);
  if (out == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(out);
}

bool IsClientObject(py::handle value) {
  static PyTypeObject* const type = reinterpret_cast<PyTypeObject*>(py::type::of<ClientObject>().ptr());
  return PyObject_TypeCheck(value.ptr(), type);
}

// Python's bool is a subclass of int; without the second test, True passed for a date parameter
// would become day 1.
bool IsInt(py::handle value) { return PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr()); }

// An int as Long when it fits, else as a double.
Variant FromInt(py::handle value) {
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // The overflow test is needed because n is -1 for an int beyond long long, which would pass as a
  // Long. 2147483647 stays a Long; 2147483648 becomes a Double.
  if (overflow == 0 && n >= std::numeric_limits<velcom::LONG>::min() && n <= std::numeric_limits<velcom::LONG>::max())
    return Variant::Int32(static_cast<velcom::LONG>(n));
  return Variant::Double(PyLong_AsDouble(value.ptr()));
}

Variant ObjectFrom(py::handle value, const velcom::IID* declared) {
  // For an object parameter None is a null object, whereas FromPython makes it an empty Variant.
  if (value.is_none()) return Variant::Dispatch(nullptr);
  if (IsClientObject(value)) return Variant::Dispatch(value.cast<ClientObject&>().get());
  if (velcom::ComPtr<velcom::IDispatch> sheet = WrapBufferedSheet(value, declared))
    return Variant::Dispatch(sheet.get());
  velcom::ComPtr<velcom::IDispatch> wrapper = WrapPythonObject(py::reinterpret_borrow<py::object>(value), declared);
  return Variant::Dispatch(wrapper.get());
}

}  // namespace

Variant FromPython(py::handle value) {
  PyObject* p = value.ptr();
  if (value.is_none()) return Variant();
  // Must come before the int test, which True and False also pass.
  if (PyBool_Check(p)) return Variant::Bool(p == Py_True);
  if (PyLong_Check(p)) return FromInt(value);
  if (PyFloat_Check(p)) return Variant::Double(PyFloat_AS_DOUBLE(p));
  if (PyUnicode_Check(p)) return Variant::String(value.cast<std::string>());
  if (auto date = DateFromPython(value)) return Variant::Date(*date);
  // A date that DateFromPython rejects as out of range also ends up here, wrapped as an object.
  return ObjectFrom(value, nullptr);
}

Variant FromPythonFor(py::handle value, const velcom::ParamDesc& param, const velcom::TypeLibHandle& lib) {
  switch (param.type & ~velcom::VT_BYREF) {
    case velcom::VT_DATE:
      if (auto date = DateFromPython(value)) return Variant::Date(*date);
      // A plain number counts as days, so 2 means 1900-01-01.
      if (IsInt(value) || PyFloat_Check(value.ptr())) return Variant::Date(value.cast<double>());
      break;
    case velcom::VT_I4:
      if (PyUnicode_Check(value.ptr())) {
        // A text that names no member of the enum falls through and is passed as a string.
        if (auto n = velcom::EnumValue(lib, param.type_name, value.cast<std::string>())) return Variant::Int32(*n);
      }
      break;
    case velcom::VT_DISPATCH:
    case velcom::VT_UNKNOWN: return ObjectFrom(value, param.iid);
    default: break;
  }
  return FromPython(value);
}

py::object ToPython(const velcom::VARIANT& value) {
  const velcom::VARIANT* v = &value;
  if (v->vt == (velcom::VT_VARIANT | velcom::VT_BYREF)) {
    if (v->pvarVal == nullptr) return py::none();
    v = v->pvarVal;
  }
  const bool ref = (v->vt & velcom::VT_BYREF) != 0;
  if (ref && v->byref == nullptr) return py::none();
  switch (v->vt & ~velcom::VT_BYREF) {
    case velcom::VT_EMPTY:
    case velcom::VT_NULL: return py::none();
    case velcom::VT_I2: return py::int_(ref ? *v->piVal : v->iVal);
    case velcom::VT_I4: return py::int_(ref ? *v->plVal : v->lVal);
    case velcom::VT_R8: return py::float_(ref ? *v->pdblVal : v->dblVal);
    case velcom::VT_DATE: return DateToPython(ref ? *v->pdate : v->date);
    case velcom::VT_BSTR: return StringToPython(ref ? *v->pbstrVal : v->bstrVal);
    case velcom::VT_BOOL: return py::bool_((ref ? *v->pboolVal : v->boolVal) != velcom::VARIANT_FALSE);
    // Unsigned, so 0x80020004 arrives as 2147614724 and not as a negative number.
    case velcom::VT_ERROR: return py::int_(static_cast<std::uint32_t>(ref ? *v->pscode : v->scode));
    case velcom::VT_DISPATCH:
    case velcom::VT_UNKNOWN: {
      velcom::IUnknown* object = ref ? *v->ppunkVal : v->punkVal;
      if (object == nullptr) return py::none();
      // Must precede the IDispatch query, which these wrappers answer too; otherwise a script
      // would get a ClientObject around its own object.
      if (py::object own = PythonObjectOf(object)) return own;
      velcom::ComPtr<velcom::IDispatch> dispatch;
      if (velcom::Failed(object->QueryInterface(velcom::IID_IDispatch, dispatch.OutVoid()))) return py::none();
      return py::cast(ClientObject::LateBound(std::move(dispatch)));
    }
    default: {
      Variant text;
      // Types without a case above arrive as text, or as None when they cannot be converted.
      if (velcom::Succeeded(velcom::VariantChangeType(text.get(), v, velcom::VT_BSTR)))
        return py::str(velcom::ToUtf8(text.get()->bstrVal));
      return py::none();
    }
  }
}

}  // namespace velcom_python
