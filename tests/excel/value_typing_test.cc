// Texts put into cells are typed as typing them would type them.
#include "platform/excel/cells/value_typing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/excel/cells/styles.h"

namespace {

using Kind = velexcel::TypedText::Kind;

// One text and what typing it should give. The kind decides which other fields are compared; for
// kEmpty and kBadFormula none are, so those rows leave them out.
struct Case {
  const char* text;
  Kind kind;
  // For dates, whole days plus the fraction of a day: noon on 2020-01-02 is 43832.5 and 6:00 alone
  // is 0.25. For booleans, 1 or 0.
  double number = 0;
  // Compared for plain numbers too, so "1234.5" must come back with format 0.
  std::uint32_t format = 0;
  // Given without the mark that chose the kind: "'00123" expects 00123, and "=SUM(B2:B9)" expects
  // SUM(B2:B9).
  const char* value = "";  // text, formula or literal
};

// Automation dates: 2020-01-02 is 43832, 1929-12-31 is 10958, 2029-01-01 is 46753.
const Case kCases[] = {
    {"", Kind::kEmpty},
    {"Smith, John", Kind::kText, 0, 0, "Smith, John"},
    {"   ", Kind::kText, 0, 0, "   "},
    {"1234.5", Kind::kNumber, 1234.5},
    {" -12 ", Kind::kNumber, -12},
    {"1,234,567.25", Kind::kNumber, 1234567.25},
    {"00123", Kind::kNumber, 123},  // leading zeros go, as they do when typed
    {"1e3", Kind::kNumber, 1000},
    {"1,23", Kind::kText, 0, 0, "1,23"},  // not groups of three
    {"12.5.3", Kind::kText, 0, 0, "12.5.3"},
    {"1e999", Kind::kText, 0, 0, "1e999"},
    {"12%", Kind::kNumber, 0.12, velexcel::kFormatPercent},
    {"12.5%", Kind::kNumber, 0.125, velexcel::kFormatPercentDecimals},
    {"TRUE", Kind::kBool, 1},
    {"false", Kind::kBool, 0},
    {"Truely", Kind::kText, 0, 0, "Truely"},
    {"1/2/2020", Kind::kDate, 43832, velexcel::kFormatDate},
    {"2020-01-02", Kind::kDate, 43832, velexcel::kFormatDate},
    {"2020/01/02 12:00", Kind::kDate, 43832.5, velexcel::kFormatDateTime},
    {"12/31/29", Kind::kDate, 47483, velexcel::kFormatDate},  // two-digit years below 30: 2000s
    {"1/1/30", Kind::kDate, 10959, velexcel::kFormatDate},    // from 30: 1900s
    {"6:00", Kind::kDate, 0.25, velexcel::kFormatTime},
    {"6:00:30", Kind::kDate, (6 * 3600 + 30) / 86400.0, velexcel::kFormatTimeSeconds},
    {"6:00 PM", Kind::kDate, 0.75, velexcel::kFormatTimeAmPm},
    {"2/30/2020", Kind::kText, 0, 0, "2/30/2020"},
    {"'00123", Kind::kText, 0, 0, "00123"},  // the apostrophe keeps text as text
    {"'=SUM(A1)", Kind::kText, 0, 0, "=SUM(A1)"},
    {"=SUM(B2:B9)", Kind::kFormula, 0, 0, "SUM(B2:B9)"},
    {"=\"00123\"", Kind::kTextFormula, 0, 0, "00123"},
    {"=\"say \"\"hi\"\"\"", Kind::kTextFormula, 0, 0, "say \"hi\""},
    {"=\"a\"&\"b\"", Kind::kFormula, 0, 0, "\"a\"&\"b\""},  // more than one literal: computed
    {"=", Kind::kBadFormula},
    {"=SUM(A1", Kind::kBadFormula},
    {"=\"open", Kind::kBadFormula},
};

// Texts after "=": what the application accepts as a formula and what it refuses.
struct FormulaCase {
  // Without the "=", which the test puts in front.
  const char* text;
  // False expects kBadFormula, true expects kFormula. A lone quoted string fits neither, as it is
  // typed kTextFormula, so such rows belong in kCases.
  bool valid;
};

// Many refused rows differ little from an accepted one, which pins the rule between them: (A1,C3)
// joins references but (1,2) has only numbers, a space may stand between ranges but not in "1 2",
// and {1,2;3} fails because its rows differ in length.
const FormulaCase kFormulas[] = {
    {"1+2*3^-2%", true},
    {" SUM( A1 : B2 , 3 ) ", true},
    {"COUNTA(Data!$A:$A)-1", true},
    {"KVMajorVersion&\".\"&KVMinorVersion", true},
    {"'It''s here'!A1+Sheet1:Sheet3!$B$2+'Jan:Mar'!C3", true},
    {"SUM(1:3)+$2:$2", true},
    {"IF(A1,,1)", true},
    {"{1,-2.5;\"a\",TRUE}", true},
    {"#N/A", true},
    {"(A1,C3)", true},
    {"SUM(A1:B9 B2:C3)", true},  // a space intersects two references
    {"@A1:A9+A1#", true},
    {"Table1[Amount]+[1]Other!A1", true},
    {"LOG10(100)+_xlfn.CONCAT(A1,\"x\")", true},
    {"LAMBDA(x,x+1)(2)", true},
    {".5e-3<>1", true},
    {"1+", false},
    {"#", false},
    {"@@", false},
    {"@@A1", false},
    {"A1:", false},
    {"A1:B", false},
    {"A:B1", false},
    {"'Sheet 1!A1", false},
    {"Sheet1!", false},
    {"[1", false},
    {"$A", false},
    {"A$1$", false},
    {"1 2", false},
    {"1A", false},
    {"(1,2)", false},
    {"{1,2;3}", false},
    {"{}", false},
    {"SUM(1", false},
    {"SUM(1))", false},
    {"#WHAT?", false},
    {"1=<2", false},
    {"*2", false},
};

TEST(ExcelTypeText, RefusesTextsThatAreNoFormula) {
  // Shared by all the calls, so each result is checked before the next call is handed the same
  // string.
  std::string scratch;
  for (const FormulaCase& c : kFormulas) {
    const std::string text = std::string("=") + c.text;
    EXPECT_EQ(velexcel::TypeText(text, scratch).kind, c.valid ? Kind::kFormula : Kind::kBadFormula) << text;
  }
  // Nesting beyond what the application allows is refused, not followed down the stack.
  EXPECT_EQ(velexcel::TypeText("=" + std::string(100, '(') + "1" + std::string(100, ')'), scratch).kind,
            Kind::kFormula);
  // The parentheses balance just as in the 100-level text above, so depth alone can be the reason
  // for refusal. The two checks place the limit at 100 or more and below 5000.
  EXPECT_EQ(velexcel::TypeText("=" + std::string(5000, '(') + "1" + std::string(5000, ')'), scratch).kind,
            Kind::kBadFormula);
}

TEST(ExcelTypeText, TypesLikeTypingIntoACell) {
  std::string scratch;
  for (const Case& c : kCases) {
    const velexcel::TypedText typed = velexcel::TypeText(c.text, scratch);
    // Stops the test at the first wrong kind, since the switch goes by the expected kind and would
    // otherwise compare fields that do not belong to the result.
    ASSERT_EQ(typed.kind, c.kind) << '"' << c.text << '"';
    switch (c.kind) {
      case Kind::kNumber:
      case Kind::kDate:
        // Fractions such as 0.12 or 21630/86400 have no exact binary form. For a time, 1e-9 of a
        // day is under a tenth of a millisecond, far finer than the seconds in the table.
        EXPECT_NEAR(typed.number, c.number, 1e-9) << c.text;
        EXPECT_EQ(typed.format, c.format) << c.text;
        break;
      case Kind::kBool: EXPECT_EQ(typed.boolean, c.number != 0) << c.text; break;
      case Kind::kText:
      case Kind::kFormula: EXPECT_EQ(typed.text, c.value) << c.text; break;
      // The string's content is expected in `literal`, with the outer quotes gone and doubled ones
      // halved.
      case Kind::kTextFormula: EXPECT_EQ(typed.literal, c.value) << c.text; break;
      default: break;
    }
  }
}

}  // namespace
