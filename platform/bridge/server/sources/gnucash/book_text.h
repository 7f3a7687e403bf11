// The text forms of a GnuCash book's values: numbers "num/denom" and time
// stamps as each kind of book writes them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/bridge/server/sources/gnucash/book_sink.h"

namespace halyard::gnucash {

// "150000/100", "-3", "0/1"; nullopt for anything else.
std::optional<Numeric> ParseNumeric(std::string_view text);

// "2024-04-02 10:59:00 +0000" (XML books), "2024-04-02 10:59:00" (UTC, SQLite
// books of GnuCash 3 and later), "20240402105900" (SQLite books of 2.6).
std::optional<Instant> ParseInstant(std::string_view text);

}  // namespace halyard::gnucash
