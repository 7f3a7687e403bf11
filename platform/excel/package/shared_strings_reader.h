// Reads the shared strings part into the pool, in order, so that a shared
// string's index is its id. Formatted (rich or phonetic) entries become
// plain texts that Intern never hands out for a new value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/excel/cells/string_pool.h"
#include "platform/excel/package/read_limits.h"
#include "platform/excel/package/xml_stream.h"

namespace velexcel {

// Where the root element of the shared strings part begins and ends, so a
// save can append to it without reading it into memory.
struct SharedStringsLayout {
  std::uint64_t body_start = 0;  // just after the root's start tag
  std::uint64_t body_end = 0;    // where its end tag starts (body_start for an empty root)
  std::uint64_t root_start = 0;  // where its start tag starts
  bool empty_root = false;       // written as <sst .../>
  std::string root_name;         // "sst" or "x:sst"
  std::string root_attributes;   // the start tag's attributes but the counts, as markup
};

class SharedStringsReader final : public XmlStreamReader {
 public:
  SharedStringsReader(std::string part_name, StringPool& strings, const ReadLimits& limits,
                      SharedStringsLayout& layout);

 private:
  void OnStart(std::string_view name, const char** attributes) override;
  void OnEnd(std::string_view name) override;
  void OnText(std::string_view text) override;
  bool Is(std::string_view name, std::string_view local) const;

  StringPool& strings_;
  const ReadLimits& limits_;
  SharedStringsLayout& layout_;
  std::string prefix_;
  int depth_ = 0;
  bool in_item_ = false;
  bool formatted_ = false;
  bool capturing_ = false;
  int phonetic_depth_ = 0;
  std::string text_;
  std::string decoded_;
};

}  // namespace velexcel
