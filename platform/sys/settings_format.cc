/*
 * Turns settings between text and an ordered list of groups, each with its key and value pairs.
 * Parse cuts the text into lines, trims and unescapes the parts and passes every pair through Set,
 * so a parsed document obeys the same matching rules as one built by calls. Serialize walks the
 * groups in order and escapes each part, so that Parse splits it at the same places again. Lookups
 * scan linearly and share one case-blind comparison.
 */
#include "platform/sys/settings_format.h"

#include <algorithm>
#include <cstdio>

namespace velsys {
namespace {

constexpr std::string_view kHeaderComment =
    "; Velmora settings store: [APPLICATION/SECTION] groups of KEY=VALUE lines.\n";
constexpr std::string_view kNameSpecials = "=/[];#";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A to Z are folded, so bytes of multi-byte UTF-8 characters must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The buffer holds the backslash, the x, two digits and the final zero. Taking an unsigned char
// keeps bytes from 0x80 up from being sign-extended into more digits.
void AppendHex(std::string& out, unsigned char c) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  out.append(hex);
}

// Escapes one name or value; specials lists the further characters to write as hex. With the name
// specials, " a=b " becomes "\x20a\x3Db\x20", while a space between two other characters stays as
// it is.
std::string Escape(std::string_view text, std::string_view specials) {
  const std::size_t first_kept = text.find_first_not_of(' ');
  const std::size_t last_kept = text.find_last_not_of(' ');
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and pass for a control
    // character below.
    const auto c = static_cast<unsigned char>(text[i]);
    // If the text holds nothing but spaces, first_kept is npos and each of them counts as an edge;
    // otherwise trimming would empty it on reading.
    const bool edge_blank = c == ' ' && (first_kept == std::string_view::npos || i < first_kept || i > last_kept);
    if (c == '\\') {
      out.append("\\\\");
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c < 0x20 || c == 0x7F || edge_blank || specials.find(static_cast<char>(c)) != std::string_view::npos) {
      AppendHex(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string EscapeSettingName(std::string_view name) { return Escape(name, kNameSpecials); }

std::string EscapeSettingValue(std::string_view value) { return Escape(value, {}); }

// Undoes both kinds of escaping, since a decoded character needs no knowledge of where it stood.
// Malformed input never fails: a lone backslash at the end is kept as a backslash.
std::string UnescapeSetting(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char kind = text[++i];
    switch (kind) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'x':
        // Here i is at the x, so both digits must lie within the text. "\x41" gives 4 * 16 + 1 =
        // 65, an "A"; "\x4" falls to the other branch and stays as written.
        if (i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
          out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
          i += 2;
        } else {
          out.append("\\x");
        }
        break;
      default: out.push_back(kind); break;  // "\\" and any unknown escape: the character itself
    }
  }
  return out;
}

// Lines that don't fit the format are skipped without an error. They and the comments are not
// stored, so a later Serialize does not write them back.
SettingsDocument SettingsDocument::Parse(std::string_view text) {
  SettingsDocument document;
  std::optional<std::pair<std::string, std::string>> group;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // The old group ends even if this heading turns out malformed, so the keys below a bad
      // heading are dropped instead of landing in the group before it.
      group.reset();
      const std::size_t slash = line.find('/');
      if (line.back() != ']' || slash == std::string_view::npos) continue;
      const std::string_view application = TrimBlanks(line.substr(1, slash - 1));
      // For "[App/Main]" the slash is at 4 and the size is 10, so the section is the 4 characters
      // from 5. The check for the closing bracket keeps this length from going below zero.
      const std::string_view section = TrimBlanks(line.substr(slash + 1, line.size() - slash - 2));
      if (application.empty() || section.empty()) continue;
      group.emplace(UnescapeSetting(application), UnescapeSetting(section));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!group || equals == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    if (key.empty()) continue;
    // Blanks are trimmed before unescaping, so escaped ones survive. When a key is repeated, the
    // last value wins at the first one's position.
    document.Set(group->first, group->second, UnescapeSetting(key),
                 UnescapeSetting(TrimBlanks(line.substr(equals + 1))));
  }
  return document;
}

std::string SettingsDocument::Serialize() const {
  std::string out(kHeaderComment);
  for (const Group& group : groups_) {
    out.append("[")
        .append(EscapeSettingName(group.application))
        .append("/")
        .append(EscapeSettingName(group.section))
        .append("]\n");
    for (const auto& [key, value] : group.entries) {
      out.append(EscapeSettingName(key)).append("=").append(EscapeSettingValue(value)).append("\n");
    }
  }
  return out;
}

SettingsDocument::Group* SettingsDocument::FindGroup(std::string_view application, std::string_view section) {
  for (Group& group : groups_) {
    if (SameName(group.application, application) && SameName(group.section, section)) {
      return &group;
    }
  }
  return nullptr;
}

const SettingsDocument::Group* SettingsDocument::FindGroup(std::string_view application,
                                                           std::string_view section) const {
  // The cast only reuses the search, which changes nothing, and the result is const again.
  return const_cast<SettingsDocument*>(this)->FindGroup(application, section);
}

std::optional<std::string> SettingsDocument::Get(std::string_view application, std::string_view section,
                                                 std::string_view key) const {
  const Group* group = FindGroup(application, section);
  if (!group) return std::nullopt;
  for (const auto& [name, value] : group->entries) {
    if (SameName(name, key)) return value;
  }
  return std::nullopt;
}

// A match replaces the value alone, keeping the stored spelling and position of the names. The
// group pointer leads into groups_, so it holds only until that vector next grows or shrinks.
void SettingsDocument::Set(std::string_view application, std::string_view section, std::string_view key,
                           std::string_view value) {
  Group* group = FindGroup(application, section);
  if (!group) {
    group = &groups_.emplace_back(Group{std::string(application), std::string(section), {}});
  }
  for (auto& [name, old_value] : group->entries) {
    if (SameName(name, key)) {
      old_value = value;
      return;
    }
  }
  group->entries.emplace_back(std::string(key), std::string(value));
}

bool SettingsDocument::Remove(std::string_view application, std::string_view section, std::string_view key) {
  Group* group = FindGroup(application, section);
  if (!group) return false;
  auto& entries = group->entries;
  const auto entry =
      std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return SameName(e.first, key); });
  if (entry == entries.end()) return false;
  entries.erase(entry);
  // The pointer difference is the group's index. Neither group nor entries may be used after this
  // erase.
  if (entries.empty()) groups_.erase(groups_.begin() + (group - groups_.data()));
  return true;
}

std::vector<Setting> SettingsDocument::All() const {
  std::vector<Setting> all;
  for (const Group& group : groups_) {
    for (const auto& [key, value] : group.entries) {
      all.push_back({group.application, group.section, key, value});
    }
  }
  return all;
}

}  // namespace velsys
