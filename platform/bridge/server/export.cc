/*
 * Checks the company file's schema version, builds the query and counts its rows, then writes the
 * company record, the captions and the rows in that order. The count goes into the first record,
 * ahead of the rows, so it needs a query of its own, run in the same transaction as the select.
 * Failures leave as exceptions through ExportFromCompanyFile, which empties the record file and
 * turns database errors into BridgeError.
 */
#include "platform/bridge/server/export.h"

#include <array>
#include <cerrno>

#include "platform/bridge/server/bridge_error.h"
#include "platform/bridge/server/query_sql.h"
#include "platform/bridge/server/schema.h"
#include "platform/bridge/server/value_format.h"
#include "product/acquire/record_file.h"

namespace halyard {
namespace {

using velmora::acquire::RecordFileWriter;

constexpr velcom::HRESULT kDiskFull = velcom::Hr(0x80070070);
constexpr velcom::HRESULT kWriteFault = velcom::Hr(0x8007001D);

[[noreturn]] void WriteFailed(std::error_code error) {
  throw BridgeError(error == std::errc::no_space_on_device ? kDiskFull : kWriteFault,
                    "The record file could not be written: " + error.message());
}

// Field 1 is the number of data records; fields 2 to 23 the company's.
std::vector<std::string> CompanyRecord(Database& db, std::int64_t count) {
  // Column order is field order: column i, from 0, becomes field i + 2. Moving a column shifts
  // what readers find at each position, and kCreatedAt must follow created_at, which is column 14
  // and so field 16.
  auto s = db.Prepare(
      "SELECT legal_name, legal_address1, legal_address2, legal_city, legal_state, legal_zip, current_fiscal_year, "
      "federal_id, registration_number, current_tax_year, legal_country, company_type, payroll_sub_status, "
      "tax_form_name, created_at, file_name, serial_number, file_guid, product_full_name, product_sku_name, "
      "startup_directory, payroll_sub FROM company WHERE id = 1");
  if (!s.Step()) throw BridgeError(velcom::E_FAIL, "The company file holds no company information");
  std::vector<std::string> fields{std::to_string(count)};
  constexpr int kCreatedAt = 14;
  for (int i = 0; i < s.columns(); ++i) {
    // A NULL column still adds an empty field, so the fields after it keep their positions.
    std::string value;
    if (i == kCreatedAt && !s.IsNull(i)) value = std::to_string(s.Int(i));
    else if (!s.IsNull(i)) AppendText(s.Text(i), value);
    fields.push_back(std::move(value));
  }
  return fields;
}

void Export(velsys::Env& env, const std::string& company_path, const QueryOptions& options,
            const std::string& record_file) {
  Database db(company_path, Database::Mode::kReadOnly);
  {
    auto version = db.Prepare("PRAGMA user_version");
    if (!version.Step() || version.Int(0) != kSchemaVersion)
      throw BridgeError(velcom::E_FAIL, company_path + " is not a company file of this version");
  }
  // One snapshot for the count and the rows.
  db.Exec("BEGIN");
  BuiltQuery query = BuildQuery(db, options);
  // The count and the select take the same bindings, so both statements must use the same
  // parameters.
  auto count = db.Prepare(query.count_sql);
  BindAll(count, query.bindings);
  count.Step();
  const std::int64_t rows = count.Int(0);

  std::error_code error;
  auto writer = RecordFileWriter::Create(env, record_file, error);
  if (!writer) WriteFailed(error);
  const auto company = CompanyRecord(db, rows);
  if (auto e = writer->WriteFields(std::span<const std::string>(company))) WriteFailed(e);
  if (auto e = writer->WriteFields(std::span<const std::string>(query.captions))) WriteFailed(e);

  auto select = db.Prepare(query.select_sql);
  BindAll(select, query.bindings);
  const int columns = static_cast<int>(query.kinds.size());
  std::string record;
  while (select.Step()) {
    record.clear();
    for (int c = 0; c < columns; ++c) {
      // Separators go between columns, so the values "a", "" and "b" give a, NUL, NUL, b. With two
      // or more columns the record holds a NUL even if the values are empty; only a single column
      // can leave it empty.
      if (c) record.push_back('\0');
      AppendValue(select, c, query.kinds[c], record);
    }
    // A record of one empty field cannot be told from the end of the file.
    if (record.empty()) record = " ";
    if (auto e = writer->WriteRecord(record)) WriteFailed(e);
  }
  // Closing can fail too, so the export has succeeded only once this returns no error.
  if (auto e = writer->Close()) WriteFailed(e);
}

}  // namespace

void ExportFromCompanyFile(velsys::Env& env, const std::string& company_path, const QueryOptions& options,
                           const std::string& record_file) {
  try {
    Export(env, company_path, options, record_file);
  } catch (...) {
    // Nothing half-written is left for the reader to take for a whole file.
    std::error_code ignored;
    // Unwinding has already destroyed the writer, so opening the file again truncates it. This
    // also happens when the export failed before creating the file. An error here is dropped so
    // that the first failure is the one reported.
    if (auto emptied = env.OpenForWriting(record_file, ignored)) emptied->Close();
    // Rethrows the original exception to sort it by type: SqliteError becomes a BridgeError with
    // the same message, and others, BridgeError included, pass on unchanged.
    try {
      throw;
    } catch (const SqliteError& e) {
      throw BridgeError(velcom::E_FAIL, e.what());
    }
  }
}

}  // namespace halyard
