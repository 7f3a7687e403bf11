// The runtime's interfaces, declared as the vtables callers and objects share:
// slots in declaration order, no virtual destructors (objects are released,
// never deleted by their callers).
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"

namespace velcom {

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;  // slot 0
  virtual ULONG AddRef() = 0;                                     // slot 1
  virtual ULONG Release() = 0;                                    // slot 2

 protected:
  ~IUnknown() = default;
};

struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;            // arguments, last one first
  DISPID* rgdispidNamedArgs = nullptr;  // ids of the named arguments
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

struct EXCEPINFO {
  WORD wCode = 0;
  WORD wReserved = 0;
  BSTR bstrSource = nullptr;
  BSTR bstrDescription = nullptr;
  BSTR bstrHelpFile = nullptr;
  DWORD dwHelpContext = 0;
  void* pvReserved = nullptr;
  void* pfnDeferredFillIn = nullptr;
  HRESULT scode = 0;
};

// Frees the strings an EXCEPINFO holds and zeroes it.
void ClearExcepInfo(EXCEPINFO* info);

inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

inline constexpr LCID kLocaleUsEnglish = 1033;

struct ITypeInfo;  // type information is reached through the registry instead

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;                           // slot 3
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;  // slot 4
  virtual HRESULT GetIDsOfNames(REFIID reserved, OLECHAR** names, UINT count, LCID locale,
                                DISPID* ids) = 0;  // slot 5
  virtual HRESULT Invoke(DISPID member, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception,
                         UINT* arg_error) = 0;  // slot 6

 protected:
  ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(int lock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 1;
inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_DATA = 2;

struct IObjectSafety : IUnknown {
  virtual HRESULT GetInterfaceSafetyOptions(const IID* iid, DWORD* supported, DWORD* enabled) = 0;
  virtual HRESULT SetInterfaceSafetyOptions(const IID* iid, DWORD set_mask, DWORD enabled) = 0;

 protected:
  ~IObjectSafety() = default;
};

// Interface identifiers by type, for typed queries.
template <class I>
struct InterfaceId;
template <>
struct InterfaceId<IUnknown> {
  static constexpr const IID& value = IID_IUnknown;
};
template <>
struct InterfaceId<IDispatch> {
  static constexpr const IID& value = IID_IDispatch;
};
template <>
struct InterfaceId<IClassFactory> {
  static constexpr const IID& value = IID_IClassFactory;
};
template <>
struct InterfaceId<IObjectSafety> {
  static constexpr const IID& value = IID_IObjectSafety;
};

}  // namespace velcom
