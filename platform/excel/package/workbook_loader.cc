// Opening a workbook: the package's content types and relationships lead to
// the workbook part, its sheets, shared strings and styles.
#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>

#include "platform/excel/cells/workbook.h"
#include "platform/excel/package/markup_text.h"
#include "platform/excel/package/package_builder.h"
#include "platform/excel/package/part_names.h"
#include "platform/excel/package/sheet_reader.h"
#include "platform/excel/package/spreadsheet_names.h"
#include "platform/excel/package/workbook_error.h"

namespace velexcel {

// Fills one Workbook in place and is then thrown away. Run drives the other methods in a fixed
// order, since later steps use what earlier ones stored: relationships give the part names, the
// string count goes to the sheet readers, and the number of sheets decides which names are kept.
// Any failure leaves as an exception, so callers never get a half-filled workbook.
class WorkbookLoader {
 public:
  static std::unique_ptr<Workbook> Load(std::unique_ptr<ZipArchive> archive, const ReadLimits& limits);

 private:
  // Dereferences archive_ at once, so the workbook must own its archive before a loader is made
  // for it.
  WorkbookLoader(Workbook& workbook, const ReadLimits& limits)
      : workbook_(workbook), zip_(*workbook.archive_), limits_(limits) {}

  void Run();
  std::unique_ptr<pugi::xml_document> ReadSmallPart(const std::string& part, bool required);
  void ReadWorkbookProperties(const pugi::xml_node& root);
  void ReadSharedStrings();
  void ReadSheets(const pugi::xml_node& root);
  void ReadNames(const pugi::xml_node& root);

  // The cap for the next part: its own, or what is left of the workbook's.
  std::uint64_t Allowance(std::uint64_t cap) const { return std::min(cap, limits_.max_total_bytes - read_); }

  Workbook& workbook_;
  const ZipArchive& zip_;
  const ReadLimits& limits_;
  // Bytes taken from the archive so far, over all parts. Allowance subtracts this from
  // max_total_bytes in unsigned arithmetic, so it must never exceed that limit; each read is
  // therefore capped by Allowance and added here afterwards. With a total of 100 and 70 read, a
  // part with its own cap of 50 may take 30.
  std::uint64_t read_ = 0;
};

namespace {

// Anything else is false, including the empty text that a missing attribute gives.
bool ParseBool(std::string_view text) { return text == "1" || text == "true"; }

// Accepts only a text that is a number from end to end: "3" gives 3, while "", "-1", " 3", "3x"
// and a value too large for size_t give nothing.
std::optional<std::size_t> ParseIndex(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Stands in for a missing workbook relationships part, so that later lookups have a document to
// search and simply find nothing.
constexpr char kEmptyRelationships[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)";

}  // namespace

// A missing part throws when it is required and otherwise gives null, which the caller must check
// for.
std::unique_ptr<pugi::xml_document> WorkbookLoader::ReadSmallPart(const std::string& part, bool required) {
  const auto index = zip_.Locate(part);
  if (!index) {
    if (required) throw WorkbookError("the package has no part " + part + ": it is not a workbook");
    return nullptr;
  }
  std::string bytes = zip_.Read(*index, Allowance(limits_.max_small_part_bytes));
  read_ += bytes.size();
  return ParseDocument(bytes, part);
}

void WorkbookLoader::Run() {
  workbook_.content_types_ = ReadSmallPart("[Content_Types].xml", true);
  const auto root_rels = ReadSmallPart("_rels/.rels", true);
  // The base is empty because these relationships belong to the package itself; those of the
  // workbook are looked up with the workbook part's name as base.
  const auto office = FindRelationshipByType(*root_rels, "", kRelOfficeDocument);
  if (!office || office->part.empty()) throw WorkbookError("the package names no workbook part");
  workbook_.workbook_part_ = office->part;
  workbook_.workbook_document_ = ReadSmallPart(office->part, true);
  const pugi::xml_node root = workbook_.workbook_document_->document_element();
  if (LocalName(root) != "workbook") throw WorkbookError(office->part + ": the part is not a workbook");

  workbook_.workbook_rels_part_ = RelationshipsPartOf(office->part);
  workbook_.workbook_rels_ = ReadSmallPart(workbook_.workbook_rels_part_, false);
  if (!workbook_.workbook_rels_)
    workbook_.workbook_rels_ = ParseDocument(kEmptyRelationships, workbook_.workbook_rels_part_);
  // A relationship whose target is not in the archive counts as absent. Shared strings and styles
  // pass this test before their names are stored, which lets the later steps take the parts as
  // present.
  auto part_present = [&](const std::optional<Relationship>& rel) {
    return rel && !rel->part.empty() && zip_.Locate(rel->part).has_value();
  };
  const auto& rels = *workbook_.workbook_rels_;
  if (const auto rel = FindRelationshipByType(rels, office->part, kRelSharedStrings); part_present(rel)) {
    workbook_.shared_strings_part_ = rel->part;
  }
  if (const auto rel = FindRelationshipByType(rels, office->part, kRelStyles); part_present(rel)) {
    workbook_.styles_part_ = rel->part;
  }
  // The calculation chain is noted by name and not read here, so its presence in the archive is
  // not checked.
  if (const auto rel = FindRelationshipByType(rels, office->part, kRelCalcChain); rel && !rel->part.empty()) {
    workbook_.calc_chain_part_ = rel->part;
  }

  ReadWorkbookProperties(root);
  // Without a styles part the StyleSheet is built from null. With one, the part is read as
  // required, since part_present has already found it.
  workbook_.styles_ = std::make_unique<StyleSheet>(
      workbook_.styles_part_.empty() ? nullptr : ReadSmallPart(workbook_.styles_part_, true));
  ReadSharedStrings();
  ReadSheets(root);
  ReadNames(root);
}

void WorkbookLoader::ReadWorkbookProperties(const pugi::xml_node& root) {
  if (const pugi::xml_node properties = Child(root, "workbookPr")) {
    workbook_.date1904_ = ParseBool(properties.attribute("date1904").value());
  }
  if (const pugi::xml_node views = Child(root, "bookViews")) {
    if (const pugi::xml_node view = Child(views, "workbookView")) {
      // A missing or malformed activeTab means the first sheet. The upper bound is checked in
      // ReadSheets, once the number of sheets is known.
      workbook_.active_sheet_ = ParseIndex(view.attribute("activeTab").value()).value_or(0);
    }
  }
}

void WorkbookLoader::ReadSharedStrings() {
  if (workbook_.shared_strings_part_.empty()) return;
  // Dereferenced below without a test: the part name is stored only after part_present has located
  // it.
  const auto index = zip_.Locate(workbook_.shared_strings_part_);
  SharedStringsReader reader(workbook_.shared_strings_part_, workbook_.strings_, limits_,
                             workbook_.shared_strings_layout_);
  // The table is handed to the reader in chunks instead of being held whole, and Finish must
  // follow the last one.
  read_ += zip_.Stream(*index, Allowance(limits_.max_strings_bytes),
                       [&](const char* data, std::size_t size) { reader.Feed(data, size); });
  reader.Finish();
  // Taken before any sheet is read, because the sheet readers get the same pool and may add to it.
  // It marks where the strings of the shared table end.
  workbook_.original_shared_strings_ = workbook_.strings_.size();
}

void WorkbookLoader::ReadSheets(const pugi::xml_node& root) {
  const pugi::xml_node sheets = Child(root, "sheets");
  if (!sheets) throw WorkbookError(workbook_.workbook_part_ + ": the workbook lists no sheets");
  // One budget is passed by reference to the reader of every sheet, so max_cells limits the
  // workbook as a whole and not each sheet.
  CellBudget budget{limits_.max_cells};
  for (const pugi::xml_node node : sheets.children()) {
    if (LocalName(node) != "sheet") continue;
    // Every listed sheet gets an entry, even one that is no worksheet or whose part cannot be
    // found. Dropping it would shift the positions that activeTab and localSheetId refer to.
    auto sheet = std::make_unique<Sheet>(node.attribute("name").value());
    bool is_worksheet = false;
    const pugi::xml_attribute id = AttributeByLocalName(node, "id", true);
    const auto rel = FindRelationshipById(*workbook_.workbook_rels_, workbook_.workbook_part_, id.value());
    if (rel && !rel->part.empty()) {
      sheet->part_name = rel->part;
      const auto index = zip_.Locate(rel->part);
      if (index && TypeIs(rel->type, kRelWorksheet)) {
        // Set only when the part is a worksheet found in the archive; other sheets keep the
        // default and are not parsed.
        sheet->source_entry = *index;
        SheetReader reader(*sheet, workbook_.strings_, workbook_.original_shared_strings_, limits_, budget);
        read_ += zip_.Stream(*index, Allowance(limits_.max_sheet_bytes),
                             [&](const char* data, std::size_t size) { reader.Consume(data, size); });
        reader.Done();
        is_worksheet = true;
      }
    }
    // Comes after the reader has filled the sheet, so that loading is not taken for an edit.
    sheet->mark_unchanged();
    workbook_.sheets_.push_back(std::move(sheet));
    // Runs parallel to sheets_: both grow by one in each round, so the same index fits both.
    workbook_.worksheet_.push_back(is_worksheet);
  }
  // Catches a sheets element that is there but holds no sheet entries; the check at the top
  // catches a missing element.
  if (workbook_.sheets_.empty()) throw WorkbookError(workbook_.workbook_part_ + ": the workbook lists no sheets");
  // An activeTab of 5 in a workbook of three sheets falls back to 0.
  if (workbook_.active_sheet_ >= workbook_.sheets_.size()) workbook_.active_sheet_ = 0;
}

void WorkbookLoader::ReadNames(const pugi::xml_node& root) {
  const pugi::xml_node names = Child(root, "definedNames");
  if (!names) return;
  for (const pugi::xml_node node : names.children()) {
    if (LocalName(node) != "definedName") continue;
    DefinedName name;
    name.name = node.attribute("name").value();
    // Without this attribute local_sheet stays empty and the name belongs to the whole workbook. A
    // value that cannot be parsed drops the name rather than widening its scope. With three
    // sheets, "2" is the last one accepted and "3" is dropped.
    if (const pugi::xml_attribute local = node.attribute("localSheetId")) {
      name.local_sheet = ParseIndex(local.value());
      // A name local to a sheet that does not exist belongs to no sheet we can reach.
      if (!name.local_sheet || *name.local_sheet >= workbook_.sheets_.size()) continue;
    }
    name.refers_to = node.child_value();
    workbook_.names_.push_back(std::move(name));
  }
  // Counts the names kept, not the elements in the file, as dropped ones never enter names_.
  workbook_.original_names_ = workbook_.names_.size();
}

std::unique_ptr<Workbook> WorkbookLoader::Load(std::unique_ptr<ZipArchive> archive, const ReadLimits& limits) {
  std::unique_ptr<Workbook> workbook(new Workbook());
  // Must come before the loader is built, which binds a reference to the archive. The unique_ptr
  // frees the workbook if Run throws.
  workbook->archive_ = std::move(archive);
  WorkbookLoader(*workbook, limits).Run();
  return workbook;
}

std::unique_ptr<Workbook> Workbook::Open(const std::filesystem::path& path, const ReadLimits& limits) {
  return WorkbookLoader::Load(ZipArchive::OpenFile(path), limits);
}

std::unique_ptr<Workbook> Workbook::OpenBytes(std::string bytes, const ReadLimits& limits) {
  return WorkbookLoader::Load(ZipArchive::OpenBytes(std::move(bytes)), limits);
}

namespace {

// For text placed inside an attribute value: a raw "&" or quote in a sheet name would otherwise
// break the markup.
std::string Escaped(std::string_view text) {
  std::string out;
  AppendAttribute(out, text);
  return out;
}

constexpr char kDeclaration[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Create passes true for the first sheet only, which agrees with the activeTab of 0 it writes in
// the workbook part.
std::string EmptySheetPart(bool selected) {
  return std::string(kDeclaration) +
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<dimension ref="A1"/><sheetViews><sheetView )" +
         std::string(selected ? R"(tabSelected="1" )" : "") +
         R"(workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/><sheetData/>)"
         R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
         R"(</worksheet>)";
}

}  // namespace

// Builds a complete package in memory and opens it through OpenBytes, so a new workbook passes
// through the same loader as one from disk and ends up with the same internal state. Bad names are
// refused with invalid_argument before anything is built.
std::unique_ptr<Workbook> Workbook::Create(std::span<const std::string> sheet_names) {
  if (sheet_names.empty()) throw std::invalid_argument("a workbook needs at least one sheet");
  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    if (!IsValidSheetName(sheet_names[i])) throw std::invalid_argument("not a valid sheet name: " + sheet_names[i]);
    // Compares each name with those before it through NamesEqual, so names it treats as equal are
    // refused even if their bytes differ.
    for (std::size_t j = 0; j < i; ++j) {
      if (NamesEqual(sheet_names[i], sheet_names[j])) {
        throw std::invalid_argument("two sheets named " + sheet_names[i]);
      }
    }
  }
  std::string types =
      std::string(kDeclaration) +
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
  std::string sheets;
  std::string rels = std::string(kDeclaration) +
                     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  std::vector<PackagePart> parts;
  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    // One number ties the pieces together: the second sheet gets part sheet2.xml, sheetId 2 and
    // relationship rId2. The content type, sheet entry, relationship and part must all use the
    // same one.
    const std::string n = std::to_string(i + 1);
    types += R"(<Override PartName="/xl/worksheets/sheet)" + n +
             R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
    sheets += R"(<sheet name=")" + Escaped(sheet_names[i]) + R"(" sheetId=")" + n + R"(" r:id="rId)" + n + R"("/>)";
    rels +=
        R"(<Relationship Id="rId)" + n +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
        n + R"(.xml"/>)";
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml", EmptySheetPart(i == 0));
  }
  types += "</Types>";
  // Takes the first id after those of the sheets: with three sheets, rId4.
  rels += R"(<Relationship Id="rId)" + std::to_string(sheet_names.size() + 1) +
          R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
          R"(</Relationships>)";
  const std::string workbook = std::string(kDeclaration) +
                               R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                               R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                               R"(<workbookPr/><bookViews><workbookView activeTab="0"/></bookViews><sheets>)" +
                               sheets + R"(</sheets><calcPr calcId="191029"/></workbook>)";
  const std::string root_rels =
      std::string(kDeclaration) +
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      R"(</Relationships>)";
  // The fixed parts go in front of the sheets, so the content types come first in the list. No
  // shared strings part is made, so the loader finds none and skips that step.
  parts.insert(parts.begin(), {{"[Content_Types].xml", types},
                               {"_rels/.rels", root_rels},
                               {"xl/workbook.xml", workbook},
                               {"xl/_rels/workbook.xml.rels", rels},
                               {"xl/styles.xml", StyleSheet::DefaultPart()}});
  // Passes no limits, so the defaults of OpenBytes apply to the generated package.
  return OpenBytes(BuildPackage(parts));
}

}  // namespace velexcel
