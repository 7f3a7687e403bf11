#include "python/src/python_dispatch.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "python/src/dispatch_names.h"
#include "python/src/values.h"

namespace velcom_python {

// So that a Python object passed through the component comes back as itself.
const velcom::IID IID_PythonObject = velcom::MakeGuid("{7D2C41E8-3A5F-4B96-9E07-C1F4A86B2D53}");

namespace {

using velcom::DISPID;
using velcom::HRESULT;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The attribute a name stands for: the name as spelled when the object has
// it (its class first, so that a property is not evaluated to find out),
// else the one attribute that differs from it only in letter case.
std::optional<std::string> FindAttribute(py::handle object, const std::string& name) {
  if (PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object.ptr())), name.c_str())) return name;
  if (PyObject_HasAttrString(object.ptr(), name.c_str())) return name;
  py::list names = py::reinterpret_steal<py::list>(PyObject_Dir(object.ptr()));
  if (!names) {
    PyErr_Clear();
    return std::nullopt;
  }
  for (py::handle candidate : names) {
    const std::string text = py::str(candidate);
    if (EqualsIgnoringCase(text, name)) return text;
  }
  return std::nullopt;
}

// What a DISPID names on objects of one class, resolved once: the class's
// own attributes (methods, properties) are the same for all its objects.
// Entries hold their class, so that its address is never reused for another.
// Used under the GIL only.
class ClassAttributes {
 public:
  // The name resolved before for objects of this one's class, if any.
  py::object Cached(py::handle object, DISPID id) const {
    auto it = names_.find(Key{Py_TYPE(object.ptr()), id});
    return it != names_.end() ? it->second.name : py::object();
  }

  // The attribute's name, or an empty object when the object has none.
  py::object Find(py::handle object, DISPID id, const std::string& spelled) {
    PyTypeObject* type = Py_TYPE(object.ptr());
    const Key key{type, id};
    if (auto it = names_.find(key); it != names_.end()) return it->second.name;
    const std::optional<std::string> name = FindAttribute(object, spelled);
    if (!name) return {};
    py::str text(*name);
    if (PyObject_HasAttr(reinterpret_cast<PyObject*>(type), text.ptr()))
      names_.emplace(key, Entry{py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(type)), text});
    return text;
  }

 private:
  using Key = std::pair<PyTypeObject*, DISPID>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<const void*>()(key.first) ^ (std::hash<DISPID>()(key.second) << 1);
    }
  };
  struct Entry {
    py::object type;
    py::object name;
  };
  std::unordered_map<Key, Entry, KeyHash> names_;
};

ClassAttributes& Attributes() {
  static auto* cache = std::make_unique<ClassAttributes>().release();  // lives as long as the interpreter
  return *cache;
}

py::object Call(const py::object& callable, const py::tuple& args) {
  PyObject* result = PyObject_Call(callable.ptr(), args.ptr(), nullptr);
  if (result == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

bool IsMethod(py::handle value) {
  PyObject* p = value.ptr();
  return PyMethod_Check(p) || PyCFunction_Check(p) || PyFunction_Check(p) || PyInstanceMethod_Check(p);
}

}  // namespace

void FillException(velcom::EXCEPINFO* exception, py::error_already_set& error) {
  HRESULT code = velcom::E_FAIL;
  std::string source = py::str(error.type().attr("__name__"));
  std::string description;
  py::object value = error.value();
  // A velcom.Error raised by the script keeps its status and texts.
  if (py::hasattr(value, "hresult") && PyLong_Check(value.attr("hresult").ptr())) {
    code = static_cast<HRESULT>(value.attr("hresult").cast<std::uint32_t>());
    description = py::str(value.attr("description"));
    if (py::hasattr(value, "source") && !value.attr("source").is_none()) source = py::str(value.attr("source"));
  } else {
    description = py::str(value);
  }
  if (description.empty()) description = source;
  if (exception == nullptr) return;
  velcom::ClearExcepInfo(exception);
  exception->scode = code;
  exception->bstrSource = velcom::AllocFromUtf8(source);
  exception->bstrDescription = velcom::AllocFromUtf8(description);
}

namespace {

class PythonDispatch final : public velcom::IDispatch {
 public:
  PythonDispatch(py::object object, const velcom::IID* declared)
      : object_(std::move(object)), declared_(declared ? *declared : velcom::IID_IDispatch) {}

  HRESULT QueryInterface(const velcom::IID& iid, void** out) override {
    if (out == nullptr) return velcom::E_POINTER;
    const bool ours =
        iid == velcom::IID_IUnknown || iid == velcom::IID_IDispatch || iid == declared_ || iid == IID_PythonObject;
    *out = ours ? static_cast<velcom::IDispatch*>(this) : nullptr;
    if (!ours) return velcom::E_NOINTERFACE;
    AddRef();
    return velcom::S_OK;
  }
  velcom::ULONG AddRef() override { return ++refs_; }
  velcom::ULONG Release() override {
    const velcom::ULONG left = --refs_;
    if (left == 0) {
      py::gil_scoped_acquire gil;  // the object's last reference goes with it
      std::unique_ptr<PythonDispatch>{this};
    }
    return left;
  }

  HRESULT GetTypeInfoCount(velcom::UINT* count) override {
    if (count == nullptr) return velcom::E_POINTER;
    *count = 0;
    return velcom::S_OK;
  }
  HRESULT GetTypeInfo(velcom::UINT, velcom::LCID, velcom::ITypeInfo**) override { return velcom::E_NOTIMPL; }

  HRESULT GetIDsOfNames(const velcom::IID&, velcom::OLECHAR** names, velcom::UINT count, velcom::LCID,
                        DISPID* ids) override {
    if (names == nullptr || ids == nullptr || count == 0 || names[0] == nullptr) return velcom::E_INVALIDARG;
    for (velcom::UINT i = 0; i < count; ++i) ids[i] = velcom::DISPID_UNKNOWN;
    // Every name has a DISPID: a put may create the attribute it names; a get
    // of an attribute the object lacks fails in Invoke.
    ids[0] = DispidOfName(velcom::Utf16ToUtf8(names[0]));
    // Python calls take no named arguments.
    return count == 1 ? velcom::S_OK : velcom::DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(DISPID member, const velcom::IID&, velcom::LCID, velcom::WORD flags, velcom::DISPPARAMS* params,
                 velcom::VARIANT* result, velcom::EXCEPINFO* exception, velcom::UINT* arg_error) override {
    static const velcom::DISPPARAMS kNoParams{};
    const velcom::DISPPARAMS& dp = params ? *params : kNoParams;
    const bool put = (flags & (velcom::DISPATCH_PROPERTYPUT | velcom::DISPATCH_PROPERTYPUTREF)) != 0;
    // The only named argument there is: the value of a put.
    if (dp.cNamedArgs > (put ? 1u : 0u) || dp.cNamedArgs > dp.cArgs) return velcom::DISP_E_NONAMEDARGS;
    if (dp.cNamedArgs == 1 &&
        (dp.rgdispidNamedArgs == nullptr || dp.rgdispidNamedArgs[0] != velcom::DISPID_PROPERTYPUT))
      return velcom::DISP_E_PARAMNOTFOUND;
    if (put && dp.cArgs == 0) return velcom::DISP_E_BADPARAMCOUNT;

    py::gil_scoped_acquire gil;
    try {
      // Arguments in call order; a put's value comes first in the array.
      const velcom::UINT first = put ? 1 : 0;
      py::tuple args(dp.cArgs - first);
      for (velcom::UINT k = 0; k < dp.cArgs - first; ++k) args[k] = ToPython(dp.rgvarg[dp.cArgs - 1 - k]);

      if (member == velcom::DISPID_VALUE) return InvokeDefault(flags, args, result);
      py::object attribute = Attributes().Cached(object_, member);
      if (!attribute) {
        const std::optional<std::string> spelled = NameOfDispid(member);
        if (!spelled) return velcom::DISP_E_MEMBERNOTFOUND;
        attribute = Attributes().Find(object_, member, *spelled);
        // A put of an attribute the object lacks makes one, named as spelled.
        if (!attribute && put) attribute = py::str(*spelled);
      }

      if (put) {
        if (args.size() != 0) return velcom::DISP_E_BADPARAMCOUNT;  // no indexed properties
        const py::object& name = attribute;
        if (PyObject_SetAttr(object_.ptr(), name.ptr(), ToPython(dp.rgvarg[0]).ptr()) != 0)
          throw py::error_already_set();
        return velcom::S_OK;
      }
      if (!attribute) return velcom::DISP_E_MEMBERNOTFOUND;
      py::object value = object_.attr(attribute);
      if (args.size() != 0 || IsMethod(value)) value = Call(value, args);
      SetResult(result, value);
      return velcom::S_OK;
    } catch (py::error_already_set& error) {
      FillException(exception, error);
      return velcom::DISP_E_EXCEPTION;
    } catch (const py::cast_error&) {
      if (arg_error) *arg_error = 0;
      return velcom::DISP_E_TYPEMISMATCH;
    }
  }

  ~PythonDispatch() = default;

  const py::object& object() const { return object_; }

 private:
  // DISPID_VALUE: calling the object, or indexing it.
  HRESULT InvokeDefault(velcom::WORD flags, const py::tuple& args, velcom::VARIANT* result) {
    if (PyCallable_Check(object_.ptr())) {
      SetResult(result, Call(object_, args));
    } else if (args.size() != 0 && py::hasattr(object_, "__getitem__")) {
      SetResult(result, object_[args.size() == 1 ? py::object(args[0]) : py::object(args)]);
    } else {
      return velcom::DISP_E_MEMBERNOTFOUND;
    }
    return velcom::S_OK;
  }

  static void SetResult(velcom::VARIANT* result, const py::object& value) {
    if (result == nullptr) return;
    velcom::VariantClear(result);
    *result = FromPython(value).Detach();
  }

  py::object object_;
  const velcom::IID declared_;
  std::atomic<velcom::ULONG> refs_{1};
};

}  // namespace

velcom::ComPtr<velcom::IDispatch> WrapPythonObject(py::object object, const velcom::IID* declared) {
  return velcom::ComPtr<velcom::IDispatch>::Attach(
      std::make_unique<PythonDispatch>(std::move(object), declared).release());
}

py::object PythonObjectOf(velcom::IUnknown* object) {
  void* own = nullptr;
  if (object == nullptr || velcom::Failed(object->QueryInterface(IID_PythonObject, &own))) return {};
  auto* wrapper = static_cast<PythonDispatch*>(static_cast<velcom::IDispatch*>(own));
  py::object result = wrapper->object();
  wrapper->Release();
  return result;
}

}  // namespace velcom_python
