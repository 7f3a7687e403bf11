/*
 * Copies the fields of a company record into the workbook's named cells, one name per field.
 * WriteCompanyNamedRanges walks the record in order, and SetNamedCell looks up each name and sets
 * its value. The registration field is also split into the three version cells.
 */
#include "product/worksheet/company_cells.h"

#include <algorithm>

#include "platform/sys/convert.h"
#include "product/acquire/record_file.h"
#include "product/util/strings.h"
#include "product/worksheet/automation.h"

namespace velmora::worksheet {

// Order matters: the name at index i receives record field i + 2. KVRegistrationNumber, at index
// 8, therefore matches kRegistrationField, 10; inserting a name shifts the ones after it.
const std::string_view kCompanyCellNames[22] = {
    "KVLegalCompanyName", "KVLegalAddress1",     "KVLegalAddress2",    "KVLegalCity",          "KVLegalState",
    "KVLegalZip",         "KVCurrentFiscalYear", "KVFederalID",        "KVRegistrationNumber", "KVCurrentTaxYear",
    "KVLegalCountry",     "KVCompanyType",       "KVPayrollSubStatus", "KVTaxFormName",        "KVCoCreateID",
    "KVFileName",         "KVSerialNumber",      "KVCoFileGUID",       "KVProductFullName",    "KVProductSKUName",
    "KVStartupDirectory", "KVPayrollSub",
};
const std::string_view kVersionCellNames[3] = {"KVMajorVersion", "KVMinorVersion", "KVRelease"};

namespace {

constexpr int kRegistrationField = 10;

void SetNamedCell(velcom::IDispatch* application, std::string_view name, std::string_view value) {
  ComPtr<IDispatch> range;
  if (!GetObject(application, u"Range", &range, {Variant::String(name)}).ok()) return;  // not defined here
  // The result is dropped, so a cell that refuses its value does not stop the others.
  Put(range.get(), kDispidValue, Variant::String(value));
}

// "X (12.0.4)" gives 12, 0 and 4; a text without "(" after its first
// character leaves the version cells as they are.
void SetVersionCells(velcom::IDispatch* application, std::string_view registration) {
  const std::size_t paren = registration.find('(');
  if (paren == std::string_view::npos || paren == 0) return;
  // The last character is cut whatever it is, normally the closing parenthesis. For "X (" the
  // parenthesis is at 2 and shortened has 2 characters, so the bound below gives an empty version
  // and the three cells are set to empty text.
  const std::string_view shortened = registration.substr(0, registration.size() - 1);
  const std::string_view version = shortened.substr(std::min(paren + 1, shortened.size()));
  std::string after_major, release;
  const std::string major = util::SplitAtDelimiter(version, after_major, ".");
  const std::string minor = util::SplitAtDelimiter(after_major, release, ".");
  SetNamedCell(application, kVersionCellNames[0], major);
  SetNamedCell(application, kVersionCellNames[1], minor);
  SetNamedCell(application, kVersionCellNames[2], release);
}

}  // namespace

// Field 1 is a number that is returned and goes into no cell. A record that ends early leaves the
// cells of its absent fields unchanged.
std::int32_t WriteCompanyNamedRanges(velcom::IDispatch* application, std::string_view record) {
  acquire::Field field = acquire::NextField(record, 1);
  const std::int32_t count = velsys::TextToInt32OrZero(field.text);
  for (int number = 2; number <= 23 && field.next != 0; ++number) {
    field = acquire::NextField(record, field.next);
    SetNamedCell(application, kCompanyCellNames[number - 2], field.text);
    if (number == kRegistrationField) SetVersionCells(application, field.text);
  }
  return count;
}

}  // namespace velmora::worksheet
