// The state behind one application object: its workbook, the application's
// own settings (status bar, cursor, screen updating, version), and the
// automation objects handed out. The objects live as long as the engine;
// while a caller holds one, it keeps the engine alive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/excel/automation/call_arguments.h"
#include "platform/excel/automation/excel_log.h"
#include "platform/excel/cells/a1_address.h"
#include "platform/excel/cells/cell_values.h"
#include "platform/excel/cells/workbook.h"

namespace velexcel {

class ApplicationObject;
class WorkbookObject;
class SheetsObject;
class WorksheetObject;
class RangeObject;

enum class RangeMode { kCells, kRows, kColumns };

// Shown on the status bar: a text, or nothing when the application has it back.
using StatusBarHook = std::function<void(const std::optional<std::string>& text)>;

struct ApplicationState {
  std::optional<std::string> status_bar;
  velcom::LONG cursor = -4143;
  bool screen_updating = true;
  bool display_alerts = true;
  std::string version = "16.0";
  StatusBarHook status_hook;
};

// The cells whose value puts the engine refused (a text too long for a cell,
// one that starts with "=" and is no formula, ...), and where the first was:
// "Data!M17".
struct RefusedPuts {
  std::uint64_t cells = 0;
  std::string first;
};

// A resolved reference: a sheet and an area of it.
struct SheetArea {
  std::size_t sheet;
  Area area;
};

class Engine : public std::enable_shared_from_this<Engine> {
  struct Private {};

 public:
  static std::shared_ptr<Engine> Create(std::unique_ptr<Workbook> workbook, std::string workbook_name,
                                        std::string log_path);
  Engine(Private, std::unique_ptr<Workbook> workbook, std::string workbook_name, std::string log_path);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  Workbook& workbook() { return *workbook_; }
  CellValues& values() { return values_; }
  // Stores the text puts still queued (cell_values.h); every call that may
  // read or change cells, texts or formats other than a Value put runs after it.
  void Settle() { values_.Settle(); }
  // A Value put through the object model: values().Put, with a refusal noted.
  std::optional<CallError> PutValue(std::size_t sheet, const Area& area, const velcom::VARIANT& value);
  const RefusedPuts& refused_puts() const { return refused_puts_; }
  ApplicationState& state() { return state_; }
  ExcelLog& log() { return log_; }
  const std::string& workbook_name() const { return workbook_name_; }
  const GridSize& grid() const { return grid_; }
  void set_row_count(std::uint32_t rows) { grid_.rows = rows; }
  bool OnCreatorThread() const { return std::this_thread::get_id() == creator_; }

  ApplicationObject& application() { return *application_; }
  WorkbookObject& workbook_object() { return *workbook_object_; }
  SheetsObject& sheets() { return *sheets_; }
  SheetsObject& worksheets() { return *worksheets_; }
  WorksheetObject& worksheet(std::size_t index) { return *worksheet_objects_[index]; }

  // A range object for `area` of `sheet`, from the pool; the caller hands it
  // out with its first reference.
  RangeObject& MakeRange(std::size_t sheet, const Area& area, RangeMode mode);
  void Recycle(RangeObject* range);

  // "B2", "A1:C3", "'Other'!A1" or a defined name, seen from `scope` (the
  // sheet a Range member was called on, or the active sheet). A worksheet's
  // own Range (`bound`) reaches only its own cells.
  std::optional<SheetArea> Resolve(std::string_view reference, std::size_t scope, bool bound, CallError& error) const;
  Area WholeSheet() const { return Area{0, grid_.rows - 1, 0, grid_.columns - 1}; }

 private:
  std::unique_ptr<Workbook> workbook_;
  CellValues values_;
  RefusedPuts refused_puts_;
  ApplicationState state_;
  ExcelLog log_;
  std::string workbook_name_;
  GridSize grid_;
  const std::thread::id creator_ = std::this_thread::get_id();

  std::unique_ptr<ApplicationObject> application_;
  std::unique_ptr<WorkbookObject> workbook_object_;
  std::unique_ptr<SheetsObject> sheets_;
  std::unique_ptr<SheetsObject> worksheets_;
  std::vector<std::unique_ptr<WorksheetObject>> worksheet_objects_;
  std::vector<std::unique_ptr<RangeObject>> ranges_;
  std::vector<RangeObject*> free_ranges_;
};

}  // namespace velexcel
