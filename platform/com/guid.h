// Globally unique identifiers and their registry text form
// "{D5EDAB76-6931-49F8-8E9F-9FFEBCE39BFE}" (braces, upper case).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace velcom {

struct GUID {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

namespace detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces.
constexpr std::optional<GUID> ParseGuid(std::string_view text) {
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  constexpr int kDashes[] = {8, 13, 18, 23};
  for (int d : kDashes) {
    if (text[d] != '-') return std::nullopt;
  }
  std::uint8_t bytes[16]{};
  int n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-') continue;
    int hi = HexDigit(text[i]);
    int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0 || n >= 16) return std::nullopt;
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    ++i;
  }
  if (n != 16) return std::nullopt;
  GUID g;
  g.data1 =
      (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
  g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
  return g;
}
}  // namespace detail

// A GUID written in code: a malformed literal fails to compile.
consteval GUID MakeGuid(std::string_view text) {
  auto g = detail::ParseGuid(text);
  if (!g) throw "malformed GUID literal";
  return *g;
}

std::optional<GUID> GuidFromString(std::string_view text);
std::string GuidToString(const GUID& guid);

// The runtime's fixed-buffer form: writes the registry text and a NUL into
// `buffer` of `capacity` UTF-16 units; returns the units written including the
// NUL, or 0 when the buffer is too small.
int StringFromGuid2(const GUID& guid, OLECHAR* buffer, int capacity);

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
inline constexpr IID IID_IObjectSafety = MakeGuid("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
inline constexpr IID IID_IPersistStorage = MakeGuid("{0000010A-0000-0000-C000-000000000046}");
inline constexpr IID IID_IPersistStream = MakeGuid("{00000109-0000-0000-C000-000000000046}");
inline constexpr IID IID_IPersistPropertyBag = MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
// The standard automation library, which every automation type library references.
inline constexpr GUID LIBID_StdOle = MakeGuid("{00020430-0000-0000-C000-000000000046}");

struct GuidHash {
  std::size_t operator()(const GUID& g) const noexcept {
    std::uint64_t h = g.data1;
    h = h * 1000003u ^ g.data2;
    h = h * 1000003u ^ g.data3;
    for (auto b : g.data4) h = h * 131u ^ b;
    return static_cast<std::size_t>(h);
  }
};

}  // namespace velcom
