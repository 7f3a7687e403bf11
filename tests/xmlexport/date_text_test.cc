// Dates of texts as ISO dates: the bridge's own forms, read directly, give
// what the platform's date reading gives.
#include "product/xmlexport/date_text.h"

#include <gtest/gtest.h>

#include "platform/sys/convert.h"

namespace velmora::xmlexport {
namespace {

// A null result means no date; otherwise it points just past the last character written, and the
// length is taken from it rather than from a terminator.
std::string IsoOfText(const std::string& text, bool with_time) {
  char out[kIsoDateTimeSize];
  const char* end = WriteIsoDateOfText(out, text, with_time);
  return end ? std::string(out, static_cast<std::size_t>(end - out)) : "no date";
}

// Uses the same words for no date as IsoOfText, so that two refusals compare equal.
std::string ByTheGeneralWay(const std::string& text, bool with_time) {
  const auto date = velsys::ParseDate(text);
  if (!date) return "no date";
  return with_time ? velsys::FormatIsoDateTime(*date) : velsys::FormatIsoDate(*date);
}

TEST(DateText, TheBridgesFormsReadAsThePlatformReadsThem) {
  const std::string texts[] = {
      "03/05/2009",
      "12/31/2025",
      "01/01/0100",
      "02/29/2024",
      "02/29/2025",
      "02/30/2024",
      "13/01/2025",
      "00/10/2025",
      "10/00/2025",
      "01/01/0099",
      "03/05/2009 14:07:09",
      "03/05/2009 23:59:59",
      "03/05/2009 24:00:00",
      "03/05/2009 12:60:00",
      "03/05/2009 12:00:60",
      "03/05/2009T14:07:09",
      "03-05-2009",
      "3/5/2009",
      "03/05/09",
      " 03/05/2009",
      "03/05/2009 2:07:09 PM",
      "2009-03-05",
      "ab/cd/efgh",
      "03/05/2009 1a:00:00",
      "12:30",
      "",
  };
  // The loop asks only for agreement and would pass if both ways were wrong alike; the two fixed
  // results after it pin the actual values.
  for (const std::string& text : texts) {
    for (const bool with_time : {false, true}) {
      EXPECT_EQ(IsoOfText(text, with_time), ByTheGeneralWay(text, with_time)) << "'" << text << "' " << with_time;
    }
  }
  EXPECT_EQ(IsoOfText("03/05/2009 14:07:09", true), "2009-03-05T14:07:09");
  // Without the time the same text gives its date alone.
  EXPECT_EQ(IsoOfText("03/05/2009 14:07:09", false), "2009-03-05");
}

}  // namespace
}  // namespace velmora::xmlexport
