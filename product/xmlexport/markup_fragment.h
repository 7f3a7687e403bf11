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

// Writes a well-formed fragment as markup: characters outside ASCII as
// references, a carriage return in text or in an attribute value as &#13;
// (as a value's is: a reader would turn a raw one into a line feed, and the
// string of the document drops CR LF as a line end), one between a tag's
// attributes as a blank. Room as for WriteXmlEscaped.
char* WriteMarkupFragment(char* out, std::string_view fragment);

// Appends a markup value: written as above when it is a well-formed
// fragment, else escaped as character data.
void AppendMarkupValue(std::string& out, std::string_view text);

}  // namespace velmora::xmlexport
