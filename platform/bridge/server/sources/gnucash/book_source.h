// GnuCash books as company sources: what kind a company file is (told from
// its first bytes, never its name), and the company file that stands for a
// book, kept in $XDG_CACHE_HOME/velmora/ and made again only when the book
// changes (its device, inode, size or modification time).
#pragma once

#include <string>

#include "platform/bridge/server/sources/gnucash/book_sink.h"

namespace halyard::gnucash {

enum class FileKind { kCompanyFile, kSqliteBook, kXmlBook, kGzipXmlBook };

// Throws velcom::CallFailure (E_FAIL) for a file of no known kind, saying what it found.
FileKind DetectFileKind(const std::string& path);
const char* KindDescription(FileKind kind);

// Streams a book of either kind into `sink`.
void ReadBook(const std::string& path, FileKind kind, BookSink& sink);

// The path of the company file that holds the book's data, made on first use.
std::string CompanyFileOfBook(const std::string& book_path, FileKind kind);

// The folder of those company files: $XDG_CACHE_HOME/velmora (~/.cache/velmora).
std::string BookCacheFolder();

// Refuses (E_INVALIDARG, naming the query and the book) a query type whose
// data GnuCash does not keep (payroll, time records).
void RefuseUnkeptQuery(const std::string& query_type, const std::string& book_name);

}  // namespace halyard::gnucash
