// Typed proxies for dual interfaces: the interface's vtable members turn into
// Invoke calls on the generic proxy, by DISPID. An interface's proxy derives
// from DualProxy<I> and implements each member with CallMethod.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/interfaces.h"
#include "platform/com/remote/client.h"

namespace velcom::remote {

template <class I>
class DualProxy : public I {
 public:
  explicit DualProxy(IDispatch* remote) : remote_(remote) {}
  virtual ~DualProxy() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == InterfaceId<I>::value) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    return remote_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    // The temporary unique_ptr deletes this at the end of the statement; left is a local, so
    // returning it touches no member.
    if (left == 0) std::unique_ptr<DualProxy>{this};
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return remote_->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return remote_->GetTypeInfo(index, locale, info);
  }
  HRESULT GetIDsOfNames(REFIID reserved, OLECHAR** names, UINT count, LCID locale, DISPID* ids) override {
    return remote_->GetIDsOfNames(reserved, names, count, locale, ids);
  }
  HRESULT Invoke(DISPID member, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override {
    return remote_->Invoke(member, reserved, locale, flags, params, result, exception, arg_error);
  }

  // Matches the ProxyFactory signature. The count starts at 1, so the caller receives that first
  // reference and must release it.
  template <class P>
  static HRESULT Create(IDispatch* remote, void** out) {
    *out = static_cast<I*>(MakeProxy<P>(remote));
    return S_OK;
  }

 protected:
  // Calls `member` with by-value arguments; a failing member's status (not
  // DISP_E_EXCEPTION) is what the vtable caller gets back.
  template <class... Args>
  HRESULT CallMethod(DISPID member, Args&&... args) {
    // The extra element keeps the arrays valid when a member takes no arguments.
    Variant values[sizeof...(Args) + 1];
    // Invoke takes arguments last to first, so filling starts at the back: for (a, b, c), a lands
    // in values[2] and c in values[0].
    std::size_t n = sizeof...(Args);
    ((values[--n] = std::forward<Args>(args)), ...);
    VARIANT raw[sizeof...(Args) + 1];
    // raw holds shallow copies; values keeps ownership and frees the contents when the method
    // returns.
    for (std::size_t i = 0; i < sizeof...(Args); ++i) raw[i] = *values[i].get();
    DISPPARAMS params{raw, nullptr, static_cast<UINT>(sizeof...(Args)), 0};
    EXCEPINFO exception{};
    HRESULT hr =
        remote_->Invoke(member, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &params, nullptr, &exception, nullptr);
    if (hr == DISP_E_EXCEPTION) {
      hr = exception.scode != 0 ? exception.scode : E_FAIL;
      // The strings are converted here because ClearExcepInfo frees them below.
      SetErrorInfo({hr, ToUtf8(exception.bstrSource), ToUtf8(exception.bstrDescription)});
    }
    ClearExcepInfo(&exception);
    return hr;
  }

 private:
  template <class P>
  static P* MakeProxy(IDispatch* remote) {
    return std::make_unique<P>(remote).release();
  }
  ComPtr<IDispatch> remote_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace velcom::remote
