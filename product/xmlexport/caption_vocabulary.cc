/*
 * Answers two separate questions about a column caption from constant tables: how its values are
 * rewritten, and at which level of a transaction it is written. TreatmentOf walks a table of pairs
 * and falls back on a substring test; CategoryOf searches two lists of names and falls back on the
 * detail level. A caption may stand in the tables for one question, for both or for neither, so a
 * new caption may need an entry for each. Matching is byte for byte: a caption that was not
 * trimmed and upper-cased first is not refused but gets a fallback answer.
 */
#include "product/xmlexport/caption_vocabulary.h"

#include <algorithm>
#include <iterator>

namespace velmora::xmlexport {
namespace {

using V = ValueTreatment;

// One row of the table below. The caption has to be stored trimmed and in upper case, because a
// row in another form would never equal a normalised caption.
struct CaptionTreatment {
  std::string_view caption;
  ValueTreatment treatment;
};

// A caption that contains "DATE" still needs a row here to count as a true date column: SHIP_DATE
// is listed and gets kDate, whereas ORDER_DATE is not and ends as kLooseDate. Captions without
// those letters, such as BIRTHDAY or JOB_END, would be plain text without their row. The first
// match wins, so a second row for the same caption would have no effect.
constexpr CaptionTreatment kTreatments[] = {
    {"DATE", V::kDate},
    {"SERVICEDATE", V::kDate},
    {"SERVICE_DATE", V::kDate},
    {"PAID_THROUGH", V::kDate},
    {"THROUGH_DATE", V::kDate},
    {"BIRTH_DATE", V::kDate},
    {"BIRTHDAY", V::kDate},
    {"ORIG_HIRE_DATE", V::kDate},
    {"HIRE_DATE", V::kDate},
    {"RELEASED_DATE", V::kDate},
    {"RELEASE_DATE", V::kDate},
    {"TERMINATION_DATE", V::kDate},
    {"DUE_DATE", V::kDate},
    {"SICK_ACCRUAL_YEAR_START", V::kDate},
    {"VACATION_ACCRUAL_YEAR_START", V::kDate},
    {"JOB_START", V::kDate},
    {"JOB_PROJECTED_END", V::kDate},
    {"JOB_END", V::kDate},
    {"JOB_START_DATE", V::kDate},
    {"JOB_PROJ_END_DATE", V::kDate},
    {"JOB_END_DATE", V::kDate},
    {"SHIP_DATE", V::kDate},
    {"PAY_PERIOD_START", V::kDate},
    {"PAY_START_DATE", V::kDate},
    {"PAY_START", V::kDate},
    {"PAY_PERIOD_END", V::kDate},
    {"PAY_END_DATE", V::kDate},
    {"PAY_END", V::kDate},
    {"LAST_PAY_DATE", V::kDate},
    {"LAST_CHECK_DATE", V::kDate},
    {"CARD_EXP_DATE", V::kDate},
    {"LAST_MODIFIED", V::kDateTime},
    {"MOD_TIME_STAMP", V::kDateTime},
    {"MOD_TIME", V::kDateTime},
    {"EARNINGS_ITEMS", V::kItemTable},
    {"OTHER_ITEMS", V::kItemTable},
    {"OTHER_STATE_TAXES", V::kTaxTable},
    {"OTHER_TAXES", V::kTaxTable},
    {"DD_ITEMS", V::kDirectDepositTable},
    {"IMPACTS_LAWS", V::kTaxLaws},
    {"LINKED_TARGETS", V::kMarkup},
    {"LINKS", V::kMarkup},
    {"TAX_LINE", V::kTaxLine},
    {"TAX_FORM_NAME", V::kTaxLine},
    {"TRANS_ID", V::kTransactionId},
    {"TRANSID", V::kTransactionId},
    {"MASTER_ID", V::kTransactionId},
    {"MASTERID", V::kTransactionId},
};

// The transaction-level captions; every other caption not in kBothLevels is a
// detail field.
constexpr std::string_view kTransactionLevel[] = {
    // The transaction's id and type.
    "TRANS_ID",
    "TRANSID",
    "MASTER_ID",
    "MASTERID",
    "TRANSACTION_TYPE",
    "TRANS_TYPE",
    "TYPE",
    // Its dates.
    "DATE",
    "DUE_DATE",
    "OVERDUE_DAYS",
    "THROUGH_DATE",
    // Its account and representative.
    "TRANSACTION_ACCOUNT",
    "TRANSACTION_ACCOUNT_NAME",
    "TRANSACTION_ACCOUNT_TYPE",
    "SALES_REP",
    "REP",
    // Its name.
    "TRANSACTION_NAME",
    "NAME",
    "TRANSACTION_COMPANY_NAME",
    "COMPANY_NAME",
    "NAME_TYPE",
    "TRANSACTION_NAME_SUBTYPE",
    "NAME_SUBTYPE",
    "TRANSACTION_FIRST_NAME",
    "FIRST_NAME",
    "TRANSACTION_MI",
    "MI",
    "TRANSACTION_LAST_NAME",
    "LAST_NAME",
    "TRANSACTION_NAME_IS1099VENDOR",
    "IS1099VENDOR",
    "TRANSACTION_NAME_EMAIL",
    "EMAIL",
    "SALUTATION",
    // The employee's withholding.
    "SICK_BALANCE",
    "VACATION_BALANCE",
    "FEDERAL_FILING_STATUS",
    "FED_FILING_STATUS",
    "FEDERAL_STATUS",
    "FED_STATUS",
    "FEDERAL_ALLOWANCES",
    "FED_ALLOWANCES",
    "FED_ALLOW",
    "FEDERAL_EXTRA",
    "FED_EXTRA",
    "HAS_AEIC",
    "HAS_FUTA",
    "HAS_MCARE",
    "HAS_MEDICARE",
    "HAS_SS",
    "HAS_SOCIAL_SECURITY",
    "STATE_FILING_STATUS",
    "STATE_STATUS",
    "STATE_ALLOWANCES",
    "STATE_ALLOW",
    "STATE_EXTRA",
    "HAS_SDI",
    "HAS_SUI",
    "STATE_WORKED",
    "WORKED_STATE",
    "WITHHOLDING_STATE",
    "STATE_WITHHOLDING",
    "STATE_MISC1",
    "STATE_MISC2",
    "STATE_MISC3",
    // The name's custom fields.
    "TRANSACTION_NAME_CUSTOM_1",
    "TRANSACTION_NAME_CUSTOM_2",
    "TRANSACTION_NAME_CUSTOM_3",
    "TRANSACTION_NAME_CUSTOM_4",
    "TRANSACTION_NAME_CUSTOM_5",
    "TRANSACTION_NAME_CUSTOM_6",
    "TRANSACTION_NAME_CUSTOM_7",
    "TRANSACTION_NAME_CUSTOM_8",
    "TRANSACTION_NAME_CUSTOM_9",
    "TRANSACTION_NAME_CUSTOM_10",
    "TRANSACTION_NAME_CUSTOM_11",
    "TRANSACTION_NAME_CUSTOM_12",
    "TRANSACTION_NAME_CUSTOM_13",
    "TRANSACTION_NAME_CUSTOM_14",
    "TRANSACTION_NAME_CUSTOM_15",
    "CUSTOM_1",
    "CUSTOM_2",
    "CUSTOM_3",
    "CUSTOM_4",
    "CUSTOM_5",
    "CUSTOM_6",
    "CUSTOM_7",
    "CUSTOM_8",
    "CUSTOM_9",
    "CUSTOM_10",
    "CUSTOM_11",
    "CUSTOM_12",
    "CUSTOM_13",
    "CUSTOM_14",
    "CUSTOM_15",
    // Changes and terms.
    "LAST_MODIFIED",
    "MOD_TIME_STAMP",
    "MOD_TIME",
    "TERMS",
    // Accruals and the pay period.
    "ACCRUED_VAC",
    "ACCRUED_VACATION",
    "ACCRUED_SICK",
    "ACCRUED_VAC_MIN",
    "ACCRUED_VACATION_MIN",
    "ACCRUED_SICK_MIN",
    "PAY_PERIOD_START",
    "PAY_START_DATE",
    "PAY_START",
    "PAY_PERIOD_END",
    "PAY_END_DATE",
    "PAY_END",
    // Calendar parts of the date.
    "MONTH",
    "MO",
    "MONTH_13",
    "MONTH13",
    "MO13",
    "MONTH_445",
    "MONTH445",
    "MO445",
    "YEAR",
    "YR",
    "WEEK_END_YEAR",
    "WEEK_END_YR",
    "DAY",
    "DY",
    "WEEKDAY",
    "WKDY",
    "WK_DY",
    "DOW",
    "QUARTER",
    "QTR",
    "WEEK",
    "WK",
    "WEEKENDWEEK",
    "WEEK_END_WEEK",
    "WEEK_END_WK",
    // The employee.
    "SSN",
    "EMPLOYEE_NUMBER",
    "EMPLOYEE_ID",
    "ACCOUNT_ID",
    "BIRTH_DATE",
    "BIRTHDAY",
    "HIRE_DATE",
    "RELEASE_DATE",
    "TERMINATION_DATE",
    "LAST_PAY_DATE",
    "GENDER",
    "SEX",
    "HAS_PENSION_PLAN",
    "PENSION_PLAN",
};

// None of these stands in kTransactionLevel, and that has to stay so: CategoryOf asks that list
// first, so a caption in both would be written once per transaction and vanish from the detail
// records.
constexpr std::string_view kBothLevels[] = {
    "NUM", "DOCNUM", "DOC_NUM", "DOCUMENT_NUM", "DOCUMENT_NUMBER", "PAYMENT_METHOD", "PAY_METHOD",
};

// Takes the table by reference so that it stays an array of known length; by value it would decay
// to a pointer and std::end would not compile. Whole captions are compared, so CUSTOM_1 does not
// match CUSTOM_10, and CUSTOM_16 is not found.
template <class Range>
bool Contains(const Range& captions, std::string_view caption) {
  return std::find(std::begin(captions), std::end(captions), caption) != std::end(captions);
}

}  // namespace

// The answer depends on the caption alone, so it can be asked once per column instead of once per
// value.
ValueTreatment TreatmentOf(std::string_view caption) {
  for (const CaptionTreatment& entry : kTreatments) {
    if (entry.caption == caption) return entry.treatment;
  }
  // Reached when no row matched. The letters may stand anywhere, so UPDATED_BY is a loose date
  // too.
  return caption.find("DATE") != std::string_view::npos ? V::kLooseDate : V::kPlain;
}

FieldCategory CategoryOf(std::string_view caption) {
  if (Contains(kTransactionLevel, caption)) return FieldCategory::kTransaction;
  if (Contains(kBothLevels, caption)) return FieldCategory::kBoth;
  // Unlisted captions end here. SERVICEDATE and JOB_START, for example, have a date treatment but
  // stand in neither level list, so they are detail fields.
  return FieldCategory::kDetail;
}

}  // namespace velmora::xmlexport
