// Identifiers, strings and variant conversions of the runtime.
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"

namespace {

using namespace velcom;

TEST(Guid, RegistryTextRoundTripsInUpperCase) {
  const char* text = "{d5edab76-6931-49f8-8e9f-9ffebce39bfe}";
  auto g = GuidFromString(text);
  ASSERT_TRUE(g);
  EXPECT_EQ(GuidToString(*g), "{D5EDAB76-6931-49F8-8E9F-9FFEBCE39BFE}");
  EXPECT_EQ(*g, MakeGuid("{D5EDAB76-6931-49F8-8E9F-9FFEBCE39BFE}"));
  // Braces are optional on input. Both sides are optionals, so a refused text would not equal the
  // parsed `g`.
  EXPECT_EQ(GuidFromString("D5EDAB76-6931-49F8-8E9F-9FFEBCE39BFE"), g);
}

TEST(Guid, MalformedTextsAreRefused) {
  // After the two empty forms, each text breaks a valid one in a single respect: a digit short, a
  // plus for a hyphen, a non-hex letter, round brackets for braces.
  for (const char* bad : {"", "{}", "{D5EDAB76-6931-49F8-8E9F-9FFEBCE39BF}", "{D5EDAB76+6931-49F8-8E9F-9FFEBCE39BFE}",
                          "{G5EDAB76-6931-49F8-8E9F-9FFEBCE39BFE}", "(D5EDAB76-6931-49F8-8E9F-9FFEBCE39BFE)"}) {
    EXPECT_FALSE(GuidFromString(bad)) << bad;
  }
}

TEST(Guid, FixedBufferNeedsRoomForTheNul) {
  OLECHAR buffer[40];
  // The text takes 38 characters (32 digits, 4 hyphens, 2 braces) and the returned count includes
  // the NUL, hence 39. A buffer of 38 has no room for the NUL and gives 0.
  EXPECT_EQ(StringFromGuid2(IID_IDispatch, buffer, 40), 39);
  EXPECT_EQ(std::u16string(buffer), u"{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(StringFromGuid2(IID_IDispatch, buffer, 38), 0);
}

TEST(Bstr, KeepsLengthAndEmbeddedNuls) {
  const char16_t text[] = {u'a', 0, u'b'};
  // The explicit length of 3 carries the middle NUL; a view built from the pointer alone would end
  // after the first character.
  Bstr s(std::u16string_view(text, 3));
  EXPECT_EQ(s.length(), 3u);
  EXPECT_EQ(s.view()[2], u'b');
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  Bstr copy = s;
  EXPECT_EQ(copy.view(), s.view());
  // A copy has equal characters in a buffer of its own.
  EXPECT_NE(copy.get(), s.get());
}

TEST(Bstr, Utf8AndUtf16ConvertBothWays) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // outside the basic plane: a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
  // The literal is split because `b` is a hex digit and would otherwise join the escape. The bad
  // byte becomes one U+FFFD and decoding resumes at the next byte.
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");            // cut short
  // Decoded leniently, these two bytes would give 0x2F, a slash; instead each byte is replaced on
  // its own.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
}

TEST(ReusableBstr, EachTextReplacesTheLastWhateverItsLength) {
  // Longer, shorter, empty and longer again: each reads back whole with its
  // own length and a NUL after it, as a BSTR made for it alone would.
  const std::string texts[] = {
      "B7", "caf\xC3\xA9 au lait", "", "XFD1048576", "a\xFF", "\xF0\x9F\x98\x80", std::string(300, 'x'), "A1"};
  // One object serves every round, so a length or characters left over from an earlier text would
  // show: the empty text follows one of 12 UTF-16 units and must still read as length 0.
  ReusableBstr reused;
  for (const std::string& text : texts) {
    const BSTR b = reused.AssignUtf8(text);
    ASSERT_NE(b, nullptr) << text;
    EXPECT_EQ(View(b), Utf8ToUtf16(text)) << text;
    EXPECT_EQ(b[SysStringLen(b)], u'\0') << text;
    EXPECT_EQ(reused.get(), b);
  }
}

// One row of the conversion table; `shown` is compared only when the conversion succeeds, so
// failing rows leave it empty.
struct Conversion {
  Variant from;
  VARTYPE to;
  HRESULT status;
  std::string shown;  // VariantToDisplay of the result
};

TEST(VariantChangeType, ConvertsAsAutomationDoes) {
  // Dates count days from 1899-12-30, so 39877 is 5 March 2009 and the added .5 is noon; at
  // midnight the string form drops the time. True converts to -1, and 40000 overflows because
  // VT_I2 ends at 32767.
  const Conversion cases[] = {
      {Variant::String("12"), VT_I4, S_OK, "12"},
      {Variant::String(" 1,234 "), VT_I4, S_OK, "1234"},
      {Variant::String("abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {Variant::Double(2.5), VT_I4, S_OK, "2"},  // halves go to the even neighbour
      {Variant::Double(3.5), VT_I4, S_OK, "4"},
      {Variant::Double(3e10), VT_I4, DISP_E_OVERFLOW, ""},
      {Variant::Int32(40000), VT_I2, DISP_E_OVERFLOW, ""},
      {Variant::Bool(true), VT_I4, S_OK, "-1"},
      {Variant::Int32(0), VT_BOOL, S_OK, "False"},
      {Variant::String("True"), VT_BOOL, S_OK, "True"},
      {Variant::String("2009-03-05"), VT_DATE, S_OK, "2009-03-05T00:00:00"},
      {Variant::String("3/5/2009 2:07:09 PM"), VT_DATE, S_OK, "2009-03-05T14:07:09"},
      {Variant::String("39877"), VT_DATE, S_OK, "2009-03-05T00:00:00"},
      {Variant::String("not a date"), VT_DATE, DISP_E_TYPEMISMATCH, ""},
      {Variant::Date(39877.5), VT_BSTR, S_OK, "3/5/2009 12:00:00 PM"},
      {Variant::Date(39877), VT_BSTR, S_OK, "3/5/2009"},
      {Variant::Double(0.1), VT_BSTR, S_OK, "0.1"},
      {Variant::Int32(-7), VT_BSTR, S_OK, "-7"},
      {Variant(), VT_BSTR, S_OK, ""},
      {Variant(), VT_I4, S_OK, "0"},
      {Variant::Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {Variant::String("x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, ""},
  };
  for (const Conversion& c : cases) {
    Variant out;
    const HRESULT hr = VariantChangeType(out.get(), c.from.get(), c.to);
    EXPECT_EQ(hr, c.status) << VariantToDisplay(*c.from.get()) << " to " << c.to;
    if (Succeeded(hr)) {
      // The display text alone could not tell the number 12 from the string "12".
      EXPECT_EQ(out.vt(), c.to);
      EXPECT_EQ(VariantToDisplay(*out.get()), c.shown) << VariantToDisplay(*c.from.get());
    }
  }
}

TEST(VariantChangeType, FollowsReferences) {
  LONG n = 41;
  // The variant holds the address of `n`, which must outlive it; the conversion reads 41 through
  // that pointer.
  Variant ref = Variant::ByRef(VT_I4, &n);
  Variant out;
  ASSERT_EQ(VariantChangeType(out.get(), ref.get(), VT_BSTR), S_OK);
  EXPECT_EQ(VariantToDisplay(*out.get()), "41");
}

TEST(VariantStoreByRef, ConvertsIntoTheReferencedType) {
  BSTR text = SysAllocString(u"old");
  Variant ref = Variant::ByRef(VT_BSTR, &text);
  // The referenced type decides: the integer 5 is stored as the string "5", and `text` then names
  // the string that has to be freed below.
  ASSERT_EQ(VariantStoreByRef(ref.get(), *Variant::Int32(5).get()), S_OK);
  EXPECT_EQ(View(text), u"5");
  SysFreeString(text);

  // Zeroed, the variant is VT_EMPTY, a valid value to store over. A VT_VARIANT target takes the
  // source's own type, so the string stays a string.
  VARIANT inner{};
  Variant vref = Variant::ByRef(VT_VARIANT, &inner);
  ASSERT_EQ(VariantStoreByRef(vref.get(), *Variant::String("kept").get()), S_OK);
  EXPECT_EQ(inner.vt, VT_BSTR);
  // A plain VARIANT has no destructor, so the string stored in it is released by hand.
  VariantClear(&inner);
}

}  // namespace
