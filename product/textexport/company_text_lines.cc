#include "product/textexport/company_text_lines.h"

#include <string>

#include "platform/sys/convert.h"
#include "product/acquire/record_file.h"
#include "product/util/strings.h"

namespace velmora::textexport {
namespace {

enum class CompanyLines {
  kValue,         // one line with the field
  kRegistration,  // the whole text, or the product code and the version's three parts
  kCreationTime,  // the field, then the time it stands for
};

struct CompanyField {
  std::string_view name;
  CompanyLines lines = CompanyLines::kValue;
};

// Fields 2 to 23 of the company record, in their order.
constexpr CompanyField kCompanyFields[] = {
    {"KVLegalCompanyName"},  {"KVLegalAddress1"},  {"KVLegalAddress2"},
    {"KVLegalCity"},         {"KVLegalState"},     {"KVLegalZip"},
    {"KVCurrentFiscalYear"}, {"KVFederalID"},      {"KVRegistrationNumber", CompanyLines::kRegistration},
    {"KVCurrentTaxYear"},    {"KVLegalCountry"},   {"KVCompanyType"},
    {"KVPayrollSubStatus"},  {"KVTaxFormName"},    {"KVCreateID", CompanyLines::kCreationTime},
    {"KVFileName"},          {"KVSerialNumber"},   {"KVCoFileGUID"},
    {"KVProductFullName"},   {"KVProductSKUName"}, {"KVStartupDirectory"},
    {"KVPayrollSub"},
};
static_assert(std::size(kCompanyFields) == 22);

constexpr std::string_view kVersionPartNames[] = {"KVMajorVersion", "KVMinorVersion", "KVRelease"};

// "CODE (major.minor.release)": the code (before the first "(", blanks kept)
// and the version's parts split at full stops, the release taking the rest.
// A text without "(" after its first character is written whole.
void WriteRegistration(std::string_view name, std::string_view text, TextLineWriter& lines) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || open == 0) {
    lines.WriteNameValueLine(name, text);
    return;
  }
  lines.WriteNameValueLine(name, text.substr(0, open));
  // The closing parenthesis is dropped.
  std::string rest(text.substr(open + 1, text.size() - open - 2));
  for (std::size_t part = 0; part + 1 < std::size(kVersionPartNames); ++part) {
    std::string after;
    lines.WriteNameValueLine(kVersionPartNames[part], util::SplitAtDelimiter(rest, after, "."));
    rest = std::move(after);
  }
  lines.WriteNameValueLine(kVersionPartNames[std::size(kVersionPartNames) - 1], rest);
}

// The field, then "KVCreateTime" with the time when the field is a number of
// seconds since 1970-01-01 00:00 (no time-zone shift) within the calendar.
void WriteCreationTime(std::string_view name, std::string_view text, TextLineWriter& lines) {
  lines.WriteNameValueLine(name, text);
  const auto seconds = velsys::ParseNumber(text);
  if (!seconds) return;
  const std::string when = velsys::FormatIsoDateTime(velsys::DateFromUnixSeconds(*seconds));
  if (!when.empty()) lines.WriteNameValueLine("KVCreateTime", when);
}

}  // namespace

void WriteCompanyTextLines(std::string_view record, TextLineWriter& lines) {
  std::size_t next = acquire::NextField(record, 1).next;  // field 1, the count
  std::string unwrapped;
  for (const CompanyField& field : kCompanyFields) {
    if (next == 0) break;
    const acquire::Field value = acquire::NextField(record, next);
    next = value.next;
    // Unwrapped before it is split, so that each part is quoted on its own
    // and reads back whole.
    const std::string_view text = UnwrapTextField(value.text, unwrapped);
    switch (field.lines) {
      case CompanyLines::kValue: lines.WriteNameValueLine(field.name, text); break;
      case CompanyLines::kRegistration: WriteRegistration(field.name, text, lines); break;
      case CompanyLines::kCreationTime: WriteCreationTime(field.name, text, lines); break;
    }
  }
}

}  // namespace velmora::textexport
