#include "product/xmlexport/record_writer.h"

#include <charconv>

#include "platform/sys/convert.h"
#include "product/util/strings.h"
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

}  // namespace

RecordWriter::RecordWriter(std::span<const ColumnName> columns, std::string_view recordSetName, bool transactionMode)
    : transaction_mode_(transactionMode) {
  record_open_ = "<" + std::string(recordSetName) + ">\n";
  record_close_ = "</" + std::string(recordSetName) + ">";
  plans_.reserve(columns.size());
  for (const ColumnName& column : columns) {
    ColumnPlan plan;
    plan.caption = UpperAscii(util::TrimSpaces(column.name));
    plan.open_tag = "<" + column.element + ">";
    plan.close_tag = "</" + column.element + ">\n";
    plan.treatment = TreatmentOf(plan.caption);
    switch (plan.treatment) {
      case ValueTreatment::kItemTable: plan.table_row = WithoutLast(column.element, 1); break;
      case ValueTreatment::kTaxTable: plan.table_row = WithoutLast(column.element, 2); break;
      case ValueTreatment::kDirectDepositTable: plan.table_row = "DD_Account"; break;
      default: break;
    }
    plan.category = CategoryOf(plan.caption);
    plan.address = FindAddressRoute(plan.caption, recordSetName);
    const std::string& name = column.name;
    plan.custom_field = name.size() >= 5 && name.compare(0, 2, "CF") == 0 && name[4] == '_';
    if (plan.custom_field) {
      plan.custom_index = XmlEscape(std::string_view(name).substr(2, 2));
      plan.custom_label = XmlEscape(std::string_view(name).substr(5));
    }
    plans_.push_back(std::move(plan));
  }
}

void RecordWriter::TreatValue(const ColumnPlan& plan, std::string_view raw) {
  value_.clear();
  switch (plan.treatment) {
    case ValueTreatment::kDate:
    case ValueTreatment::kDateTime:
      if (const auto date = raw.empty() ? std::nullopt : velsys::ParseDate(raw)) {
        value_ = plan.treatment == ValueTreatment::kDate ? velsys::FormatIsoDate(*date)
                                                         : velsys::FormatIsoDateTime(*date);
        if (!value_.empty()) return;  // ASCII digits and separators: nothing to escape
      }
      break;
    case ValueTreatment::kLooseDate:
      if (LooksLikeDate(raw)) {
        if (const auto date = velsys::ParseDate(raw)) {
          value_ = velsys::FormatIsoDate(*date);
          if (!value_.empty()) return;
        }
      }
      break;
    case ValueTreatment::kItemTable:
    case ValueTreatment::kTaxTable:
    case ValueTreatment::kDirectDepositTable:
      value_ = TableXml(plan.table_row, raw);
      return;
    case ValueTreatment::kTaxLaws:
      value_ = TaxLawsXml(raw);
      return;
    case ValueTreatment::kMarkup:
      AppendMarkupValue(value_, raw);
      return;
    case ValueTreatment::kTaxLine:
      AppendXmlEscaped(value_, WithoutAngleBrackets(raw));
      return;
    case ValueTreatment::kTransactionId:
    case ValueTreatment::kPlain:
      break;
  }
  AppendXmlEscaped(value_, raw);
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

void RecordWriter::AppendElement(std::string& text, const ColumnPlan& plan, std::string_view value) {
  text.append(plan.open_tag);
  text.append(value);
  text.append(plan.close_tag);
}

void RecordWriter::Place(const ColumnPlan& plan, bool startsTransaction) {
  if (transaction_mode_) {
    const bool transaction_level =
        plan.category == FieldCategory::kTransaction || plan.category == FieldCategory::kBoth;
    if (transaction_level && startsTransaction) AppendElement(properties_, plan, value_);
    if (plan.category == FieldCategory::kDetail || plan.category == FieldCategory::kBoth) {
      AppendElement(detail_, plan, value_);
    }
    return;
  }
  if (plan.custom_field) {
    detail_.append("<Custom_Field>\n<Index>");
    detail_.append(plan.custom_index);
    detail_.append("</Index>\n<Name>");
    detail_.append(plan.custom_label);
    detail_.append("</Name>\n<Value>");
    detail_.append(value_);
    detail_.append("</Value>\n</Custom_Field>\n");
    return;
  }
  AppendElement(detail_, plan, value_);
}

void RecordWriter::WriteTransactionRecord(std::string_view record, std::int32_t recordNumber,
                                          TransactionState& state, DocumentOutput& out) {
  char number[16];
  const auto number_end = std::to_chars(number, number + sizeof number, recordNumber).ptr;
  detail_.assign("<Record_Set_Index>");
  detail_.append(number, number_end);
  detail_.append("</Record_Set_Index>\n");
  properties_.clear();
  addresses_.Clear();
  bool starts_transaction = false;
  // Only a record's first id column is tested: a second one (a master id
  // beside the transaction id) would otherwise close a transaction twice.
  bool id_tested = false;

  std::size_t position = 1;
  for (std::size_t field = 0; position != 0; ++field) {
    const acquire::Field next = NextFieldUnwrapped(record, position);
    position = next.next;
    if (field >= plans_.size()) continue;  // a field beyond the last caption
    const ColumnPlan& plan = plans_[field];
    TreatValue(plan, next.text);
    if (plan.treatment == ValueTreatment::kTransactionId && transaction_mode_ && !id_tested) {
      id_tested = true;
      if (TestTransactionId(next.text, state, out)) starts_transaction = true;
    }
    if (plan.address) {
      addresses_.Append(*plan.address, value_);
      continue;
    }
    Place(plan, starts_transaction);
  }

  std::string& after_fields = transaction_mode_ ? properties_ : detail_;
  after_fields.push_back('\n');
  addresses_.BuildAddressBlocks(after_fields);

  if (transaction_mode_ && starts_transaction) {
    std::string& block = out.Block();
    block.append("<Transaction>\n<Transaction_Properties>\n");
    block.append(properties_);
    block.append("</Transaction_Properties>");
    out.EndBlock();
  }
  std::string& block = out.Block();
  block.append(record_open_);
  block.append(detail_);
  block.append(record_close_);
  out.EndBlock();
}

void RecordWriter::CloseTransaction(TransactionState& state, DocumentOutput& out) {
  if (!state.open) return;
  out.WriteLine("</Transaction>");
  state.open = false;
}

}  // namespace velmora::xmlexport
