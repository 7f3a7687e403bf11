#include "product/util/strings.h"

#include <gtest/gtest.h>

namespace velmora::util {
namespace {

TEST(UtilSplitAtDelimiter, SplitsAtTheFirstOccurrence) {
  const struct {
    std::string text, delimiter, before, rest;
  } cases[] = {
      {"a,b,c", ",", "a", "b,c"},
      {"abc", ",", "abc", ""},
      {"", ",", "", ""},
      {",x", ",", "", "x"},
      {"x,", ",", "x", ""},
      {"2.1.5", ".", "2", "1.5"},
      {"a\xE2\x82\xAC"
       "b",
       "\xE2\x82\xAC", "a", "b"},  // a delimiter of one UTF-8 character
      {"aXYb", "XY", "a", "Yb"},   // rest starts one character after the delimiter begins
      {"abc", "", "abc", ""},      // an empty delimiter occurs nowhere
  };
  for (const auto& c : cases) {
    std::string rest = "stale";
    EXPECT_EQ(SplitAtDelimiter(c.text, rest, c.delimiter), c.before) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

TEST(UtilTrimSpaces, TrimsSpacesOnly) {
  const struct {
    std::string text, trimmed;
  } cases[] = {{"  a b  ", "a b"}, {"\ta\t", "\ta\t"}, {"   ", ""}, {"", ""}, {"x", "x"}};
  for (const auto& c : cases) EXPECT_EQ(TrimSpaces(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace velmora::util
