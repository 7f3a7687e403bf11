// How the bridge writes a company's texts: a text that a spreadsheet would
// retype becomes a string literal, checked by putting what the bridge wrote
// through the workbook engine's typing, which must give the text back.
#include "platform/bridge/server/output/value_format.h"

#include <gtest/gtest.h>

#include "platform/excel/cells/value_typing.h"

namespace {

using Kind = velexcel::TypedText::Kind;

struct TextCase {
  std::string text;
  bool wrapped;  // written as ="..."
};

const TextCase kTexts[] = {
    // Formulas, and the apostrophe that hides itself.
    {"=1+2", true},
    {"=> see \"Q3\"", true},
    {"=HYPERLINK(\"http://example.com\",\"Click\")", true},
    {"=\"x\"", true},
    {"=\"\"", true},
    {"  =1", true},
    {"+1 555 0100", true},
    {"-5", true},
    {"- item", true},
    {"@SUM(A1)", true},
    {"'Tis the season", true},
    {"''", true},
    // Numbers, percentages and amounts.
    {"00123", true},
    {"1,000", true},
    {"1.5e3", true},
    {".5", true},
    {" 42 ", true},
    {"10%", true},
    {"12.5 %", true},
    {"$5.00", true},
    {"(12)", true},
    {"1 1/2", true},
    // Dates and times, also with month names.
    {"2025-01-02", true},
    {"3/4", true},
    {"01/02/2025 10:30", true},
    {"12:30", true},
    {"1:30 PM", true},
    {"Jan 5", true},
    {"5-May-2025", true},
    {"September 2025", true},
    // Truth and error values.
    {"TRUE", true},
    {"false", true},
    {" True ", true},
    {"#N/A", true},
    {"#div/0!", true},
    // Texts a spreadsheet keeps as they are.
    {"3 Main St", false},
    {"Office supplies", false},
    {"a\"b", false},
    {"He said \"hi\"", false},
    {"\"quoted\"", false},
    {"Maybe 5", false},
    {"Invoice #12", false},
    {"R2-D2", false},
    {"May", false},
    {"#hashtag", false},
    {" ", false},
    {"Caf\xC3\xA9 5", false},
};

TEST(AppendText, ATextASpreadsheetWouldRetypeBecomesALiteralThatKeepsIt) {
  for (const TextCase& c : kTexts) {
    std::string out;
    halyard::AppendText(c.text, out);
    EXPECT_EQ(out.starts_with("=\""), c.wrapped) << "[" << c.text << "] as [" << out << "]";
    if (!c.wrapped) {
      EXPECT_EQ(out, c.text);
    }
    std::string scratch;
    const velexcel::TypedText typed = velexcel::TypeText(out, scratch);
    ASSERT_TRUE(typed.kind == Kind::kText || typed.kind == Kind::kTextFormula)
        << "[" << c.text << "] as [" << out << "]";
    EXPECT_EQ(typed.kind == Kind::kTextFormula ? typed.literal : typed.text, c.text) << "[" << out << "]";
  }
}

TEST(AppendText, QuotationMarksAreDoubledInsideTheLiteral) {
  std::string out;
  halyard::AppendText("=HYPERLINK(\"u\",\"t\")", out);
  EXPECT_EQ(out, "=\"=HYPERLINK(\"\"u\"\",\"\"t\"\")\"");
}

TEST(AppendText, ANulBecomesABlankBeforeTheTextIsJudged) {
  using namespace std::string_literals;
  std::string out;
  halyard::AppendText("=1\0x"s, out);
  EXPECT_EQ(out, "=\"=1 x\"");
  out.clear();
  halyard::AppendText("a\0b"s, out);
  EXPECT_EQ(out, "a b");
}

}  // namespace
