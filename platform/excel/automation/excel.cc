/*
 * Wraps a shared Engine for the host: the two factories build one around a new or an opened
 * workbook, and the other methods forward to it. Calls that depend on stored cells, such as Save
 * and LayOutTable, settle the engine's queued puts first, because until then those values are not
 * in the workbook. A moved-from Excel holds no engine, so it may only be assigned to or destroyed.
 */
#include "platform/excel/automation/excel.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/excel/automation/objects.h"
#include "platform/excel/cells/table_layout.h"

namespace velexcel {
namespace {

std::string LogPathFromEnvironment() {
  const char* path = std::getenv("VELMORA_EXCEL_LOG");
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return path ? path : "";
}

}  // namespace

Excel::~Excel() = default;

Excel Excel::NewWorkbook(std::span<const std::string> sheet_names) {
  return Excel(Engine::Create(Workbook::Create(sheet_names), "Book1", LogPathFromEnvironment()));
}

Excel Excel::Open(const std::filesystem::path& path, const ReadLimits& limits) {
  return Excel(Engine::Create(Workbook::Open(path, limits), path.filename().string(), LogPathFromEnvironment()));
}

velcom::ComPtr<velcom::IDispatch> Excel::Application() const {
  return velcom::ComPtr<velcom::IDispatch>(&engine_->application());
}

velcom::ComPtr<velcom::IDispatch> Excel::Worksheet(std::string_view name) const {
  const auto index = engine_->workbook().FindSheet(name);
  if (!index || !engine_->workbook().is_worksheet(*index)) return {};
  return velcom::ComPtr<velcom::IDispatch>(&engine_->worksheet(*index));
}

void Excel::SetVersion(std::string text) { engine_->state().version = std::move(text); }

void Excel::SetRowCount(std::uint32_t rows) {
  if (rows < 1 || rows > GridSize{}.rows) throw std::invalid_argument("a worksheet has 1 to 1,048,576 rows");
  // Puts queued so far are stored under the old row limit, before the grid changes.
  engine_->Settle();
  engine_->set_row_count(rows);
}

void Excel::OnStatusBar(StatusBarHook hook) { engine_->state().status_hook = std::move(hook); }

void Excel::SetLogPath(std::string path) { engine_->log().SetPath(std::move(path)); }

void Excel::AddDefinedName(std::string name, std::string refers_to, std::optional<std::size_t> local_sheet) {
  Settled().AddName(std::move(name), std::move(refers_to), local_sheet);
}

bool Excel::LayOutTable(std::string_view sheet) {
  Workbook& book = Settled();
  const auto index = book.FindSheet(sheet);
  if (!index || !book.is_worksheet(*index)) return false;
  // The qualifier is needed: inside this member the plain name would mean Excel::LayOutTable
  // itself.
  velexcel::LayOutTable(book, *index);
  return true;
}

void Excel::Save(const std::filesystem::path& path) const { Settled().Save(path); }

const ApplicationState& Excel::state() const { return engine_->state(); }

const RefusedPuts& Excel::refused_puts() const {
  // Settling can still refuse queued puts, so it comes before the list is handed out.
  engine_->Settle();
  return engine_->refused_puts();
}

Workbook& Excel::workbook() const { return Settled(); }

std::size_t Excel::memory_bytes() const { return Settled().memory_bytes(); }

}  // namespace velexcel
