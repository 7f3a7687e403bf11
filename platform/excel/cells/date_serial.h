// Automation dates and the date serials cells store. In the 1900 date
// system the two agree from 1900-03-01 on; before that the serials count one
// day less (they number a 1900-02-29 that never was), and nothing before
// 1900-01-01 is a date. In the 1904 system serials start at 1904-01-01.
#pragma once

#include <cmath>
#include <optional>

namespace velexcel {

inline constexpr double k1904Offset = 1462;

inline std::optional<double> SerialFromAutomation(double date, bool date1904) {
  if (!std::isfinite(date) || date < 0) return std::nullopt;
  if (date < 1) return date;  // a time of day alone
  if (date1904) {
    if (date < k1904Offset) return std::nullopt;
    return date - k1904Offset;
  }
  if (date < 2) return std::nullopt;  // 1899-12-31
  return date < 61 ? date - 1 : date;
}

inline double AutomationFromSerial(double serial, bool date1904) {
  if (serial < 1) return serial;
  if (date1904) return serial + k1904Offset;
  if (serial < 60) return serial + 1;
  if (serial < 61) return 60 + (serial - 60);  // the day that never was reads as 1900-02-28
  return serial;
}

}  // namespace velexcel
