// The XML text utilities: unwrapping fields, escaping character data,
// element names from captions, and markup values.
#include "product/xmlexport/xml_text.h"

#include <gtest/gtest.h>

#include <string>

#include "product/xmlexport/element_names.h"
#include "product/xmlexport/markup_fragment.h"

namespace velmora::xmlexport {
namespace {

using namespace std::string_literals;

TEST(XmlEscape, MarkupCharactersBecomeEntitiesAndTheRestStaysReadable) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"a<b & c", "a&lt;b &amp; c"},
      {"'", "&apos;"},
      {"\"x\" > y", "&quot;x&quot; &gt; y"},
      {"&amp;", "&amp;amp;"},  // an entity in the data is data
      {"", ""},
      {"plain text, 12.50", "plain text, 12.50"},
      // Outside ASCII: decimal references, whatever the length of the UTF-8 form.
      {"Caf\xC3\xA9", "Caf&#233;"},
      {"\xE2\x82\xAC"
       "5",
       "&#8364;5"},
      {"\xF0\x9F\x98\x80", "&#128512;"},
      // Line feeds and tabs stay; a carriage return is kept as a reference.
      {"a\nb\tc", "a\nb\tc"},
      {"line\r\nnext", "line&#13;\nnext"},
      // What XML 1.0 cannot hold at all, and malformed UTF-8, become "?".
      {"a\x01"
       "b\x1F",
       "a?b?"},
      {"\xEF\xBF\xBE", "?"},    // U+FFFE
      {"bad\xC3", "bad?"},      // cut short
      {"\xC0\x80", "??"},       // overlong
      {"\xED\xA0\x80", "???"},  // a surrogate
      // Long texts go eight bytes at a time: specials in every position.
      {"abcdefghijklmnop", "abcdefghijklmnop"},
      {"abcdefgh&ijklmnopq<rstuvwx>", "abcdefgh&amp;ijklmnopq&lt;rstuvwx&gt;"},
      {"1234567\xC3\xA9"
       "89abcdefghij\"",
       "1234567&#233;89abcdefghij&quot;"},
      {"tab\there and\nnewline, then more text", "tab\there and\nnewline, then more text"},
      {"a fairly long text\r\nwith a line end", "a fairly long text&#13;\nwith a line end"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlEscape(c.text), c.escaped) << c.text;
}

// Plain text is copied many bytes at a time and a short rest whole: each
// character that needs escaping, at every place of texts of 1 to 40 bytes,
// is escaped as on its own and the plain letters around it stay.
TEST(XmlEscape, ACharacterToEscapeAtAnyPlaceOfAnyLengthIsEscapedAlone) {
  const struct {
    std::string text, escaped;
  } to_escape[] = {
      {"&", "&amp;"},  {"<", "&lt;"},          {"\"", "&quot;"},
      {"\r", "&#13;"}, {"\x01", "?"},          {"\t", "\t"},
      {"\n", "\n"},    {"\xC3\xA9", "&#233;"}, {"\xE2\x82\xAC", "&#8364;"},
      {"\xC3", "?"},  // cut short by the plain letter after it
  };
  for (const auto& character : to_escape) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        const std::string before(at, 'b'), after(length - at - 1, 'a');
        EXPECT_EQ(XmlEscape(before + character.text + after), before + character.escaped + after)
            << "length " << length << ", at " << at << ", " << character.escaped;
      }
      EXPECT_EQ(XmlEscape(std::string(length, 'z')), std::string(length, 'z'));
    }
  }
}

TEST(XmlEscape, AsciiMarkupKeepsTagsAndReferencesNonAscii) {
  std::string out;
  AppendAsciiMarkup(out, "<a x=\"\xC3\xA9\">&amp;\r\n\x02</a>");
  EXPECT_EQ(out, "<a x=\"&#233;\">&amp;&#13;\n?</a>");
}

TEST(NextFieldUnwrapped, RemovesTheSpreadsheetTextWrapper) {
  const struct {
    std::string record;
    std::size_t start;
    std::string field;
    std::size_t next;
  } cases[] = {
      {"=\"00123\"", 1, "00123", 0},
      {"=\"\"", 1, "", 0},
      {"=1", 1, "=1", 0},
      {"=\"", 1, "=\"", 0},          // too short to be wrapped
      {"=\"a\"b", 1, "=\"a\"b", 0},  // not ending in the quote
      // Doubled quotation marks are one, as a spreadsheet reads the literal.
      {"=\"a\"\"b\"", 1, "a\"b", 0},
      {"=\"=HYPERLINK(\"\"u\"\",\"\"t\"\")\"", 1, "=HYPERLINK(\"u\",\"t\")", 0},
      {"=\"\"\"\"\"\"", 1, "\"\"", 0},  // a literal of two quotation marks
      {"=\"\"\"\"", 1, "\"", 0},
      {"=\"say \"hi\"\"", 1, "say \"hi\"", 0},  // a lone mark: the literal as it stands
      {"=\"a\"\"\"b\"", 1, "a\"\"\"b", 0},
      {"x\0=\"\"\"q\"\"\"\0y"s, 3, "\"q\"", 12},
      {"x=\"1\"", 1, "x=\"1\"", 0},  // not starting with the wrapper
      {"a\0=\"7\"\0b"s, 3, "7", 8},
      {"a\0b"s, 1, "a", 3},
      {"a\0"s, 3, "", 0},
      {"", 1, "", 0},
  };
  for (const auto& c : cases) {
    std::string scratch;
    const acquire::Field field = NextFieldUnwrapped(c.record, c.start, scratch);
    EXPECT_EQ(field.text, c.field) << c.record;
    EXPECT_EQ(field.next, c.next) << c.record;
  }
}

std::vector<std::string> NamesOf(const std::string& header) {
  std::vector<std::string> names;
  for (const ColumnName& column : ToElementName(header)) names.push_back(column.name);
  return names;
}

TEST(ToElementName, CaptionsBecomeNamesByTheNamingRules) {
  EXPECT_EQ(NamesOf("Trans ID\0"
                    "2nd\0"
                    "xmlData\0"
                    "Class\0"
                    "\0"
                    "Rate@"s),
            (std::vector<std::string>{"Trans_ID", "_2nd", "_xmlData", "kv_Class", "Field_5", "Rate"}));
  const struct {
    std::string caption, name;
  } cases[] = {
      {"  Pay Period  ", "Pay_Period"},  // trimmed first
      {"Account:Sub", "Account_Sub"},
      {"XML", "_XML"},
      {"9xml", "_9xml"},  // the digit rule only
      {"<Name>", "Name"},
      {"'\"@<>", "Field_1"},  // nothing left
      {"CLASS", "kv_CLASS"},
      {"class", "kv_class"},
      {"Classes", "Classes"},
      {"=\"Memo\"", "Memo"},  // unwrapped like any field
      {"", "Field_1"},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesOf(c.caption), std::vector<std::string>{c.name}) << c.caption;
}

TEST(ToElementName, AHeaderEndingWithANulHasOneMoreName) {
  EXPECT_EQ(NamesOf("A\0B\0"s), (std::vector<std::string>{"A", "B", "Field_3"}));
}

TEST(ToElementName, ElementNamesAreValidXmlNamesWhateverTheCaption) {
  const struct {
    std::string caption, name, element;
  } cases[] = {
      {"Trans ID", "Trans_ID", "Trans_ID"},
      {"Amount ($)", "Amount_($)", "Amount____"},
      {"R&D", "R&D", "R_D"},
      {"@2nd", "2nd", "_2nd"},  // the digit shows only after removal
      {"-x", "-x", "_-x"},
      {".5", ".5", "_.5"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf_"},  // one "_" for the one character
      {"Tab\there", "Tab\there", "Tab_here"},
      {"CF01_R&D", "CF01_R&D", "CF01_R_D"},
  };
  for (const auto& c : cases) {
    const auto columns = ToElementName(c.caption);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].name, c.name) << c.caption;
    EXPECT_EQ(columns[0].element, c.element) << c.caption;
  }
}

TEST(MakeXmlName, KeepsValidNamesAndMendsTheRest) {
  const struct {
    std::string name, fallback, result;
  } cases[] = {
      {"Street1", "x", "Street1"},     {"a.b-c_d", "x", "a.b-c_d"}, {"", "Row", "Row"},
      {"Item Name", "x", "Item_Name"}, {"ns:tag", "x", "ns_tag"},   {"1st", "x", "_1st"},
      {"Limit\r", "x", "Limit_"},      {"\xE2\x82\xAC", "x", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeXmlName(c.name, c.fallback), c.result) << c.name;
}

TEST(MarkupFragment, WellFormedMarkupIsKeptAndAnythingElseEscaped) {
  const struct {
    std::string value;
    bool well_formed;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"<Link><Id>12</Id><Type>Bill</Type></Link>", true},
      {"<Link id=\"3\" kind='a &amp; b'/>text &#233; &#x41;", true},
      {"<a>\n<b/>\n</a>", true},
      {"<a><b></a></b>", false},  // crossed
      {"<a>", false},             // unclosed
      {"</a>", false},
      {"a < b", false},
      {"AT&T", false},
      {"&nbsp;", false},  // not a predefined entity
      {"&#0;", false},    // not a character
      {"&#xD800;", false},
      {"<a x=1/>", false},              // unquoted
      {"<a x=\"1\" x=\"2\"/>", false},  // repeated attribute
      {"<a x=\"<\"/>", false},
      {"<ns:a/>", false},  // a prefix no declaration binds
      {"<!-- c -->", false},
      {"]]>", false},
      {"<a\"/>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWellFormedFragment(c.value), c.well_formed) << c.value;

  std::string kept, escaped;
  AppendMarkupValue(kept, "<Link>S\xC3\xA9</Link>");
  AppendMarkupValue(escaped, "<Link>");
  EXPECT_EQ(kept, "<Link>S&#233;</Link>");
  EXPECT_EQ(escaped, "&lt;Link&gt;");
}

}  // namespace
}  // namespace velmora::xmlexport
