/*
 * Answers a scripting host's questions about object safety. An interface identifier is turned into
 * text and sorted into scripting, initialising or other. That kind then selects which library-wide
 * flag and which safety bit decide the answer. The flags come in by const reference, so a host's
 * request is only tested against them and never changes them.
 */
#include "product/frame/object_safety.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace velmora::frame {
namespace {

using velcom::DWORD;
using velcom::HRESULT;

enum class SafetyKind { kScripting, kInitialising, kOther };

// Interfaces are recognised by their registry text, as the identifiers of
// the interfaces a scripting host asks about.
struct KnownInterface {
  const char* text;
  SafetyKind kind;
};
constexpr std::array<KnownInterface, 4> kKnownInterfaces{{
    {"{00020400-0000-0000-C000-000000000046}", SafetyKind::kScripting},     // IDispatch
    {"{0000010A-0000-0000-C000-000000000046}", SafetyKind::kInitialising},  // IPersistStorage
    {"{00000109-0000-0000-C000-000000000046}", SafetyKind::kInitialising},  // IPersistStream
    {"{37D84F60-42CB-11CE-8135-00AA004BB851}", SafetyKind::kInitialising},  // IPersistPropertyBag
}};

// The text is upper-cased because the table is compared exactly and holds upper-case digits. A
// GUID in braces is 38 characters plus a terminator, so 40 units are enough. If nothing was
// written the text stays empty, matches no row and gives kOther.
SafetyKind KindOf(const velcom::IID& iid) {
  velcom::OLECHAR buffer[40];
  const int written = velcom::StringFromGuid2(iid, buffer, 40);
  std::string text;
  for (int i = 0; i < written && buffer[i] != 0; ++i)
    text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[i]))));
  for (const KnownInterface& k : kKnownInterfaces) {
    if (text == k.text) return k.kind;
  }
  return SafetyKind::kOther;
}

constexpr DWORD kSupported = velcom::INTERFACESAFE_FOR_UNTRUSTED_CALLER | velcom::INTERFACESAFE_FOR_UNTRUSTED_DATA;

}  // namespace

SafetyFlags& LibrarySafetyFlags() {
  static SafetyFlags flags;
  return flags;
}

HRESULT GetSafetyOptions(const SafetyFlags& flags, const velcom::IID* iid, DWORD* supported, DWORD* enabled) {
  if (supported == nullptr || enabled == nullptr) return velcom::E_POINTER;
  *supported = kSupported;
  // A null iid asks about no particular interface, so only the supported bits are reported.
  if (iid == nullptr) return velcom::S_OK;
  switch (KindOf(*iid)) {
    case SafetyKind::kScripting:
      *enabled = flags.scripting ? velcom::INTERFACESAFE_FOR_UNTRUSTED_CALLER : 0;
      return velcom::S_OK;
    case SafetyKind::kInitialising:
      *enabled = flags.initialising ? velcom::INTERFACESAFE_FOR_UNTRUSTED_DATA : 0;
      return velcom::S_OK;
    case SafetyKind::kOther: break;
  }
  return velcom::E_NOINTERFACE;
}

HRESULT SetSafetyOptions(const SafetyFlags& flags, const velcom::IID* iid, DWORD set_mask, DWORD enabled) {
  if (iid == nullptr) return velcom::S_OK;
  // Only bits that are both selected and switched on count, and they must equal exactly the one
  // bit that fits the interface. For IDispatch, a mask of both bits with only the caller bit
  // enabled leaves the caller bit and succeeds if scripting is set; enabling both bits, or none,
  // gives E_FAIL.
  const DWORD asked = set_mask & enabled;
  switch (KindOf(*iid)) {
    case SafetyKind::kScripting:
      return asked == velcom::INTERFACESAFE_FOR_UNTRUSTED_CALLER && flags.scripting ? velcom::S_OK : velcom::E_FAIL;
    case SafetyKind::kInitialising:
      return asked == velcom::INTERFACESAFE_FOR_UNTRUSTED_DATA && flags.initialising ? velcom::S_OK : velcom::E_FAIL;
    case SafetyKind::kOther: break;
  }
  return velcom::E_NOINTERFACE;
}

}  // namespace velmora::frame
