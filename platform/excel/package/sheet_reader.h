// Reads a worksheet part into a Sheet as it streams by: cells into compact
// storage, the markup before and after <sheetData> kept byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "platform/excel/cells/sheet.h"
#include "platform/excel/cells/string_pool.h"
#include "platform/excel/package/read_limits.h"
#include "platform/excel/package/xml_stream.h"

namespace velexcel {

// Cells still allowed across every sheet of one workbook.
struct CellBudget {
  std::uint64_t remaining;
};

class SheetReader final : public XmlStreamReader {
 public:
  SheetReader(Sheet& sheet, StringPool& strings, std::uint32_t shared_strings, const ReadLimits& limits,
              CellBudget& budget);

  void Consume(const char* data, std::size_t size);
  void Done();

 private:
  enum class Capture { kNone, kValue, kFormula, kInline };

  void OnStart(std::string_view name, const char** attributes) override;
  void OnEnd(std::string_view name) override;
  void OnText(std::string_view text) override;

  bool Is(std::string_view name, std::string_view local) const;
  void StartRow(const char** attributes);
  void StartCell(const char** attributes);
  void EndCell();
  void Store(const Cell& cell);
  std::uint32_t TextId(std::string_view raw);

  Sheet& sheet_;
  StringPool& strings_;
  const std::uint32_t shared_strings_;
  const ReadLimits& limits_;
  CellBudget& budget_;

  std::string prefix_;
  bool seen_root_ = false;
  int depth_ = 0;
  int sheet_data_depth_ = 0;

  // Byte positions of the markup we keep.
  std::string head_;  // every byte up to <sheetData>
  bool head_complete_ = false;
  std::uint64_t sheet_data_start_ = 0;
  std::uint64_t sheet_data_end_ = 0;
  bool sheet_data_seen_ = false;
  bool sheet_data_closed_ = false;
  std::uint64_t dimension_start_ = 0;
  std::uint64_t dimension_end_ = 0;
  std::uint64_t pending_start_ = 0;  // start and length of the start tag being handled
  std::uint64_t pending_length_ = 0;
  bool dimension_seen_ = false;
  std::string tail_;
  bool tail_started_ = false;
  std::uint64_t fed_ = 0;
  std::string previous_chunk_;
  std::uint64_t previous_chunk_start_ = 0;

  // The row and cell being read.
  std::uint32_t row_ = 0;
  bool row_open_ = false;
  std::int64_t last_row_ = -1;
  std::int64_t last_column_ = -1;
  bool in_cell_ = false;
  std::uint32_t column_ = 0;
  std::uint16_t style_ = 0;
  std::string type_;
  std::string cell_extra_;
  bool has_value_ = false;
  bool has_formula_ = false;
  bool has_inline_ = false;
  std::string formula_attributes_;
  std::string value_;
  std::string formula_;
  std::string inline_;
  Capture capture_ = Capture::kNone;
  int inline_depth_ = 0;
  int phonetic_depth_ = 0;
  std::string scratch_;
};

}  // namespace velexcel
