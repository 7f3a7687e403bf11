// _velcom: the extension module behind the velcom package.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/excel/cells/value_typing.h"
#include "python/src/buffered_sheet.h"
#include "python/src/calc_cell.h"
#include "python/src/cell_position.h"
#include "python/src/client_object.h"
#include "python/src/message_boxes.h"

namespace velcom_python {
namespace {

// What a text typed into a cell becomes, as the workbook engine types it:
// (kind, value, number format). Kinds: "empty", "number", "date" (the value
// an automation date), "bool", "text", "formula" (the value "=..."),
// "text_formula" (the value the formula, the format slot its literal text),
// "bad_formula" (a cell refuses it).
// A cell holds at most 32,767 characters; openpyxl cuts longer texts there.
py::object CellText(std::string_view text) {
  constexpr std::size_t kMaxCellText = 32'767;
  py::str out(text.data(), text.size());
  if (text.size() <= kMaxCellText) return out;  // never more characters than bytes
  return out[py::slice(0, kMaxCellText, 1)];
}

py::tuple TypeText(const std::string& text) {
  using Kind = velexcel::TypedText::Kind;
  std::string scratch;
  const velexcel::TypedText typed = velexcel::TypeText(text, scratch);
  switch (typed.kind) {
    case Kind::kEmpty: return py::make_tuple("empty", py::none(), 0);
    case Kind::kNumber: return py::make_tuple("number", typed.number, typed.format);
    case Kind::kDate: return py::make_tuple("date", typed.number, typed.format);
    case Kind::kBool: return py::make_tuple("bool", typed.boolean, 0);
    case Kind::kText: return py::make_tuple("text", py::str(typed.text.data(), typed.text.size()), 0);
    case Kind::kFormula: return py::make_tuple("formula", "=" + std::string(typed.text), 0);
    case Kind::kTextFormula:
      return py::make_tuple("text_formula", "=" + std::string(typed.text),
                            py::str(typed.literal.data(), typed.literal.size()));
    case Kind::kBadFormula: return py::make_tuple("bad_formula", py::str(text), 0);
  }
  return py::make_tuple("text", py::str(text), 0);
}

// Characters a workbook cannot hold (C0 controls but tab, line feed and
// carriage return): openpyxl refuses texts with them.
bool HoldsControlCharacters(std::string_view text) {
  for (const unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  }
  return false;
}

// A text typed for an openpyxl cell: (value, openpyxl data type, number
// format id or 0). Raises ValueError for a text the cell refuses. Called for
// every cell a script's workbook gets, so through the C API directly.
PyObject* OpenpyxlCellValue(PyObject*, PyObject* argument) {
  using Kind = velexcel::TypedText::Kind;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(argument, &size);
  if (utf8 == nullptr) return nullptr;
  const std::string_view text(utf8, static_cast<std::size_t>(size));
  std::string scratch;
  const velexcel::TypedText typed = velexcel::TypeText(text, scratch);
  switch (typed.kind) {
    case Kind::kEmpty: return Py_BuildValue("(Osi)", Py_None, "n", 0);
    case Kind::kNumber:
    case Kind::kDate: return Py_BuildValue("(dsI)", typed.number, "n", typed.format);
    case Kind::kBool: return Py_BuildValue("(Osi)", typed.boolean ? Py_True : Py_False, "b", 0);
    case Kind::kFormula:
    case Kind::kTextFormula: {
      const std::string formula = "=" + std::string(typed.text);
      PyObject* value = PyUnicode_FromStringAndSize(formula.data(), static_cast<Py_ssize_t>(formula.size()));
      return value ? Py_BuildValue("(Nsi)", value, "f", 0) : nullptr;
    }
    case Kind::kText: {
      if (HoldsControlCharacters(typed.text)) break;
      if (typed.text.size() == text.size()) return Py_BuildValue("(Osi)", argument, "s", 0);
      try {
        return py::make_tuple(CellText(typed.text), "s", 0).release().ptr();
      } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
      }
    }
    case Kind::kBadFormula: break;
  }
  PyErr_Format(PyExc_ValueError, "a cell cannot hold %R", argument);
  return nullptr;
}

// A text typed for a cell of a document that a script fills through an
// office suite's own API: (kind, value, number format id), kind "e" empty,
// "n" a number or date, "b" a boolean, "s" a text, "f" a formula ("=...",
// the formula text as the workbook engine reads it). Raises ValueError for
// a text the engine's cell refuses (no formula, longer than a cell holds).
PyObject* CalcCellValue(PyObject*, PyObject* argument) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(argument, &size);
  if (utf8 == nullptr) return nullptr;
  const std::optional<CalcCell> cell = TypeCalcCell(std::string_view(utf8, static_cast<std::size_t>(size)));
  if (!cell) {
    PyErr_Format(PyExc_ValueError, "a cell cannot hold %R", argument);
    return nullptr;
  }
  const auto text = [&]() -> PyObject* {
    if (cell->kind == CalcCell::Kind::kText && cell->text.size() == static_cast<std::size_t>(size)) {
      Py_INCREF(argument);
      return argument;
    }
    return PyUnicode_FromStringAndSize(cell->text.data(), static_cast<Py_ssize_t>(cell->text.size()));
  };
  switch (cell->kind) {
    case CalcCell::Kind::kEmpty: return Py_BuildValue("(sOi)", "e", Py_None, 0);
    case CalcCell::Kind::kNumber: return Py_BuildValue("(sdi)", "n", cell->number, cell->format);
    case CalcCell::Kind::kBool: return Py_BuildValue("(sOi)", "b", cell->number != 0 ? Py_True : Py_False, 0);
    case CalcCell::Kind::kText: return Py_BuildValue("(sNi)", "s", text(), 0);
    case CalcCell::Kind::kFormula: return Py_BuildValue("(sNi)", "f", text(), 0);
  }
  Py_RETURN_NONE;
}

// "B12" or "$B$12" as (row, column); None for any other text.
PyObject* CellPositionOf(PyObject*, PyObject* argument) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(argument, &size);
  if (text == nullptr) return nullptr;
  const std::optional<CellPosition> cell = ParseCellPosition(std::string_view(text, static_cast<std::size_t>(size)));
  if (!cell) Py_RETURN_NONE;
  return Py_BuildValue("(ll)", cell->row, cell->column);
}

PyMethodDef kFastFunctions[] = {
    {"_openpyxl_cell_value", OpenpyxlCellValue, METH_O, nullptr},
    {"_cell_position", CellPositionOf, METH_O, nullptr},
    {"_calc_cell_value", CalcCellValue, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PYBIND11_MODULE(_velcom, m) {
  m.doc() = "The component runtime for Python scripts";
  py::class_<ClientObject, std::shared_ptr<ClientObject>>(m, "Dispatch")
      .def(py::init(&ClientObject::Create), py::arg("progid"),
           "Creates an object by ProgID through the registration store")
      // obj.Member(args...): any name but Python's own (_...) is the object's.
      .def("__getattr__",
           [](py::object self, const std::string& name) -> py::object {
             if (name.empty() || name.front() == '_') throw py::attribute_error(name);
             return py::cpp_function(
                 [self, name](const py::args& args) { return self.cast<ClientObject&>().Call(name, args); },
                 py::name(name.c_str()));
           })
      .def("__setattr__",
           [](ClientObject& self, const std::string& name, py::object value) {
             if (name.empty() || name.front() == '_') throw py::attribute_error(name);
             self.Put(name, value);
           })
      .def("__repr__", [](const ClientObject& self) {
        return "<velcom.Dispatch " + (self.name().empty() ? std::string("object") : self.name()) + ">";
      });
  m.def("type_text", &TypeText, py::arg("text"),
        "What a text put into a cell's Value becomes, as the workbook engine types it");
  AddMessageBoxFunctions(m);
  AddBufferedSheetClasses(m);
  for (PyMethodDef* def = kFastFunctions; def->ml_name != nullptr; ++def)
    m.add_object(def->ml_name, py::reinterpret_steal<py::object>(PyCFunction_New(def, nullptr)));
}

}  // namespace velcom_python
