// One data record of the record file as XML: the per-record element with its
// fields, custom fields and address blocks (record mode), or, in transaction
// mode, records grouped under "<Transaction>" elements whose transaction-level
// fields and addresses are written once, in "<Transaction_Properties>".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "product/xmlexport/address_collector.h"
#include "product/xmlexport/caption_vocabulary.h"
#include "product/xmlexport/document_output.h"
#include "product/xmlexport/element_names.h"

namespace velmora::xmlexport {

// The transaction whose "<Transaction>" element is open in the output. The
// open flag is kept apart from the id, so that a transaction opened by an id
// that is not a number (whose id then keeps its earlier value, or none) is
// still closed before the next one opens and after the last record.
struct TransactionState {
  bool open = false;
  std::optional<std::int32_t> id;
};

class RecordWriter {
 public:
  // Everything a column's fields need is looked up here, once per section.
  RecordWriter(std::span<const ColumnName> columns, std::string_view recordSetName, bool transactionMode);

  // Writes one record (fields separated by NUL) as the recordNumber-th record
  // of its section. In transaction mode it may first write "</Transaction>",
  // closing the transaction of the records before it; the caller closes the
  // last one (CloseTransaction).
  void WriteTransactionRecord(std::string_view record, std::int32_t recordNumber, TransactionState& state,
                              DocumentOutput& out);

  // After the last record: "</Transaction>" when one is open.
  static void CloseTransaction(TransactionState& state, DocumentOutput& out);

 private:
  struct ColumnPlan {
    std::string caption;    // trimmed and upper-cased, as the vocabulary is compared
    std::string open_tag;   // "<element>"
    std::string close_tag;  // "</element>" LF
    std::string table_row;  // the row element of a colon table
    ValueTreatment treatment = ValueTreatment::kPlain;
    // The value's XML is at most kEscapedBytesPerByte bytes a byte (or a
    // date): written in place. Tables and tax laws are built apart.
    bool bounded = true;
    FieldCategory category = FieldCategory::kDetail;
    std::optional<AddressRoute> address;
    // Record mode: a column named CFnn_Label is a custom field.
    bool custom_field = false;
    std::string custom_open;  // "<Custom_Field>" ... "<Value>", with the index and label escaped
    // Record mode: the markup before and after the value (the tags, or the
    // custom field's lines), each followed by kMarkupPadding NULs (see
    // CopyMarkup).
    std::string markup_before;
    std::string markup_after;
  };

  // Writes a bounded value's XML in place: room for kEscapedBytesPerByte
  // bytes a byte of raw, and kIsoDateTimeSize more.
  static char* WriteValue(const ColumnPlan& plan, std::string_view raw, char* out);
  // Appends any value's XML to target.
  static void TreatValue(const ColumnPlan& plan, std::string_view raw, std::string& target);
  // Whether the id starts a new transaction (closing the open one first).
  static bool TestTransactionId(std::string_view raw, TransactionState& state, DocumentOutput& out);
  void WriteRecordElement(std::string_view record, std::int32_t recordNumber, DocumentOutput& out);
  void WriteGroupedRecord(std::string_view record, std::int32_t recordNumber, TransactionState& state,
                          DocumentOutput& out);
  char* WriteRecordStart(char* out, std::int32_t recordNumber) const;
  static void AppendElement(std::string& text, const ColumnPlan& plan, std::string_view value);

  std::vector<ColumnPlan> plans_;
  std::string record_open_;   // "<recordSetName>" LF
  std::string record_close_;  // "</recordSetName>"
  bool transaction_mode_;
  bool has_addresses_ = false;
  // The bytes of a record element besides its values (tags, custom-field
  // lines, the index, the empty line and the line end).
  std::size_t fixed_bytes_ = 0;
  // Reused from record to record.
  std::string unwrapped_;
  std::string value_;
  std::string detail_;
  std::string properties_;
  std::string blocks_;
  AddressCollector addresses_;
};

}  // namespace velmora::xmlexport
