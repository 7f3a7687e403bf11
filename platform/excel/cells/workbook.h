// A workbook in memory: its sheets and their cells, the shared texts, the
// defined names and the cell formats, plus what saving needs to write every
// part it did not change back exactly as it was read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/excel/cells/a1_address.h"
#include "platform/excel/cells/sheet.h"
#include "platform/excel/cells/string_pool.h"
#include "platform/excel/cells/styles.h"
#include "platform/excel/package/read_limits.h"
#include "platform/excel/package/shared_strings_reader.h"
#include "platform/excel/package/xml_dom.h"
#include "platform/excel/package/zip_archive.h"

namespace velexcel {

struct DefinedName {
  std::string name;
  std::optional<std::size_t> local_sheet;  // position of the sheet it belongs to
  std::string refers_to;                   // "Company!$B$1", as the part writes it
  bool hidden = false;                     // kept from the user's list of names
};

class Workbook {
 public:
  static std::unique_ptr<Workbook> Open(const std::filesystem::path& path, const ReadLimits& limits = {});
  static std::unique_ptr<Workbook> OpenBytes(std::string bytes, const ReadLimits& limits = {});
  // A new workbook with empty sheets of these names, in order.
  static std::unique_ptr<Workbook> Create(std::span<const std::string> sheet_names);

  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook();

  // Writes the workbook to `path` through a temporary file in the same
  // folder, renamed over `path` only when complete.
  void Save(const std::filesystem::path& path) const;
  // The package Save would write to a file of that name (its extension picks
  // the workbook's content type), made in memory; throws WorkbookError.
  std::string SaveBytes(const std::filesystem::path& name) const;

  std::size_t sheet_count() const { return sheets_.size(); }
  Sheet& sheet(std::size_t index) { return *sheets_[index]; }
  const Sheet& sheet(std::size_t index) const { return *sheets_[index]; }
  bool is_worksheet(std::size_t index) const { return worksheet_[index]; }
  // Sheet names compare without regard to letter case.
  std::optional<std::size_t> FindSheet(std::string_view name) const;
  std::size_t active_sheet() const { return active_sheet_; }

  StringPool& strings() { return strings_; }
  const StringPool& strings() const { return strings_; }
  std::uint32_t original_shared_strings() const { return original_shared_strings_; }
  StyleSheet& styles() { return *styles_; }
  const StyleSheet& styles() const { return *styles_; }
  bool date1904() const { return date1904_; }

  const std::vector<DefinedName>& names() const { return names_; }
  // How many of names() the file defined; later ones were added.
  std::size_t original_names() const { return original_names_; }
  // Adds a name (global, or local to the sheet at `local_sheet`); throws
  // std::invalid_argument for a malformed or duplicate name.
  void AddName(std::string name, std::string refers_to, std::optional<std::size_t> local_sheet = {},
               bool hidden = false);
  // The sheet and area a name refers to, looking at names local to `scope` first.
  std::optional<std::pair<std::size_t, Area>> ResolveName(std::string_view name,
                                                          std::optional<std::size_t> scope) const;

  // Formulas were put whose values we cannot compute: have the workbook
  // recalculated when it is next opened.
  void RequestFullRecalculation() { recalculate_ = true; }
  bool recalculation_requested() const { return recalculate_; }

  std::size_t memory_bytes() const;

 private:
  friend class WorkbookLoader;
  friend class WorkbookSaver;
  Workbook() = default;

  std::unique_ptr<ZipArchive> archive_;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::vector<bool> worksheet_;
  std::size_t active_sheet_ = 0;
  StringPool strings_;
  std::uint32_t original_shared_strings_ = 0;
  std::unique_ptr<StyleSheet> styles_;
  std::vector<DefinedName> names_;
  std::size_t original_names_ = 0;
  bool date1904_ = false;
  bool recalculate_ = false;

  std::string workbook_part_;
  std::unique_ptr<pugi::xml_document> workbook_document_;
  std::string workbook_rels_part_;
  std::unique_ptr<pugi::xml_document> workbook_rels_;
  std::unique_ptr<pugi::xml_document> content_types_;
  std::string shared_strings_part_;  // empty when the workbook has none
  SharedStringsLayout shared_strings_layout_;
  std::string styles_part_;      // empty when the workbook has none
  std::string calc_chain_part_;  // empty when the workbook has none
};

// Sheet names: 1 to 31 characters, none of : \ / ? * [ ], not starting or
// ending with an apostrophe.
bool IsValidSheetName(std::string_view name);
// Defined names: a letter, "_" or "\" first, then letters, digits, "_", "."
// and "\"; never something that reads as a cell reference.
bool IsValidDefinedName(std::string_view name);
// Comparison of sheet and defined names: without regard to the case of
// ASCII and Latin-1 letters.
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace velexcel
