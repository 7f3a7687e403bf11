/*
 * Builds the default report workbook through the Excel automation interface and lays out its data
 * sheet later. NewReportWorkbook writes a label for each entry of the cell table and defines the
 * entry's name on the cell beside it, leaving that cell empty. LayOutReportWorkbook is a separate
 * step because column widths depend on the filled content.
 */
#include "host/company_sheet.h"

#include <array>
#include <string>
#include <utility>

#include "platform/com/interfaces.h"

namespace host {
namespace {

// The workbook contract: the named cells a report workbook offers for the
// company information, with the labels the default workbook shows.
constexpr std::array<std::pair<const char*, const char*>, 25> kCompanyCells = {{
    {"KVLegalCompanyName", "Legal company name"},
    {"KVLegalAddress1", "Legal address, line 1"},
    {"KVLegalAddress2", "Legal address, line 2"},
    {"KVLegalCity", "City"},
    {"KVLegalState", "State"},
    {"KVLegalZip", "Postal code"},
    {"KVCurrentFiscalYear", "Current fiscal year"},
    {"KVFederalID", "Federal identification number"},
    {"KVRegistrationNumber", "Registration number"},
    {"KVMajorVersion", "Major version"},
    {"KVMinorVersion", "Minor version"},
    {"KVRelease", "Release"},
    {"KVCurrentTaxYear", "Current tax year"},
    {"KVLegalCountry", "Country"},
    {"KVCompanyType", "Company type"},
    {"KVPayrollSubStatus", "Payroll subscription status"},
    {"KVTaxFormName", "Tax form"},
    {"KVCoCreateID", "Company file created (seconds since 1970)"},
    {"KVFileName", "Company file"},
    {"KVSerialNumber", "Serial number"},
    {"KVCoFileGUID", "Company file GUID"},
    {"KVProductFullName", "Product"},
    {"KVProductSKUName", "Product edition"},
    {"KVStartupDirectory", "Start-up directory"},
    {"KVPayrollSub", "Payroll subscription"},
}};

// Types a text into a cell of the sheet, as a person would.
void PutText(velcom::IDispatch* sheet, const std::string& address, const std::string& text) {
  // GetIDsOfNames takes pointers to writable characters, so the name sits in a local string rather
  // than a literal.
  std::u16string range_name = u"Range";
  velcom::OLECHAR* names[] = {range_name.data()};
  velcom::DISPID range_id = 0;
  if (velcom::Failed(sheet->GetIDsOfNames(velcom::GUID_NULL, names, 1, velcom::kLocaleUsEnglish, &range_id))) return;
  velcom::Variant where = velcom::Variant::String(address);
  // Range is read as a property with one positional argument, the address, and no named ones.
  velcom::DISPPARAMS get{where.get(), nullptr, 1, 0};
  velcom::Variant range;
  // The result must hold an object before pdispVal is used below; otherwise the cell is left as it
  // was.
  if (velcom::Failed(sheet->Invoke(range_id, velcom::GUID_NULL, velcom::kLocaleUsEnglish, velcom::DISPATCH_PROPERTYGET,
                                   &get, range.get(), nullptr, nullptr)) ||
      range.vt() != velcom::VT_DISPATCH)
    return;
  velcom::Variant value = velcom::Variant::String(text);
  // Automation requires the new value of a property put to be passed as an argument named
  // DISPID_PROPERTYPUT, hence one argument and one name.
  velcom::DISPID put_id = velcom::DISPID_PROPERTYPUT;
  velcom::DISPPARAMS put{value.get(), &put_id, 1, 1};
  // The member is addressed directly by its identifier, with no lookup by name as for Range.
  constexpr velcom::DISPID kValue = 6;
  range.get()->pdispVal->Invoke(kValue, velcom::GUID_NULL, velcom::kLocaleUsEnglish, velcom::DISPATCH_PROPERTYPUT, &put,
                                nullptr, nullptr, nullptr);
}

}  // namespace

velexcel::Excel NewReportWorkbook() {
  const std::string sheets[] = {"Data", "Company"};
  velexcel::Excel excel = velexcel::Excel::NewWorkbook(sheets);
  velcom::ComPtr<velcom::IDispatch> company = excel.Worksheet("Company");
  PutText(company.get(), "A1", "Company information");
  for (std::size_t i = 0; i < kCompanyCells.size(); ++i) {
    // Row 1 holds the title, so entry 0 goes to row 2 and entry 24 to row 26.
    const std::string row = std::to_string(i + 2);
    PutText(company.get(), "A" + row, kCompanyCells[i].second);
    // The dollar signs make the reference absolute, so the name means the same cell wherever it is
    // used. For the first entry it is Company!$B$2.
    excel.AddDefinedName(kCompanyCells[i].first, "Company!$B$" + row);
  }
  return excel;
}

// The sheet name must match the one NewReportWorkbook creates.
void LayOutReportWorkbook(velexcel::Excel& excel) { excel.LayOutTable("Data"); }

}  // namespace host
