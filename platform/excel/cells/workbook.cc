/*
 * Holds the workbook's rules for names and the lookups that depend on them. Sheets and defined
 * names are found by linear search through NamesEqual, which compares folded code points, so
 * letter case does not matter to AddName, FindSheet or ResolveName. ResolveName chains these
 * steps: it picks a defined name, parses the reference stored by AddName, then finds the sheet
 * which that reference names.
 */
#include "platform/excel/cells/workbook.h"

#include <stdexcept>

namespace velexcel {
namespace {

// The next code point of UTF-8 `text` at `i`, Latin letters folded to lower case.
std::uint32_t NextFolded(std::string_view text, std::size_t& i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::uint32_t code = c;
  std::size_t length = 1;
  if (c >= 0xC0 && c < 0xE0) {
    code = c & 0x1F;
    length = 2;
  } else if (c >= 0xE0 && c < 0xF0) {
    code = c & 0x0F;
    length = 3;
  } else if (c >= 0xF0) {
    code = c & 0x07;
    length = 4;
  }
  // A sequence cut short by the end of the text is taken as one byte, so nothing past the end is
  // read and `i` still advances.
  if (i + length > text.size()) length = 1;
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += length;
  if (code >= 'A' && code <= 'Z') return code + 0x20;
  // Latin-1 capitals lie 0x20 below their small letters, except 0xD7, the multiplication sign. For
  // example, bytes C3 89 decode to 0xC9 and fold to 0xE9.
  if (code >= 0xC0 && code <= 0xDE && code != 0xD7) return code + 0x20;
  return code;
}

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '\\' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (NextFolded(a, i) != NextFolded(b, j)) return false;
  }
  // Both must be used up, or a name would equal any longer name it begins.
  return i == a.size() && j == b.size();
}

bool IsValidSheetName(std::string_view name) {
  if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
  std::size_t characters = 0;
  for (const char c : name) {
    // UTF-8 continuation bytes are not counted, so the limit of 31 applies to code points and not
    // to bytes.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' || c == ']') return false;
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return characters <= 31;
}

bool IsValidDefinedName(std::string_view name) {
  if (name.empty() || name.size() > 255 || !IsNameStart(name.front())) return false;
  for (const char c : name) {
    if (!IsNameChar(c)) return false;
  }
  // "A1", "XFD1048576", "R1C1" forms, and the single letters R and C, are references.
  if (ParseArea(name, GridSize{}).has_value()) return false;
  // NamesEqual folds case, so "r" and "c" are refused too.
  if (NamesEqual(name, "R") || NamesEqual(name, "C")) return false;
  return true;
}

Workbook::~Workbook() = default;

std::optional<std::size_t> Workbook::FindSheet(std::string_view name) const {
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    if (NamesEqual(sheets_[i]->name(), name)) return i;
  }
  return std::nullopt;
}

// Every check comes before the first change, so a throw leaves the names as they were. The same
// name may exist once globally and once for each sheet. New names go at the end, which keeps the
// first original_names() entries those of the file.
void Workbook::AddName(std::string name, std::string refers_to, std::optional<std::size_t> local_sheet, bool hidden) {
  if (!IsValidDefinedName(name)) throw std::invalid_argument("not a valid defined name: " + name);
  if (local_sheet && *local_sheet >= sheets_.size()) throw std::invalid_argument("no sheet at that position");
  for (const DefinedName& existing : names_) {
    if (existing.local_sheet == local_sheet && NamesEqual(existing.name, name)) {
      throw std::invalid_argument("the workbook already defines " + name);
    }
  }
  if (!refers_to.empty() && refers_to.front() == '=') refers_to.erase(0, 1);
  names_.push_back({std::move(name), local_sheet, std::move(refers_to), hidden});
}

std::optional<std::pair<std::size_t, Area>> Workbook::ResolveName(std::string_view name,
                                                                  std::optional<std::size_t> scope) const {
  const DefinedName* found = nullptr;
  for (const DefinedName& candidate : names_) {
    if (!NamesEqual(candidate.name, name)) continue;
    // A name local to `scope` wins at once. A global one is only remembered, because a local one
    // may still follow in the list. Without a scope, no local name matches.
    if (candidate.local_sheet && candidate.local_sheet == scope) {
      found = &candidate;
      break;
    }
    if (!candidate.local_sheet && found == nullptr) found = &candidate;
  }
  if (found == nullptr) return std::nullopt;
  const auto reference = ParseQualifiedArea(found->refers_to, GridSize{});
  // A reference without a sheet gives no result, and a local name that fails here does not fall
  // back to a global one.
  if (!reference || reference->sheet.empty()) return std::nullopt;
  const auto sheet = FindSheet(reference->sheet);
  if (!sheet) return std::nullopt;
  return std::make_pair(*sheet, reference->area);
}

// Counts the shared texts and the sheets only; styles, names and the XML documents are not
// included.
std::size_t Workbook::memory_bytes() const {
  std::size_t total = strings_.memory_bytes();
  for (const auto& sheet : sheets_) total += sheet->memory_bytes();
  return total;
}

}  // namespace velexcel
