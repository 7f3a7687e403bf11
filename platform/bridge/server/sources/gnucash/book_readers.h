// The readers of the two kinds of GnuCash book. Each streams the book into a
// sink and throws velcom::CallFailure (E_FAIL) with a description for a book it
// cannot read; neither writes, locks or creates anything beside the book.
#pragma once

#include <string>

#include "platform/bridge/server/sources/gnucash/book_sink.h"

namespace halyard::gnucash {

// An XML book, gzip-compressed or plain. The inflated text is bounded by
// the compressed size (kMaxInflation times it, plus kInflationSlack).
inline constexpr std::uint64_t kMaxInflation = 200;
inline constexpr std::uint64_t kInflationSlack = 64u << 20;
void ReadXmlBook(const std::string& path, BookSink& sink);

// An SQLite book, through a read-only connection, in one read transaction.
void ReadSqliteBook(const std::string& path, BookSink& sink);

}  // namespace halyard::gnucash
