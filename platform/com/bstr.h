// Length-prefixed UTF-16 strings (BSTR), the strings automation calls pass.
// A BSTR points at the first code unit; the byte length sits in the four bytes
// before it and a NUL follows the last unit. A null BSTR is the empty string.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/types.h"

namespace velcom {

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
// Inline: every read of a text argument asks for its length.
inline UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
  return bytes / sizeof(OLECHAR);
}

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// The same into `out`, which has room for text.size() units (never more are
// written); returns the units written.
std::size_t Utf8ToUtf16(std::string_view text, OLECHAR* out);
std::string Utf16ToUtf8(std::u16string_view text);

inline std::u16string_view View(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }
inline std::string ToUtf8(BSTR text) { return Utf16ToUtf8(View(text)); }
BSTR AllocFromUtf8(std::string_view text);
inline BSTR AllocFromUtf16(std::u16string_view text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text) : p_(AllocFromUtf16(text)) {}
  static Bstr FromUtf8(std::string_view text) { return Bstr(AllocFromUtf8(text), Adopt{}); }
  static Bstr Attach(BSTR text) { return Bstr(text, Adopt{}); }
  Bstr(const Bstr& other) : p_(other.p_ ? AllocFromUtf16(other.view()) : nullptr) {}
  Bstr(Bstr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Bstr& operator=(Bstr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Bstr() { SysFreeString(p_); }

  BSTR get() const { return p_; }
  BSTR Detach() { return std::exchange(p_, nullptr); }
  // Frees the current string and hands out the slot for an out-parameter.
  BSTR* Out() {
    SysFreeString(std::exchange(p_, nullptr));
    return &p_;
  }
  std::u16string_view view() const { return View(p_); }
  std::string utf8() const { return ToUtf8(p_); }
  UINT length() const { return SysStringLen(p_); }

 private:
  struct Adopt {};
  Bstr(BSTR p, Adopt) : p_(p) {}
  BSTR p_ = nullptr;
};

// One BSTR that a caller fills again for each call taking a text [in]
// argument: it is reallocated only when a text outgrows it, so a loop of
// such calls allocates nothing per call. The callee may read it during the
// call only (as it may any [in] argument), never keep or free it.
class ReusableBstr {
 public:
  ReusableBstr() = default;
  ReusableBstr(const ReusableBstr&) = delete;
  ReusableBstr& operator=(const ReusableBstr&) = delete;
  ~ReusableBstr() { SysFreeString(p_); }

  // Null when the memory for a longer text runs out.
  BSTR AssignUtf8(std::string_view text);
  BSTR get() const { return p_; }

 private:
  bool Reserve(std::size_t units);

  BSTR p_ = nullptr;
  std::size_t capacity_ = 0;  // in code units, the NUL not counted
};

}  // namespace velcom
