// Values the bridge hands over as markup (links to other records): copied as
// markup when they are a well-formed fragment, so that the document stays
// well-formed whatever a value holds.
#pragma once

#include <string>
#include <string_view>

namespace velmora::xmlexport {

// Whether text is well-formed XML content on its own: character data,
// references to the five predefined entities or to characters, and balanced
// elements with ASCII names (no namespace prefix) and quoted, distinct
// attributes. Comments, CDATA sections and processing instructions are not
// taken for markup.
bool IsWellFormedFragment(std::string_view text);

// Appends a markup value: as it is when it is a well-formed fragment (with
// characters outside ASCII as references), else escaped as character data.
void AppendMarkupValue(std::string& out, std::string_view text);

}  // namespace velmora::xmlexport
