// Quoting one field for a delimited line, and stepping through a record's
// fields.
#include "product/textexport/text_field.h"

#include <gtest/gtest.h>

#include "tests/textexport/quoting_cases.h"

namespace velmora::textexport {
namespace {

using textexport_test::kQuotingCases;

TEST(TextField, QuotesEachFieldSoThatItReadsBack) {
  TextFieldQuoter quoter(",");
  for (const auto& c : kQuotingCases) EXPECT_EQ(quoter.Quote(c.field), c.written) << c.name;
}

struct DelimiterCase {
  std::string delimiter;
  std::string field;
  std::string written;
};

TEST(TextField, WrapsFieldsHoldingTheDelimiterInUse) {
  const DelimiterCase cases[] = {
      {";", "a;b", "\"a;b\""},
      {";", "a,b", "a,b"},
      {"\t", "a\tb", "\"a\tb\""},
      {"||", "a||b", "\"a||b\""},
      {"||", "a|b", "a|b"},  // part of the delimiter inside is plain
      // Part of the delimiter at an edge would run into the delimiter next to it.
      {"||", "a|", "\"a|\""},
      {"||", "|b", "\"|b\""},
      {"||", "|a|", "\"|a|\""},
      {"abc", "xab", "\"xab\""},
      {"abc", "bcx", "\"bcx\""},
      {"abc", "xbx", "xbx"},
      {"\xC2\xA7", "x\xC2\xA7y", "\"x\xC2\xA7y\""},  // a delimiter outside ASCII
      {"\xC2\xA7", "x\xC2\xA9y", "x\xC2\xA9y"},      // the same first byte is not the delimiter
  };
  for (const auto& c : cases) {
    TextFieldQuoter quoter(c.delimiter);
    EXPECT_EQ(quoter.Quote(c.field), c.written) << c.delimiter << " " << c.field;
  }
}

TEST(TextField, StepsThroughTheFieldsOfARecord) {
  using namespace std::string_literals;
  TextFieldQuoter quoter(",");
  const std::string record = "a\0=\"b,c\"\0\0"s;
  const TextField first = NextTextField(record, 1, quoter);
  EXPECT_EQ(first.text, "a");
  EXPECT_EQ(first.next, 3u);
  const TextField second = NextTextField(record, first.next, quoter);
  EXPECT_EQ(second.text, "\"b,c\"");
  EXPECT_EQ(second.next, 10u);
  const TextField third = NextTextField(record, second.next, quoter);
  EXPECT_EQ(third.text, "");
  EXPECT_EQ(third.next, 11u);
  const TextField last = NextTextField(record, third.next, quoter);  // after the trailing NUL
  EXPECT_EQ(last.text, "");
  EXPECT_EQ(last.next, 0u);
}

}  // namespace
}  // namespace velmora::textexport
