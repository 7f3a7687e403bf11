// The application and company elements from the company record.
#include "product/xmlexport/company_info.h"

#include <gtest/gtest.h>

#include "tests/xmlexport/memory_output.h"

namespace velmora::xmlexport {
namespace {

using xmlexport_test::MemoryDocument;
using xmlexport_test::Record;

// The demo company's record, as the bridge writes it.
std::vector<std::string> CompanyFields() {
  // The fields are read by position, so an entry added or moved here shifts what the tests below
  // set by index: 1 is the legal name, 7 the fiscal year, 9 the registration text, 10 the tax
  // year, 14 the tax form, 15 the creation seconds and 17 the product number. Field 0 is the
  // number that comes back as the count.
  return {"3",
          "Riverbend Landscape Services, Inc.",
          "1200 Harbor Way",
          "Suite 210",
          "Sacramento",
          "CA",
          "=\"95814\"",
          "=\"2025\"",
          "94-3817265",
          "KVP-2231-0457 (21.0.3)",
          "=\"2025\"",
          "US",
          "Corporation",
          "Active",
          "<Form 1120>",
          "1644831000",
          "C:\\Users\\Public\\Riverbend.kvw",
          "5419-2276-3380-117",
          "{7C2F4D1A-93B8-4E6A-B0C5-2D8E61F4A937}",
          "Kelvane Pro 2021",
          "Pro",
          "C:\\Program Files\\Kelvane\\",
          "Enhanced Payroll"};
}

// Cuts at each CRLF and drops the pair. A text that ends in CRLF gives no empty line after it, an
// unfinished last line is kept, and a lone line feed stays inside its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    // Without a further CRLF, end is npos and end - at is still larger than the rest, so substr
    // stops at the end of the text.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// Runs the writer on a fresh document, so nothing carries over between calls. The result goes out
// through count only when the caller passes one.
std::vector<std::string> Write(const std::vector<std::string>& fields, std::int32_t* count = nullptr) {
  MemoryDocument document;
  const std::int32_t result = WriteAppAndCompanyInfo(Record(fields), document.out());
  if (count) *count = result;
  return Lines(document.text());
}

// Compares whole lines, tags included; where the line stands is not checked.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Holds the full output in order, so a moved, added or lost line fails. The registration text is
// cut at the bracket: the blank before it stays in Registration_Number, and 21.0.3 gives 21, 0 and
// 3. 1644831000 seconds are 19037 days and 34200 seconds after 1970-01-01, hence 2022-02-14 at
// 09:30:00, with no time zone applied.
TEST(CompanyInfo, TheCompanyRecordAsAppAndCompanyElements) {
  std::int32_t count = 0;
  EXPECT_EQ(Write(CompanyFields(), &count), (std::vector<std::string>{
                                                "<kvAppInfo>",
                                                "<App_Name>Kelvane for Windows</App_Name>",
                                                "<App_Full_Name>Kelvane Pro 2021</App_Full_Name>",
                                                "<App_SKU_Name>Pro</App_SKU_Name>",
                                                "<Startup_Dir>C:\\Program Files\\Kelvane\\</Startup_Dir>",
                                                "<Registration_Number>KVP-2231-0457 </Registration_Number>",
                                                "<Product_Number>5419-2276-3380-117</Product_Number>",
                                                "<KV_Version>",
                                                "<Version_String>21.0.3</Version_String>",
                                                "<Major_Version>21</Major_Version>",
                                                "<Minor_Version>0</Minor_Version>",
                                                "<Release>3</Release>",
                                                "</KV_Version>",
                                                "</kvAppInfo>",
                                                "<kvCoInfo>",
                                                "<File_Create_ID>1644831000</File_Create_ID>",
                                                "<File_Create_Time>2022-02-14T09:30:00</File_Create_Time>",
                                                "<File_GUID>{7C2F4D1A-93B8-4E6A-B0C5-2D8E61F4A937}</File_GUID>",
                                                "<File_Name>C:\\Users\\Public\\Riverbend.kvw</File_Name>",
                                                "<Legal_Name>Riverbend Landscape Services, Inc.</Legal_Name>",
                                                "<Federal_ID>94-3817265</Federal_ID>",
                                                "<Address>",
                                                "<Type>Legal</Type>",
                                                "<Source>Company</Source>",
                                                "<Salutation1>Riverbend Landscape Services, Inc.</Salutation1>",
                                                "<Street1>1200 Harbor Way</Street1>",
                                                "<Street2>Suite 210</Street2>",
                                                "<City>Sacramento</City>",
                                                "<State>CA</State>",
                                                "<Postal_Code>95814</Postal_Code>",
                                                "<Country>US</Country>",
                                                "</Address>",
                                                "<Company_Type>Corporation</Company_Type>",
                                                "<Tax_Form_Name>Form 1120</Tax_Form_Name>",
                                                "<Payroll_Sub>Enhanced Payroll</Payroll_Sub>",
                                                "<Payroll_Sub_Status>Active</Payroll_Sub_Status>",
                                                "<Current_Tax_Year>2025</Current_Tax_Year>",
                                                "<Current_Fiscal_Year>2025</Current_Fiscal_Year>",
                                                "</kvCoInfo>",
                                            }));
  // The result is the first field read as a number, not a count of what was written.
  EXPECT_EQ(count, 3);
}

TEST(CompanyInfo, RegistrationTextWithAndWithoutAVersion) {
  const struct {
    std::string registration;
    std::vector<std::string> lines;  // from Registration_Number to the end of the version
  } cases[] = {
      {"ABC (21.0.3.7)",
       {"<Registration_Number>ABC </Registration_Number>", "<Product_Number>P</Product_Number>", "<KV_Version>",
        "<Version_String>21.0.3.7</Version_String>", "<Major_Version>21</Major_Version>",
        "<Minor_Version>0</Minor_Version>", "<Release>3</Release>", "</KV_Version>"}},
      {"ABC", {"<Registration_Number>ABC</Registration_Number>", "<Product_Number>P</Product_Number>"}},
      {"", {"<Registration_Number></Registration_Number>", "<Product_Number>P</Product_Number>"}},
      {"X (21)",
       {"<Registration_Number>X </Registration_Number>", "<Product_Number>P</Product_Number>", "<KV_Version>",
        "<Version_String>21</Version_String>", "<Major_Version>21</Major_Version>", "<Minor_Version></Minor_Version>",
        "<Release></Release>", "</KV_Version>"}},
      {"(1.2)",
       {"<Registration_Number></Registration_Number>", "<Product_Number>P</Product_Number>", "<KV_Version>",
        "<Version_String>1.2</Version_String>", "<Major_Version>1</Major_Version>", "<Minor_Version>2</Minor_Version>",
        "<Release></Release>", "</KV_Version>"}},
      // The last character goes whatever it is; escaping comes after the cutting.
      {"A&B (1.2<",
       {"<Registration_Number>A&amp;B </Registration_Number>", "<Product_Number>P</Product_Number>", "<KV_Version>",
        "<Version_String>1.2</Version_String>", "<Major_Version>1</Major_Version>", "<Minor_Version>2</Minor_Version>",
        "<Release></Release>", "</KV_Version>"}},
  };
  for (const auto& c : cases) {
    auto fields = CompanyFields();
    fields[9] = c.registration;
    fields[17] = "P";
    const auto lines = Write(fields);
    // Registration_Number is written for an empty text too, and before the closing tag, which
    // makes first to end a valid range.
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.starts_with("<Registration_Number>"); });
    const auto end = std::find(lines.begin(), lines.end(), "</kvAppInfo>");
    EXPECT_EQ(std::vector<std::string>(first, end), c.lines) << c.registration;
  }
}

// The seconds count from 1970-01-01 and may be negative: 86399 is the last second of that day,
// -86400 the midnight one day before. A text that gives no time drops only the time line;
// File_Create_ID repeats the text as it came.
TEST(CompanyInfo, CreationTimeOnlyForANumber) {
  const struct {
    std::string seconds;
    std::string time_line;  // "" when the line is left out
  } cases[] = {
      {"0", "<File_Create_Time>1970-01-01T00:00:00</File_Create_Time>"},
      {"86399", "<File_Create_Time>1970-01-01T23:59:59</File_Create_Time>"},
      {"-86400", "<File_Create_Time>1969-12-31T00:00:00</File_Create_Time>"},
      {"abc", ""},
      {"", ""},
      {"1e30", ""},  // beyond the calendar
  };
  for (const auto& c : cases) {
    auto fields = CompanyFields();
    fields[15] = c.seconds;
    const auto lines = Write(fields);
    EXPECT_TRUE(HasLine(lines, "<File_Create_ID>" + c.seconds + "</File_Create_ID>")) << c.seconds;
    // Looks for a time line of whatever value, so that a time written for abc or 1e30 fails too.
    const bool has_time = std::any_of(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.starts_with("<File_Create_Time>"); });
    EXPECT_EQ(has_time, !c.time_line.empty()) << c.seconds;
    if (!c.time_line.empty()) {
      EXPECT_TRUE(HasLine(lines, c.time_line)) << c.seconds;
    }
  }
}

TEST(CompanyInfo, YearsAsDatesWhenTheyReadAsDatesAndValuesEscaped) {
  auto fields = CompanyFields();
  fields[10] = "01/01/2025";
  fields[7] = "FY 2025";
  // The bytes C3 A9 are one UTF-8 character, U+00E9, and come out as one character reference, 233.
  fields[1] = "Smith & Sons <Caf\xC3\xA9>";
  // The form name does not begin with a bracket, so only the closing one is taken off; the one
  // inside stays and is escaped.
  fields[14] = "Form <941>";
  const auto lines = Write(fields);
  EXPECT_TRUE(HasLine(lines, "<Current_Tax_Year>2025-01-01</Current_Tax_Year>"));
  EXPECT_TRUE(HasLine(lines, "<Current_Fiscal_Year>FY 2025</Current_Fiscal_Year>"));
  EXPECT_TRUE(HasLine(lines, "<Legal_Name>Smith &amp; Sons &lt;Caf&#233;&gt;</Legal_Name>"));
  EXPECT_TRUE(HasLine(lines, "<Salutation1>Smith &amp; Sons &lt;Caf&#233;&gt;</Salutation1>"));
  EXPECT_TRUE(HasLine(lines, "<Tax_Form_Name>Form &lt;941</Tax_Form_Name>"));
}

// Fields the record does not reach count as empty, and their elements are still written.
TEST(CompanyInfo, AShortRecordGivesEmptyElementsAndTheCount) {
  std::int32_t count = -1;
  const auto lines = Write({"12"}, &count);
  EXPECT_EQ(count, 12);
  // The full output above has 39 lines; one goes with the creation time and six with the version
  // block, its two tags included.
  EXPECT_EQ(lines.size(), 32u);  // every line but the creation time and the version
  EXPECT_TRUE(HasLine(lines, "<Legal_Name></Legal_Name>"));
  EXPECT_TRUE(HasLine(lines, "<Registration_Number></Registration_Number>"));
  // A first field that is no number gives 0.
  Write({"many"}, &count);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace velmora::xmlexport
