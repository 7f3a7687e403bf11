// The messages between a client and a local server: length-framed binary
// records of integers, UTF-16 strings, GUIDs and variants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/interfaces.h"

namespace velcom::remote {

enum class Op : std::uint8_t {
  kHello = 1,       // server -> client: the object was created (status)
  kQueryInterface,  // iid -> status
  kGetIDsOfNames,   // names -> status, ids
  kInvoke,          // dispid, flags, arguments -> status, result, references, exception
  kRelease,         // the client's last reference is gone -> status; the server ends
  kReply,
};

// Largest message either side accepts, so that a broken peer cannot make the
// other allocate without bound.
inline constexpr std::uint32_t kMaxMessage = 256u << 20;

class Writer {
 public:
  void U8(std::uint8_t v) { buf_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { Raw(&v, sizeof v); }
  void U32(std::uint32_t v) { Raw(&v, sizeof v); }
  void I32(std::int32_t v) { Raw(&v, sizeof v); }
  void F64(double v) { Raw(&v, sizeof v); }
  void Units(std::u16string_view text);
  void Guid(const GUID& g) { Raw(&g, sizeof g); }
  // Plain values only (one BYREF level is followed); an interface pointer
  // other than null cannot cross processes and fails with DISP_E_BADVARTYPE.
  HRESULT Variant(const VARIANT& v);
  const std::string& data() const { return buf_; }

 private:
  void Raw(const void* p, std::size_t n) { buf_.append(static_cast<const char*>(p), n); }
  std::string buf_;
};

class Reader {
 public:
  explicit Reader(std::string_view data) : p_(data.data()), end_(data.data() + data.size()) {}
  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::int32_t I32();
  double F64();
  std::u16string Units();
  GUID Guid();
  // Reads a plain variant the caller then owns.
  void Variant(VARIANT* out);
  bool ok() const { return ok_; }
  bool at_end() const { return p_ == end_; }

 private:
  bool Take(void* out, std::size_t n);
  const char* p_;
  const char* end_;
  bool ok_ = true;
};

}  // namespace velcom::remote
