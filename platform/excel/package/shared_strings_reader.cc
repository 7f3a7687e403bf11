/*
 * Collects the text of each <si> from the parser's events and appends it to the pool, keeping ids
 * equal to the positions in the table. OnStart decides by depth and name whether text counts,
 * OnText gathers it, and OnEnd decodes and stores it. On the way the byte offsets of the root's
 * tags go into the layout.
 */
#include "platform/excel/package/shared_strings_reader.h"

#include "platform/excel/package/markup_text.h"
#include "platform/excel/package/spreadsheet_names.h"

namespace velexcel {

SharedStringsReader::SharedStringsReader(std::string part_name, StringPool& strings, const ReadLimits& limits,
                                         SharedStringsLayout& layout)
    : XmlStreamReader(std::move(part_name)), strings_(strings), limits_(limits), layout_(layout) {}

// prefix_ holds its colon, so with "x:" the name "x:sst" matches "sst". Comparing lengths first
// keeps the substr calls in range.
bool SharedStringsReader::Is(std::string_view name, std::string_view local) const {
  return name.size() == prefix_.size() + local.size() && name.substr(0, prefix_.size()) == prefix_ &&
         name.substr(prefix_.size()) == local;
}

void SharedStringsReader::OnStart(std::string_view name, const char** attributes) {
  ++depth_;
  if (depth_ == 1) {
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
      const std::string_view key = a[0];
      if (!IsMainNamespace(a[1])) continue;
      if (key == "xmlns")
        prefix_.clear();
      else if (key.substr(0, 6) == "xmlns:")
        prefix_ = std::string(key.substr(6)) + ":";
    }
    if (!Is(name, "sst")) Fail("the part is not a shared strings table");
    layout_.root_name = std::string(name);
    layout_.root_start = EventOffset();
    layout_.body_start = EventOffset() + EventLength();
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
      const std::string_view key = a[0];
      if (key == "count" || key == "uniqueCount") continue;
      layout_.root_attributes += ' ';
      layout_.root_attributes += key;
      layout_.root_attributes += "=\"";
      AppendAttribute(layout_.root_attributes, a[1]);
      layout_.root_attributes += '"';
    }
    return;
  }
  if (depth_ == 2) {
    if (Is(name, "si")) {
      in_item_ = true;
      formatted_ = false;
      text_.clear();
    }
    return;
  }
  if (!in_item_) return;
  if (Is(name, "rPh") || Is(name, "phoneticPr")) {
    formatted_ = true;
    // Remembers the outermost phonetic element, so that its <t> texts stay out of the string until
    // that element closes.
    if (phonetic_depth_ == 0) phonetic_depth_ = depth_;
  } else if (Is(name, "r")) {
    formatted_ = true;
  } else if (Is(name, "t") && phonetic_depth_ == 0) {
    // Texts of several runs add up: runs holding "ab" and "cd" give "abcd".
    capturing_ = true;
  }
}

void SharedStringsReader::OnEnd(std::string_view name) {
  const int depth = depth_--;
  if (depth == 1) {
    // A self-closed tag reports its end with length 0, so its body is empty and ends where it
    // starts.
    layout_.empty_root = EventLength() == 0;
    layout_.body_end = layout_.empty_root ? layout_.body_start : EventOffset();
    return;
  }
  if (depth == 2 && in_item_) {
    in_item_ = false;
    if (strings_.size() >= limits_.max_strings) {
      Fail("the workbook holds more shared strings than this engine reads");
      return;
    }
    DecodeCellText(text_, decoded_);
    // Appended even when the text is empty or a repeat; skipping one would shift the index of each
    // later string.
    strings_.Append(decoded_, !formatted_);
    return;
  }
  if (depth == phonetic_depth_) phonetic_depth_ = 0;
  // Text between elements, such as line breaks for indentation, is not part of the string.
  capturing_ = false;
}

void SharedStringsReader::OnText(std::string_view text) {
  if (!capturing_) return;
  if (text_.size() + text.size() > limits_.max_text_bytes) {
    Fail("a shared string is longer than this engine reads");
    return;
  }
  text_.append(text);
}

}  // namespace velexcel
