/*
 * Expands two compact column texts into XML fragments, scanning each from left to right and
 * appending to one string. AppendElement escapes the value but writes the name as given, so a name
 * must be valid XML before it gets there: the tax-law names are literals, and the table's names go
 * through MakeXmlName first. Nothing is kept between calls.
 */
#include "product/xmlexport/table_helpers.h"

#include <vector>

#include "product/util/strings.h"
#include "product/xmlexport/xml_text.h"

namespace velmora::xmlexport {
namespace {

void AppendElement(std::string& out, std::string_view name, std::string_view value) {
  out.push_back('<');
  out.append(name);
  out.push_back('>');
  AppendXmlEscaped(out, value);
  out.append("</");
  out.append(name);
  out.push_back('>');
}

// The header's columns in order. An empty header has none (as splitting an
// empty text gives no parts); an empty column between colons is one.
std::vector<std::string> ColumnNames(std::string_view header) {
  std::vector<std::string> names;
  if (header.empty()) return names;
  for (std::size_t start = 0;;) {
    const std::size_t colon = header.find(':', start);
    std::string_view column = header.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (column == "Item") column = "Name";
    // The fallback number is the column's position, not a count of empty names: "A::C" gives A,
    // Field_2, C.
    names.push_back(MakeXmlName(column, "Field_" + std::to_string(names.size() + 1)));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return names;
}

}  // namespace

std::string TaxLawsXml(std::string_view taxLaws) {
  std::string out = "\n";
  std::size_t start = 0;
  // The end test comes after the item, so an empty text still runs once, matches neither kind and
  // leaves just the two line feeds.
  for (;;) {
    const std::size_t comma = taxLaws.find(',', start);
    const std::string_view item = taxLaws.substr(start, comma == std::string_view::npos ? comma : comma - start);
    std::string identifier;
    const std::string kind = util::SplitAtDelimiter(item, identifier, "=");
    if (kind == "T") {
      AppendElement(out, "Law_ID", identifier);
    } else if (kind == "PI") {
      AppendElement(out, "Payroll_Item_ID", identifier);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  out.push_back('\n');
  return out;
}

std::string TableXml(std::string_view fieldName, std::string_view table) {
  const std::size_t first_line_end = table.find('\n');
  if (first_line_end == std::string_view::npos) return {};
  const std::vector<std::string> columns = ColumnNames(table.substr(0, first_line_end));
  const std::string row_name = MakeXmlName(fieldName, "Row");
  std::string out;
  std::string_view rows = table.substr(first_line_end + 1);
  // A line feed at the very end adds no row, but a blank line between others gives a row of empty
  // elements.
  while (!rows.empty()) {
    const std::size_t line_end = rows.find('\n');
    std::string_view line = rows.substr(0, line_end);
    rows = line_end == std::string_view::npos ? std::string_view() : rows.substr(line_end + 1);
    out.append("\n<").append(row_name).push_back('>');
    for (const std::string& column : columns) {
      // The header decides how many elements a row has. With columns A:B, the line "1" gives A=1
      // and an empty B, while "1:2:3" drops the 3.
      const std::size_t colon = line.find(':');
      const std::string_view value = line.substr(0, colon);
      line = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
      out.push_back('\n');
      AppendElement(out, column, value);
    }
    out.append("\n</").append(row_name).push_back('>');
  }
  out.push_back('\n');
  return out;
}

}  // namespace velmora::xmlexport
