/*
 * Turns XML text into pugixml trees and back with little loss, and finds or adds nodes in them.
 * Lookups compare the name after the colon, while new elements borrow the parent's prefix, so
 * edits fit documents that write <sheet> as well as those that write <x:sheet>. Lookups that find
 * nothing return an empty handle, which tests as false.
 */
#include "platform/excel/package/xml_dom.h"

#include <sstream>

#include "platform/excel/package/workbook_error.h"

namespace velexcel {

std::unique_ptr<pugi::xml_document> ParseDocument(const std::string& xml, const std::string& part) {
  auto document = std::make_unique<pugi::xml_document>();
  // By default pugixml drops the declaration, comments, processing instructions and
  // whitespace-only text. Keeping them lets a part that is edited and serialized stay close to its
  // source.
  constexpr unsigned kFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi |
                              pugi::parse_comments | pugi::parse_ws_pcdata;
  const pugi::xml_parse_result result = document->load_buffer(xml.data(), xml.size(), kFlags, pugi::encoding_utf8);
  if (!result) {
    throw WorkbookError(part + ": bad XML at byte " + std::to_string(result.offset) + ": " + result.description());
  }
  // Works only because parse_doctype is set above; without it the declaration would be skipped
  // unseen.
  for (const pugi::xml_node node : document->children()) {
    if (node.type() == pugi::node_doctype) throw WorkbookError(part + ": a document type declaration is not allowed");
  }
  if (!document->document_element()) throw WorkbookError(part + ": the part has no root element");
  return document;
}

std::string SerializeDocument(const pugi::xml_document& document) {
  std::ostringstream out;
  // The declaration on a line of its own, as applications write it; the rest as it was, unindented.
  for (const pugi::xml_node node : document.children()) {
    // Printing node by node keeps pugixml from adding a declaration that the document did not
    // have, which saving the whole document would do by default.
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    if (node.type() == pugi::node_declaration) out << '\n';
  }
  return std::move(out).str();
}

std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view LocalName(const pugi::xml_attribute& attribute) {
  const std::string_view name = attribute.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string PrefixOf(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  // The colon is kept, so a name is made by simply joining the two: "x:" and "calcPr" give
  // "x:calcPr".
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local) {
  for (const pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element && LocalName(child) == local) return child;
  }
  return {};
}

pugi::xml_attribute AttributeByLocalName(const pugi::xml_node& node, std::string_view local, bool prefixed) {
  for (const pugi::xml_attribute attribute : node.attributes()) {
    const std::string_view name = attribute.name();
    const bool has_prefix = name.find(':') != std::string_view::npos;
    // `prefixed` tells apart attributes that share a local name: for "id", true finds r:id and
    // false finds plain id.
    if (has_prefix == prefixed && LocalName(attribute) == local) return attribute;
  }
  return {};
}

pugi::xml_node AppendChildLike(pugi::xml_node parent, std::string_view local) {
  const std::string name = PrefixOf(parent) + std::string(local);
  return parent.append_child(name.c_str());
}

pugi::xml_node InsertChildBefore(pugi::xml_node parent, std::string_view local, const pugi::xml_node& before) {
  const std::string name = PrefixOf(parent) + std::string(local);
  // An empty `before` means no later sibling exists, so the element is appended.
  if (!before) return parent.append_child(name.c_str());
  return parent.insert_child_before(name.c_str(), before);
}

}  // namespace velexcel
