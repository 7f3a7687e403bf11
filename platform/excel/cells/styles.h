// The cell formats of styles.xml, as far as values need them: which formats
// show dates, and new formats like an existing one but with a date or time
// number format (typing a date into a cell does that) or a bold font (the
// header of a new workbook's table).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/excel/package/xml_dom.h"

namespace velexcel {

// Built-in number formats a typed value takes.
enum BuiltInFormat : std::uint32_t {
  kFormatGeneral = 0,
  kFormatPercent = 9,
  kFormatPercentDecimals = 10,
  kFormatDate = 14,      // m/d/yyyy
  kFormatTimeAmPm = 18,  // h:mm AM/PM
  kFormatTimeSecondsAmPm = 19,
  kFormatTime = 20,         // h:mm
  kFormatTimeSeconds = 21,  // h:mm:ss
  kFormatDateTime = 22,     // m/d/yyyy h:mm
};

class StyleSheet {
 public:
  // The styles of a workbook part, or of a workbook without one (null).
  explicit StyleSheet(std::unique_ptr<pugi::xml_document> document);

  bool IsDateStyle(std::uint16_t style) const;
  // Shows values in General: format 0, or a format of its own whose code is
  // "General" (as some applications write their default).
  bool IsGeneralStyle(std::uint16_t style) const;
  std::uint32_t NumberFormatOf(std::uint16_t style) const;
  // A style showing values with `format`, otherwise like `base`.
  std::uint16_t WithNumberFormat(std::uint16_t base, std::uint32_t format);
  // A style showing values in a bold font, otherwise like `base`.
  std::uint16_t WithBoldFont(std::uint16_t base);

  std::size_t count() const { return formats_.size(); }
  bool changed() const { return changed_; }
  std::string Serialize() const { return SerializeDocument(*document_); }

  // The markup of a minimal styles part, for workbooks that lack one.
  static const char* DefaultPart();

 private:
  pugi::xml_node FormatNode(std::uint16_t style) const;
  std::uint16_t AddFormat(std::uint32_t number_format);

  std::unique_ptr<pugi::xml_document> document_;
  pugi::xml_node cell_formats_;
  std::vector<std::uint32_t> formats_;  // number format of each cell format
  std::unordered_map<std::uint32_t, bool> custom_is_date_;
  std::unordered_map<std::uint32_t, bool> custom_is_general_;
  std::map<std::pair<std::uint16_t, std::uint32_t>, std::uint16_t> derived_;
  std::map<std::uint16_t, std::uint16_t> bold_;
  bool changed_ = false;
};

// Whether a number format code shows a date or a time.
bool FormatCodeIsDate(std::string_view code);

}  // namespace velexcel
