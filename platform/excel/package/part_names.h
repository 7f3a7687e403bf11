// Part names of the package: relationship targets resolved against their
// source part, the relationships part of a part, and lookups in a
// relationships document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/excel/package/xml_dom.h"

namespace velexcel {

// "xl/worksheets/sheet1.xml" for target "worksheets/sheet1.xml" of
// "xl/workbook.xml"; absolute targets ("/xl/...") ignore the source. Empty
// when the target climbs out of the package.
std::string ResolveTarget(std::string_view source_part, std::string_view target);

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string RelationshipsPartOf(std::string_view part);

// A relative target from `source_part` to `part` ("sharedStrings.xml").
std::string RelativeTarget(std::string_view source_part, std::string_view part);

struct Relationship {
  std::string id;
  std::string type;
  std::string part;  // resolved part name; empty for external targets
};

std::optional<Relationship> FindRelationshipById(const pugi::xml_document& rels, std::string_view source_part,
                                                 std::string_view id);
// The first relationship whose type ends with `type_suffix`.
std::optional<Relationship> FindRelationshipByType(const pugi::xml_document& rels, std::string_view source_part,
                                                   std::string_view type_suffix);

}  // namespace velexcel
