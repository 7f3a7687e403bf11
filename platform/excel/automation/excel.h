// The workbook engine as the host uses it: open a workbook (or start a new
// one), hand the Application object to the component, watch the status bar,
// save. Everything a component does goes through IDispatch (objects.h).
//
//   auto excel = velexcel::Excel::Open("Report.xlsx");
//   excel.SetVersion("12.0");
//   velcom::ComPtr<velcom::IDispatch> sheet = excel.Worksheet("Data");
//   ... the component fills the sheet through IDispatch ...
//   excel.Save("Report.xlsx");  // atomic: a failure leaves the old file
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/excel/automation/engine.h"
#include "platform/excel/cells/workbook.h"
#include "platform/excel/package/read_limits.h"

namespace velexcel {

class Excel {
 public:
  // A new workbook with these (empty) sheets; the first is active.
  static Excel NewWorkbook(std::span<const std::string> sheet_names);
  // Throws WorkbookError when the file is not a workbook this engine reads.
  static Excel Open(const std::filesystem::path& path, const ReadLimits& limits = {});

  Excel(Excel&&) noexcept = default;
  Excel& operator=(Excel&&) noexcept = default;
  ~Excel();

  // A new reference to the Application object. The objects stay usable
  // after this handle is gone, for as long as someone holds one.
  velcom::ComPtr<velcom::IDispatch> Application() const;
  // A new reference to the worksheet of that name, or null.
  velcom::ComPtr<velcom::IDispatch> Worksheet(std::string_view name) const;

  // What Application.Version reports ("16.0" unless set).
  void SetVersion(std::string text);
  // What Rows.Count reports and where the grid ends, 1 to 1,048,576
  // (65,536 makes an old-format workbook); throws std::invalid_argument.
  void SetRowCount(std::uint32_t rows);
  // Called for every StatusBar put: the text, or nothing when False gives
  // the status bar back.
  void OnStatusBar(StatusBarHook hook);
  // Where StatusBar, Cursor and ScreenUpdating puts are logged as JSON lines;
  // $VELMORA_EXCEL_LOG when the engine started, unless set here ("" for none).
  void SetLogPath(std::string path);

  // Defined names, as the workbook part writes them ("Company!$B$3").
  void AddDefinedName(std::string name, std::string refers_to, std::optional<std::size_t> local_sheet = {});

  // Header row bold and frozen, an autofilter, columns as wide as their
  // content (table_layout.h); for sheets of a new workbook. False when the
  // workbook has no worksheet of that name.
  bool LayOutTable(std::string_view sheet);

  // Writes the workbook to `path` atomically; throws WorkbookError.
  void Save(const std::filesystem::path& path) const;

  // For the host and tests: the application's state and the workbook model.
  const ApplicationState& state() const;
  // The cells whose value puts were refused since the workbook was opened.
  const RefusedPuts& refused_puts() const;
  Workbook& workbook() const;
  // Cell storage and texts, in bytes.
  std::size_t memory_bytes() const;

 private:
  explicit Excel(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}
  // The workbook with every queued put stored.
  Workbook& Settled() const {
    engine_->Settle();
    return engine_->workbook();
  }
  std::shared_ptr<Engine> engine_;
};

}  // namespace velexcel
