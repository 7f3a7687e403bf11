#include "product/xmlexport/record_writer.h"

#include <charconv>
#include <cstring>

#include "platform/sys/convert.h"
#include "product/util/strings.h"
#include "product/xmlexport/date_text.h"
#include "product/xmlexport/markup_fragment.h"
#include "product/xmlexport/table_helpers.h"
#include "product/xmlexport/xml_text.h"

namespace velmora::xmlexport {
namespace {

// The name without its last `count` characters (the row element of a table
// column: EARNINGS_ITEMS gives EARNINGS_ITEM).
std::string WithoutLast(std::string_view name, std::size_t count) {
  return std::string(name.substr(0, name.size() > count ? name.size() - count : 0));
}

// A text that looks like a date to a column whose caption merely contains
// DATE: 6 to 10 characters with "/" or "-".
bool LooksLikeDate(std::string_view value) {
  return value.size() >= 6 && value.size() <= 10 && value.find_first_of("/-") != std::string_view::npos;
}

char* Copy(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

bool IsBounded(ValueTreatment treatment) {
  switch (treatment) {
    case ValueTreatment::kItemTable:
    case ValueTreatment::kTaxTable:
    case ValueTreatment::kDirectDepositTable:
    case ValueTreatment::kTaxLaws: return false;
    default: return true;
  }
}

constexpr std::string_view kIndexOpen = "<Record_Set_Index>";
constexpr std::string_view kIndexClose = "</Record_Set_Index>\n";
constexpr std::size_t kMaxIndexDigits = 11;
constexpr std::string_view kCustomFieldClose = "</Value>\n</Custom_Field>\n";

// A record element's markup around each value is copied in a fixed number of
// bytes, which the compiler does in a couple of moves instead of a call per
// tag: the markup is kept with that many NULs after it, and the element's
// room has that many bytes to spare for the copy's overrun, which what is
// written next overwrites.
constexpr std::size_t kMarkupPadding = 32;

std::string PaddedMarkup(std::string_view markup) {
  std::string padded(markup);
  padded.append(kMarkupPadding, '\0');
  return padded;
}

char* CopyMarkup(char* out, const std::string& padded) {
  const std::size_t size = padded.size() - kMarkupPadding;
  if (size <= kMarkupPadding) {
    std::memcpy(out, padded.data(), kMarkupPadding);
  } else {
    std::memcpy(out, padded.data(), size);
  }
  return out + size;
}

}  // namespace

RecordWriter::RecordWriter(std::span<const ColumnName> columns, std::string_view recordSetName, bool transactionMode)
    : transaction_mode_(transactionMode) {
  record_open_ = "<" + std::string(recordSetName) + ">\n";
  record_close_ = "</" + std::string(recordSetName) + ">";
  fixed_bytes_ = record_open_.size() + kIndexOpen.size() + kMaxIndexDigits + kIndexClose.size() + 1 +
                 record_close_.size() + 2 + kMarkupPadding;
  plans_.reserve(columns.size());
  for (const ColumnName& column : columns) {
    ColumnPlan plan;
    plan.caption = UpperAscii(util::TrimSpaces(column.name));
    plan.open_tag = "<" + column.element + ">";
    plan.close_tag = "</" + column.element + ">\n";
    plan.treatment = TreatmentOf(plan.caption);
    plan.bounded = IsBounded(plan.treatment);
    switch (plan.treatment) {
      case ValueTreatment::kItemTable: plan.table_row = WithoutLast(column.element, 1); break;
      case ValueTreatment::kTaxTable: plan.table_row = WithoutLast(column.element, 2); break;
      case ValueTreatment::kDirectDepositTable: plan.table_row = "DD_Account"; break;
      default: break;
    }
    plan.category = CategoryOf(plan.caption);
    plan.address = FindAddressRoute(plan.caption, recordSetName);
    has_addresses_ = has_addresses_ || plan.address;
    if (const auto custom = CustomFieldOf(column.name)) {
      plan.custom_field = true;
      plan.custom_open = "<Custom_Field>\n<Index>" + XmlEscape(custom->index) + "</Index>\n<Name>" +
                         XmlEscape(custom->label) + "</Name>\n<Value>";
    }
    plan.markup_before = PaddedMarkup(plan.custom_field ? std::string_view(plan.custom_open) : plan.open_tag);
    plan.markup_after = PaddedMarkup(plan.custom_field ? kCustomFieldClose : std::string_view(plan.close_tag));
    fixed_bytes_ += plan.markup_before.size() + plan.markup_after.size() - 2 * kMarkupPadding;
    fixed_bytes_ += kIsoDateTimeSize;  // a date may be longer than its text
    plans_.push_back(std::move(plan));
  }
}

char* RecordWriter::WriteValue(const ColumnPlan& plan, std::string_view raw, char* out) {
  switch (plan.treatment) {
    case ValueTreatment::kDate:
    case ValueTreatment::kDateTime:
      if (!raw.empty()) {
        if (char* end = WriteIsoDateOfText(out, raw, plan.treatment == ValueTreatment::kDateTime)) return end;
      }
      break;
    case ValueTreatment::kLooseDate:
      if (LooksLikeDate(raw)) {
        if (char* end = WriteIsoDateOfText(out, raw, false)) return end;
      }
      break;
    case ValueTreatment::kMarkup:
      if (IsWellFormedFragment(raw)) return WriteMarkupFragment(out, raw);
      break;
    case ValueTreatment::kTaxLine: return WriteXmlEscaped(out, WithoutAngleBrackets(raw));
    default: break;
  }
  return WriteXmlEscaped(out, raw);
}

void RecordWriter::TreatValue(const ColumnPlan& plan, std::string_view raw, std::string& target) {
  switch (plan.treatment) {
    case ValueTreatment::kItemTable:
    case ValueTreatment::kTaxTable:
    case ValueTreatment::kDirectDepositTable: target.append(TableXml(plan.table_row, raw)); return;
    case ValueTreatment::kTaxLaws: target.append(TaxLawsXml(raw)); return;
    default: break;
  }
  const std::size_t old_size = target.size();
  target.resize(old_size + raw.size() * kEscapedBytesPerByte + kIsoDateTimeSize);
  char* const end = WriteValue(plan, raw, target.data() + old_size);
  target.resize(static_cast<std::size_t>(end - target.data()));
}

bool RecordWriter::TestTransactionId(std::string_view raw, TransactionState& state, DocumentOutput& out) {
  const std::optional<double> number = velsys::ParseNumber(raw);
  if (state.open && number && state.id && *number == static_cast<double>(*state.id)) return false;
  // A new transaction: the open one ends before this record's own output.
  CloseTransaction(state, out);
  state.open = true;
  // An id that is no number, or none that fits 32 bits, leaves the id as it
  // was: the transaction it opens is closed by the next record in any case
  // unless that one carries the earlier id again.
  if (number) {
    if (const auto id = velsys::RoundToInt32(*number)) state.id = *id;
  }
  return true;
}

char* RecordWriter::WriteRecordStart(char* out, std::int32_t recordNumber) const {
  out = Copy(out, record_open_);
  out = Copy(out, kIndexOpen);
  out = std::to_chars(out, out + kMaxIndexDigits, recordNumber).ptr;
  return Copy(out, kIndexClose);
}

void RecordWriter::WriteTransactionRecord(std::string_view record, std::int32_t recordNumber, TransactionState& state,
                                          DocumentOutput& out) {
  if (transaction_mode_) {
    WriteGroupedRecord(record, recordNumber, state, out);
  } else {
    WriteRecordElement(record, recordNumber, out);
  }
}

void RecordWriter::WriteRecordElement(std::string_view record, std::int32_t recordNumber, DocumentOutput& out) {
  // Room for the whole element with every value at its longest, so that the
  // element is written once, in place.
  const std::size_t room = fixed_bytes_ + record.size() * kEscapedBytesPerByte;
  char* at = WriteRecordStart(out.Reserve(room), recordNumber);
  addresses_.Clear();
  std::size_t position = 1;
  for (std::size_t field = 0; position != 0; ++field) {
    const acquire::Field next = NextFieldUnwrapped(record, position, unwrapped_);
    position = next.next;
    if (field >= plans_.size()) continue;  // a field beyond the last caption
    const ColumnPlan& plan = plans_[field];
    if (plan.address) {
      TreatValue(plan, next.text, addresses_.BeginElement(*plan.address));
      addresses_.EndElement(*plan.address);
      continue;
    }
    at = CopyMarkup(at, plan.markup_before);
    if (plan.bounded) {
      at = WriteValue(plan, next.text, at);
    } else {
      value_.clear();
      TreatValue(plan, next.text, value_);
      out.Commit(at);
      at = Copy(out.Reserve(value_.size() + room), value_);
    }
    at = CopyMarkup(at, plan.markup_after);
  }
  *at++ = '\n';
  out.Commit(at);
  if (has_addresses_) {
    blocks_.clear();
    addresses_.BuildAddressBlocks(blocks_);
    out.Append(blocks_);
  }
  out.Append(record_close_);
  out.EndBlock();
}

void RecordWriter::WriteGroupedRecord(std::string_view record, std::int32_t recordNumber, TransactionState& state,
                                      DocumentOutput& out) {
  detail_.clear();
  properties_.clear();
  addresses_.Clear();
  bool starts_transaction = false;
  // Only a record's first id column is tested: a second one (a master id
  // beside the transaction id) would otherwise close a transaction twice.
  bool id_tested = false;
  std::size_t position = 1;
  for (std::size_t field = 0; position != 0; ++field) {
    const acquire::Field next = NextFieldUnwrapped(record, position, unwrapped_);
    position = next.next;
    if (field >= plans_.size()) continue;
    const ColumnPlan& plan = plans_[field];
    value_.clear();
    TreatValue(plan, next.text, value_);
    if (plan.treatment == ValueTreatment::kTransactionId && !id_tested) {
      id_tested = true;
      if (TestTransactionId(next.text, state, out)) starts_transaction = true;
    }
    if (plan.address) {
      addresses_.Append(*plan.address, value_);
      continue;
    }
    // A transaction-level field reaches the properties only once its record
    // has shown that it starts a transaction; custom fields are detail fields.
    const bool transaction_level =
        plan.category == FieldCategory::kTransaction || plan.category == FieldCategory::kBoth;
    if (transaction_level && starts_transaction) AppendElement(properties_, plan, value_);
    if (plan.category == FieldCategory::kDetail || plan.category == FieldCategory::kBoth) {
      AppendElement(detail_, plan, value_);
    }
  }
  properties_.push_back('\n');
  addresses_.BuildAddressBlocks(properties_);
  if (starts_transaction) {
    out.Append("<Transaction>\n<Transaction_Properties>\n");
    out.Append(properties_);
    out.Append("</Transaction_Properties>");
    out.EndBlock();
  }
  out.Commit(WriteRecordStart(out.Reserve(fixed_bytes_), recordNumber));
  out.Append(detail_);
  out.Append(record_close_);
  out.EndBlock();
}

void RecordWriter::AppendElement(std::string& text, const ColumnPlan& plan, std::string_view value) {
  text.append(plan.open_tag);
  text.append(value);
  text.append(plan.close_tag);
}

void RecordWriter::CloseTransaction(TransactionState& state, DocumentOutput& out) {
  if (!state.open) return;
  out.WriteLine("</Transaction>");
  state.open = false;
}

}  // namespace velmora::xmlexport
