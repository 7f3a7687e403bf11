/*
 * Turns a sheet's cells back into worksheet XML and feeds it to a PartDeflater between the
 * stretches of kept markup. WriteSheetPart sets the order: head, dimension, sheetData, tail.
 * Inside sheetData a RowWriter walks the row slots and appends to an OutBuffer; tags and values of
 * bounded size are built through a raw pointer from Reserve and handed back with Commit, while
 * text of open length goes through Append. Small sheets share one buffer, flushed row by row;
 * larger ones are cut into row ranges that each render into a buffer of their own.
 */
#include "platform/excel/package/sheet_writer.h"

#include <charconv>
#include <string>

#include "platform/excel/package/markup_text.h"

namespace velexcel {
namespace {

constexpr std::uint64_t kCellsPerPiece = 24576;  // about 1 MiB of markup

// Checks no bounds: the caller must have reserved enough room. Returns the position after the
// copied text, so calls can be chained.
char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Ten characters hold the largest 32-bit value, 4294967295, so the conversion cannot run out of
// room.
char* PutUnsigned(char* p, std::uint32_t value) { return std::to_chars(p, p + 10, value).ptr; }

// With no format or precision given, to_chars yields the shortest text that reads back as the same
// double, at most 24 characters for a finite value.
char* PutNumber(char* p, double value) {
  if (value == 0) return Put(p, "0");  // also -0
  return std::to_chars(p, p + 32, value).ptr;
}

// Writes the cells of one row. `reference` is the row's number as text.
class RowWriter {
 public:
  RowWriter(const Sheet& sheet, const SharedStringIndex& index, const std::vector<bool>& stale, OutBuffer& out)
      : sheet_(sheet), index_(index), stale_(stale), out_(out), prefix_(sheet.markup().prefix) {}

  void Row(std::uint32_t row) {
    const auto cells = sheet_.row(row);
    const std::string& attributes = sheet_.row_attributes(row);
    // An empty slot leaves no element, but a row without cells is still written when it has
    // attributes, so those survive.
    if (cells.empty() && attributes.empty()) return;
    char number[12];
    // Rows count from 0 here and from 1 in the file: slot 6 becomes "7". The text is made once for
    // all the row's cell references and points into `number`, so it must not outlive this call.
    const std::string_view row_number(number, static_cast<std::size_t>(PutUnsigned(number, row + 1) - number));
    out_.Append("<");
    out_.Append(prefix_);
    out_.Append("row r=\"");
    out_.Append(row_number);
    out_.Append("\"");
    out_.Append(attributes);
    if (cells.empty()) {
      out_.Append("/>");
      return;
    }
    out_.Append(">");
    for (const Cell& cell : cells) WriteCell(cell, row_number);
    out_.Append("</");
    out_.Append(prefix_);
    out_.Append("row>");
  }

 private:
  // "<c r="B7" s="3"" with the prefix; the caller finishes the tag.
  char* Open(char* p, const Cell& cell, std::string_view row_number) {
    *p++ = '<';
    p = Put(p, prefix_);
    p = Put(p, "c r=\"");
    p = WriteColumnLetters(p, cell.column());
    p = Put(p, row_number);
    *p++ = '"';
    if (cell.style() != 0) {
      p = Put(p, " s=\"");
      p = PutUnsigned(p, cell.style());
      *p++ = '"';
    }
    return p;
  }

  char* Value(char* p) {
    *p++ = '<';
    p = Put(p, prefix_);
    return Put(p, "v>");
  }
  char* EndValueAndCell(char* p) {
    p = Put(p, "</");
    p = Put(p, prefix_);
    p = Put(p, "v></");
    p = Put(p, prefix_);
    return Put(p, "c>");
  }

  void WriteCell(const Cell& cell, std::string_view row_number) {
    // Room for the tags with the longest prefix, a reference and a number.
    const std::size_t fixed = 128 + 6 * prefix_.size();
    // Extended cells go first to their own method, because formula and cached text can have any
    // length and would not fit the fixed reservation below.
    if (cell.kind() == CellKind::kOther && cell.other_type() == OtherType::kExtended) {
      WriteExtended(cell, row_number);
      return;
    }
    char* p = out_.Reserve(fixed);
    p = Open(p, cell, row_number);
    switch (cell.kind()) {
      case CellKind::kNumber:
        *p++ = '>';
        p = Value(p);
        p = PutNumber(p, cell.number());
        p = EndValueAndCell(p);
        break;
      case CellKind::kText:
        p = Put(p, " t=\"s\">");
        p = Value(p);
        // With original = 100 and added[2] = 1, id 102 is written as 101, while id 42 stays 42.
        p = PutUnsigned(p, index_(cell.text_id()));
        p = EndValueAndCell(p);
        break;
      case CellKind::kOther:
        switch (cell.other_type()) {
          case OtherType::kBool:
            p = Put(p, " t=\"b\">");
            p = Value(p);
            *p++ = cell.other_value() ? '1' : '0';
            p = EndValueAndCell(p);
            break;
          case OtherType::kError:
            p = Put(p, " t=\"e\">");
            p = Value(p);
            p = Put(p, kErrorTexts[cell.other_value()]);
            p = EndValueAndCell(p);
            break;
          // No value to write: the cell closes itself and keeps just its reference and style.
          default: p = Put(p, "/>");
        }
        break;
    }
    out_.Commit(p);
  }

  void WriteExtended(const Cell& cell, std::string_view row_number) {
    const ExtendedCell& record = sheet_.extended(cell.other_value());
    // `stale` may be shorter than the list of extended records; a record past its end keeps its
    // cached value.
    const bool stale = cell.other_value() < stale_.size() && stale_[cell.other_value()];
    const auto cached = stale ? ExtendedCell::Cached::kNone : record.cached;
    char* p = out_.Reserve(128 + 6 * prefix_.size());
    p = Open(p, cell, row_number);
    // Other cached kinds get no t attribute, since the format reads a cell without one as a
    // number.
    switch (cached) {
      case ExtendedCell::Cached::kString: p = Put(p, " t=\"str\""); break;
      case ExtendedCell::Cached::kBool: p = Put(p, " t=\"b\""); break;
      case ExtendedCell::Cached::kError: p = Put(p, " t=\"e\""); break;
      default: break;
    }
    out_.Commit(p);
    out_.Append(record.cell_attributes);
    out_.Append(">");
    if (record.has_formula) {
      out_.Append("<");
      out_.Append(prefix_);
      out_.Append("f");
      out_.Append(record.formula_attributes);
      out_.Append(">");
      AppendCellText(out_, record.formula);
      out_.Append("</");
      out_.Append(prefix_);
      out_.Append("f>");
    }
    if (cached != ExtendedCell::Cached::kNone) {
      out_.Append("<");
      out_.Append(prefix_);
      out_.Append("v>");
      AppendCellText(out_, record.cached_text);
      out_.Append("</");
      out_.Append(prefix_);
      out_.Append("v>");
    }
    out_.Append("</");
    out_.Append(prefix_);
    out_.Append("c>");
  }

  const Sheet& sheet_;
  const SharedStringIndex& index_;
  const std::vector<bool>& stale_;
  OutBuffer& out_;
  const std::string& prefix_;
};

}  // namespace

void WriteSheetPart(const Sheet& sheet, const SharedStringIndex& index, const std::vector<bool>& stale,
                    PartDeflater& out) {
  const SheetMarkup& markup = sheet.markup();
  const std::string& p = markup.prefix;
  out.buffer().Append(markup.before_dimension);
  // Without a dimension none is added and before_sheet_data is not written, so before_dimension
  // must then hold the whole head.
  if (markup.has_dimension) {
    const auto used = sheet.UsedArea();
    out.buffer().Append("<" + p + "dimension ref=\"" + (used ? FormatRelative(*used) : std::string("A1")) + "\"/>");
    out.buffer().Append(markup.before_sheet_data);
  }
  if (sheet.row_slots() == 0) {
    out.buffer().Append("<" + p + "sheetData/>");
  } else {
    out.buffer().Append("<" + p + "sheetData>");
    if (sheet.cell_count() < kCellsPerPiece) {
      RowWriter rows(sheet, index, stale, out.buffer());
      for (std::uint32_t r = 0; r < sheet.row_slots(); ++r) {
        rows.Row(r);
        out.Flush();
      }
    } else {
      // Big sheets: pieces of rows rendered and deflated side by side.
      for (std::uint32_t first = 0; first < sheet.row_slots();) {
        std::uint32_t end = first;
        // Each row costs its cells plus one, so long runs of empty rows also fill a piece. Rows of
        // 10 cells cost 11 each, which ends a piece after 2235 rows. The count starts at 0, so a
        // piece takes at least one row and the outer loop moves on.
        for (std::uint64_t cells = 0; end < sheet.row_slots() && cells < kCellsPerPiece; ++end) {
          cells += sheet.row(end).size() + 1;
        }
        // The bounds are captured by value because `first` changes as soon as the call returns.
        // The sheet, index and flags are captured by reference and must stay alive and unchanged
        // until the piece has been rendered.
        out.AppendRendered([&sheet, &index, &stale, first, end](OutBuffer& buffer) {
          RowWriter rows(sheet, index, stale, buffer);
          for (std::uint32_t r = first; r < end; ++r) rows.Row(r);
        });
        first = end;
      }
    }
    out.buffer().Append("</" + p + "sheetData>");
  }
  out.buffer().Append(markup.after_sheet_data);
}

}  // namespace velexcel
