// The company record as name-and-value lines.
#include "product/textexport/company_text_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/textexport/memory_output.h"

namespace velmora::textexport {
namespace {

using textexport_test::MemoryOutput;

// A company record: the count, then fields 2 to 23.
std::vector<std::string> CompanyFields() {
  // Element 0 is the count, so field n of the record sits at index n - 1. The tests below lean on
  // the order: the registration is field 10 and the creation time field 16. An entry added or
  // dropped in the middle shifts every name after it.
  return {"42",
          "Riverbend Landscape Services, Inc.",
          "1200 Main St",
          "",
          "Sacramento",
          "CA",
          "=\"95814\"",
          "January",
          "=\"94-1234567\"",
          "KVP-2231-0457 (21.0.3)",
          "2025",
          "US",
          "LLC",
          "Active",
          "Form 1120",
          "1700000000",
          "C:\\Company\\riverbend.db",
          "=\"0123-456\"",
          "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
          "Kelvane Pro 2025",
          "Pro",
          "C:\\Program Files\\Kelvane",
          "Enhanced Payroll"};
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The NUL goes between fields and not after the last one, because a trailing NUL would read as
    // one more, empty, field.
    if (i > 0) record.push_back('\0');
    record.append(fields[i]);
  }
  return record;
}

std::string Lines(const std::string& record, std::string_view delimiter = ",") {
  std::string bytes;
  auto output = MemoryOutput(bytes);
  TextLineWriter lines(*output, delimiter);
  WriteCompanyTextLines(record, lines);
  // Finish has to come before the return: the result may be made before the locals are destroyed,
  // and bytes written that late could miss it. The output refers to the string, which is declared
  // first and so outlives it.
  lines.Finish();
  return bytes;
}

TEST(CompanyTextLines, OneLinePerFieldWithTheRegistrationAndCreationTimeExpanded) {
  // The 22 fields after the count give 26 lines: field 10 becomes four (registration, major,
  // minor, release) and field 16 becomes two (the number and its time). The registration keeps the
  // blank before the parenthesis, and that trailing blank is why it is quoted. 1700000000 seconds
  // after the start of 1970 are 19675 days and 80000 seconds, hence 22:13:20.
  EXPECT_EQ(Lines(Joined(CompanyFields())),
            "KVLegalCompanyName,\"Riverbend Landscape Services, Inc.\"\r\n"
            "KVLegalAddress1,1200 Main St\r\n"
            "KVLegalAddress2,\r\n"
            "KVLegalCity,Sacramento\r\n"
            "KVLegalState,CA\r\n"
            "KVLegalZip,95814\r\n"
            "KVCurrentFiscalYear,January\r\n"
            "KVFederalID,94-1234567\r\n"
            "KVRegistrationNumber,\"KVP-2231-0457 \"\r\n"
            "KVMajorVersion,21\r\n"
            "KVMinorVersion,0\r\n"
            "KVRelease,3\r\n"
            "KVCurrentTaxYear,2025\r\n"
            "KVLegalCountry,US\r\n"
            "KVCompanyType,LLC\r\n"
            "KVPayrollSubStatus,Active\r\n"
            "KVTaxFormName,Form 1120\r\n"
            "KVCreateID,1700000000\r\n"
            "KVCreateTime,2023-11-14T22:13:20\r\n"
            "KVFileName,C:\\Company\\riverbend.db\r\n"
            "KVSerialNumber,0123-456\r\n"
            "KVCoFileGUID,{6F9619FF-8B86-D011-B42D-00C04FC964FF}\r\n"
            "KVProductFullName,Kelvane Pro 2025\r\n"
            "KVProductSKUName,Pro\r\n"
            "KVStartupDirectory,C:\\Program Files\\Kelvane\r\n"
            "KVPayrollSub,Enhanced Payroll\r\n");
}

struct FieldCase {
  const char* name;
  std::size_t field;  // 1-based, as in the record
  std::string value;
  std::string lines;  // the lines that field gives
};

// The lines field 10 or 16 gives: those between the lines of its neighbours.
std::string LinesOfField(std::size_t field, const std::string& value) {
  auto fields = CompanyFields();
  fields[field - 1] = value;
  const std::string all = Lines(Joined(fields));
  // Any field number other than 10 is treated as 16, so a case for another field needs its own
  // neighbours here.
  const std::string previous = field == 10 ? "KVFederalID," : "KVTaxFormName,";
  const std::string next = field == 10 ? "\r\nKVCurrentTaxYear," : "\r\nKVFileName,";
  // The search runs from the previous field's name to the end of its line, and adding 2 steps over
  // the CR LF to the first line of the field under test.
  const std::size_t begin = all.find("\r\n", all.find(previous)) + 2;
  // The match for the next name starts at the CR LF that ends this field's last line. Adding 2
  // keeps that line end in the result, so the expected text is made of whole lines.
  return all.substr(begin, all.find(next) + 2 - begin);
}

TEST(CompanyTextLines, RegistrationAndCreationTimeCases) {
  const FieldCase cases[] = {
      {"version of four parts", 10, "ABC (21.0.3.7)",
       "KVRegistrationNumber,\"ABC \"\r\nKVMajorVersion,21\r\nKVMinorVersion,0\r\nKVRelease,3.7\r\n"},
      {"version of one part", 10, "ABC(7)",
       "KVRegistrationNumber,ABC\r\nKVMajorVersion,7\r\nKVMinorVersion,\r\nKVRelease,\r\n"},
      {"no parenthesis", 10, "KVP-2231-0457", "KVRegistrationNumber,KVP-2231-0457\r\n"},
      {"parenthesis first", 10, "(21.0.3)", "KVRegistrationNumber,(21.0.3)\r\n"},
      {"each part quoted on its own", 10, "Pro, \"Plus\" (1.2.3)",
       "KVRegistrationNumber,\"Pro, \"\"Plus\"\" \"\r\nKVMajorVersion,1\r\nKVMinorVersion,2\r\nKVRelease,3\r\n"},
      {"text mark around the registration", 10, "=\"X (12.0.4)\"",
       "KVRegistrationNumber,\"X \"\r\nKVMajorVersion,12\r\nKVMinorVersion,0\r\nKVRelease,4\r\n"},
      {"creation time empty", 16, "", "KVCreateID,\r\n"},
      {"creation time not a number", 16, "soon", "KVCreateID,soon\r\n"},
      {"creation time at the epoch", 16, "0", "KVCreateID,0\r\nKVCreateTime,1970-01-01T00:00:00\r\n"},
      {"creation time before the epoch", 16, "-86400", "KVCreateID,-86400\r\nKVCreateTime,1969-12-31T00:00:00\r\n"},
      {"creation time with the text mark", 16, "=\"1700000000\"",
       "KVCreateID,1700000000\r\nKVCreateTime,2023-11-14T22:13:20\r\n"},
      {"creation time beyond the calendar", 16, "1e12", "KVCreateID,1e12\r\n"},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(LinesOfField(c.field, c.value), c.lines) << c.name;
}

TEST(CompanyTextLines, ShortAndLongRecords) {
  using textexport_test::Record;
  // Five fields without a NUL after the fifth: the four after the count.
  EXPECT_EQ(Lines(Record({"0", "Name", "Street", "", "City"})),
            "KVLegalCompanyName,Name\r\nKVLegalAddress1,Street\r\nKVLegalAddress2,\r\nKVLegalCity,City\r\n");
  // A trailing NUL is one more, empty, field.
  EXPECT_EQ(Lines(Record({"0", "Name", ""})), "KVLegalCompanyName,Name\r\nKVLegalAddress1,\r\n");
  EXPECT_EQ(Lines("17"), "");  // the count alone
  // Fields after the 23rd have no name and are not written.
  auto fields = CompanyFields();
  const std::string all = Lines(Joined(fields));
  // This becomes field 24, one past the last named field, and the output must stay identical.
  fields.push_back("extra");
  EXPECT_EQ(Lines(Joined(fields)), all);
}

TEST(CompanyTextLines, ValuesAreQuotedForTheDelimiterInUse) {
  auto fields = CompanyFields();
  // The value has a semicolon but no comma, so its quotation marks can come from the delimiter
  // passed in and not from a fixed comma.
  fields[1] = "Smith; Jones";
  const std::string lines = Lines(Joined(fields), ";");
  EXPECT_EQ(lines.substr(0, lines.find("\r\n")), "KVLegalCompanyName;\"Smith; Jones\"");
  EXPECT_NE(lines.find("KVLegalAddress1;1200 Main St\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velmora::textexport
