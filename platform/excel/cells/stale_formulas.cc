#include "platform/excel/cells/stale_formulas.h"

#include <algorithm>
#include <optional>

#include "platform/excel/cells/formula_syntax.h"
#include "platform/excel/cells/value_typing.h"

namespace velexcel {
namespace {

// Names that refer to names are followed this deep; deeper ones (or a
// cycle) count as reaching anywhere.
constexpr int kMaxNameDepth = 8;
// A chain of formulas that refer to the ones after them settles one link
// per pass; after this many, every formula left counts as stale.
constexpr int kMaxPasses = 32;

struct Dependency {
  std::size_t first_sheet;
  std::size_t last_sheet;
  Area area;
};

struct Dependencies {
  std::vector<Dependency> areas;
  bool anywhere = false;
  bool renamed = false;  // uses a name the file did not define: its value changed
};

struct Formula {
  std::size_t sheet;
  std::uint32_t row;
  std::uint32_t column;
  std::uint32_t record;
  bool cached;
  Dependencies dependencies;
  bool stale = false;
};

bool Overlap(const Area& a, const Area& b) {
  return a.first_row <= b.last_row && b.first_row <= a.last_row && a.first_column <= b.last_column &&
         b.first_column <= a.last_column;
}

void Grow(std::optional<Area>& area, std::uint32_t row, std::uint32_t column) {
  if (!area) {
    area = Area{row, row, column, column};
    return;
  }
  area->first_row = std::min(area->first_row, row);
  area->last_row = std::max(area->last_row, row);
  area->first_column = std::min(area->first_column, column);
  area->last_column = std::max(area->last_column, column);
}

class DependencyReader {
 public:
  explicit DependencyReader(const Workbook& workbook) : workbook_(workbook) {}

  Dependencies Read(std::string_view formula, std::size_t sheet) {
    Dependencies out;
    // A shared formula's later cells carry no text of their own.
    if (formula.empty()) {
      out.anywhere = true;
      return out;
    }
    Add(formula, sheet, 0, out);
    return out;
  }

 private:
  void Add(std::string_view formula, std::size_t sheet, int depth, Dependencies& out) {
    const auto scan = ScanFormula(formula);
    if (!scan || scan->reaches_anywhere) {
      out.anywhere = true;
      return;
    }
    for (const FormulaReference& reference : scan->references) {
      std::size_t first = sheet, last = sheet;
      if (!reference.sheet.empty()) {
        const auto found = workbook_.FindSheet(reference.sheet);
        if (!found) continue;  // #REF!: no cell of ours
        first = last = *found;
        if (!reference.last_sheet.empty()) {
          const auto end = workbook_.FindSheet(reference.last_sheet);
          if (!end) continue;
          first = std::min(*found, *end);
          last = std::max(*found, *end);
        }
      }
      if (reference.area) {
        out.areas.push_back({first, last, *reference.area});
        continue;
      }
      const auto name = Lookup(reference.name, first);
      if (!name) continue;  // #NAME?, whatever the cells hold
      if (*name >= workbook_.original_names()) {
        out.renamed = true;
        continue;
      }
      if (depth >= kMaxNameDepth) {
        out.anywhere = true;
        return;
      }
      // A name's references without a sheet are read as the using sheet's.
      Add(workbook_.names()[*name].refers_to, sheet, depth + 1, out);
      if (out.anywhere) return;
    }
  }

  // A name local to `scope` first, else the global one.
  std::optional<std::size_t> Lookup(std::string_view name, std::size_t scope) const {
    std::optional<std::size_t> global;
    const auto& names = workbook_.names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!NamesEqual(names[i].name, name)) continue;
      if (names[i].local_sheet == scope) return i;
      if (!names[i].local_sheet && !global) global = i;
    }
    return global;
  }

  const Workbook& workbook_;
};

bool Reaches(const Dependencies& dependencies, const std::vector<std::optional<Area>>& changed) {
  if (dependencies.renamed) return true;
  if (dependencies.anywhere) {
    return std::any_of(changed.begin(), changed.end(), [](const auto& area) { return area.has_value(); });
  }
  for (const Dependency& dependency : dependencies.areas) {
    for (std::size_t s = dependency.first_sheet; s <= dependency.last_sheet; ++s) {
      if (changed[s] && Overlap(dependency.area, *changed[s])) return true;
    }
  }
  return false;
}

}  // namespace

StaleFormulas::StaleFormulas(const Workbook& workbook) : stale_(workbook.sheet_count()) {
  std::vector<std::optional<Area>> changed(workbook.sheet_count());
  bool any_change = workbook.names().size() > workbook.original_names();
  for (std::size_t i = 0; i < workbook.sheet_count(); ++i) {
    changed[i] = workbook.sheet(i).changed_area();
    any_change |= changed[i].has_value();
  }
  if (!any_change) return;

  DependencyReader reader(workbook);
  std::vector<Formula> formulas;
  for (std::size_t i = 0; i < workbook.sheet_count(); ++i) {
    const Sheet& sheet = workbook.sheet(i);
    if (!workbook.is_worksheet(i) || (!sheet.has_formulas() && !sheet.changed())) continue;
    for (std::uint32_t r = 0; r < sheet.row_slots(); ++r) {
      for (const Cell& cell : sheet.row(r)) {
        if (!cell.is(OtherType::kExtended)) continue;
        const ExtendedCell& record = sheet.extended(cell.other_value());
        // A lone string literal (what a fill writes for texts that must stay
        // texts) reads no cell: it can never go stale.
        if (!record.has_formula || IsLoneStringLiteral(record.formula)) continue;
        formulas.push_back({i, r, cell.column(), cell.other_value(), record.cached != ExtendedCell::Cached::kNone,
                            reader.Read(record.formula, i)});
      }
    }
  }
  // A formula reading a stale one is stale too: repeat until none is added.
  bool grew = true;
  for (int pass = 0; grew; ++pass) {
    grew = false;
    for (Formula& formula : formulas) {
      if (formula.stale || (pass < kMaxPasses && !Reaches(formula.dependencies, changed))) continue;
      formula.stale = true;
      grew = true;
      Grow(changed[formula.sheet], formula.row, formula.column);
    }
  }
  for (const Formula& formula : formulas) {
    if (!formula.stale || !formula.cached) continue;
    auto& flags = stale_[formula.sheet];
    if (flags.size() <= formula.record) flags.resize(std::size_t{formula.record} + 1);
    flags[formula.record] = true;
  }
}

}  // namespace velexcel
