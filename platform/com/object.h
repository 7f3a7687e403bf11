// Building blocks for objects served by a module: reference counting,
// interface lookup, the module's count of live objects and locks (which
// DllCanUnloadNow reports), the creator-thread check, and a class factory.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/com/interfaces.h"

namespace velcom {

// Live objects and server locks of one module.
class ModuleCounter {
 public:
  void AddObject() { objects_.fetch_add(1); }
  void RemoveObject() { objects_.fetch_sub(1); }
  void Lock(bool lock) { lock ? locks_.fetch_add(1) : locks_.fetch_sub(1); }
  bool CanUnload() const { return objects_.load() == 0 && locks_.load() == 0; }
  long objects() const { return objects_.load(); }

 private:
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

// Creates a reference-counted object; its first reference belongs to the caller.
template <class T, class... Args>
T* MakeObject(Args&&... args) {
  return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// IUnknown for `Derived`, which implements `Interfaces...` and provides
// `static ModuleCounter& Module()`. Objects are apartment-bound: members check
// OnCreatorThread() and answer RPC_E_WRONG_THREAD from any other thread.
template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() { Derived::Module().AddObject(); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() { Derived::Module().RemoveObject(); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (iid == IID_IDispatch && std::is_base_of_v<IDispatch, First>) {
      *out = static_cast<First*>(this);
    } else if (iid == InterfaceId<First>::value) {
      *out = static_cast<First*>(this);
    } else {
      (void)((iid == InterfaceId<Rest>::value ? (*out = static_cast<Rest*>(this), true) : false) || ...);
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) std::unique_ptr<Derived>{static_cast<Derived*>(this)};
    return left;
  }

  bool OnCreatorThread() const { return std::this_thread::get_id() == creator_; }

 protected:
  IUnknown* Identity() { return static_cast<First*>(this); }

 private:
  std::atomic<ULONG> refs_{1};
  const std::thread::id creator_ = std::this_thread::get_id();
};

// The class factory of `Object`, default-constructed per request.
template <class Object>
class ClassFactory final : public ComObject<ClassFactory<Object>, IClassFactory> {
 public:
  static ModuleCounter& Module() { return Object::Module(); }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    try {
      Object* object = MakeObject<Object>();
      const HRESULT hr = object->QueryInterface(iid, out);
      object->Release();
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
  HRESULT LockServer(int lock) override {
    Module().Lock(lock != 0);
    return S_OK;
  }
};

}  // namespace velcom
