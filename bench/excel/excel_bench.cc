// The workbook engine at the sizes a report reaches: cells put through
// IDispatch the way the component puts them, saving a sheet of 1,000,000 x 15
// cells next to libxlsxwriter's constant-memory writer doing the same, and the
// memory a sheet of 1,048,575 x 20 short texts takes.
//
//   bin/excel_bench --benchmark_filter=Save
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/excel/payroll_cells.h"
#include "platform/com/bstr.h"
#include "platform/excel/automation/automation_ids.h"
#include "platform/excel/automation/excel.h"
#include "platform/excel/cells/value_typing.h"

namespace {

using namespace velcom;
namespace dispid = velexcel::dispid;

// The process id in the name keeps concurrent runs apart. Within one run each call gives the same
// folder, creating it again if an earlier benchmark has removed it.
std::filesystem::path ScratchFolder() {
  auto folder = std::filesystem::temp_directory_path() / ("excel-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// The second number of statm is the count of resident pages, so 25600 pages of 4096 bytes give
// 100. It covers the whole process, including whatever earlier benchmarks left resident. If the
// file can't be read, both counts stay 0 and so does the result.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A property put has to pass its new value as the named argument DISPID_PROPERTYPUT; gets and
// method calls pass no named arguments. IDispatch expects the arguments in reverse order, which
// doesn't show here because the callers pass one at most.
HRESULT Call(IDispatch* object, DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{args, flags == DISPATCH_PROPERTYPUT ? &named : nullptr, count,
                    flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return object->Invoke(id, GUID_NULL, kLocaleUsEnglish, flags, &params, result, nullptr, nullptr);
}

// One cell the way the component's SetCell puts it: the sheet's name, the
// application's Sheets(name), Range(address), Value = text.
void SetCell(IDispatch* sheet, IDispatch* sheets, const std::string& address, const std::string& text) {
  // The name is asked for again on each cell, so its dispatch call is part of the cost measured:
  // four Invoke calls go into one cell.
  Variant name;
  Call(sheet, dispid::kName, DISPATCH_PROPERTYGET, nullptr, 0, name.get());
  Variant target;
  Call(sheets, dispid::kDefault, DISPATCH_PROPERTYGET, name.get(), 1, target.get());
  Variant where = Variant::String(address);
  Variant range;
  // The target and range variants stay in scope while their pdispVal is used, since the pointer is
  // only borrowed from them.
  Call(target.get()->pdispVal, dispid::kRange, DISPATCH_PROPERTYGET, where.get(), 1, range.get());
  Variant value = Variant::String(text);
  Call(range.get()->pdispVal, dispid::kValue, DISPATCH_PROPERTYPUT, value.get(), 1, nullptr);
}

// Building and dropping the workbook falls inside the timed loop, so every iteration puts into
// empty cells rather than overwriting those of the one before.
void BM_PutThroughDispatch(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  std::string text, address;
  for (auto _ : state) {
    const std::string names[] = {"Data"};
    auto excel = velexcel::Excel::NewWorkbook(names);
    auto sheet = excel.Worksheet("Data");
    Variant sheets;
    // The Sheets collection is fetched once per workbook, while SetCell looks up the sheet and the
    // range anew for each cell.
    Call(excel.Application().get(), dispid::kSheets, DISPATCH_PROPERTYGET, nullptr, 0, sheets.get());
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (int c = 0; c < excel_bench::kColumns; ++c) {
        excel_bench::CellText(r, c, text);
        // Rows count from 0 in the loop but from 1 in an address, so r = 0 addresses row 1.
        address = velexcel::ColumnLetters(c) + std::to_string(r + 1);
        SetCell(sheet.get(), sheets.get()->pdispVal, address, text);
      }
    }
    benchmark::DoNotOptimize(excel.workbook().sheet(0).cell_count());
  }
  // An item is one cell: 100000 rows of 15 columns count as 1,500,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * rows * excel_bench::kColumns);
}
BENCHMARK(BM_PutThroughDispatch)->Arg(100000)->Unit(benchmark::kMillisecond);

// A sheet typed as the puts would type it, filled straight into the model.
void FillPayroll(velexcel::Excel& excel, std::uint32_t rows) {
  velexcel::Workbook& book = excel.workbook();
  velexcel::Sheet& sheet = book.sheet(0);
  // The date style is made once, on top of style 0, and its index is shared by all date cells; the
  // other kinds keep style 0.
  const std::uint16_t date_style = book.styles().WithNumberFormat(0, velexcel::kFormatDate);
  std::string text, scratch;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (int c = 0; c < excel_bench::kColumns; ++c) {
      excel_bench::CellText(r, c, text);
      const auto typed = velexcel::TypeText(text, scratch);
      const auto column = static_cast<std::uint16_t>(c);
      using Kind = velexcel::TypedText::Kind;
      switch (typed.kind) {
        case Kind::kNumber: sheet.Put(r, velexcel::Cell::Number(column, typed.number, 0)); break;
        case Kind::kDate: sheet.Put(r, velexcel::Cell::Number(column, typed.number, date_style)); break;
        case Kind::kBool: sheet.Put(r, velexcel::Cell::Bool(column, typed.boolean, 0)); break;
        // Column 7 gives such texts, ="00042" for row 42. The formula is stored along with its
        // string result, so the cell has a value without being calculated. The sheet keeps this
        // larger record and the cell refers to it through what AddExtended returns.
        case Kind::kTextFormula: {
          velexcel::ExtendedCell formula;
          formula.has_formula = true;
          formula.formula = std::string(typed.text);
          formula.cached = velexcel::ExtendedCell::Cached::kString;
          formula.cached_text = std::string(typed.literal);
          sheet.Put(r, velexcel::Cell::Extended(column, sheet.AddExtended(std::move(formula)), 0));
          break;
        }
        // Plain text goes into the workbook's string table, and the cell holds only what Intern
        // returns for it.
        default: sheet.Put(r, velexcel::Cell::Text(column, book.strings().Intern(typed.text), 0)); break;
      }
    }
  }
  sheet.Compact();
}

// The sheet is filled before the loop, so only Save is timed, each pass writing to the same path.
// The memory counter is read while the workbook is still alive and is the whole process's figure,
// not a difference.
void BM_SaveEngine(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string names[] = {"Data"};
  auto excel = velexcel::Excel::NewWorkbook(names);
  FillPayroll(excel, rows);
  const auto path = ScratchFolder() / "engine.xlsx";
  for (auto _ : state) excel.Save(path);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  state.counters["rss_MB"] = ResidentMegabytes();
  std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_SaveEngine)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: libxlsxwriter in constant-memory mode writing the same cells,
// typed the same way.
void BM_SaveLibxlsxwriterConstantMemory(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const auto folder = ScratchFolder();
  const std::string path = (folder / "peer.xlsx").string();
  std::string text, scratch;
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The option takes a non-const char pointer, hence a string of its own. The library's
    // temporary files then land in the scratch folder and are removed with it.
    std::string tmpdir = folder.string();
    options.tmpdir = tmpdir.data();
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format_index(date, 14);
    // Constant-memory mode flushes a row once a later one is begun, so the cells must come row by
    // row in ascending order.
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (int c = 0; c < excel_bench::kColumns; ++c) {
        excel_bench::CellText(r, c, text);
        const auto typed = velexcel::TypeText(text, scratch);
        const auto column = static_cast<lxw_col_t>(c);
        using Kind = velexcel::TypedText::Kind;
        switch (typed.kind) {
          case Kind::kNumber: worksheet_write_number(sheet, r, column, typed.number, nullptr); break;
          case Kind::kDate: worksheet_write_number(sheet, r, column, typed.number, date); break;
          case Kind::kBool: worksheet_write_boolean(sheet, r, column, typed.boolean, nullptr); break;
          case Kind::kTextFormula:
            // substr(1) drops the leading equals sign, so ="00042" is passed as "00042" with its
            // quotation marks. The literal goes along as the stored result, as in FillPayroll.
            worksheet_write_formula_str(sheet, r, column, std::string(text.substr(1)).c_str(), nullptr,
                                        std::string(typed.literal).c_str());
            break;
          default: worksheet_write_string(sheet, r, column, std::string(typed.text).c_str(), nullptr); break;
        }
      }
    }
    // Closing assembles the xlsx file and frees the workbook with its sheet and format, so it
    // belongs in the timing, and none of the three pointers may be used afterwards.
    workbook_close(book);
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveLibxlsxwriterConstantMemory)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Memory: 1,048,575 rows of 20 short texts (the most rows a load writes).
void BM_HoldShortTexts(benchmark::State& state) {
  for (auto _ : state) {
    // Taken before the workbook exists, so that the difference below is the growth caused by this
    // sheet of 20,971,500 cells. Memory that an earlier benchmark freed but left resident can be
    // reused without showing up in it; running this one alone with a filter avoids that.
    const double before = ResidentMegabytes();
    const std::string names[] = {"Data"};
    auto excel = velexcel::Excel::NewWorkbook(names);
    velexcel::Sheet& sheet = excel.workbook().sheet(0);
    auto& strings = excel.workbook().strings();
    char text[16];
    for (std::uint32_t r = 0; r < 1048575; ++r) {
      for (std::uint16_t c = 0; c < 20; ++c) {
        // Distinct texts leave the string table nothing to share. The longest, t1048574-19, has 11
        // characters and fits the buffer with its terminator.
        const int n = std::snprintf(text, sizeof text, "t%u-%u", r, c);  // every text distinct
        sheet.Put(r, velexcel::Cell::Text(c, strings.Intern(std::string_view(text, n)), 0));
      }
    }
    sheet.Compact();
    // Both counters are read after Compact and while the workbook is alive. The first is what the
    // system sees, allocator overhead included; the second is the engine's own account.
    state.counters["rss_MB"] = ResidentMegabytes() - before;
    state.counters["model_MB"] = static_cast<double>(excel.memory_bytes()) / (1 << 20);
  }
}
BENCHMARK(BM_HoldShortTexts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
