#include "python/src/client_object.h"

#include <algorithm>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/late_call.h"
#include "platform/com/registration.h"
#include "python/src/buffered_sheet.h"
#include "python/src/errors.h"
#include "python/src/python_dispatch.h"
#include "python/src/values.h"

namespace velcom_python {

std::shared_ptr<ClientObject> ClientObject::Create(const std::string& progid) {
  velcom::ComPtr<velcom::IDispatch> object;
  const velcom::HRESULT hr = velcom::CreateObject(progid, velcom::IID_IDispatch, object.OutVoid());
  if (velcom::Failed(hr)) {
    // A damaged registration store leaves a description of what is wrong with it.
    const auto info = velcom::TakeErrorInfo(hr);
    RaiseError(hr, info ? info->description : "", progid);
  }
  velcom::CLSID clsid;
  velcom::TypeLibHandle lib;
  const velcom::InterfaceDesc* iface = nullptr;
  if (velcom::Succeeded(velcom::ClsidFromProgId(progid, &clsid)) &&
      velcom::Succeeded(velcom::LoadTypeLibForClass(clsid, &lib))) {
    if (const velcom::CoClassDesc* coclass = velcom::FindCoClass(*lib.get(), clsid)) iface = coclass->default_interface;
  }
  return std::make_shared<ClientObject>(std::move(object), std::move(lib), iface, progid);
}

std::shared_ptr<ClientObject> ClientObject::LateBound(velcom::ComPtr<velcom::IDispatch> object) {
  return std::make_shared<ClientObject>(std::move(object), velcom::TypeLibHandle(), nullptr, "");
}

ClientObject::ClientObject(velcom::ComPtr<velcom::IDispatch> object, velcom::TypeLibHandle lib,
                           const velcom::InterfaceDesc* iface, std::string name)
    : object_(std::move(object)), lib_(std::move(lib)), iface_(iface), name_(std::move(name)) {}

ClientObject::~ClientObject() {
  // While the interpreter shuts down, nothing may call back into it: the
  // reference goes with the process (a local server's child ends on its own).
  if (_Py_IsFinalizing()) {
    object_.Detach();
    return;
  }
  // A local server's child ends with the last reference; the wait for it
  // must not hold up other Python threads.
  py::gil_scoped_release unlocked;
  object_.Reset();
}

py::object ClientObject::Call(const std::string& member, const py::args& args) {
  const velcom::MemberDesc* decl = iface_ ? velcom::FindMember(*iface_, std::string_view(member)) : nullptr;
  std::vector<velcom::Variant> values;
  values.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (decl && i < decl->params.size()) {
      values.push_back(FromPythonFor(args[i], decl->params[i], lib_));
    } else {
      values.push_back(FromPython(args[i]));
    }
  }
  // What the type library does not declare may be a property or a method.
  const velcom::WORD flags = decl ? velcom::DISPATCH_METHOD : velcom::DISPATCH_METHOD | velcom::DISPATCH_PROPERTYGET;
  // A call that hands the component Python objects keeps the GIL: their
  // callbacks need it, one or two for every cell of a worksheet, and taking
  // it back each time costs more than the callbacks themselves. A buffered
  // sheet's cell puts do not enter Python, and its writer threads need the
  // GIL while the component puts the next block: a call that hands only such
  // sheets lets other Python threads run, as does any other call (what does
  // call back takes the GIL for itself).
  const bool calls_back = std::any_of(values.begin(), values.end(), [](const velcom::Variant& v) {
    if (v.vt() != velcom::VT_DISPATCH) return false;
    const py::object object = PythonObjectOf(v.get()->pdispVal);
    return object && !IsBufferedSheet(object);
  });
  velcom::Invocation call;
  if (calls_back) {
    call = velcom::InvokeByName(object_.get(), member, values, flags);
  } else {
    py::gil_scoped_release unlocked;
    call = velcom::InvokeByName(object_.get(), member, values, flags);
  }
  if (velcom::Failed(call.status)) {
    std::string source = call.source;
    if (source.empty()) source = name_;
    RaiseError(call.status, call.description, source);
  }
  const bool has_result = decl ? decl->result != velcom::VT_EMPTY : call.result.vt() != velcom::VT_EMPTY;
  if (has_result) return ToPython(*call.result.get());
  py::tuple after(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) after[i] = ToPython(*values[i].get());
  return after;
}

void ClientObject::Put(const std::string& member, py::handle value) {
  std::u16string name = velcom::Utf8ToUtf16(member);
  velcom::OLECHAR* names[] = {name.data()};
  velcom::DISPID id = velcom::DISPID_UNKNOWN;
  velcom::Variant argument = FromPython(value);
  velcom::HRESULT hr;
  velcom::EXCEPINFO exception{};
  {
    py::gil_scoped_release unlocked;
    hr = object_->GetIDsOfNames(velcom::GUID_NULL, names, 1, velcom::kLocaleUsEnglish, &id);
    if (velcom::Succeeded(hr)) {
      velcom::DISPID put_id = velcom::DISPID_PROPERTYPUT;
      velcom::DISPPARAMS params{argument.get(), &put_id, 1, 1};
      velcom::UINT arg_error = 0;
      hr = object_->Invoke(id, velcom::GUID_NULL, velcom::kLocaleUsEnglish, velcom::DISPATCH_PROPERTYPUT, &params,
                           nullptr, &exception, &arg_error);
    }
  }
  std::string description, source = name_;
  if (hr == velcom::DISP_E_EXCEPTION) {
    hr = exception.scode != 0 ? exception.scode : velcom::E_FAIL;
    description = velcom::ToUtf8(exception.bstrDescription);
    if (exception.bstrSource) source = velcom::ToUtf8(exception.bstrSource);
  }
  velcom::ClearExcepInfo(&exception);
  if (velcom::Failed(hr)) RaiseError(hr, description, source);
}

}  // namespace velcom_python
