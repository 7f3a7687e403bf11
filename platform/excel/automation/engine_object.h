// IUnknown and IDispatch for the engine's objects. `Derived` provides
// kMembers (name to DISPID), Implements(iid) for its object-model interface,
// and Call(id, arguments, result, exception). References are counted per
// object; the first one pins the engine, the last one lets it go. A call
// settles the engine's queued puts first unless Derived::LeavesPutsQueued
// says it neither reads nor changes cells, texts or formats.
#pragma once

#include <atomic>
#include <memory>

#include "platform/excel/automation/engine.h"

namespace velexcel {

template <class Derived>
class EngineObject : public velcom::IDispatch {
 public:
  explicit EngineObject(Engine& engine) : engine_(engine) {}
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  virtual ~EngineObject() = default;

  velcom::HRESULT QueryInterface(velcom::REFIID iid, void** out) override {
    if (out == nullptr) return velcom::E_POINTER;
    if (iid == velcom::IID_IUnknown || iid == velcom::IID_IDispatch || Derived::Implements(iid)) {
      *out = static_cast<velcom::IDispatch*>(this);
      AddRef();
      return velcom::S_OK;
    }
    *out = nullptr;
    return velcom::E_NOINTERFACE;
  }

  velcom::ULONG AddRef() override {
    const velcom::ULONG count = ++references_;
    if (count == 1) pin_ = engine_.shared_from_this();
    return count;
  }

  velcom::ULONG Release() override {
    velcom::ULONG count;
    if (Derived::kOnlyHoldersAddReferences && references_.load(std::memory_order_acquire) == 1) {
      // The caller holds the one reference there is, and only a holder can
      // add another: nothing else can touch the count now.
      references_.store(0, std::memory_order_relaxed);
      count = 0;
    } else {
      count = --references_;
    }
    if (count == 0) {
      static_cast<Derived*>(this)->OnUnused();
      // The engine may go with this reference, and this object with it.
      std::shared_ptr<Engine> last = std::move(pin_);
    }
    return count;
  }

  velcom::HRESULT GetTypeInfoCount(velcom::UINT* count) override {
    if (count == nullptr) return velcom::E_POINTER;
    *count = 0;
    return velcom::S_OK;
  }
  velcom::HRESULT GetTypeInfo(velcom::UINT, velcom::LCID, velcom::ITypeInfo**) override { return velcom::E_NOTIMPL; }

  velcom::HRESULT GetIDsOfNames(velcom::REFIID, velcom::OLECHAR** names, velcom::UINT count, velcom::LCID,
                                velcom::DISPID* ids) override {
    if (!engine_.OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
    return LookUpMembers(Derived::kMembers, names, count, ids);
  }

  velcom::HRESULT Invoke(velcom::DISPID member, velcom::REFIID, velcom::LCID, velcom::WORD flags,
                         velcom::DISPPARAMS* params, velcom::VARIANT* result, velcom::EXCEPINFO* exception,
                         velcom::UINT*) override {
    if (!engine_.OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
    CallArguments arguments;
    if (const velcom::HRESULT hr = CallArguments::Read(params, flags, arguments); velcom::Failed(hr)) return hr;
    try {
      if (!Derived::LeavesPutsQueued(member, arguments)) engine_.Settle();
      return static_cast<Derived*>(this)->Call(member, arguments, result, exception);
    } catch (const std::bad_alloc&) {
      return velcom::E_OUTOFMEMORY;
    } catch (const std::exception& e) {
      return Raise(exception, {kObjectError, e.what()});
    }
  }

  velcom::ULONG references() const { return references_; }

  // Gives an object nobody references (one from the engine's pool) its first
  // reference. Unreferenced, it is the engine's alone and seen by no other
  // thread, so a plain store does what an atomic increment would.
  void TakeFirstReference() {
    references_.store(1, std::memory_order_relaxed);
    pin_ = engine_.shared_from_this();
  }

 protected:
  Engine& engine() const { return engine_; }
  void OnUnused() {}
  // Whether a reference can only come from someone holding one already (the
  // engine never hands the object out again while it is referenced).
  static constexpr bool kOnlyHoldersAddReferences = false;
  static bool LeavesPutsQueued(velcom::DISPID, const CallArguments&) { return false; }

 private:
  Engine& engine_;
  std::atomic<velcom::ULONG> references_{0};
  std::shared_ptr<Engine> pin_;
};

}  // namespace velexcel
