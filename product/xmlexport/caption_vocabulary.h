// The captions the record writer knows: how a column's values are rewritten,
// and, in transaction mode, whether a column belongs to the transaction, to
// each detail record, or to both. Captions are compared trimmed and
// upper-cased, exactly.
#pragma once

#include <string_view>

namespace velmora::xmlexport {

enum class ValueTreatment {
  kDate,                // a readable date as "YYYY-MM-DD", then escaped
  kDateTime,            // a readable date as "YYYY-MM-DDThh:mm:ss", then escaped
  kItemTable,           // a colon table, rows named after the column less one character
  kTaxTable,            // a colon table, rows named after the column less two characters
  kDirectDepositTable,  // a colon table, rows named "DD_Account"
  kTaxLaws,             // a tax-law list
  kMarkup,              // markup, kept as it is (when it is well-formed)
  kTaxLine,             // one "<" and one ">" around the value dropped, then escaped
  kTransactionId,       // escaped, and tested for the start of a transaction
  kLooseDate,           // a date-looking text as "YYYY-MM-DD", anything else escaped
  kPlain,               // escaped
};

// The treatment of the first rule whose captions match; kLooseDate for any
// other caption that contains "DATE", kPlain for the rest.
ValueTreatment TreatmentOf(std::string_view caption);

enum class FieldCategory {
  kTransaction,  // written once per transaction, in its properties
  kBoth,         // in the properties and in every detail record
  kDetail,       // in every detail record
};

FieldCategory CategoryOf(std::string_view caption);

}  // namespace velmora::xmlexport
