/*
 * Checks the conversion between single-byte code pages and UTF-8 in both directions, the choice of
 * page from the environment, and the search for the first non-ASCII byte. Tables of cases cover
 * known characters and malformed input, while nested loops move high bytes through texts of many
 * lengths. Pages are looked up by number through one helper, which throws for an unknown number.
 */
#include "platform/sys/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velsys {
namespace {

using velmora_test::ScopedEnvVar;

// Throwing makes the test fail with the number named, where a null page would be dereferenced.
const CodePage& Page(int number) {
  const CodePage* page = CodePage::Find(number);
  if (page == nullptr) throw std::runtime_error("no code page " + std::to_string(number));
  return *page;
}

TEST(SysCodePage, EveryByteOfEveryPageRoundTrips) {
  std::string all_bytes;
  // All 256 values, so bytes to which a page assigns no character must also get a UTF-8 form that
  // leads back to them.
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  for (int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const CodePage& page = Page(number);
    const std::string utf8 = AnsiToUtf8(all_bytes, page);
    EXPECT_EQ(Utf8ToAnsi(utf8, page), all_bytes) << number;
  }
}

TEST(SysCodePage, MapsThePagesOwnCharacters) {
  const struct {
    int page;
    // Held as std::string so that a case can contain a NUL; that case gives its length, 10, since
    // a bare literal would end at the third character.
    std::string ansi;
    std::string utf8;
  } cases[] = {
      {1252, "\x80", "\u20AC"},  // euro sign
      {1252, "caf\xE9", "caf\u00E9"},
      {1252, "\x93quoted\x94", "\u201Cquoted\u201D"},
      {1250, "\xA3\xF3\x9F", "\u0141\u00F3\u017A"},  // Polish letters
      {1251, "\xC6\xE8\xE2", "\u0416\u0438\u0432"},  // Cyrillic
      {1253, "\xC1\xE2", "\u0391\u03B2"},            // Greek
      {1252, "plain ASCII\tonly\r\n", "plain ASCII\tonly\r\n"},
      {1252, std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.ansi, Page(c.page)), c.utf8) << c.page;
    EXPECT_EQ(Utf8ToAnsi(c.utf8, Page(c.page)), c.ansi) << c.page;
  }
}

TEST(SysCodePage, WhatThePageCannotHoldBecomesAQuestionMark) {
  const struct {
    int page;
    std::string utf8;
    std::string ansi;
  } cases[] = {
      {1252, "\u0416", "?"},        // Cyrillic in Western
      {1251, "caf\u00E9", "caf?"},  // accented Latin in Cyrillic
      {1252, "\U0001F600!", "?!"},  // outside the basic plane
      {1252,
       "a\xFF"
       "b",
       "a?b"},                        // a byte no UTF-8 text has
      {1252, "a\xC3", "a?"},          // a sequence cut off at the end
      {1252, "\xC0\xAF", "??"},       // an overlong form
      {1252, "\xED\xA0\x80", "???"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8, Page(c.page)), c.ansi) << c.page;
}

TEST(SysCodePage, EnvironmentChoosesThePage) {
  const struct {
    // nullopt unsets the variable. Unset, empty, unsupported and partly numeric values all fall
    // back to 1252.
    std::optional<std::string> value;
    int expected;
  } cases[] = {
      {std::nullopt, 1252}, {"1250", 1250}, {"1251", 1251}, {"", 1252}, {"65001", 1252}, {"12x", 1252},
  };
  for (const auto& c : cases) {
    // Set anew for each case and put back at the end of the pass, so the page has to be chosen at
    // each call; one remembered from the first case would fail the second.
    ScopedEnvVar variable("VELMORA_CODEPAGE", c.value);
    EXPECT_EQ(CodePage::FromEnvironment().number(), c.expected) << c.value.value_or("(unset)");
  }
}

TEST(SysCodePage, AsciiPrefixFindsTheFirstHighByteAtAnyPlace) {
  for (std::size_t size : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 100u}) {
    // high == size stands for a text without any high byte, where the prefix is the whole text;
    // size 0 has only that case.
    for (std::size_t high = 0; high <= size; ++high) {
      std::string text(size, 'a');
      if (high < size) text[high] = '\xE9';
      EXPECT_EQ(AsciiPrefixLength(text), high) << size << " " << high;
    }
  }
}

TEST(SysCodePage, DecodesARunOfHighBytesTheSameAtAnyPlaceInALongText) {
  // Texts of sixteen bytes or more are decoded in chunks; a single byte one
  // at a time: both ways must agree wherever the run falls.
  for (int number : {874, 1251, 1252}) {
    const CodePage& page = Page(number);
    for (const char high : {'\x80', '\xA9', '\xE9', '\xFF'}) {
      // The one-byte conversion serves as the reference for the longer texts.
      const std::string form = AnsiToUtf8(std::string(1, high), page);
      for (std::size_t size : {15u, 16u, 17u, 31u, 32u, 33u, 50u}) {
        for (std::size_t run : {1u, 2u, 3u, 17u}) {
          for (std::size_t place = 0; place < size; ++place) {
            // A run that would pass the end is cut: with size 15, place 14 and run 17, one high
            // byte remains.
            const std::size_t highs = std::min(run, size - place);
            std::string text(size, 'a');
            std::string expected = "prior " + std::string(place, 'a');
            for (std::size_t k = 0; k < highs; ++k) {
              text[place + k] = high;
              expected += form;
            }
            expected += std::string(size - place - highs, 'a');
            // Starts with text already in it, because AppendUtf8 must add to the output and leave
            // what was there.
            std::string out = "prior ";
            page.AppendUtf8(text, out);
            EXPECT_EQ(out, expected) << number << " " << size << " " << run << " " << place;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velsys
