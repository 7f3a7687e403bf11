/*
 * Moves values between VARIANTs and the cells of a workbook. Put either hands a text for one cell
 * to the queue, or settles the queue, turns the value into an Input with Prepare and writes that
 * to each cell with Apply. Queued texts come back through StoreText, which uses the same
 * PrepareText and Apply, so both routes type a text alike. Get and Formula read the stored cell
 * and, for an extended one, its record in the sheet. Neither settles the queue, so Settle must be
 * called before them if earlier puts are to be seen.
 */
#include "platform/excel/cells/cell_values.h"

#include <charconv>
#include <cmath>

#include "platform/com/bstr.h"
#include "platform/excel/automation/automation_values.h"
#include "platform/excel/cells/date_serial.h"
#include "platform/excel/cells/formula_syntax.h"
#include "platform/excel/cells/value_typing.h"

namespace velexcel {

using enum velcom::VarEnum;
using velcom::DISP_E_TYPEMISMATCH;
using velcom::DISPATCH_PROPERTYGET;
using velcom::DISPID_VALUE;
using velcom::DISPPARAMS;
using velcom::Failed;
using velcom::GUID_NULL;
using velcom::Hr;
using velcom::HRESULT;
using velcom::kLocaleUsEnglish;
using velcom::Variant;
using velcom::VARIANT_FALSE;
using velcom::View;

namespace {

constexpr std::size_t kMaxTextUnits = 32767;    // a cell's text, in UTF-16 units
constexpr std::size_t kMaxFormulaUnits = 8192;  // a formula's text
// 16,777,216 cells: sixteen whole columns of 1,048,576 rows just fit, a seventeenth is refused.
constexpr std::uint64_t kMaxCellsPerPut = std::uint64_t{1} << 24;

// Plain to_chars gives the shortest text that reads back as the same double, whatever the locale:
// 0.1 gives "0.1". It writes no terminator, hence the end pointer.
std::string NumberText(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The upper half of the code must be 0x800A and the lower half one of kErrorNumbers: 0x800A07DF
// holds 2015, found at index 2, which is kValue. The cast from index to CellError relies on both
// lists having the same order.
std::optional<CellError> ErrorFromCode(HRESULT code) {
  const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(code) & 0xFFFF);
  if ((static_cast<std::uint32_t>(code) & 0xFFFF0000u) != 0x800A0000u) return std::nullopt;
  for (std::size_t i = 0; i < std::size(kErrorNumbers); ++i) {
    if (kErrorNumbers[i] == number) return static_cast<CellError>(i);
  }
  return std::nullopt;
}

// The reverse of ErrorFromCode: kNA, index 6, gives 0x800A0000 + 2042. The index is not checked,
// so it must be a valid CellError value.
HRESULT CodeOfError(std::uint32_t error) { return Hr(0x800A0000u + static_cast<std::uint32_t>(kErrorNumbers[error])); }

}  // namespace

// A value decoded once and then written to any number of cells. The kind decides which other
// fields count; format matters only for kNumber. Texts are already interned, so a filled range
// shares one text_id.
struct CellValues::Input {
  enum class Kind { kClear, kNumber, kText, kBool, kError, kFormula } kind = Kind::kClear;
  double number = 0;
  std::uint32_t format = 0;  // a number format the value needs, 0 for none
  std::uint32_t text_id = 0;
  bool boolean = false;
  CellError error = CellError::kNA;
  ExtendedCell formula;
};

// Fills input from a text, or returns the reason it is refused. It works in buffers_, so two
// threads must not run it at once. Any new refusal added here must also go into Queueable, because
// StoreText has no caller to report an error to.
std::optional<CallError> CellValues::PrepareText(std::u16string_view text, Input& input) {
  if (text.size() > kMaxTextUnits) {
    return CallError{kObjectError, "a cell holds at most 32,767 characters"};
  }
  std::string& utf8 = buffers_->utf8;
  Utf16ToUtf8(text, utf8);
  const TypedText typed = TypeText(utf8, buffers_->scratch);
  switch (typed.kind) {
    case TypedText::Kind::kEmpty: input.kind = Input::Kind::kClear; break;
    case TypedText::Kind::kNumber:
      input.kind = Input::Kind::kNumber;
      input.number = typed.number;
      input.format = typed.format;
      break;
    case TypedText::Kind::kDate:
      // The serial depends on the workbook's date system, so a typed date can be valid in one
      // workbook and uncountable in another.
      if (const auto serial = SerialFromAutomation(typed.number, workbook_.date1904())) {
        input.kind = Input::Kind::kNumber;
        input.number = *serial;
        input.format = typed.format;
      } else {
        // Before the first day the workbook counts: the text stays text.
        input.kind = Input::Kind::kText;
        input.text_id = workbook_.strings().Intern(utf8);
      }
      break;
    case TypedText::Kind::kBool:
      input.kind = Input::Kind::kBool;
      input.boolean = typed.boolean;
      break;
    case TypedText::Kind::kText:
      input.kind = Input::Kind::kText;
      input.text_id = workbook_.strings().Intern(typed.text);
      break;
    case TypedText::Kind::kBadFormula:
      return CallError{kObjectError, "the text starts with \"=\" but is not a formula"};
    case TypedText::Kind::kFormula:
    case TypedText::Kind::kTextFormula:
      // The length is that of the text as passed, including the "=". Queueable measures it the
      // same way.
      if (text.size() > kMaxFormulaUnits) return CallError{kObjectError, "a formula holds at most 8,192 characters"};
      input.kind = Input::Kind::kFormula;
      input.formula = ExtendedCell{};
      input.formula.has_formula = true;
      input.formula.formula = std::string(typed.text);
      if (typed.kind == TypedText::Kind::kTextFormula) {
        // Its value is known: no recalculation needed to show it.
        input.formula.cached = ExtendedCell::Cached::kString;
        input.formula.cached_text = std::string(typed.literal);
      } else {
        // No result is worked out here, so the workbook is asked to recalculate.
        workbook_.RequestFullRecalculation();
      }
      break;
  }
  return std::nullopt;
}

// Turns a VARIANT into an Input without touching any cell. The depth is 0 for the caller's own
// value and 1 for a value fetched from an object.
std::optional<CallError> CellValues::Prepare(const VARIANT& raw, Input& input, int depth) {
  const VARIANT value = Dereferenced(raw);
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: input.kind = Input::Kind::kClear; return std::nullopt;
    case VT_BSTR: return PrepareText(View(value.bstrVal), input);
    case VT_BOOL:
      input.kind = Input::Kind::kBool;
      input.boolean = value.boolVal != VARIANT_FALSE;
      return std::nullopt;
    case VT_I2:
    case VT_I4:
    case VT_R8: {
      const double number = value.vt == VT_R8 ? value.dblVal : value.vt == VT_I4 ? value.lVal : value.iVal;
      // This turns away NaN as well as the infinities.
      if (!std::isfinite(number)) return CallError{kObjectError, "a cell cannot hold an infinite number"};
      input.kind = Input::Kind::kNumber;
      input.number = number;
      return std::nullopt;
    }
    case VT_DATE: {
      const auto serial = SerialFromAutomation(value.date, workbook_.date1904());
      if (!serial) {
        // Dates the workbook cannot count are kept as their text.
        const std::string text = VariantToDisplay(value);
        input.kind = Input::Kind::kText;
        input.text_id = workbook_.strings().Intern(text);
        return std::nullopt;
      }
      input.kind = Input::Kind::kNumber;
      input.number = *serial;
      // The choice looks at the automation date, not the serial, so the date system does not
      // affect it: 0.5 gets the time format, 45000 the date format and 45000.5 the one with both.
      input.format = value.date < 1                         ? kFormatTimeSeconds
                     : value.date == std::floor(value.date) ? kFormatDate
                                                            : kFormatDateTime;
      return std::nullopt;
    }
    case VT_ERROR: {
      const auto error = ErrorFromCode(value.scode);
      if (!error) return CallError{DISP_E_TYPEMISMATCH, "not a cell error value"};
      input.kind = Input::Kind::kError;
      input.error = *error;
      return std::nullopt;
    }
    case VT_DISPATCH: {
      // Another object's default value, as when one range is assigned to another.
      if (value.pdispVal == nullptr || depth > 0) return CallError{DISP_E_TYPEMISMATCH, "no value to put"};
      DISPPARAMS none;
      Variant inner;
      const HRESULT hr = value.pdispVal->Invoke(DISPID_VALUE, GUID_NULL, kLocaleUsEnglish, DISPATCH_PROPERTYGET, &none,
                                                inner.get(), nullptr, nullptr);
      if (Failed(hr)) return CallError{DISP_E_TYPEMISMATCH, "the object has no value to put"};
      return Prepare(*inner.get(), input, depth + 1);
    }
    default: return CallError{DISP_E_TYPEMISMATCH, "a cell cannot hold a value of this type"};
  }
}

// Writes one prepared value into one cell. The old style is read first because the new cell
// replaces the old one whole and must carry the style over.
void CellValues::Apply(Sheet& sheet, std::uint32_t row, std::uint32_t column, const Input& input) {
  const Cell* existing = sheet.Find(row, column);
  std::uint16_t style = existing ? existing->style() : 0;
  const auto col = static_cast<std::uint16_t>(column);
  StyleSheet& styles = workbook_.styles();
  switch (input.kind) {
    case Input::Kind::kClear:
      // Clearing removes the value but not the format: a styled cell stays as a blank, an unstyled
      // one is erased, and a missing one stays missing.
      if (style != 0)
        sheet.Put(row, Cell::Blank(col, style));
      else if (existing)
        sheet.Erase(row, column);
      return;
    case Input::Kind::kNumber:
      // As typing does: a value that needs a format gets one only where the
      // cell shows values in General; a cell with its own format keeps it.
      if (input.format != 0 && styles.IsGeneralStyle(style)) {
        style = styles.WithNumberFormat(style, input.format);
      }
      sheet.Put(row, Cell::Number(col, input.number, style));
      return;
    case Input::Kind::kText: sheet.Put(row, Cell::Text(col, input.text_id, style)); return;
    case Input::Kind::kBool: sheet.Put(row, Cell::Bool(col, input.boolean, style)); return;
    case Input::Kind::kError: sheet.Put(row, Cell::Error(col, input.error, style)); return;
    // Each cell gets a record of its own, so a formula put into three cells calls AddExtended
    // three times.
    case Input::Kind::kFormula: sheet.Put(row, Cell::Extended(col, sheet.AddExtended(input.formula), style)); return;
  }
}

// The callback holds this, so the object must stay at the same address while the queue can call
// it. It also uses buffers_, which is declared, and so built, before queued_.
CellValues::CellValues(Workbook& workbook)
    : workbook_(workbook),
      buffers_(std::make_unique<Buffers>()),
      queued_([this](std::size_t sheet, std::uint32_t row, std::uint32_t column, std::u16string_view text) {
        StoreText(sheet, row, column, text);
      }) {}

void CellValues::StoreText(std::size_t sheet, std::uint32_t row, std::uint32_t column, std::u16string_view text) {
  Input input;
  if (PrepareText(text, input)) return;  // not reached: refusable texts are never queued
  Apply(workbook_.sheet(sheet), row, column, input);
}

// What PrepareText refuses: an overlong text or formula, a text that starts
// with "=" and is no formula. Everything else may wait in the queue.
bool CellValues::Queueable(std::u16string_view text) {
  if (text.size() > kMaxTextUnits) return false;
  if (text.empty() || text.front() != u'=') return true;
  if (text.size() > kMaxFormulaUnits) return false;
  // The check runs on the caller's thread while the queue's thread may be using buffers_, so it
  // converts into formula_check_ instead. The leading "=" is dropped before the check.
  Utf16ToUtf8(text.substr(1), formula_check_);
  return IsValidFormula(formula_check_);
}

std::optional<CallError> CellValues::Put(std::size_t sheet_index, const Area& area, const VARIANT& value) {
  if (area.cells() > kMaxCellsPerPut) return CallError{kObjectError, "the range is too large to fill with one value"};
  if (const VARIANT text = Dereferenced(value);
      text.vt == VT_BSTR && area.single_cell() && Queueable(View(text.bstrVal))) {
    // Success is reported before the text is stored. That holds only because Queueable has ruled
    // out the texts PrepareText would refuse.
    queued_.Add(sheet_index, area.first_row, area.first_column, View(text.bstrVal));
    return std::nullopt;
  }
  // Settling comes before Prepare, which uses the same buffers and string pool as the queue's
  // thread. It also keeps puts in order: a text queued earlier for A1 must not land on top of a
  // number put there now.
  queued_.Settle();
  Input input;
  // The value is prepared once, before the first write, so a refused value leaves all cells of the
  // area as they were.
  if (auto error = Prepare(value, input, 0)) return error;
  Sheet& sheet = workbook_.sheet(sheet_index);
  // Both ends are included: B2:C3 is rows 1 to 2 and columns 1 to 2, four calls of Apply.
  for (std::uint32_t r = area.first_row; r <= area.last_row; ++r) {
    for (std::uint32_t c = area.first_column; c <= area.last_column; ++c) Apply(sheet, r, c, input);
  }
  return std::nullopt;
}

void CellValues::Get(std::size_t sheet_index, std::uint32_t row, std::uint32_t column, bool dates,
                     VARIANT* result) const {
  const Sheet& sheet = workbook_.sheet(sheet_index);
  const Cell* cell = sheet.Find(row, column);
  // A missing cell and a styled blank both read as Empty.
  if (cell == nullptr) return ReturnEmpty(result);
  // Shared by stored numbers and cached formula results, so both become dates under the same rule:
  // the caller wants dates and the cell's style is a date style.
  auto number = [&](double value) {
    if (dates && workbook_.styles().IsDateStyle(cell->style())) {
      ReturnDate(result, AutomationFromSerial(value, workbook_.date1904()));
    } else {
      ReturnDouble(result, value);
    }
  };
  switch (cell->kind()) {
    case CellKind::kNumber: return number(cell->number());
    case CellKind::kText: return ReturnString(result, workbook_.strings().Get(cell->text_id()));
    case CellKind::kOther: break;
  }
  switch (cell->other_type()) {
    case OtherType::kBlank: return ReturnEmpty(result);
    case OtherType::kBool: return ReturnBool(result, cell->other_value() != 0);
    case OtherType::kError: return ReturnError(result, CodeOfError(cell->other_value()));
    case OtherType::kExtended: break;
  }
  const ExtendedCell& record = sheet.extended(cell->other_value());
  switch (record.cached) {
    // A formula with no cached result reads as Empty, not as an error.
    case ExtendedCell::Cached::kNone: return ReturnEmpty(result);
    case ExtendedCell::Cached::kString: return ReturnString(result, record.cached_text);
    case ExtendedCell::Cached::kBool:
      return ReturnBool(result, record.cached_text == "1" || record.cached_text == "TRUE");
    case ExtendedCell::Cached::kNumber: {
      // Starts at 0 because from_chars leaves the value alone when the text is not a number.
      double value = 0;
      std::from_chars(record.cached_text.data(), record.cached_text.data() + record.cached_text.size(), value);
      return number(value);
    }
    case ExtendedCell::Cached::kError:
      // The cached text is matched against kErrorTexts, and its index leads to the code; "#REF!"
      // is index 3, number 2023. A text not in the list is reported as #N/A.
      for (std::size_t i = 0; i < std::size(kErrorTexts); ++i) {
        if (kErrorTexts[i] == record.cached_text)
          return ReturnError(result, CodeOfError(static_cast<std::uint32_t>(i)));
      }
      return ReturnError(result, CodeOfError(static_cast<std::uint32_t>(CellError::kNA)));
  }
}

std::string CellValues::Formula(std::size_t sheet_index, std::uint32_t row, std::uint32_t column) const {
  const Sheet& sheet = workbook_.sheet(sheet_index);
  const Cell* cell = sheet.Find(row, column);
  if (cell == nullptr) return {};
  // Extended cells must be handled before the switches below, whose default would return an empty
  // string for them.
  if (cell->is(OtherType::kExtended)) {
    const ExtendedCell& record = sheet.extended(cell->other_value());
    // The record holds the formula without its "=", which is put back here. A record with no
    // formula gives its cached text.
    if (record.has_formula) return "=" + record.formula;
    return record.cached_text;
  }
  switch (cell->kind()) {
    // The style is not consulted, so a date cell gives its serial, such as "45000.5", even where
    // Get would return a date.
    case CellKind::kNumber: return NumberText(cell->number());
    case CellKind::kText: return std::string(workbook_.strings().Get(cell->text_id()));
    case CellKind::kOther: break;
  }
  switch (cell->other_type()) {
    case OtherType::kBool: return cell->other_value() ? "TRUE" : "FALSE";
    case OtherType::kError: return std::string(kErrorTexts[cell->other_value()]);
    // Styled blanks end here and give the same empty string as a missing cell.
    default: return {};
  }
}

}  // namespace velexcel
