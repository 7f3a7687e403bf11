/*
 * Translates between the targets written in relationship entries and part names, which carry no
 * leading slash. ResolveTarget decodes a target and applies its segments to the source part's
 * folder, and RelativeTarget goes the other way. The two lookups scan the root's children in
 * document order and hand the first match to MakeRelationship, which resolves its target. Nothing
 * is kept between calls.
 */
#include "platform/excel/package/part_names.h"

#include <vector>

#include "platform/excel/package/spreadsheet_names.h"

namespace velexcel {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 0x20 folds upper case to lower, so 'B' and 'b' both give 11.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%20" becomes 2 * 16 + 0 = 32, a space. An incomplete or non-hex escape, such as a "%4" at
    // the end, is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<Relationship> MakeRelationship(const pugi::xml_node& node, std::string_view source_part) {
  Relationship rel;
  rel.id = node.attribute("Id").value();
  rel.type = node.attribute("Type").value();
  // An external target is not a part name, so `part` stays empty and callers can tell the two
  // kinds apart by that.
  if (std::string_view(node.attribute("TargetMode").value()) != "External") {
    rel.part = ResolveTarget(source_part, node.attribute("Target").value());
  }
  return rel;
}

}  // namespace

std::string ResolveTarget(std::string_view source_part, std::string_view target) {
  // Decoding comes before the split, so an escaped slash separates segments and escaped dots count
  // as a step up, under the same check below.
  const std::string decoded = PercentDecoded(target);
  std::vector<std::string> segments;
  std::string_view rest = decoded;
  if (!rest.empty() && rest.front() == '/') {
    rest.remove_prefix(1);
  } else {
    // Relative to the folder of the source part.
    std::string_view folder =
        source_part.substr(0, source_part.rfind('/') == std::string_view::npos ? 0 : source_part.rfind('/'));
    while (!folder.empty()) {
      const auto slash = folder.find('/');
      segments.emplace_back(folder.substr(0, slash));
      if (slash == std::string_view::npos) break;
      folder.remove_prefix(slash + 1);
    }
  }
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // From "xl/worksheets/sheet1.xml", the target "../media/a.png" starts with the segments xl and
    // worksheets, drops the second and gives "xl/media/a.png". A step up with no segment left
    // returns the empty name.
    if (segment == "..") {
      if (segments.empty()) return {};
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.emplace_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  for (const auto& segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::string RelationshipsPartOf(std::string_view part) {
  const auto slash = part.rfind('/');
  // An empty part name gives "_rels/.rels", the relationships of the package itself.
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

std::string RelativeTarget(std::string_view source_part, std::string_view part) {
  const auto slash = source_part.rfind('/');
  // The folder keeps its trailing slash, so "xl/" does not match a part in a folder named
  // "xlother". Parts outside the folder get an absolute target instead of a chain of "..".
  const std::string_view folder = slash == std::string_view::npos ? "" : source_part.substr(0, slash + 1);
  if (!folder.empty() && part.substr(0, folder.size()) == folder) return std::string(part.substr(folder.size()));
  return "/" + std::string(part);
}

std::optional<Relationship> FindRelationshipById(const pugi::xml_document& rels, std::string_view source_part,
                                                 std::string_view id) {
  for (const pugi::xml_node node : rels.document_element().children()) {
    if (LocalName(node) == "Relationship" && id == node.attribute("Id").value()) {
      return MakeRelationship(node, source_part);
    }
  }
  return std::nullopt;
}

std::optional<Relationship> FindRelationshipByType(const pugi::xml_document& rels, std::string_view source_part,
                                                   std::string_view type_suffix) {
  for (const pugi::xml_node node : rels.document_element().children()) {
    if (LocalName(node) == "Relationship" && TypeIs(node.attribute("Type").value(), type_suffix)) {
      return MakeRelationship(node, source_part);
    }
  }
  return std::nullopt;
}

}  // namespace velexcel
