#include "platform/bridge/server/output/record_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "platform/bridge/contract/record_format.h"
#include "platform/bridge/contract/record_writer.h"
#include "platform/bridge/server/output/row_records.h"
#include "platform/bridge/server/output/spill_file.h"
#include "platform/bridge/server/output/value_format.h"
#include "platform/bridge/server/query/sql.h"
#include "platform/com/call_failure.h"
#include "platform/sys/caller_path.h"

namespace halyard {
namespace {

using contract::RecordFileWriter;

constexpr velcom::HRESULT kDiskFull = velcom::Hr(0x80070070);
constexpr velcom::HRESULT kWriteFault = velcom::Hr(0x8007001D);

[[noreturn]] void WriteFailed(std::error_code error) {
  throw velcom::CallFailure(error == std::errc::no_space_on_device ? kDiskFull : kWriteFault,
                            "The record file could not be written: " + error.message());
}

// Field 1 is the number of data records; fields 2 to 23 the company's.
std::vector<std::string> CompanyRecord(Database& db, std::int64_t count) {
  auto s = db.Prepare(
      "SELECT legal_name, legal_address1, legal_address2, legal_city, legal_state, legal_zip, current_fiscal_year, "
      "federal_id, registration_number, current_tax_year, legal_country, company_type, payroll_sub_status, "
      "tax_form_name, created_at, file_name, serial_number, file_guid, product_full_name, product_sku_name, "
      "startup_directory, payroll_sub FROM company WHERE id = 1");
  if (!s.Step()) throw velcom::CallFailure(velcom::E_FAIL, "The company file holds no company information");
  std::vector<std::string> fields{std::to_string(count)};
  constexpr int kCreatedAt = 14;
  for (int i = 0; i < s.columns(); ++i) {
    std::string value;
    if (i == kCreatedAt && !s.IsNull(i))
      value = std::to_string(s.Int(i));
    else if (!s.IsNull(i))
      AppendText(s.Text(i), value);
    fields.push_back(std::move(value));
  }
  return fields;
}

}  // namespace

void ExportQuery(velsys::Env& env, Database& db, const QueryOptions& options, const std::string& record_file) {
  const auto host_path = velsys::MapCallerPath(record_file);
  if (!host_path)
    throw velcom::CallFailure(velcom::E_INVALIDARG, "The record file " + record_file + " names no directory");
  BuiltQuery query = BuildQuery(db, options);

  // The rows first, into spills, counting them.
  const std::string directory = std::filesystem::path(*host_path).parent_path().string();
  const velsys::CodePage& page = env.AnsiCodePage();
  SpilledRows rows = SpillRows(db, query, options, directory, page);
  const std::int64_t count = rows.count;

  // Then the company record with the count, the header, and the rows.
  std::string head;
  RecordFileWriter lead(std::make_unique<MemoryFile>(head), page);
  const auto company = CompanyRecord(db, count);
  lead.WriteFields(std::span<const std::string>(company));
  lead.WriteFields(std::span<const std::string>(query.captions));
  if (auto e = lead.Close()) WriteFailed(e);
  // Not emptied when opened but cut to its length once written: a file that
  // is emptied and written again is flushed to the disk as it is closed
  // (ext4 guards files replaced that way), which a record file, read once
  // and removed, has no need of.
  velsys::UniqueFd out(::open(host_path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!out) WriteFailed({errno, std::generic_category()});
  if (auto e = WriteAll(out.get(), head)) WriteFailed(e);
  if (auto e = CopySpills(rows, out.get())) WriteFailed(e);
  const off_t length = ::lseek(out.get(), 0, SEEK_CUR);
  if (length < 0 || ::ftruncate(out.get(), length) != 0) WriteFailed({errno, std::generic_category()});
  if (out.Close() != 0) WriteFailed({errno, std::generic_category()});
}

void EmptiedOnFailure(velsys::Env& env, const std::string& record_file, const std::function<void()>& write) {
  try {
    write();
  } catch (...) {
    std::error_code ignored;
    if (auto emptied = env.OpenForWriting(record_file, ignored)) emptied->Close();
    try {
      throw;
    } catch (const SqliteError& e) {
      throw velcom::CallFailure(velcom::E_FAIL, e.what());
    }
  }
}

}  // namespace halyard
