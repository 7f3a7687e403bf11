/*
 * Maps names to DISPIDs and back for the whole process, behind one mutex. The table is seeded with
 * the object model's fixed numbers on first use. A lookup by name adds a name it has not met, so
 * that direction always yields a number, while a lookup by number can come back empty. Entries are
 * not removed, so a number keeps its name until the process ends.
 */
#include "python/src/dispatch_names.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/excel/automation/automation_ids.h"

namespace velcom_python {
namespace {

namespace id = velexcel::dispid;

struct KnownName {
  const char* name;
  velcom::DISPID id;
};

constexpr KnownName kObjectModelNames[] = {
    {"Value", id::kValue},
    {"Name", id::kName},
    {"Clear", id::kClear},
    {"ClearContents", id::kClearContents},
    {"Delete", id::kDelete},
    {"Count", id::kCount},
    {"Application", id::kApplication},
    {"Parent", id::kParent},
    {"Item", id::kItem},
    {"Range", id::kRange},
    {"Address", id::kAddress},
    {"Cells", id::kCells},
    {"Column", id::kColumn},
    {"Columns", id::kColumns},
    {"Row", id::kRow},
    {"Rows", id::kRows},
    {"Formula", id::kFormula},
    {"ActiveSheet", id::kActiveSheet},
    {"ActiveWorkbook", id::kActiveWorkbook},
    {"DisplayAlerts", id::kDisplayAlerts},
    {"Worksheet", id::kWorksheet},
    {"ScreenUpdating", id::kScreenUpdating},
    {"StatusBar", id::kStatusBar},
    {"Version", id::kVersion},
    {"UsedRange", id::kUsedRange},
    {"Sheets", id::kSheets},
    {"Index", id::kIndex},
    {"Worksheets", id::kWorksheets},
    {"Cursor", id::kCursor},
    {"Value2", id::kValue2},
};

// Numbers for other names start well above the object model's.
constexpr velcom::DISPID kFirstFreeDispid = 0x10000;

std::string Lower(std::string_view name) {
  std::string out(name);
  // Only ASCII letters are folded; the bytes of other UTF-8 characters stay as they are, so "É"
  // and "é" get different DISPIDs.
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

class NameTable {
 public:
  NameTable() {
    for (const KnownName& known : kObjectModelNames) Add(known.name, known.id);
  }

  velcom::DISPID IdOf(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (auto it = ids_.find(Lower(name)); it != ids_.end()) return it->second;
    // Search and insertion share one lock, so two threads asking for the same new name get one
    // number. The first new name gets 0x10000, the next 0x10001.
    const velcom::DISPID id = next_++;
    Add(std::string(name), id);
    return id;
  }

  std::optional<std::string> NameOf(velcom::DISPID id) {
    std::lock_guard lock(mutex_);
    if (auto it = names_.find(id); it != names_.end()) return it->second;
    return std::nullopt;
  }

 private:
  void Add(std::string name, velcom::DISPID id) {
    // The key must be built before the name is moved from below.
    ids_.emplace(Lower(name), id);
    names_.emplace(id, std::move(name));
  }

  std::mutex mutex_;
  std::map<std::string, velcom::DISPID> ids_;  // by lower-case name
  std::map<velcom::DISPID, std::string> names_;
  velcom::DISPID next_ = kFirstFreeDispid;
};

NameTable& Names() {
  // The language initialises this once even when threads race, so the constructor can call Add
  // without the mutex.
  static NameTable table;
  return table;
}

}  // namespace

velcom::DISPID DispidOfName(std::string_view name) { return Names().IdOf(name); }
std::optional<std::string> NameOfDispid(velcom::DISPID id) { return Names().NameOf(id); }

}  // namespace velcom_python
