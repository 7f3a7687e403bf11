// Values in and out of cells as the object model's Value members pass them:
// a put types texts as typing them would (value_typing.h), keeps the cell's
// format and gives dates a date format; a get hands dates back as dates.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/com/variant.h"
#include "platform/excel/cells/queued_puts.h"
#include "platform/excel/cells/workbook.h"

namespace velexcel {

// A failing call: the status the caller sees in EXCEPINFO and why.
struct CallError {
  velcom::HRESULT code;
  std::string description;
};

// The object model's usual failure ("application-defined or object-defined error").
inline constexpr velcom::HRESULT kObjectError = velcom::Hr(0x800A03EC);

// The size of the cache lines that two threads writing the same one fight over.
inline constexpr std::size_t kCacheLine = 64;

// On cache lines of its own: the owner's first line holds the engine's
// reference counts, which the caller's thread updates for every cell, while
// the queue's thread reads the members here for every put it stores.
class alignas(kCacheLine) CellValues {
 public:
  explicit CellValues(Workbook& workbook);

  // Puts `value` into every cell of `area`. A text put into one cell that
  // cannot be refused is stored on the queue's thread (queued_puts.h).
  std::optional<CallError> Put(std::size_t sheet, const Area& area, const velcom::VARIANT& value);
  // Stores the queued puts: call before the workbook's cells, texts or
  // formats are read or changed other than by Put.
  void Settle() { queued_.Settle(); }
  // The value of one cell; `dates` false reports date serials as numbers.
  void Get(std::size_t sheet, std::uint32_t row, std::uint32_t column, bool dates, velcom::VARIANT* result) const;
  // "=SUM(A1:A3)" for a formula, else the value as text.
  std::string Formula(std::size_t sheet, std::uint32_t row, std::uint32_t column) const;

 private:
  struct Input;
  std::optional<CallError> Prepare(const velcom::VARIANT& value, Input& input, int depth);
  std::optional<CallError> PrepareText(std::u16string_view text, Input& input);
  void Apply(Sheet& sheet, std::uint32_t row, std::uint32_t column, const Input& input);
  bool Queueable(std::u16string_view text);
  void StoreText(std::size_t sheet, std::uint32_t row, std::uint32_t column, std::u16string_view text);

  Workbook& workbook_;
  // Used by one thread at a time (the queue's, or the caller's once settled).
  struct Buffers {
    std::string utf8;
    std::string scratch;
  };
  std::unique_ptr<Buffers> buffers_;
  alignas(kCacheLine) std::string formula_check_;  // the caller's own, written as it checks a formula
  QueuedPuts queued_;                              // last: its thread stops before the buffers go
};

}  // namespace velexcel
