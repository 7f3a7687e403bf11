// The element names of a query's columns, made from the captions of the
// header record (record 2 of the record file).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xmlexport {

struct ColumnName {
  // The caption after the naming rules (blanks and colons to "_", a "_" before
  // a leading digit or "XML", "<", ">", "@", quotes removed, "Field_n" for an
  // empty caption, "kv_" before CLASS). Captions are matched in this form,
  // and custom fields take their index and label from it.
  std::string name;
  // The same as an XML element name: name itself unless it still holds a
  // character XML names forbid (see MakeXmlName).
  std::string element;
};

// A record-mode column named CFnn_Label: "CF", two characters of index, "_",
// the label. Characters are counted, not bytes, so that a letter outside
// ASCII is one character of the index or label.
struct CustomFieldName {
  std::string_view index;  // the two characters as written ("03")
  std::string_view label;  // what follows the "_"
};
std::optional<CustomFieldName> CustomFieldOf(std::string_view name);

// One entry per field of the header record, in order: entry i names field
// i + 1 of every data record. A header ending with a NUL has one more, empty,
// caption, which becomes "Field_" and its number.
std::vector<ColumnName> ToElementName(std::string_view headerRecord);

// One caption through the naming rules; number is its 1-based column.
std::string ElementNameOfCaption(std::string_view caption, std::size_t number);

}  // namespace velmora::xmlexport
