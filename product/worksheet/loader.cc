/*
 * Reads a record file from front to back in one pass and turns it into worksheet cells by
 * late-bound calls. The first record fills the named cells and gives the data record count, which
 * serves the room check and the progress text. The second record goes to row 1 and the rest follow
 * from row 2 until the reader reports the end. Read errors go through one throwing helper, while a
 * cell that cannot be written is passed over and the load goes on.
 */
#include "product/worksheet/loader.h"

#include "platform/com/call_failure.h"
#include "platform/com/hresult.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/record_file.h"
#include "product/worksheet/automation.h"
#include "product/worksheet/cell_address.h"
#include "product/worksheet/company_cells.h"
#include "product/worksheet/messages.h"

namespace velmora::worksheet {
namespace {

constexpr std::int32_t kProgressEvery = 56;

[[noreturn]] void Unreadable(const std::string& file_name, int error) {
  throw velcom::CallFailure(velcom::RuntimeErrorHr(error), "The record file " + file_name + " could not be read (" +
                                                               std::string(velsys::RuntimeErrorDescription(error)) +
                                                               ")");
}

int FieldCount(std::string_view record) {
  // Fields are separated by NULs, so there is one more field than there are NULs: "a", NUL, "b"
  // counts as 2, and an empty record as 1.
  int count = 1;
  for (char c : record) count += c == '\0';
  return count;
}

void SetStatusBar(velcom::IDispatch* application, const std::string& text) {
  ComPtr<IDispatch> app;
  if (GetObject(application, u"Application", &app).ok()) Put(app.get(), u"StatusBar", Variant::String(text));
}

// Gives 0 when the count cannot be had; the room check in LoadWorksheet then refuses the load,
// since -1 is below even a count of 0.
std::int64_t RowCount(velcom::IDispatch* worksheet) {
  ComPtr<IDispatch> rows;
  Variant count;
  if (!GetObject(worksheet, u"Rows", &rows).ok() || !Get(rows.get(), kDispidCount, &count).ok()) return 0;
  Variant as_number;
  if (velcom::Failed(velcom::VariantChangeType(as_number.get(), count.get(), velcom::VT_R8))) return 0;
  return static_cast<std::int64_t>(as_number.get()->dblVal);
}

// Reads the next record: 0 with the text, kNoFurtherRecord at the end, and
// throws for a file that cannot be read to its end.
int NextRecord(acquire::RecordFileReader& reader, const std::string& file_name, std::string& text) {
  const int code = reader.ReadRecord(text);
  if (code != 0 && code != acquire::kNoFurtherRecord) Unreadable(file_name, code);
  // Tested even when the code reports success or the end, so that a record cut short is not loaded
  // as a whole one.
  if (reader.truncated()) Unreadable(file_name, velsys::kErrInputPastEndOfFile);
  return code;
}

}  // namespace

RowWriter::RowWriter(velcom::IDispatch* worksheet) : worksheet_(worksheet) { IdOf(worksheet, u"Range", &range_id_); }

void RowWriter::SetCell(std::int32_t row, int column, std::string_view value) {
  char text[kCellAddressRoom];
  // A plain VARIANT only borrows the string: address_ keeps it and refills it for the next cell,
  // so it must not be freed here.
  velcom::VARIANT address{};
  address.vt = velcom::VT_BSTR;
  address.bstrVal = address_.AssignUtf8({text, WriteCellAddress(column, row, text)});
  if (address.bstrVal == nullptr) return;  // no memory for the text: as a refused call
  Variant range;
  if (!Get(worksheet_, range_id_, &range, std::span<const velcom::VARIANT>(&address, 1)).ok()) return;
  // pdispVal may be read only once the type says the result is an object.
  if (range.vt() != velcom::VT_DISPATCH || range.get()->pdispVal == nullptr) return;
  velcom::VARIANT text_value{};
  text_value.vt = velcom::VT_BSTR;
  text_value.bstrVal = value_.AssignUtf8(value);
  if (text_value.bstrVal == nullptr) return;
  Put(range.get()->pdispVal, kDispidValue, text_value);
}

void RowWriter::WriteRow(std::int32_t row, std::string_view record) {
  // Counted before the first cell is put, so a record that is too wide leaves no partial row.
  const int fields = FieldCount(record);
  if (fields > kMaxColumns)
    throw velcom::CallFailure(velcom::RuntimeErrorHr(velsys::kErrInvalidProcedureCall),
                              "A record of " + std::to_string(fields) + " fields is wider than a worksheet's " +
                                  std::to_string(kMaxColumns) + " columns; row " + std::to_string(row) +
                                  " was not written");
  int column = 1;
  // Positions start at 1, and a next of 0 marks the last field, so even an empty record puts one
  // cell.
  for (std::size_t start = 1;;) {
    const acquire::Field field = acquire::NextField(record, start);
    SetCell(row, column++, field.text);
    if (field.next == 0) break;
    start = field.next;
  }
}

void LoadWorksheet(const LoadContext& context, const std::string& file_name) {
  int error = 0;
  auto reader = acquire::RecordFileReader::Open(context.env, file_name, error);
  if (!reader) Unreadable(file_name, error);
  std::string record;
  if (NextRecord(*reader, file_name, record) != 0) return;  // no records: nothing to load

  // This has to come before the room check, which needs the count it returns; the named cells are
  // therefore filled even when the rows are refused.
  const std::int64_t count = WriteCompanyNamedRanges(context.application, record);
  const std::int32_t version = context.app_version();
  const std::int64_t rows = RowCount(context.worksheet);
  // One row is kept for the header: a sheet of 65,536 rows takes 65,535 data records and refuses
  // 65,536.
  if (rows - 1 < count) {
    context.env.ShowMessageBox({std::string(kMessageTitle), TooMuchDataMessage(count, rows, version),
                                velsys::MessageBoxButtons::kOk, velsys::MessageBoxIcon::kCritical});
    return;
  }

  if (NextRecord(*reader, file_name, record) != 0) return;
  RowWriter writer(context.worksheet);
  writer.WriteRow(1, record);
  std::int32_t counter = 2;
  SetStatusBar(context.application, ProgressStatus(1, count));
  while (NextRecord(*reader, file_name, record) == 0) {
    writer.WriteRow(counter, record);
    ++counter;
    // The counter is already one past the row just written, and row 1 is the header, hence the 2.
    // At counter 56, row 55 has been written, which holds data record 54.
    if (counter % kProgressEvery == 0) SetStatusBar(context.application, ProgressStatus(counter - 2, count));
    context.env.PumpMessages();
  }
}

}  // namespace velmora::worksheet
