/*
 * Dresses a sheet as a table: a bold and frozen first row, column widths fitted to the contents,
 * and a filter over the used cells. LayOutTable runs the steps. Cell styles are set through the
 * sheet and the style sheet, while panes, widths and the filter are written into the sheet's
 * markup before and after its data. Widths are estimated from character counts in a sample of the
 * first rows, not measured with a font.
 */
#include "platform/excel/cells/table_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace velexcel {
namespace {

constexpr double kMinWidth = 6;   // in characters of the default font
constexpr double kMaxWidth = 80;  // longer texts wrap or spill rather than widen the column further
constexpr double kPadding = 2;
constexpr double kBoldFactor = 1.1;

constexpr char kFilterName[] = "_xlnm._FilterDatabase";

// Characters of the longest line of UTF-8 `text`.
std::size_t Characters(std::string_view text) {
  // Bytes of the form 10xxxxxx continue a character and are not counted, so "né" is 2 although it
  // takes 3 bytes. The last line has no newline after it, hence the second max at the return.
  std::size_t longest = 0, line = 0;
  for (const char c : text) {
    if (c == '\n') {
      longest = std::max(longest, line);
      line = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++line;
    }
  }
  return std::max(longest, line);
}

// Length of the shortest text that reads back as the same double: 0.1 gives 3. Such a text fits in
// 32 characters.
std::size_t NumberLength(double value) {
  char text[32];
  return static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text);
}

// How many characters the cell shows, as its format writes its value.
std::size_t ShownLength(const Workbook& workbook, const Sheet& sheet, const Cell& cell) {
  const StyleSheet& styles = workbook.styles();
  switch (cell.kind()) {
    case CellKind::kText: return Characters(workbook.strings().Get(cell.text_id()));
    case CellKind::kNumber:
      if (styles.IsDateStyle(cell.style())) {
        switch (styles.NumberFormatOf(cell.style())) {
          case kFormatDateTime: return 16;  // 12/31/2025 23:59
          case kFormatTime: return 5;       // 23:59
          case kFormatTimeSeconds:
          case kFormatTimeAmPm: return 8;  // 11:59 PM
          case kFormatTimeSecondsAmPm: return 11;
          // Also the length assumed for date formats the file defines itself, whatever their code.
          default: return 10;  // 12/31/2025
        }
      }
      // Long fractions are capped: 0.3333333333333333 has 18 characters and counts as 11. A format
      // other than General adds one, so 1234.5 counts as 6 or 7.
      return std::min<std::size_t>(NumberLength(cell.number()), 11) + (styles.IsGeneralStyle(cell.style()) ? 0 : 1);
    case CellKind::kOther: break;
  }
  switch (cell.other_type()) {
    case OtherType::kBool: return 5;
    case OtherType::kError: return kErrorTexts[cell.other_value()].size();
    // A formula without cached text has length 0 and does not widen its column.
    case OtherType::kExtended: return Characters(sheet.extended(cell.other_value()).cached_text);
    case OtherType::kBlank: return 0;
  }
  return 0;
}

// Width of each column from 0 to the last one used in the first rows; 0 for none.
std::vector<double> ColumnWidths(const Workbook& workbook, const Sheet& sheet) {
  std::vector<double> widths;
  const std::uint32_t rows = std::min(sheet.row_slots(), kWidthSampleRows);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (const Cell& cell : sheet.row(r)) {
      const std::size_t length = ShownLength(workbook, sheet, cell);
      if (length == 0) continue;
      // A header of 10 characters wants 10 * 1.1 + 2 = 13, a body text of the same length 12. A
      // text of 2 characters is raised to 6, one of 100 cut to 80.
      const double wanted = std::clamp(length * (r == 0 ? kBoldFactor : 1.0) + kPadding, kMinWidth, kMaxWidth);
      if (widths.size() <= cell.column()) widths.resize(std::size_t{cell.column()} + 1, 0);
      // Rounding to two decimals keeps binary fractions from the factor 1.1 out of the markup as
      // long digit strings.
      widths[cell.column()] = std::max(widths[cell.column()], std::round(wanted * 100) / 100);
    }
  }
  return widths;
}

// std::to_chars ignores the locale, so the decimal separator is a point, as XML numbers require.
std::string Decimal(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void BoldHeader(Workbook& workbook, Sheet& sheet) {
  // The styles are collected first so that SetStyle does not write to the row while it is being
  // iterated.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> header;  // column, style
  for (const Cell& cell : sheet.row(0)) header.emplace_back(cell.column(), cell.style());
  for (const auto& [column, style] : header) sheet.SetStyle(0, column, workbook.styles().WithBoldFont(style));
}

// The sheet view frozen below row 1, and the columns' widths, in the markup
// between <dimension> and <sheetData>.
void FreezeHeaderAndSizeColumns(SheetMarkup& markup, const std::vector<double>& widths) {
  if (!markup.has_dimension) return;
  const std::string& p = markup.prefix;
  // The markup may hold several sibling elements. The wrapper gives them one root to edit under
  // and is left out again when the children are printed.
  const std::string wrapped = "<fragment>" + markup.before_sheet_data + "</fragment>";
  pugi::xml_document fragment;
  // Markup that does not parse stays as it was, without frozen row or widths.
  if (!fragment.load_buffer(wrapped.data(), wrapped.size())) return;
  pugi::xml_node root = fragment.first_child();
  pugi::xml_node views = Child(root, "sheetViews");
  if (!views) views = root.prepend_child((p + "sheetViews").c_str());
  pugi::xml_node view = Child(views, "sheetView");
  if (!view) {
    view = views.append_child((p + "sheetView").c_str());
    view.append_attribute("workbookViewId") = "0";
  }
  while (pugi::xml_node old = Child(view, "pane")) view.remove_child(old);
  while (pugi::xml_node old = Child(view, "selection")) view.remove_child(old);
  // The pane comes first in the view and its selection right after it, the order the format
  // prescribes; that is why old ones are removed beforehand. One row is split off, so scrolling
  // starts at A2.
  pugi::xml_node pane = view.prepend_child((p + "pane").c_str());
  pane.append_attribute("ySplit") = "1";
  pane.append_attribute("topLeftCell") = "A2";
  pane.append_attribute("activePane") = "bottomLeft";
  pane.append_attribute("state") = "frozen";
  pugi::xml_node selection = view.insert_child_after((p + "selection").c_str(), pane);
  selection.append_attribute("pane") = "bottomLeft";
  selection.append_attribute("activeCell") = "A2";
  selection.append_attribute("sqref") = "A2";

  // <cols> is the last element before <sheetData>.
  while (pugi::xml_node old = Child(root, "cols")) root.remove_child(old);
  pugi::xml_node cols;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    // Unused columns get no entry, and cols is created only with the first real width, since an
    // empty cols element is not valid. Widths of 12, 0 and 7.5 give entries for columns 1 and 3,
    // counted from 1.
    if (widths[c] == 0) continue;
    if (!cols) cols = root.append_child((p + "cols").c_str());
    pugi::xml_node col = cols.append_child((p + "col").c_str());
    col.append_attribute("min") = std::to_string(c + 1).c_str();
    col.append_attribute("max") = std::to_string(c + 1).c_str();
    col.append_attribute("width") = Decimal(widths[c]).c_str();
    col.append_attribute("customWidth") = "1";
  }
  std::ostringstream out;
  for (const pugi::xml_node child : root.children()) child.print(out, "", pugi::format_raw);
  markup.before_sheet_data = out.str();
}

void AddFilter(Workbook& workbook, std::size_t index, const Area& area) {
  Sheet& sheet = workbook.sheet(index);
  SheetMarkup& markup = sheet.markup();
  // The bare word also matches a prefixed element. A filter the sheet already has is kept with its
  // own range.
  if (markup.after_sheet_data.find("autoFilter") == std::string::npos) {
    markup.after_sheet_data.insert(0, "<" + markup.prefix + "autoFilter ref=\"" + FormatRelative(area) + "\"/>");
  }
  for (const DefinedName& name : workbook.names()) {
    // A sheet needs just one such name, so laying it out again adds no second one.
    if (name.local_sheet == index && NamesEqual(name.name, kFilterName)) return;
  }
  // Applications find the filtered rows through this hidden name.
  workbook.AddName(kFilterName, QuoteSheetName(sheet.name()) + "!" + FormatAbsolute(area), index, true);
}

}  // namespace

void LayOutTable(Workbook& workbook, std::size_t index) {
  Sheet& sheet = workbook.sheet(index);
  const auto used = sheet.UsedArea();
  // An empty sheet is left untouched and unmarked.
  if (!used || sheet.cell_count() == 0) return;
  BoldHeader(workbook, sheet);
  FreezeHeaderAndSizeColumns(sheet.markup(), ColumnWidths(workbook, sheet));
  // The area starts at A1 even if the used cells start further in, because row 0 is the header.
  // Used cells C1:F20 give a filter over A1:F20.
  AddFilter(workbook, index, Area{0, used->last_row, 0, used->last_column});
  sheet.mark_changed();
}

}  // namespace velexcel
