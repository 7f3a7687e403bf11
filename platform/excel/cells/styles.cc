/*
 * Reads a style sheet into a document tree and keeps formats_ beside it, one number format id per
 * xf of cellXfs, so that a cell's style number indexes both. Questions about a style go through
 * that vector to the built-in ids or to the two maps the constructor fills from numFmts. New
 * styles are copies of an existing xf appended at the end, so the numbers cells already hold stay
 * valid. The caches derived_ and bold_ give a repeated request the same style again instead of
 * another copy.
 */
#include "platform/excel/cells/styles.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "platform/excel/package/workbook_error.h"

namespace velexcel {
namespace {

// Ids 14 to 22 run from kFormatDate to kFormatDateTime. IsDateStyle asks here first, so a numFmt
// entry that reuses one of these ids cannot turn it into a non-date.
bool BuiltInIsDate(std::uint32_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Text that is missing, not a number or too large leaves the value at 0, which is kFormatGeneral.
// Digits before other characters still count: "12x" gives 12.
std::uint32_t ParseId(const char* text) {
  std::uint32_t value = 0;
  const std::string_view view(text);
  std::from_chars(view.data(), view.data() + view.size(), value);
  return value;
}

constexpr char kDefaultStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

}  // namespace

// Scans until the first date letter outside the skipped parts. "yyyy-mm-dd" is a date at its first
// y; "[Red]0.00" skips the bracket and finds none; "[h]:mm" is decided by the bracket alone.
bool FormatCodeIsDate(std::string_view code) {
  // Only the first section decides; quoted text, [colors], escapes and fills are not format letters.
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') break;
    if (c == '"') {
      const auto close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The next character is a literal, a width or a fill, so the d of "0\d" must not count. At
      // the end of the code this steps past it and the loop ends.
      ++i;
    } else if (c == '[') {
      const auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      // [h], [mm], [ss]: elapsed time.
      if (!inside.empty() && (inside[0] | 0x20) != '$' &&
          inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
        return true;
      }
      i = close;
    } else {
      const char lower = static_cast<char>(c | 0x20);
      if (lower == 'd' || lower == 'm' || lower == 'y' || lower == 'h' || lower == 's') return true;
    }
  }
  return false;
}

const char* StyleSheet::DefaultPart() { return kDefaultStyles; }

StyleSheet::StyleSheet(std::unique_ptr<pugi::xml_document> document) : document_(std::move(document)) {
  // A default sheet parsed here leaves changed_ false: the flag records edits to the tree, not
  // where it came from.
  if (!document_) document_ = ParseDocument(kDefaultStyles, "xl/styles.xml");
  const pugi::xml_node root = document_->document_element();
  if (LocalName(root) != "styleSheet") throw WorkbookError("xl/styles.xml: the part is not a style sheet");
  if (const pugi::xml_node formats = Child(root, "numFmts")) {
    for (const pugi::xml_node format : formats.children()) {
      if (LocalName(format) != "numFmt") continue;
      const std::uint32_t id = ParseId(format.attribute("numFmtId").value());
      const std::string_view code = format.attribute("formatCode").value();
      custom_is_date_[id] = FormatCodeIsDate(code);
      custom_is_general_[id] = code.size() == 7 && std::equal(code.begin(), code.end(), "general", [](char a, char b) {
                                 return static_cast<char>(a | 0x20) == b;
                               });
    }
  }
  cell_formats_ = Child(root, "cellXfs");
  if (!cell_formats_) {
    // cellXfs comes after the fonts, fills, borders and cellStyleXfs.
    pugi::xml_node before;
    for (const pugi::xml_node child : root.children()) {
      const std::string_view local = LocalName(child);
      // Comments and text between the elements are passed over, so the new cellXfs lands before
      // the first element that has to follow it.
      if (child.type() == pugi::node_element && local != "numFmts" && local != "fonts" && local != "fills" &&
          local != "borders" && local != "cellStyleXfs") {
        before = child;
        break;
      }
    }
    cell_formats_ = InsertChildBefore(root, "cellXfs", before);
    AppendChildLike(cell_formats_, "xf").append_attribute("numFmtId") = "0";
    cell_formats_.append_attribute("count") = "1";
    changed_ = true;
  }
  for (const pugi::xml_node xf : cell_formats_.children()) {
    // The same test as in FormatNode: if the two counted children differently, style numbers would
    // point at the wrong xf.
    if (LocalName(xf) != "xf") continue;
    formats_.push_back(ParseId(xf.attribute("numFmtId").value()));
    // 65535 formats are accepted, so the highest index, 65534, fits the 16-bit style number.
    if (formats_.size() > 0xFFFF) throw WorkbookError("xl/styles.xml: more cell formats than a workbook may have");
  }
  // Style 0 has to exist, because WithBoldFont and WithNumberFormat fall back to it for a base out
  // of range.
  if (formats_.empty()) {
    AppendChildLike(cell_formats_, "xf").append_attribute("numFmtId") = "0";
    formats_.push_back(0);
    changed_ = true;
  }
}

// The style-th <xf> child of cellXfs.
pugi::xml_node StyleSheet::FormatNode(std::uint16_t style) const {
  std::size_t index = 0;
  for (const pugi::xml_node xf : cell_formats_.children()) {
    if (LocalName(xf) != "xf") continue;
    if (index++ == style) return xf;
  }
  return {};
}

// Counts the <xf> just appended to cellXfs, which shows values with `number_format`.
std::uint16_t StyleSheet::AddFormat(std::uint32_t number_format) {
  // The xf must already be in the tree, since its index is taken from the vector's new size. The
  // count attribute is refreshed only where the part has one.
  formats_.push_back(number_format);
  if (pugi::xml_attribute count = cell_formats_.attribute("count")) count = std::to_string(formats_.size()).c_str();
  changed_ = true;
  return static_cast<std::uint16_t>(formats_.size() - 1);
}

// Appends a bold copy of the base's font, then a copy of the base's xf that points to it. With 3
// fonts and a base using font 1, the copy of font 1 becomes font 3 and the new xf gets fontId 3.
std::uint16_t StyleSheet::WithBoldFont(std::uint16_t base) {
  if (base >= formats_.size()) base = 0;
  if (const auto found = bold_.find(base); found != bold_.end()) return found->second;
  pugi::xml_node fonts = Child(document_->document_element(), "fonts");
  // Without a font list or room for another format the caller gets the base back, not bold.
  // Nothing is cached for it.
  if (!fonts || formats_.size() >= 0xFFFF) return base;
  const pugi::xml_node format = FormatNode(base);
  // An xf without fontId reads as font 0.
  const std::size_t font_id = std::strtoul(format.attribute("fontId").value(), nullptr, 10);
  pugi::xml_node font;
  std::size_t index = 0, font_count = 0;
  // The walk goes on after the match because the total is needed too: it is the id of the font
  // appended below.
  for (const pugi::xml_node child : fonts.children()) {
    if (LocalName(child) != "font") continue;
    if (index++ == font_id) font = child;
    ++font_count;
  }
  if (!font) return base;
  if (Child(font, "b")) {
    // The base serves as its own bold style; caching that saves the walk over the fonts next time.
    bold_[base] = base;
    return base;
  }
  pugi::xml_node bold_font = fonts.append_copy(font);
  // The font's own prefix keeps the new element in the font's namespace.
  bold_font.prepend_child((PrefixOf(font) + "b").c_str());
  if (pugi::xml_attribute count = fonts.attribute("count")) count = std::to_string(font_count + 1).c_str();
  pugi::xml_node copy = cell_formats_.append_copy(format);
  if (!copy.attribute("fontId")) copy.append_attribute("fontId");
  copy.attribute("fontId") = std::to_string(font_count).c_str();
  if (!copy.attribute("applyFont")) copy.append_attribute("applyFont");
  copy.attribute("applyFont") = "1";
  const std::uint16_t style = AddFormat(formats_[base]);
  bold_[base] = style;
  return style;
}

// A style number beyond the list counts as General, so the callers need no range check.
std::uint32_t StyleSheet::NumberFormatOf(std::uint16_t style) const {
  return style < formats_.size() ? formats_[style] : 0;
}

bool StyleSheet::IsDateStyle(std::uint16_t style) const {
  const std::uint32_t format = NumberFormatOf(style);
  if (BuiltInIsDate(format)) return true;
  const auto custom = custom_is_date_.find(format);
  return custom != custom_is_date_.end() && custom->second;
}

bool StyleSheet::IsGeneralStyle(std::uint16_t style) const {
  const std::uint32_t format = NumberFormatOf(style);
  if (format == kFormatGeneral) return true;
  const auto custom = custom_is_general_.find(format);
  return custom != custom_is_general_.end() && custom->second;
}

// No numFmt is written, so the format must be a built-in one or one the sheet already defines.
// With 12 formats, asking for format 14 on a General base appends style 12, and asking again
// returns 12 from derived_.
std::uint16_t StyleSheet::WithNumberFormat(std::uint16_t base, std::uint32_t format) {
  if (base >= formats_.size()) base = 0;
  if (formats_[base] == format) return base;
  const auto key = std::make_pair(base, format);
  if (const auto found = derived_.find(key); found != derived_.end()) return found->second;
  if (formats_.size() >= 0xFFFF) return base;  // no room: the value keeps the cell's format
  // Copying the whole xf keeps font, fill, borders and alignment; the number format and its apply
  // flag are all that is set anew.
  pugi::xml_node copy = cell_formats_.append_copy(FormatNode(base));
  if (!copy.attribute("numFmtId")) copy.prepend_attribute("numFmtId");
  copy.attribute("numFmtId") = std::to_string(format).c_str();
  if (!copy.attribute("applyNumberFormat")) copy.append_attribute("applyNumberFormat");
  copy.attribute("applyNumberFormat") = "1";
  const std::uint16_t style = AddFormat(format);
  derived_[key] = style;
  return style;
}

}  // namespace velexcel
