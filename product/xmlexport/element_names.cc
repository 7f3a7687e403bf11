/*
 * Makes XML element names from the captions of a header record, and picks custom fields out of the
 * names so made. Each caption passes through the naming rules first and then through MakeXmlName,
 * and both results are kept side by side.
 */
#include "product/xmlexport/element_names.h"

#include "product/util/strings.h"
#include "product/xmlexport/xml_text.h"

namespace velmora::xmlexport {
namespace {

bool IsRemovedFromNames(char c) { return c == '<' || c == '>' || c == '@' || c == '\'' || c == '"'; }

}  // namespace

std::string ElementNameOfCaption(std::string_view caption, std::size_t number) {
  const std::string_view trimmed = util::TrimSpaces(caption);
  std::string name;
  name.reserve(trimmed.size() + 2);
  // Tested on the trimmed caption, so "1099 VENDOR" becomes "_1099_VENDOR".
  if (!trimmed.empty() && trimmed.front() >= '0' && trimmed.front() <= '9') name.push_back('_');
  if (EqualsIgnoringCase(trimmed.substr(0, 3), "XML")) name.push_back('_');
  for (const char c : trimmed) {
    if (IsRemovedFromNames(c)) continue;
    name.push_back(c == ' ' || c == ':' ? '_' : c);
  }
  // A caption made up of removed characters, such as "<>", also ends here; as column 4 it becomes
  // "Field_4".
  if (name.empty()) name = "Field_" + std::to_string(number);
  if (EqualsIgnoringCase(name, "CLASS")) name.insert(0, "kv_");
  return name;
}

std::optional<CustomFieldName> CustomFieldOf(std::string_view name) {
  if (!name.starts_with("CF")) return std::nullopt;
  std::size_t end = 2;
  // Steps over two whole characters. In "CF03_Color" end goes from 2 to 4, where the "_" stands,
  // giving "03" and "Color".
  for (int i = 0; i < 2 && end < name.size(); ++i) end += CharacterSizeAt(name, end);
  if (end >= name.size() || name[end] != '_') return std::nullopt;  // also when the index is short
  return CustomFieldName{name.substr(2, end - 2), name.substr(end + 1)};
}

std::vector<ColumnName> ToElementName(std::string_view headerRecord) {
  std::vector<ColumnName> columns;
  std::size_t start = 1;
  std::string unwrapped;
  do {
    const acquire::Field field = NextFieldUnwrapped(headerRecord, start, unwrapped);
    ColumnName column;
    // field.text may view unwrapped, which the next read reuses, so the name is copied out before
    // moving on.
    column.name = ElementNameOfCaption(field.text, columns.size() + 1);
    column.element = MakeXmlName(column.name, column.name);
    columns.push_back(std::move(column));
    start = field.next;
  } while (start != 0);
  return columns;
}

}  // namespace velmora::xmlexport
