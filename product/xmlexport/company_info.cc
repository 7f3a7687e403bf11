/*
 * Turns the company record into two XML elements, one for the application and one for the company.
 * CompanyRecord first splits the whole record into numbered fields, so the elements can be written
 * in an order that differs from the record's. ElementLines then escapes each value and passes it
 * to the document as a line of its own. The registration, the creation time and the two years are
 * reshaped on the way; the record count is not written but returned to the caller. A write error
 * thrown by the output leaves the elements unfinished.
 */
#include "product/xmlexport/company_info.h"

#include <array>
#include <string>

#include "platform/sys/convert.h"
#include "product/util/strings.h"
#include "product/xmlexport/xml_text.h"

namespace velmora::xmlexport {
namespace {

// The fields of the company record by their 1-based number.
enum CompanyField : std::size_t {
  kDataRecordCount = 1,
  kLegalName = 2,
  kStreet1 = 3,
  kStreet2 = 4,
  kCity = 5,
  kState = 6,
  kPostalCode = 7,
  kCurrentFiscalYear = 8,
  kFederalId = 9,
  kRegistration = 10,  // product code and "(major.minor.release)"
  kCurrentTaxYear = 11,
  kCountry = 12,
  kCompanyType = 13,
  kPayrollSubStatus = 14,
  kTaxFormName = 15,
  kFileCreateId = 16,  // seconds since 1970-01-01 00:00
  kFileName = 17,
  kProductNumber = 18,
  kFileGuid = 19,
  kAppFullName = 20,
  kAppSkuName = 21,
  kStartupDir = 22,
  kPayrollSub = 23,
  // Equal to the highest field number, which sizes the arrays and ends the reading loop; a field
  // added after kPayrollSub has to raise it too.
  kCompanyFieldCount = 23,
};

// Splits a record once and then gives out its fields by number. The fields may also view the
// record itself, so its text has to outlive this object.
class CompanyRecord {
 public:
  explicit CompanyRecord(std::string_view record) {
    std::size_t position = 1;
    // Stops at 23 fields or when a field reports no next position (0), whichever comes first.
    // Later fields of a longer record are ignored, and those of a shorter one keep their empty
    // initial view.
    for (std::size_t n = 1; n <= kCompanyFieldCount && position != 0; ++n) {
      const acquire::Field field = NextFieldUnwrapped(record, position, unwrapped_[n]);
      fields_[n] = field.text;
      position = field.next;
    }
  }
  // The fields view unwrapped_, which must not move.
  CompanyRecord(const CompanyRecord&) = delete;
  // Deleting the copies also suppresses the implicit moves. A short string keeps its characters
  // inside the object, so even a move would leave views pointing at the old place.
  CompanyRecord& operator=(const CompanyRecord&) = delete;

  // There is no range check: number has to be a CompanyField value.
  std::string_view operator[](std::size_t number) const { return fields_[number]; }

 private:
  // One entry more than there are fields, so that a field's number is its index; entry 0 stays
  // empty.
  std::array<std::string_view, kCompanyFieldCount + 1> fields_{};
  // Where a field's value is kept when it differs from the field's text.
  std::array<std::string, kCompanyFieldCount + 1> unwrapped_;
};

class ElementLines {
 public:
  explicit ElementLines(DocumentOutput& out) : out_(out) {}

  void Tag(std::string_view tag) { out_.WriteLine(tag); }

  // "<name>" value "</name>", the value escaped.
  void Element(std::string_view name, std::string_view value) {
    // The line is built in a member so that its storage is reused from one element to the next.
    // The name goes in unescaped and so has to be a valid element name already.
    line_.assign("<").append(name).append(">");
    AppendXmlEscaped(line_, value);
    line_.append("</").append(name).append(">");
    out_.WriteLine(line_);
  }

 private:
  DocumentOutput& out_;
  std::string line_;
};

// A year field as "YYYY-MM-DD" when it reads as a date, else unchanged.
std::string DateOrText(std::string_view value) {
  if (const auto date = velsys::ParseDate(value)) {
    std::string iso = velsys::FormatIsoDate(*date);
    // A date that parses but cannot be formatted falls through to the original text, so the
    // element does not lose its value.
    if (!iso.empty()) return iso;
  }
  return std::string(value);
}

// "KVP-2231-0457 (21.0.3)": the registration number before "(", the version
// and its first three parts.
void WriteRegistration(ElementLines& lines, const CompanyRecord& company) {
  const std::string_view registration = company[kRegistration];
  if (registration.find('(') == std::string_view::npos) {
    lines.Element("Registration_Number", registration);
    lines.Element("Product_Number", company[kProductNumber]);
    return;
  }
  std::string version;
  // The last character is dropped as the closing ")", whatever it is. The "(" found above proves
  // the text is not empty, so size() - 1 cannot wrap round.
  const std::string number = util::SplitAtDelimiter(registration.substr(0, registration.size() - 1), version, "(");
  lines.Element("Registration_Number", number);
  lines.Element("Product_Number", company[kProductNumber]);
  lines.Tag("<KV_Version>");
  lines.Element("Version_String", version);
  std::string rest = version;
  // Each pass takes one part off the front: "21.0.3" gives 21 and leaves "0.3", then 0, then 3. A
  // fourth part would appear in Version_String alone.
  for (const std::string_view part : {"Major_Version", "Minor_Version", "Release"}) {
    std::string remainder;
    const std::string value = util::SplitAtDelimiter(rest, remainder, ".");
    lines.Element(part, value);
    rest = std::move(remainder);
  }
  lines.Tag("</KV_Version>");
}

// Leaves the element out altogether when the field is not a number or gives no printable date;
// File_Create_ID still carries the raw text. A value of 86400 is one day after the start,
// 1970-01-02.
void WriteFileCreateTime(ElementLines& lines, std::string_view seconds) {
  const auto number = velsys::ParseNumber(seconds);
  if (!number) return;
  const std::string when = velsys::FormatIsoDateTime(velsys::DateFromUnixSeconds(*number));
  if (!when.empty()) lines.Element("File_Create_Time", when);
}

}  // namespace

std::int32_t WriteAppAndCompanyInfo(std::string_view record, DocumentOutput& out) {
  const CompanyRecord company(record);
  ElementLines lines(out);

  lines.Tag("<kvAppInfo>");
  lines.Element("App_Name", "Kelvane for Windows");
  lines.Element("App_Full_Name", company[kAppFullName]);
  lines.Element("App_SKU_Name", company[kAppSkuName]);
  lines.Element("Startup_Dir", company[kStartupDir]);
  WriteRegistration(lines, company);
  lines.Tag("</kvAppInfo>");

  lines.Tag("<kvCoInfo>");
  lines.Element("File_Create_ID", company[kFileCreateId]);
  WriteFileCreateTime(lines, company[kFileCreateId]);
  lines.Element("File_GUID", company[kFileGuid]);
  lines.Element("File_Name", company[kFileName]);
  lines.Element("Legal_Name", company[kLegalName]);
  lines.Element("Federal_ID", company[kFederalId]);
  lines.Tag("<Address>");
  lines.Tag("<Type>Legal</Type>");
  lines.Tag("<Source>Company</Source>");
  lines.Element("Salutation1", company[kLegalName]);
  lines.Element("Street1", company[kStreet1]);
  lines.Element("Street2", company[kStreet2]);
  lines.Element("City", company[kCity]);
  lines.Element("State", company[kState]);
  lines.Element("Postal_Code", company[kPostalCode]);
  lines.Element("Country", company[kCountry]);
  lines.Tag("</Address>");
  lines.Element("Company_Type", company[kCompanyType]);
  lines.Element("Tax_Form_Name", WithoutAngleBrackets(company[kTaxFormName]));
  lines.Element("Payroll_Sub", company[kPayrollSub]);
  lines.Element("Payroll_Sub_Status", company[kPayrollSubStatus]);
  lines.Element("Current_Tax_Year", DateOrText(company[kCurrentTaxYear]));
  lines.Element("Current_Fiscal_Year", DateOrText(company[kCurrentFiscalYear]));
  lines.Tag("</kvCoInfo>");

  return velsys::TextToInt32OrZero(company[kDataRecordCount]);
}

}  // namespace velmora::xmlexport
