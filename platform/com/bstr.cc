/*
 * Allocates and frees length-prefixed UTF-16 strings and converts text between UTF-8 and UTF-16.
 * SysAllocStringLen lays out the block for the other allocating functions, and SysFreeString steps
 * back over the same prefix to release it. AllocFromUtf8 and ReusableBstr first take a block with
 * one unit per input byte, let the pointer form of Utf8ToUtf16 fill it, then lower the stored
 * length to the units written. No state is shared between calls except the buffer a ReusableBstr
 * keeps.
 */
#include "platform/com/bstr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace velcom {
namespace {

// The allocation holds the byte length, the code units and a NUL unit.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// malloc returned the address of the prefix, not of the text, so freeing must go through this step
// back too.
std::uint32_t* PrefixOf(BSTR text) { return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix); }

// Shortens a BSTR allocated with room for at least `units` to that length.
void SetLength(BSTR text, std::size_t units) {
  *PrefixOf(text) = static_cast<std::uint32_t>(units * sizeof(OLECHAR));
  text[units] = 0;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
  // Two units take 4 + 4 + 2 = 10 bytes.
  void* block = std::malloc(kPrefix + bytes + sizeof(OLECHAR));
  if (block == nullptr) return nullptr;
  *static_cast<std::uint32_t*>(block) = static_cast<std::uint32_t>(bytes);
  auto* units = reinterpret_cast<OLECHAR*>(static_cast<char*>(block) + kPrefix);
  if (text != nullptr && length > 0)
    std::memcpy(units, text, bytes);
  else if (length > 0)
    std::memset(units, 0, bytes);
  units[length] = 0;
  return units;
}

BSTR SysAllocString(const OLECHAR* text) {
  // Null stays null, while a pointer to an empty string yields an allocated block of length 0.
  if (text == nullptr) return nullptr;
  UINT length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(PrefixOf(text));
}

BSTR AllocFromUtf8(std::string_view text) {
  // UTF-8 never takes fewer bytes than UTF-16 units: one allocation of the
  // text's length, widened straight into it, then cut to the units written.
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
  if (out != nullptr) SetLength(out, Utf8ToUtf16(text, out));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  out.resize(Utf8ToUtf16(text, out.data()));
  return out;
}

std::size_t Utf8ToUtf16(std::string_view text, OLECHAR* out) {
  // Most texts are ASCII: widen those in one pass without per-unit appends.
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) out[n++] = static_cast<char16_t>(text[i++]);
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out[n++] = b;
      ++i;
      continue;
    }
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : b & 0x1F;
    bool ok = extra > 0 && i + extra < text.size() + 1;
    for (int k = 1; ok && k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 would give 0, below 0x80), values past U+10FFFF and encoded
    // surrogates (ED A0 80 gives D800). Testing `ok` first keeps an `extra` of -1 from indexing
    // kMin.
    if (ok && (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out[n++] = 0xFFFD;
      // Skips just the lead byte, so what follows is decoded afresh: E2 41 42 gives U+FFFD, "A",
      // "B". One unit per byte skipped also keeps the output within its room.
      ++i;
      continue;
    }
    // A four-byte sequence makes two units: never more units than bytes.
    if (c >= 0x10000) {
      // U+1F600 leaves F600, which splits into D83D and DE00.
      c -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(c);
    }
    i += extra + 1;
  }
  return n;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  std::string out(ascii, '\0');
  for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(text[i]);
  if (ascii == text.size()) return out;
  out.reserve(text.size() + 8);
  for (std::size_t i = ascii; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra increment steps over the low
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form.
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

bool ReusableBstr::Reserve(std::size_t units) {
  // The null test makes even an empty first text allocate, so AssignUtf8 returns null only on
  // failure.
  if (p_ != nullptr && units <= capacity_) return true;
  // Capacity at least doubles: after 10 units, a text of 12 gets room for 20.
  const std::size_t capacity = std::max<std::size_t>(units, 2 * capacity_);
  BSTR grown = SysAllocStringLen(nullptr, static_cast<UINT>(capacity));
  if (grown == nullptr) return false;
  // The old text is not copied, since AssignUtf8 overwrites the buffer. Freeing only after the new
  // block exists leaves the old string intact when allocation fails.
  SysFreeString(std::exchange(p_, grown));
  capacity_ = capacity;
  return true;
}

BSTR ReusableBstr::AssignUtf8(std::string_view text) {
  if (!Reserve(text.size())) return nullptr;
  // The prefix now holds this text's length, which may be below the room available; that is why
  // capacity_ is kept apart.
  SetLength(p_, Utf8ToUtf16(text, p_));
  return p_;
}

}  // namespace velcom
