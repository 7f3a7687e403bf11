// Reading dates and numbers (platform/sys/convert.h). A text read as a date
// names a calendar date and time that gives the same automation date back,
// and its ISO form reads back as the same date; a number formats and rounds
// without fault. Raw doubles from the input go through the date functions too.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/sys/convert.h"

namespace {

// Dates the parser gives are whole seconds; a second is 1/86400 of a day.
constexpr double kTolerance = 1e-6;

void CheckDate(velsys::AutomationDate date) {
  const auto civil = velsys::FromAutomationDate(date);
  FUZZ_CHECK(civil.has_value());
  const auto again = velsys::ToAutomationDate(*civil);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(std::fabs(*again - date) < kTolerance);
  std::string iso = velsys::FormatIsoDateTime(date);
  FUZZ_CHECK(iso.size() == 19 && iso[10] == 'T');
  FUZZ_CHECK(velsys::FormatIsoDate(date) == iso.substr(0, 10));
  iso[10] = ' ';
  const auto reread = velsys::ParseDate(iso);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(std::fabs(*reread - date) < kTolerance);
}

void CheckNumber(double value) {
  const std::string thousands = velsys::FormatThousands(value);
  if (!std::isfinite(value)) {
    FUZZ_CHECK(thousands.empty());
    return;
  }
  FUZZ_CHECK(!thousands.empty());
  const auto rounded = velsys::RoundToInt32(value);
  if (rounded) {
    FUZZ_CHECK(std::fabs(*rounded - value) <= 0.5);
    // Below 2^31 the text is the rounded number with its separators.
    std::string digits;
    for (const char c : thousands) {
      if (c != ',') digits.push_back(c);
    }
    FUZZ_CHECK(digits == std::to_string(*rounded) || (digits == "0" && *rounded == 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto date = velsys::ParseDate(text)) CheckDate(*date);
  if (const auto number = velsys::ParseNumber(text)) CheckNumber(*number);
  (void)velsys::TextToInt32OrZero(text);

  // The input's first bytes as a double: any value, NaN and infinities too.
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    CheckNumber(raw);
    if (velsys::FromAutomationDate(raw)) {
      (void)velsys::FormatIsoDateTime(raw);
    } else {
      FUZZ_CHECK(velsys::FormatIsoDate(raw).empty());
    }
    (void)velsys::DateFromUnixSeconds(raw);
  }
  return 0;
}
