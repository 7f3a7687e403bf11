// Text helpers every XML writer uses: fields of a record without the bridge's
// text wrapper, character data that any reader takes back exactly, and
// element names that XML allows.
#pragma once

#include <string>
#include <string_view>

#include "product/acquire/record_file.h"
#include "product/acquire/text_mark.h"

namespace velmora::xmlexport {

// The field at the 1-based position start, as NextField gives it; a value the
// bridge wrapped as ="..." (so that a spreadsheet keeps it as text) comes back
// as the literal's value: ="00123" gives 00123, ="" an empty text, ="a""b"
// a"b (acquire::TextMarkValue). The text views the record, or scratch when a
// doubled quotation mark was undone.
inline acquire::Field NextFieldUnwrapped(std::string_view record, std::size_t start, std::string& scratch) {
  acquire::Field field = acquire::NextField(record, start);
  const std::string_view text = field.text;
  if (text.size() >= 3 && text[0] == '=' && text[1] == '"' && text.back() == '"') {
    field.text = acquire::TextMarkValue(text.substr(2, text.size() - 3), scratch);
  }
  return field;
}

// Appends text as XML character data. The five markup characters become
// &amp; &lt; &gt; &apos; &quot;. Every character outside ASCII becomes a
// decimal character reference (é as &#233;), so that the document is ASCII
// and reads the same whatever encoding its declaration names; a carriage
// return becomes &#13;, which readers keep (a raw one they turn into a line
// feed). Control characters that XML 1.0 cannot hold at all, and malformed
// UTF-8, become "?", as characters a code page cannot hold do.
void AppendXmlEscaped(std::string& out, std::string_view text);
std::string XmlEscape(std::string_view text);

// The same written in place: out must have room for kEscapedBytesPerByte
// bytes for every byte of text; returns the end of what was written.
inline constexpr std::size_t kEscapedBytesPerByte = 6;  // '"' as "&quot;"
char* WriteXmlEscaped(char* out, std::string_view text);

// Appends text that is already markup: characters outside ASCII become
// character references, a carriage return &#13; (characters XML cannot hold
// "?"), the rest is copied as it is. A carriage return inside a tag cannot be
// a reference: see WriteMarkupFragment.
void AppendAsciiMarkup(std::string& out, std::string_view text);
char* WriteAsciiMarkup(char* out, std::string_view text);  // room as for WriteXmlEscaped

// A name XML accepts for an element, made from name: ASCII letters, digits,
// "_", "-" and "." stay, every other character (a blank, punctuation, a
// colon, a letter outside ASCII) becomes "_", and a name that would start
// with a digit, "-" or "." gets "_" in front. An empty name becomes fallback.
// A name that is already valid comes back unchanged.
std::string MakeXmlName(std::string_view name, std::string_view fallback);

// The value without one leading "<" and one trailing ">" (tax lines and form
// names come as "<W-2: Box 1>").
inline std::string_view WithoutAngleBrackets(std::string_view value) {
  if (!value.empty() && value.front() == '<') value.remove_prefix(1);
  if (!value.empty() && value.back() == '>') value.remove_suffix(1);
  return value;
}

// The number of bytes of the character that starts at text[at]: the length
// of a well-formed UTF-8 sequence, 1 for ASCII and for a malformed byte.
std::size_t CharacterSizeAt(std::string_view text, std::size_t at);

// ASCII-only letter case, as the captions and query types are compared.
std::string UpperAscii(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace velmora::xmlexport
