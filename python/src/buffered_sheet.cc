/*
 * Puts a text into a worksheet cell without entering Python, for COM callers of a sheet that a
 * Python script implements. WrapBufferedSheet puts a native dispatch object in front of the
 * script's sheet; its Range call with a plain cell address yields a native cell, whose Value put
 * goes to the CellBuffer. Calls outside that path are forwarded to the script's own objects.
 * Python code shares the same buffer: it puts values itself and takes out finished blocks as
 * tuples. When the buffer turns a put down, the script's _flush must run before the put is tried
 * once more.
 */
#include "python/src/buffered_sheet.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/excel/automation/automation_ids.h"
#include "python/src/calc_cell.h"
#include "python/src/cell_position.h"
#include "python/src/dispatch_names.h"
#include "python/src/python_dispatch.h"

namespace velcom_python {
namespace {

using velcom::DISPID;
using velcom::HRESULT;

// The one positional argument of a get or call, when it is a text.
const velcom::BSTR* LoneText(velcom::WORD flags, const velcom::DISPPARAMS* params) {
  // Put flags are turned away here, but a method call and a property get may come together, since
  // late-bound callers often set both flags for an expression such as Range("A1").
  if ((flags & (velcom::DISPATCH_PROPERTYPUT | velcom::DISPATCH_PROPERTYPUTREF)) != 0) return nullptr;
  if (params == nullptr || params->cArgs != 1 || params->cNamedArgs != 0) return nullptr;
  // Only a plain text counts: a by-reference or numeric argument has another vt and gives null,
  // which sends the call to the script. The pointer returned points into the caller's argument
  // array, so it holds only while the call lasts.
  return params->rgvarg[0].vt == velcom::VT_BSTR ? &params->rgvarg[0].bstrVal : nullptr;
}

// The value of a put without other arguments, when it is a text.
const velcom::BSTR* PutText(velcom::WORD flags, const velcom::DISPPARAMS* params) {
  if (flags != velcom::DISPATCH_PROPERTYPUT || params == nullptr || params->cArgs != 1) return nullptr;
  // A put normally names its value DISPID_PROPERTYPUT; a put with no named argument is accepted
  // too, while any other name leaves the call to the script.
  if (params->cNamedArgs > 1 || (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != velcom::DISPID_PROPERTYPUT))
    return nullptr;
  return params->rgvarg[0].vt == velcom::VT_BSTR ? &params->rgvarg[0].bstrVal : nullptr;
}

// Fills the exception record, if the caller gave one, and returns DISP_E_EXCEPTION either way, so
// that a caller can return the result directly.
HRESULT Raise(velcom::EXCEPINFO* exception, const char* source, const std::string& description) {
  if (exception != nullptr) {
    velcom::ClearExcepInfo(exception);
    exception->scode = velcom::E_FAIL;
    exception->bstrSource = velcom::AllocFromUtf8(source);
    exception->bstrDescription = velcom::AllocFromUtf8(description);
  }
  return velcom::DISP_E_EXCEPTION;
}

// Reference counting of the two objects; neither holds Python objects of its own.
template <class Derived>
class Counted : public velcom::IDispatch {
 public:
  velcom::ULONG AddRef() override { return ++refs_; }
  velcom::ULONG Release() override {
    const velcom::ULONG left = --refs_;
    // The temporary unique_ptr deletes the object as its derived type at the end of this
    // statement. The count returned was copied beforehand, because refs_ is gone by then.
    if (left == 0) std::unique_ptr<Derived>{static_cast<Derived*>(this)};
    return left;
  }
  HRESULT GetTypeInfoCount(velcom::UINT* count) override {
    if (count == nullptr) return velcom::E_POINTER;
    *count = 0;
    return velcom::S_OK;
  }
  HRESULT GetTypeInfo(velcom::UINT, velcom::LCID, velcom::ITypeInfo**) override { return velcom::E_NOTIMPL; }

 protected:
  HRESULT Answer(void** out) {
    *out = static_cast<velcom::IDispatch*>(this);
    // The pointer handed out carries its own reference, which the receiver must release.
    AddRef();
    return velcom::S_OK;
  }

 private:
  // Starts at one, the creator's reference; whoever adopts a new object must therefore attach it
  // without another AddRef.
  std::atomic<velcom::ULONG> refs_{1};
};

// Stands for the whole sheet: it handles the one Range form it knows and passes names, other
// members and unknown interfaces to script_.
class SheetDispatch final : public Counted<SheetDispatch> {
 public:
  // Without a declared interface, declared_ falls back to IID_IDispatch, which QueryInterface
  // accepts anyway, so the extra comparison then changes nothing.
  SheetDispatch(velcom::ComPtr<velcom::IDispatch> script, const BufferedSheet& sheet, const velcom::IID* declared)
      : script_(std::move(script)),
        buffer_(sheet.buffer),
        key_(sheet.key),
        declared_(declared ? *declared : velcom::IID_IDispatch) {}

  HRESULT QueryInterface(const velcom::IID& iid, void** out) override {
    if (out == nullptr) return velcom::E_POINTER;
    *out = nullptr;
    if (iid == velcom::IID_IUnknown || iid == velcom::IID_IDispatch || iid == declared_) return Answer(out);
    return script_->QueryInterface(iid, out);  // the Python object behind it
  }
  HRESULT GetIDsOfNames(const velcom::IID& iid, velcom::OLECHAR** names, velcom::UINT count, velcom::LCID lcid,
                        DISPID* ids) override {
    return script_->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID member, const velcom::IID& iid, velcom::LCID lcid, velcom::WORD flags,
                 velcom::DISPPARAMS* params, velcom::VARIANT* result, velcom::EXCEPINFO* exception,
                 velcom::UINT* arg_error) override;

  CellBuffer& buffer() { return *buffer_; }
  int key() const { return key_; }
  // The script's side of the sheet; under the GIL only.
  py::object script() const { return PythonObjectOf(script_.get()); }
  velcom::IDispatch* script_dispatch() const { return script_.get(); }

 private:
  velcom::ComPtr<velcom::IDispatch> script_;
  // Shared with the Python sheet object, so the native puts and the script's own land in one
  // buffer.
  std::shared_ptr<CellBuffer> buffer_;
  // Tells the buffer which sheet a put belongs to, as one buffer can serve several sheets.
  const int key_;
  const velcom::IID declared_;
};

// A cell of a buffered sheet. Its Value put of a text is native; anything
// else goes to the script's own cell object, made on first need.
class CellDispatch final : public Counted<CellDispatch> {
 public:
  CellDispatch(SheetDispatch* sheet, std::int32_t row, std::int32_t col) : row_(row), col_(col) {
    // The reference is taken first and then adopted by Attach; it keeps the sheet, and with it the
    // buffer, alive for as long as a caller holds the cell.
    sheet->AddRef();
    sheet_ = velcom::ComPtr<SheetDispatch>::Attach(sheet);
  }

  HRESULT QueryInterface(const velcom::IID& iid, void** out) override {
    if (out == nullptr) return velcom::E_POINTER;
    *out = nullptr;
    if (iid == velcom::IID_IUnknown || iid == velcom::IID_IDispatch) return Answer(out);
    if (iid != IID_PythonObject) return velcom::E_NOINTERFACE;
    // Asking for the Python object creates the script's cell if there is none yet; a failure there
    // is reported as a missing interface.
    velcom::IDispatch* script = Script(nullptr);
    return script ? script->QueryInterface(iid, out) : velcom::E_NOINTERFACE;
  }
  HRESULT GetIDsOfNames(const velcom::IID&, velcom::OLECHAR** names, velcom::UINT count, velcom::LCID,
                        DISPID* ids) override {
    if (names == nullptr || ids == nullptr || count == 0 || names[0] == nullptr) return velcom::E_INVALIDARG;
    // Only the first name is looked up. With three names, ids[1] and ids[2] stay DISPID_UNKNOWN
    // and the result is DISP_E_UNKNOWNNAME, so named arguments are not resolved here.
    for (velcom::UINT i = 0; i < count; ++i) ids[i] = velcom::DISPID_UNKNOWN;
    ids[0] = DispidOfName(velcom::Utf16ToUtf8(names[0]));  // the names the script's cell answers to
    return count == 1 ? velcom::S_OK : velcom::DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID member, const velcom::IID& iid, velcom::LCID lcid, velcom::WORD flags,
                 velcom::DISPPARAMS* params, velcom::VARIANT* result, velcom::EXCEPINFO* exception,
                 velcom::UINT* arg_error) override {
    if (member == velexcel::dispid::kValue) {
      // Once the buffer has recorded a failure, texts take the script's route as well, where the
      // failure is raised to the caller.
      if (const velcom::BSTR* text = PutText(flags, params); text && !sheet_->buffer().failure())
        return PutValue(*text, exception);
    }
    velcom::IDispatch* script = Script(exception);
    if (script == nullptr) return velcom::DISP_E_EXCEPTION;
    return script->Invoke(member, iid, lcid, flags, params, result, exception, arg_error);
  }

 private:
  HRESULT PutValue(velcom::BSTR value, velcom::EXCEPINFO* exception) {
    CellBuffer& buffer = sheet_->buffer();
    const std::string text = velcom::ToUtf8(value);
    std::optional<CalcCell> cell = TypeCalcCell(text);
    if (!cell) {
      // Recorded before the error is returned, so the script can still see the refusal through
      // refused and first_refused if the caller ignores the error.
      buffer.Refuse(sheet_->key(), row_, col_);
      return Raise(exception, "ValueError", "a cell cannot hold '" + text + "'");
    }
    // False means that the pending block must be taken first, with nothing changed in the buffer.
    if (buffer.Put(sheet_->key(), row_, col_, std::move(*cell))) return velcom::S_OK;
    {
      // The native path runs without the GIL; it is held only for this block, while Python code
      // runs and its error is read.
      py::gil_scoped_acquire gil;
      try {
        sheet_->script().attr("_flush")();
      } catch (py::error_already_set& error) {
        FillException(exception, error);
        return velcom::DISP_E_EXCEPTION;
      }
    }
    // One retry only: if the flush did not make room, the put fails with an error instead of
    // looping.
    if (buffer.Put(sheet_->key(), row_, col_, std::move(*cell))) return velcom::S_OK;
    return Raise(exception, "RuntimeError", "the sheet's block was not written");
  }

  // The script's cell object; null (the exception filled) when it cannot be had.
  velcom::IDispatch* Script(velcom::EXCEPINFO* exception) {
    // Made once and kept. After a failure script_ stays null, so the next call tries again.
    if (script_) return script_.get();
    py::gil_scoped_acquire gil;
    try {
      script_ = WrapPythonObject(sheet_->script().attr("_cell")(row_, col_));
    } catch (py::error_already_set& error) {
      FillException(exception, error);
    }
    return script_.get();
  }

  velcom::ComPtr<SheetDispatch> sheet_;
  // Zero-based, and passed in that form to both the buffer and the script's _cell.
  const std::int32_t row_, col_;
  velcom::ComPtr<velcom::IDispatch> script_;
};

HRESULT SheetDispatch::Invoke(DISPID member, const velcom::IID& iid, velcom::LCID lcid, velcom::WORD flags,
                              velcom::DISPPARAMS* params, velcom::VARIANT* result, velcom::EXCEPINFO* exception,
                              velcom::UINT* arg_error) {
  if (member == velexcel::dispid::kRange && result != nullptr) {
    if (const velcom::BSTR* address = LoneText(flags, params)) {
      // A text that does not parse as a single cell position falls through to the script, which
      // gets the call unchanged.
      if (const std::optional<CellPosition> cell = ParseCellPosition(velcom::ToUtf8(*address))) {
        velcom::VariantClear(result);
        result->vt = velcom::VT_DISPATCH;
        // The parsed position counts from 1 and the cell from 0: row 3, column 2 becomes 2, 1. The
        // new cell's first reference passes to the caller through release.
        result->pdispVal = std::make_unique<CellDispatch>(this, cell->row - 1, cell->column - 1).release();
        return velcom::S_OK;
      }
    }
  }
  return script_->Invoke(member, iid, lcid, flags, params, result, exception, arg_error);
}

// Returns a new reference, or null with a Python error set. Malformed UTF-8 becomes replacement
// characters rather than an error.
PyObject* ToPython(const CellBuffer::Value& value) {
  if (const double* number = std::get_if<double>(&value)) return PyFloat_FromDouble(*number);
  const std::string& text = std::get<std::string>(value);
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

py::tuple BlockToPython(const CellBuffer::Block& block) {
  py::tuple rows(block.rows.size());
  for (std::size_t r = 0; r < block.rows.size(); ++r) {
    const auto& line = block.rows[r];
    py::tuple values(line.size());
    for (std::size_t c = 0; c < line.size(); ++c) {
      PyObject* value = ToPython(line[c]);
      if (value == nullptr) throw py::error_already_set();
      // PyTuple_SET_ITEM takes over the reference and does no checks, which suits a fresh tuple
      // whose slots are still empty.
      PyTuple_SET_ITEM(values.ptr(), static_cast<Py_ssize_t>(c), value);
    }
    rows[r] = std::move(values);
  }
  py::list formats(block.formats.size()), formulas(block.formulas.size());
  for (std::size_t i = 0; i < block.formats.size(); ++i) {
    const CellBuffer::Format& f = block.formats[i];
    // The format comes first here, while a formula's tuple begins with its row and column; the
    // script unpacks them by position.
    formats[i] = py::make_tuple(f.format, f.row, f.col);
  }
  for (std::size_t i = 0; i < block.formulas.size(); ++i) {
    const CellBuffer::Formula& f = block.formulas[i];
    formulas[i] = py::make_tuple(f.row, f.col, py::str(f.text));
  }
  py::tuple measured(block.measured_rows.size());
  for (std::size_t i = 0; i < block.measured_rows.size(); ++i) measured[i] = py::int_(block.measured_rows[i]);
  return py::make_tuple(block.sheet, block.top, block.left, std::move(rows), std::move(formats), std::move(formulas),
                        std::move(measured));
}

[[noreturn]] void Refused(py::handle value) {
  throw py::value_error("a cell cannot hold " + std::string(py::repr(value)));
}

// A value a script puts: a text typed as the engine types it, None, a
// boolean or a number. A refused text counts as refused.
CalcCell ScriptValue(CellBuffer& buffer, int sheet, std::int32_t row, std::int32_t col, py::handle value) {
  CalcCell cell;
  PyObject* p = value.ptr();
  if (PyUnicode_Check(p)) {
    std::optional<CalcCell> typed = TypeCalcCell(value.cast<std::string>());
    if (!typed) {
      buffer.Refuse(sheet, row, col);
      Refused(value);
    }
    return std::move(*typed);
  }
  if (value.is_none()) return cell;
  // Must come before the integer test: Python's bool is a subclass of int, so True would otherwise
  // be stored as the number 1 without the boolean format.
  if (PyBool_Check(p)) {
    cell.kind = CalcCell::Kind::kBool;
    cell.number = p == Py_True ? 1 : 0;
    cell.format = kBooleanFormat;
  } else if (PyLong_Check(p) || PyFloat_Check(p)) {
    cell.kind = CalcCell::Kind::kNumber;
    cell.number = PyFloat_AsDouble(p);
    // -1 is both a valid value and the error return, so the error state decides. An integer too
    // large for a double, such as 10**400, raises OverflowError here.
    if (cell.number == -1 && PyErr_Occurred()) throw py::error_already_set();
  } else {
    // Other types raise ValueError but, unlike a refused text, do not add to the buffer's
    // refusals.
    Refused(value);
  }
  return cell;
}

}  // namespace

bool IsBufferedSheet(py::handle object) { return py::isinstance<BufferedSheet>(object); }

// Gives an empty pointer for an object that is not a BufferedSheet. Otherwise the script's own
// wrapper is made first, since the native sheet forwards to it.
velcom::ComPtr<velcom::IDispatch> WrapBufferedSheet(py::handle object, const velcom::IID* declared) {
  if (!py::isinstance<BufferedSheet>(object)) return {};
  const BufferedSheet& sheet = object.cast<const BufferedSheet&>();
  velcom::ComPtr<velcom::IDispatch> script = WrapPythonObject(py::reinterpret_borrow<py::object>(object), declared);
  return velcom::ComPtr<velcom::IDispatch>::Attach(
      std::make_unique<SheetDispatch>(std::move(script), sheet, declared).release());
}

void AddBufferedSheetClasses(py::module_& m) {
  py::class_<CellBuffer, std::shared_ptr<CellBuffer>>(m, "CellBuffer", "Puts into a document's cells not yet written")
      .def(py::init<double>(), py::arg("date_offset"))
      .def(
          "put",
          [](CellBuffer& buffer, int sheet, std::int32_t row, std::int32_t col, py::handle value) {
            // The value is converted before Put is called, so one that cannot be converted raises
            // without buffering anything.
            return buffer.Put(sheet, row, col, ScriptValue(buffer, sheet, row, col, value));
          },
          "Buffers a put; False, nothing changed, when the block must be taken first. ValueError for a "
          "value the cell refuses")
      .def(
          "take",
          [](CellBuffer& buffer) -> py::object {
            std::optional<CellBuffer::Block> block = buffer.Take();
            if (!block) return py::none();
            return BlockToPython(*block);
          },
          "(sheet, top, left, rows, [(format, row, col)], [(row, col, formula)], (row measured, ...)), or None")
      .def_property("date_offset", &CellBuffer::date_offset, &CellBuffer::set_date_offset,
                    "What turns an automation date into a serial of the document")
      .def("fail", &CellBuffer::Fail, "Every later put goes to the script's cell, which raises the failure")
      .def_property_readonly("refused", &CellBuffer::refused)
      .def_property_readonly("first_refused", [](const CellBuffer& buffer) -> py::object {
        const auto first = buffer.first_refused();
        if (!first) return py::none();
        return py::make_tuple(first->sheet, first->row, first->col);
      });
  // A Python subclass has to supply _cell(row, col) and _flush(), which the native cell calls by
  // name, and must pass the buffer and key to this constructor.
  py::class_<BufferedSheet>(m, "BufferedSheet", "The base of a worksheet whose cell puts are buffered natively")
      .def(py::init<std::shared_ptr<CellBuffer>, int>(), py::arg("buffer"), py::arg("key"));
}

}  // namespace velcom_python
