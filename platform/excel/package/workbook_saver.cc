// Saving: parts the workbook did not change are copied from the original
// package as they are (compressed bytes included); changed sheets, the
// shared strings, styles, workbook part and package indexes are written
// anew. libzip writes the package to a temporary file beside the target and
// renames it over the target only when every part is in place.
#include <sched.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/excel/cells/stale_formulas.h"
#include "platform/excel/cells/workbook.h"
#include "platform/excel/package/markup_text.h"
#include "platform/excel/package/part_deflater.h"
#include "platform/excel/package/part_names.h"
#include "platform/excel/package/sheet_writer.h"
#include "platform/excel/package/spreadsheet_names.h"
#include "platform/excel/package/workbook_error.h"

namespace velexcel {
namespace {

constexpr int kCompressionLevel = 1;  // big sheets must compress fast; the ratio barely moves above 1
// Marks a slot of `added_` whose text no rewritten sheet uses. Real values there count up from 0,
// so the largest 32-bit value can't be taken for one of them.
constexpr std::uint32_t kUnused = 0xFFFFFFFFu;
// Deflate workers: one a core this process may run on, at most this many
// (each keeps two blocks of about 1 MiB in flight).
constexpr unsigned kMostDeflateThreads = 12;

// The affinity mask is preferred to the machine's core count, because a container or taskset may
// allow fewer. With 4 permitted cores on a 64-core machine this gives 4; with 32 permitted it
// gives 12. `hardware_concurrency` may return 0 when it can't tell, and the clamp turns that into
// 1.
unsigned DeflateThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  return std::clamp(cores, 1u, kMostDeflateThreads);
}
constexpr char kDeclaration[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// The compressed bytes of one generated part, served to libzip as already
// deflated data with its CRC and sizes, so libzip copies it without work.
struct StoredPart {
  std::string name;
  // Not owned. The scratch file has to stay open until `zip_close` returns, since libzip reads the
  // bytes only then.
  const ScratchFile* file = nullptr;
  DeflatedPart deflated;
  std::uint64_t position = 0;
  zip_error_t error{};
};

// The libzip callback behind each generated part; `state` is the StoredPart. READ walks `position`
// forward through the part's range of the scratch file, and STAT describes those bytes. Seeking
// isn't among the supported commands, so the data is served front to back, and OPEN rewinds to the
// start so that the source can be opened again.
zip_int64_t ServeStoredPart(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<StoredPart*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: part->position = 0; return 0;
    case ZIP_SOURCE_READ: {
      const std::uint64_t left = part->deflated.compressed_size - part->position;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, length));
      // Zero tells libzip that the data has ended. It is returned once `position` has reached
      // `compressed_size`, or for a request of zero bytes.
      if (n == 0) return 0;
      const long got = part->file->ReadAt(data, n, part->deflated.offset + part->position);
      // At this point bytes are still owed, so a read that yields nothing is as much an error as a
      // negative result. Returning 0 instead would look like a normal end and leave the entry
      // truncated.
      if (got <= 0) {
        zip_error_set(&part->error, ZIP_ER_READ, errno);
        return -1;
      }
      part->position += static_cast<std::uint64_t>(got);
      return got;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &part->error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      // The flags say which fields below hold real values. Deflate as the method, together with
      // both sizes and the CRC, is what lets libzip take the bytes as already compressed; without
      // them it would treat the data as plain content and deflate it again.
      stat->valid =
          ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
      stat->size = part->deflated.size;
      stat->comp_size = part->deflated.compressed_size;
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->encryption_method = ZIP_EM_NONE;
      stat->crc = part->deflated.crc;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&part->error, data, length);
    // Nothing to release: the StoredPart belongs to `generated_`, not to libzip.
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// Drops one reference, since libzip counts references to a source. The buffer itself goes when the
// last holder lets go.
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using MemorySource = std::unique_ptr<zip_source_t, SourceFree>;

// What a written buffer source holds.
std::string ContentsOf(zip_source_t* source, const std::filesystem::path& name) {
  auto fail = [&] {
    const std::string text = zip_error_strerror(zip_source_error(source));
    throw WorkbookError("cannot write " + name.string() + ": " + text);
  };
  // The size is needed before reading, because the string is allocated once at its full length and
  // filled by a single read. A stat without a valid size is therefore treated as a failure.
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(source, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE)) fail();
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  if (zip_source_open(source) < 0) fail();
  const zip_int64_t got = zip_source_read(source, bytes.data(), bytes.size());
  zip_source_close(source);
  // A short read counts as a failure too. Otherwise the string would end in zero bytes and pass
  // for a complete package.
  if (got < 0 || static_cast<std::uint64_t>(got) != stat.size) fail();
  return bytes;
}

// Compares part names the way packages do: ASCII letters match in either case, and one leading
// slash is ignored. "/xl/Workbook.xml" from the content types thus equals the entry
// "xl/workbook.xml". The 0x20 bit is set for A to Z alone, so pairs such as '[' and '{' stay
// different.
bool PartNameEquals(std::string_view a, std::string_view b) {
  if (!a.empty() && a.front() == '/') a.remove_prefix(1);
  if (!b.empty() && b.front() == '/') b.remove_prefix(1);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | (x >= 'A' && x <= 'Z' ? 0x20 : 0)) == (y | (y >= 'A' && y <= 'Z' ? 0x20 : 0));
         });
}

// Element order of a workbook part after <sheets>: where a missing element goes.
constexpr std::string_view kWorkbookTail[] = {
    "functionGroups",      "externalReferences", "definedNames", "calcPr",        "oleSize",
    "customWorkbookViews", "pivotCaches",        "smartTagPr",   "smartTagTypes", "webPublishing",
    "fileRecoveryPr",      "webPublishObjects",  "extLst"};

// Returns the existing child, or inserts one at the place the schema's fixed order demands. It
// looks for the first element that ranks after `local` in `kWorkbookTail` and inserts before it.
// For "definedNames" (position 2) in a workbook that has <sheets> and <calcPr>, <sheets> isn't in
// the list and is passed over, while calcPr (position 3) becomes `before`. With no later element,
// `before` stays a null node.
pugi::xml_node ChildInOrder(pugi::xml_node root, std::string_view local) {
  if (pugi::xml_node existing = Child(root, local)) return existing;
  const auto* self = std::find(std::begin(kWorkbookTail), std::end(kWorkbookTail), local);
  pugi::xml_node before;
  for (pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    const auto* position = std::find(std::begin(kWorkbookTail), std::end(kWorkbookTail), LocalName(child));
    if (position != std::end(kWorkbookTail) && position > self) {
      before = child;
      break;
    }
  }
  return InsertChildBefore(root, local, before);
}

// The workbook content type a file name calls for; empty for names we leave alone.
std::string_view WorkbookTypeFor(const std::filesystem::path& target) {
  std::string extension = target.extension().string();
  // Lowercases ASCII letters so that "Book.XLSM" is recognized like "book.xlsm".
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (extension == ".xlsx") return kTypeWorkbook;
  if (extension == ".xlsm") return kTypeMacroWorkbook;
  if (extension == ".xltx") return kTypeTemplate;
  if (extension == ".xltm") return kTypeMacroTemplate;
  return {};
}

// Tells whether a content type permits macros; `MatchTargetType` keeps the macro project for these
// two types.
bool IsMacroType(std::string_view type) { return type == kTypeMacroWorkbook || type == kTypeMacroTemplate; }

// A deep copy. The saver edits copies because the workbook is const: a save must not leave its
// changes in the open workbook, where the next save would find them.
std::unique_ptr<pugi::xml_document> CopyOf(const pugi::xml_document& document) {
  auto copy = std::make_unique<pugi::xml_document>();
  copy->reset(document);
  return copy;
}

}  // namespace

// One save, from start to end. The planning steps decide what changes and set the `*_changed_`
// flags, `Generate` then compresses each new part into the scratch file, and `WritePackage` joins
// these with the copied entries. Use a saver for one `Run`: a second would append again to
// `added_ids_`, `dropped_` and `generated_`.
class WorkbookSaver {
 public:
  // Writes the package to `target`, or into `*memory` when that is given
  // (`target` then only names it).
  WorkbookSaver(const Workbook& workbook, const std::filesystem::path& target, std::string* memory = nullptr)
      : workbook_(workbook),
        target_(target),
        memory_(memory),
        scratch_(memory ? ScratchFile(ScratchFile::InMemory{}) : ScratchFile(target.parent_path())),
        pool_(kCompressionLevel, DeflateThreads()),
        stale_(workbook) {}

  void Run();

 private:
  void PlanSharedStrings();
  void EditWorkbookPart();
  void PlanNewParts();
  void EditPackageIndexes();
  void MatchTargetType();
  bool Dropped(const std::string& entry) const;
  void Generate(std::string name, const std::function<void(PartDeflater&)>& write);
  void WriteSharedStrings(PartDeflater& out);
  void AppendAddedStrings(OutBuffer& out, const std::string& prefix);
  void WritePackage();
  // The sheet's part is written anew: its cells changed, or formulas in it lose their cached values.
  bool Rewritten(std::size_t sheet) const {
    // `PlanSharedStrings` and `Run` both rely on this test and must get the same answer. If a
    // sheet were written that the planning had passed over, its new texts could still be `kUnused`
    // in `added_` and yield meaningless indexes.
    return workbook_.is_worksheet(sheet) && (workbook_.sheet(sheet).changed() || stale_.any(sheet));
  }
  std::optional<std::uint64_t> EntryOf(const std::string& part) const {
    // An empty name means that the workbook has no such part, so the archive isn't asked.
    return part.empty() ? std::nullopt : workbook_.archive_->Locate(part);
  }

  const Workbook& workbook_;
  const std::filesystem::path target_;
  std::string* const memory_;
  ScratchFile scratch_;
  DeflatePool pool_;
  const StaleFormulas stale_;

  std::vector<std::uint32_t> added_;  // new shared-string index of each text id past the file's own
  // The text ids to append to the shared strings, in ascending order. The position of an id here
  // is its value in `added_`, so the two must be built together.
  std::vector<std::uint32_t> added_ids_;
  // Text cells that refer to the table, repeats included: the `count` attribute, as opposed to
  // `uniqueCount`.
  std::uint64_t references_ = 0;
  bool cells_changed_ = false;
  bool strings_changed_ = false;
  bool workbook_changed_ = false;
  bool indexes_changed_ = false;
  std::vector<std::string> dropped_;  // parts left out of the saved package
  // Set only when the workbook needs this part and has none yet. A name here also makes
  // `EditPackageIndexes` register the part.
  std::string new_strings_part_;
  std::string new_styles_part_;
  std::unique_ptr<pugi::xml_document> workbook_document_;
  std::unique_ptr<pugi::xml_document> relationships_;
  std::unique_ptr<pugi::xml_document> content_types_;

  // Held through pointers so that a StoredPart keeps its address while the vector grows; libzip is
  // given that address as callback state.
  std::vector<std::unique_ptr<StoredPart>> generated_;
};

void WorkbookSaver::Run() {
  workbook_document_ = CopyOf(*workbook_.workbook_document_);
  relationships_ = CopyOf(*workbook_.workbook_rels_);
  content_types_ = CopyOf(*workbook_.content_types_);
  // Has to come before the planning steps: `EditWorkbookPart` and `EditPackageIndexes` both read
  // `cells_changed_`.
  for (std::size_t i = 0; i < workbook_.sheet_count(); ++i) cells_changed_ |= workbook_.sheet(i).changed();

  // The order matters. `PlanSharedStrings` settles whether there are new strings, `PlanNewParts`
  // uses that to name a missing part, and `EditPackageIndexes` registers the names. The XML
  // documents must have had their last edit before they are serialized below.
  PlanSharedStrings();
  EditWorkbookPart();
  PlanNewParts();
  EditPackageIndexes();

  // Holds a view of `added_`, not a copy, so `added_` must be final here and must not be resized
  // while sheets are written.
  const SharedStringIndex index{workbook_.original_shared_strings_, added_};
  for (std::size_t i = 0; i < workbook_.sheet_count(); ++i) {
    if (!Rewritten(i)) continue;
    const Sheet& sheet = workbook_.sheet(i);
    Generate(sheet.part_name, [&](PartDeflater& out) { WriteSheetPart(sheet, index, stale_.of(i), out); });
  }
  if (strings_changed_) {
    Generate(new_strings_part_.empty() ? workbook_.shared_strings_part_ : new_strings_part_,
             [&](PartDeflater& out) { WriteSharedStrings(out); });
  }
  if (workbook_.styles().changed()) {
    Generate(new_styles_part_.empty() ? workbook_.styles_part_ : new_styles_part_,
             [&](PartDeflater& out) { out.buffer().Append(workbook_.styles().Serialize()); });
  }
  if (workbook_changed_) {
    Generate(workbook_.workbook_part_,
             [&](PartDeflater& out) { out.buffer().Append(SerializeDocument(*workbook_document_)); });
  }
  // Relationships and content types are written together, since a part that is added or dropped
  // usually has an entry in both.
  if (indexes_changed_) {
    Generate(workbook_.workbook_rels_part_,
             [&](PartDeflater& out) { out.buffer().Append(SerializeDocument(*relationships_)); });
    Generate("[Content_Types].xml",
             [&](PartDeflater& out) { out.buffer().Append(SerializeDocument(*content_types_)); });
  }
  WritePackage();
}

// Gives new texts their shared-string indexes in two passes: the first marks the ids in use, the
// second numbers them without gaps. With 10 original strings and new ids 10, 11 and 12, of which
// 11 is unused, `added_` becomes {0, kUnused, 1}. Ids 10 and 12 are then saved as indexes 10 and
// 11, and `added_ids_` is {10, 12}.
void WorkbookSaver::PlanSharedStrings() {
  const std::uint32_t original = workbook_.original_shared_strings_;
  added_.assign(workbook_.strings_.size() - original, kUnused);
  for (std::size_t i = 0; i < workbook_.sheet_count(); ++i) {
    const Sheet& sheet = workbook_.sheet(i);
    const bool rewritten = Rewritten(i);
    for (std::uint32_t r = 0; r < sheet.row_slots(); ++r) {
      for (const Cell& cell : sheet.row(r)) {
        if (cell.kind() != CellKind::kText) continue;
        if (cell.text_id() < original) {
          ++references_;
        } else if (rewritten) {
          ++references_;
          // Zero only means "in use" here; the final number is assigned in the pass below.
          added_[cell.text_id() - original] = 0;
        }
      }
    }
  }
  std::uint32_t next = 0;
  for (std::uint32_t i = 0; i < added_.size(); ++i) {
    if (added_[i] == kUnused) continue;
    added_[i] = next++;
    added_ids_.push_back(original + i);
  }
  strings_changed_ = next > 0;
}

void WorkbookSaver::EditWorkbookPart() {
  pugi::xml_node root = workbook_document_->document_element();
  // Cached values of formulas read from the file may depend on cells that
  // changed, and this engine computes no formulas: the next open must.
  bool stale_formulas = false;
  for (std::size_t i = 0; i < workbook_.sheet_count(); ++i) stale_formulas |= workbook_.sheet(i).has_formulas();
  if (workbook_.recalculate_ || (cells_changed_ && stale_formulas)) {
    pugi::xml_node calc = ChildInOrder(root, "calcPr");
    pugi::xml_attribute full = calc.attribute("fullCalcOnLoad");
    const std::string_view now = full.value();
    // When the flag is already on, the document is left as it is, so this step alone doesn't cause
    // the workbook part to be rewritten.
    if (now != "1" && now != "true") {
      if (!full) full = calc.append_attribute("fullCalcOnLoad");
      full = "1";
      workbook_changed_ = true;
    }
  }
  // Names read from the file come first in `names_` and are already in the document. Only those
  // from `original_names_` onward are appended.
  if (workbook_.names_.size() > workbook_.original_names_) {
    pugi::xml_node names = ChildInOrder(root, "definedNames");
    for (std::size_t i = workbook_.original_names_; i < workbook_.names_.size(); ++i) {
      const DefinedName& name = workbook_.names_[i];
      pugi::xml_node node = AppendChildLike(names, "definedName");
      node.append_attribute("name") = name.name.c_str();
      if (name.local_sheet) node.append_attribute("localSheetId") = std::to_string(*name.local_sheet).c_str();
      if (name.hidden) node.append_attribute("hidden") = "1";
      // The formula goes in as a text node, so pugixml escapes characters such as '&' and '<' when
      // the document is serialized.
      node.append_child(pugi::node_pcdata).set_value(name.refers_to.c_str());
    }
    workbook_changed_ = true;
  }
}

void WorkbookSaver::PlanNewParts() {
  // Finds a name that the package doesn't use yet. If "xl/sharedStrings.xml" is taken, its last
  // four characters are cut off and "2.xml" is added, giving "xl/sharedStrings2.xml", then 3 and
  // so on. `wanted` must therefore end in ".xml".
  auto free_name = [&](const std::string& wanted) {
    std::string name = wanted;
    for (int n = 2; workbook_.archive_->Locate(name); ++n) {
      name = wanted.substr(0, wanted.size() - 4) + std::to_string(n) + ".xml";
    }
    return name;
  };
  // New parts go beside the workbook part: "xl/workbook.xml" gives "xl/". Without a slash, `rfind`
  // returns npos, adding 1 wraps to 0, and the folder is empty.
  const std::string folder = workbook_.workbook_part_.substr(0, workbook_.workbook_part_.rfind('/') + 1);
  if (strings_changed_ && workbook_.shared_strings_part_.empty())
    new_strings_part_ = free_name(folder + "sharedStrings.xml");
  if (workbook_.styles().changed() && workbook_.styles_part_.empty())
    new_styles_part_ = free_name(folder + "styles.xml");
}

// Names in `dropped_` needn't exist in the package; one without an entry simply never matches.
bool WorkbookSaver::Dropped(const std::string& entry) const {
  return std::any_of(dropped_.begin(), dropped_.end(),
                     [&](const std::string& part) { return PartNameEquals(part, entry); });
}

// A workbook saved under a .xlsx name cannot carry macros, and one saved as
// .xlsm must say it may: the workbook part's content type follows the name,
// and macros go when the name refuses them.
void WorkbookSaver::MatchTargetType() {
  const std::string_view wanted = WorkbookTypeFor(target_);
  if (wanted.empty()) return;
  pugi::xml_node types = content_types_->document_element();
  for (pugi::xml_node node : types.children()) {
    if (LocalName(node) != "Override" ||
        !PartNameEquals(node.attribute("PartName").value(), workbook_.workbook_part_)) {
      continue;
    }
    // A workbook part that already has the wanted type ends the method, leaving relationships and
    // macros as they are.
    if (std::string_view(node.attribute("ContentType").value()) == wanted) return;
    node.attribute("ContentType") = std::string(wanted).c_str();
    indexes_changed_ = true;
  }
  if (IsMacroType(wanted)) return;
  pugi::xml_node rels = relationships_->document_element();
  for (pugi::xml_node node = rels.first_child(); node;) {
    // Taken before the node may be removed, because a removed node no longer leads to its sibling.
    // The other removal loops follow the same pattern.
    const pugi::xml_node next = node.next_sibling();
    if (LocalName(node) == "Relationship" && TypeIs(node.attribute("Type").value(), kRelVbaProject)) {
      const std::string part = ResolveTarget(workbook_.workbook_part_, node.attribute("Target").value());
      // The macro project's own relationships part has to go with it, or it would describe a part
      // that no longer exists.
      dropped_.push_back(part);
      dropped_.push_back(RelationshipsPartOf(part));
      rels.remove_child(node);
      for (pugi::xml_node type = types.first_child(); type;) {
        const pugi::xml_node after = type.next_sibling();
        if (LocalName(type) == "Override" && PartNameEquals(type.attribute("PartName").value(), part)) {
          types.remove_child(type);
        }
        type = after;
      }
      indexes_changed_ = true;
    }
    node = next;
  }
}

void WorkbookSaver::EditPackageIndexes() {
  MatchTargetType();
  pugi::xml_node rels = relationships_->document_element();
  pugi::xml_node types = content_types_->document_element();
  // The calculation chain lists the cells that hold formulas and may no longer fit once cells have
  // changed. It is optional, and Excel builds it anew. Entry, relationship and content type go
  // together, so that nothing points at a missing part.
  const bool drop_chain = cells_changed_ && !workbook_.calc_chain_part_.empty();
  if (drop_chain) {
    dropped_.push_back(workbook_.calc_chain_part_);
    for (pugi::xml_node node = rels.first_child(); node;) {
      const pugi::xml_node next = node.next_sibling();
      if (LocalName(node) == "Relationship" && TypeIs(node.attribute("Type").value(), kRelCalcChain))
        rels.remove_child(node);
      node = next;
    }
    for (pugi::xml_node node = types.first_child(); node;) {
      const pugi::xml_node next = node.next_sibling();
      if (LocalName(node) == "Override" &&
          PartNameEquals(node.attribute("PartName").value(), workbook_.calc_chain_part_)) {
        types.remove_child(node);
      }
      node = next;
    }
    indexes_changed_ = true;
  }
  auto add_part = [&](const std::string& part, std::string_view rel_type, std::string_view content_type) {
    // Collected afresh on each call, so that the styles part sees the id just given to the shared
    // strings. The lowest free number wins: with rId1 and rId3 present, the new id is rId2.
    std::set<std::string> ids;
    for (const pugi::xml_node node : rels.children()) ids.insert(node.attribute("Id").value());
    int n = 1;
    while (ids.count("rId" + std::to_string(n))) ++n;
    pugi::xml_node rel = AppendChildLike(rels, "Relationship");
    rel.append_attribute("Id") = ("rId" + std::to_string(n)).c_str();
    rel.append_attribute("Type") = std::string(rel_type).c_str();
    rel.append_attribute("Target") = RelativeTarget(workbook_.workbook_part_, part).c_str();
    pugi::xml_node type = AppendChildLike(types, "Override");
    // Content types name a part by its absolute path with a leading slash, while the
    // relationship's target above is relative to the workbook part.
    type.append_attribute("PartName") = ("/" + part).c_str();
    type.append_attribute("ContentType") = std::string(content_type).c_str();
    indexes_changed_ = true;
  };
  if (!new_strings_part_.empty()) add_part(new_strings_part_, kRelTypeSharedStrings, kTypeSharedStrings);
  if (!new_styles_part_.empty()) add_part(new_styles_part_, kRelTypeStyles, kTypeStyles);
}

// Runs `write` at once and keeps only the location, sizes and CRC of the compressed result.
// Callers may thus pass lambdas that capture locals by reference.
void WorkbookSaver::Generate(std::string name, const std::function<void(PartDeflater&)>& write) {
  PartDeflater deflater(pool_, scratch_);
  write(deflater);
  auto part = std::make_unique<StoredPart>();
  part->name = std::move(name);
  part->file = &scratch_;
  part->deflated = deflater.Finish();
  zip_error_init(&part->error);
  generated_.push_back(std::move(part));
}

void WorkbookSaver::AppendAddedStrings(OutBuffer& out, const std::string& prefix) {
  const StringPool& strings = workbook_.strings_;
  for (const std::uint32_t id : added_ids_) {
    const std::string_view text = strings.Get(id);
    out.Append("<" + prefix + "si><" + prefix + "t");
    // Without this attribute, readers may strip spaces at the ends of the text.
    if (NeedsSpacePreserved(text)) out.Append(" xml:space=\"preserve\"");
    out.Append(">");
    AppendCellText(out, text);
    out.Append("</" + prefix + "t></" + prefix + "si>");
  }
}

void WorkbookSaver::WriteSharedStrings(PartDeflater& out) {
  // Appended strings are counted on top of the original ones, as the original entries stay in the
  // table even if no cell uses them now.
  const std::string unique = std::to_string(workbook_.original_shared_strings_ + added_ids_.size());
  const std::string counts = " count=\"" + std::to_string(references_) + "\" uniqueCount=\"" + unique + "\"";
  if (workbook_.shared_strings_part_.empty()) {
    out.buffer().Append(kDeclaration);
    out.buffer().Append("<sst xmlns=\"" + std::string(kMainNamespace) + "\"" + counts + ">");
    AppendAddedStrings(out.buffer(), "");
    out.buffer().Append("</sst>");
    return;
  }
  // The file's own table, its entries untouched, with ours appended.
  const SharedStringsLayout& layout = workbook_.shared_strings_layout_;
  const auto colon = layout.root_name.find(':');
  // Keeps the colon, so that new elements match the file's style: "x:sst" gives "x:", and the
  // items become <x:si>. Without a colon the prefix is empty.
  const std::string prefix = colon == std::string::npos ? "" : layout.root_name.substr(0, colon + 1);
  bool started = false;
  bool appended = false;
  auto append_items = [&] {
    AppendAddedStrings(out.buffer(), prefix);
    // A root written as an empty element had no end tag to copy, yet it is now opened with a
    // normal start tag, so its end tag must be supplied here.
    if (layout.empty_root) out.buffer().Append("</" + layout.root_name + ">");
    appended = true;
  };
  std::uint64_t offset = 0;
  const auto index = EntryOf(workbook_.shared_strings_part_);
  // Copies the table while replacing its root tag and inserting the new items at `body_end`. The
  // pieces may be cut anywhere, so each step stops at the piece's end and resumes in the next.
  // With `root_start` 55 and `body_start` 200, a piece of bytes 0 to 100 copies 55 bytes, writes
  // the new tag and skips the rest; the next piece skips to 200 and copies from there.
  workbook_.archive_->Stream(*index, ~std::uint64_t{0}, [&](const char* data, std::size_t size) {
    const std::uint64_t end = offset + size;
    std::uint64_t at = offset;
    while (at < end) {
      if (at < layout.root_start) {
        const std::uint64_t stop = std::min(end, layout.root_start);
        out.buffer().Append(std::string_view(data + (at - offset), stop - at));
        at = stop;
        continue;
      }
      if (!started) {
        out.buffer().Append("<" + layout.root_name + layout.root_attributes + counts + ">");
        started = true;
      }
      if (at < layout.body_start) {
        at = std::min(end, layout.body_start);
        continue;
      }
      if (at < layout.body_end) {
        const std::uint64_t stop = std::min(end, layout.body_end);
        out.buffer().Append(std::string_view(data + (at - offset), stop - at));
        at = stop;
        continue;
      }
      if (!appended) append_items();
      out.buffer().Append(std::string_view(data + (at - offset), end - at));
      at = end;
    }
    offset = end;
    out.Flush();
  });
  // Reached with items still unwritten when the document has no byte after `body_end`, as may
  // happen when an empty root is its last markup.
  if (!appended) append_items();
}

void WorkbookSaver::WritePackage() {
  zip_t* zip = nullptr;
  MemorySource memory;
  zip_error_t error;
  if (memory_) {
    zip_error_init(&error);
    memory.reset(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (memory) zip = zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error);
    // The archive holds the source from here on; our reference outlives its close.
    if (zip) zip_source_keep(memory.get());
  } else {
    int code = 0;
    zip = zip_open(target_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    zip_error_init_with_code(&error, code);
  }
  if (zip == nullptr) {
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw WorkbookError("cannot write " + target_.string() + ": " + text);
  }
  zip_error_fini(&error);
  auto fail = [&](const std::string& what) {
    // The message is copied before `zip_discard`, which frees the archive that owns it. Discarding
    // abandons the new package, so an existing target file keeps its contents.
    const std::string text = what + ": " + zip_strerror(zip);
    zip_discard(zip);
    throw WorkbookError("cannot write " + target_.string() + ": " + text);
  };
  auto add_generated = [&](StoredPart& part) {
    zip_source_t* source = zip_source_function(zip, &ServeStoredPart, &part);
    if (source == nullptr) fail(part.name);
    if (zip_file_add(zip, part.name.c_str(), source, ZIP_FL_ENC_GUESS) < 0) {
      // libzip takes over the source only when the add succeeds; after a failure it is still ours
      // to free.
      zip_source_free(source);
      fail(part.name);
    }
  };
  auto generated_for = [&](const std::string& entry) -> StoredPart* {
    for (auto& part : generated_) {
      if (PartNameEquals(part->name, entry)) return part.get();
    }
    return nullptr;
  };
  std::set<StoredPart*> placed;
  const ZipArchive& archive = *workbook_.archive_;
  // Walks the original entries in order, so a rewritten part takes the place of the one it
  // replaces. Dropped names are tested first.
  for (std::uint64_t i = 0; i < archive.entry_count(); ++i) {
    const std::string name = archive.name(i);
    if (Dropped(name)) continue;
    if (StoredPart* part = generated_for(name)) {
      add_generated(*part);
      placed.insert(part);
    } else if (!name.empty() && name.back() == '/') {
      if (zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_GUESS) < 0) fail(name);
    } else {
      // Start 0 and length -1 take the whole entry. The bytes are read during `zip_close`, so the
      // original archive has to stay open until then.
      zip_source_t* source = zip_source_zip(zip, archive.get(), i, 0, 0, -1);
      if (source == nullptr) fail(name);
      if (zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_GUESS) < 0) {
        zip_source_free(source);
        fail(name);
      }
    }
  }
  // What is left has no counterpart in the original package, such as a newly created styles part,
  // and goes at the end.
  for (auto& part : generated_) {
    if (!placed.count(part.get())) add_generated(*part);
  }
  // The real writing happens here, including the calls to `ServeStoredPart`. After a failure the
  // archive is still open, so `fail` can read its error and discard it.
  if (zip_close(zip) < 0) fail("writing the package");
  // The buffer holds the finished package only after a successful close. Our extra reference has
  // kept it alive past that close.
  if (memory_) *memory_ = ContentsOf(memory.get(), target_);
}

void Workbook::Save(const std::filesystem::path& path) const { WorkbookSaver(*this, path).Run(); }

// `name` opens no file: its extension selects the workbook type, and error messages quote it.
std::string Workbook::SaveBytes(const std::filesystem::path& name) const {
  std::string bytes;
  WorkbookSaver(*this, name, &bytes).Run();
  return bytes;
}

}  // namespace velexcel
