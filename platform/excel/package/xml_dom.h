// The small parts (workbook, styles, relationships, content types) as
// pugixml documents, matched by local name whatever prefix a writer chose.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace velexcel {

// Parses `xml`; throws WorkbookError naming `part` when it is not
// well-formed or carries a document type declaration.
std::unique_ptr<pugi::xml_document> ParseDocument(const std::string& xml, const std::string& part);
std::string SerializeDocument(const pugi::xml_document& document);

std::string_view LocalName(const pugi::xml_node& node);
std::string_view LocalName(const pugi::xml_attribute& attribute);
// "x:" when the element's name has that prefix, else "".
std::string PrefixOf(const pugi::xml_node& node);

pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local);
// The attribute with local name `local` (any prefix), for r:id and the like.
pugi::xml_attribute AttributeByLocalName(const pugi::xml_node& node, std::string_view local, bool prefixed);

// A child element named like its siblings would be (same prefix).
pugi::xml_node AppendChildLike(pugi::xml_node parent, std::string_view local);
pugi::xml_node InsertChildBefore(pugi::xml_node parent, std::string_view local, const pugi::xml_node& before);

}  // namespace velexcel
