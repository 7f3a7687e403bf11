// _velcom: the extension module behind the velcom package.
#include <pybind11/pybind11.h>

#include <string>

#include "platform/excel/value_typing.h"
#include "python/src/client_object.h"

namespace velcom_python {
namespace {

// What a text typed into a cell becomes, as the workbook engine types it:
// (kind, value, number format). Kinds: "empty", "number", "date" (the value
// an automation date), "bool", "text", "formula" (the value "=..."),
// "text_formula" (the value the formula, the format slot its literal text),
// "bad_formula" (a cell refuses it).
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
}

}  // namespace velcom_python
