// The object model the engine serves: Application, Workbook, Sheets (and
// Worksheets), Worksheet and Range, each an IDispatch answering by name and
// by the spreadsheet's own DISPIDs (automation_ids.h).
#pragma once

#include <span>

#include "platform/excel/automation/automation_ids.h"
#include "platform/excel/automation/engine_object.h"

namespace velexcel {

class ApplicationObject final : public EngineObject<ApplicationObject> {
 public:
  using EngineObject::EngineObject;
  static const std::span<const MemberName> kMembers;
  static bool Implements(velcom::REFIID iid) { return iid == IID_Application; }
  // Application and StatusBar, which a fill calls as it goes.
  static bool LeavesPutsQueued(velcom::DISPID id, const CallArguments& args) {
    return (id == dispid::kApplication && !args.is_put()) || (id == dispid::kStatusBar && args.is_put());
  }
  velcom::HRESULT Call(velcom::DISPID id, const CallArguments& args, velcom::VARIANT* result,
                       velcom::EXCEPINFO* exception);

 private:
  velcom::HRESULT PutStatusBar(const velcom::VARIANT& value, velcom::EXCEPINFO* exception);
  velcom::HRESULT PutCursor(const velcom::VARIANT& value, velcom::EXCEPINFO* exception);
  velcom::HRESULT PutFlag(std::string_view op, bool& flag, const velcom::VARIANT& value, velcom::EXCEPINFO* exception);
};

class WorkbookObject final : public EngineObject<WorkbookObject> {
 public:
  using EngineObject::EngineObject;
  static const std::span<const MemberName> kMembers;
  static bool Implements(velcom::REFIID iid) { return iid == IID_Workbook; }
  velcom::HRESULT Call(velcom::DISPID id, const CallArguments& args, velcom::VARIANT* result,
                       velcom::EXCEPINFO* exception);
};

// All sheets, or (worksheets_only) the worksheets among them.
class SheetsObject final : public EngineObject<SheetsObject> {
 public:
  SheetsObject(Engine& engine, bool worksheets_only) : EngineObject(engine), worksheets_only_(worksheets_only) {}
  static const std::span<const MemberName> kMembers;
  static bool Implements(velcom::REFIID iid) { return iid == IID_Sheets; }
  velcom::HRESULT Call(velcom::DISPID id, const CallArguments& args, velcom::VARIANT* result,
                       velcom::EXCEPINFO* exception);
  // Sheets(index or name), with the first `skip` arguments of `args` passed over.
  velcom::HRESULT Item(const CallArguments& args, std::size_t skip, velcom::VARIANT* result,
                       velcom::EXCEPINFO* exception);

 private:
  std::vector<std::size_t> Members() const;
  const bool worksheets_only_;
  // The name last asked for, as it was asked: callers ask for one sheet again and again.
  std::u16string last_name_;
  std::size_t last_index_ = 0;
};

class WorksheetObject final : public EngineObject<WorksheetObject> {
 public:
  WorksheetObject(Engine& engine, std::size_t index) : EngineObject(engine), index_(index) {}
  static const std::span<const MemberName> kMembers;
  static bool Implements(velcom::REFIID iid) { return iid == IID_Worksheet; }
  // Range and Cells resolve references against names and sheets, which puts never change.
  static bool LeavesPutsQueued(velcom::DISPID id, const CallArguments& args) {
    return (id == dispid::kRange || id == dispid::kCells) && !args.is_put();
  }
  velcom::HRESULT Call(velcom::DISPID id, const CallArguments& args, velcom::VARIANT* result,
                       velcom::EXCEPINFO* exception);
  std::size_t index() const { return index_; }

 private:
  const std::size_t index_;
  std::u16string name16_;  // the name as handed out, converted once
};

class RangeObject final : public EngineObject<RangeObject> {
 public:
  explicit RangeObject(Engine& engine) : EngineObject(engine) {}
  static const std::span<const MemberName> kMembers;
  static bool Implements(velcom::REFIID iid) { return iid == IID_Range || iid == IID_EngineRange; }
  // A Value put settles the queue itself when it cannot wait in it (CellValues::Put).
  static bool LeavesPutsQueued(velcom::DISPID id, const CallArguments& args) {
    const bool value = id == dispid::kValue || id == dispid::kValue2 || id == dispid::kFormula ||
                       (id == dispid::kDefault && args.size() == 0);
    return value && args.is_put();
  }
  velcom::HRESULT Call(velcom::DISPID id, const CallArguments& args, velcom::VARIANT* result,
                       velcom::EXCEPINFO* exception);
  void OnUnused() { engine().Recycle(this); }
  // Handed out only from the pool, unreferenced (Engine::MakeRange).
  static constexpr bool kOnlyHoldersAddReferences = true;

  void Reset(std::size_t sheet, const Area& area, RangeMode mode) {
    sheet_ = sheet;
    area_ = area;
    mode_ = mode;
  }
  std::size_t sheet() const { return sheet_; }
  const Area& area() const { return area_; }

 private:
  velcom::HRESULT Item(const CallArguments& args, RangeMode mode, velcom::VARIANT* result,
                       velcom::EXCEPINFO* exception);
  velcom::HRESULT Delete(const CallArguments& args, velcom::VARIANT* result);

  std::size_t sheet_ = 0;
  Area area_;
  RangeMode mode_ = RangeMode::kCells;
};

// A range object for `area` of `sheet` from the engine's pool, put into
// `result` (when given) with its first reference.
void ReturnNewRange(Engine& engine, velcom::VARIANT* result, std::size_t sheet, const Area& area, RangeMode mode);

// Members a worksheet and the application (for its active sheet) share:
// Range, Cells, Rows, Columns. `bound`: only this sheet's cells are reachable.
velcom::HRESULT InvokeSheetMember(Engine& engine, std::size_t sheet, bool bound, velcom::DISPID id,
                                  const CallArguments& args, velcom::VARIANT* result, velcom::EXCEPINFO* exception);

}  // namespace velexcel
