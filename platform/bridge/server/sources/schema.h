// The company file: a SQLite database holding one company. Dates are stored
// as "YYYY-MM-DD" and time stamps as "YYYY-MM-DD hh:mm:ss" (24-hour clock);
// amounts are signed, debits positive and credits negative, and the lines of
// a transaction add up to zero.
#pragma once

#include <string_view>

namespace halyard {

// The version stored in PRAGMA user_version; a file of another version is refused.
inline constexpr int kSchemaVersion = 2;

extern const std::string_view kCompanySchema;

}  // namespace halyard
