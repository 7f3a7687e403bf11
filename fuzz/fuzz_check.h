// What every fuzz target shares: a check that stops the run with a message
// (so that libFuzzer records the input as a crash), and a well-formedness
// test for the XML the exports write.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velmora_fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
  std::abort();
}

// Whether text is one well-formed XML document (expat, which checks names
// and characters strictly).
bool IsWellFormedXml(std::string_view text, std::string* error = nullptr);

// Whether every byte of text is ASCII.
inline bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

}  // namespace velmora_fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::velmora_fuzz::Fail(__FILE__, __LINE__, #condition))
