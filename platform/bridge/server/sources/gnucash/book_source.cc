#include "platform/bridge/server/sources/gnucash/book_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/com/call_failure.h"
#include "platform/bridge/server/sources/private_files.h"
#include "platform/bridge/server/sources/schema.h"
#include "platform/bridge/server/sources/gnucash/book_readers.h"
#include "platform/bridge/server/sources/gnucash/company_loader.h"
#include "platform/bridge/server/sqlite.h"

namespace halyard::gnucash {
namespace fs = std::filesystem;
namespace {

// Part of every cached company file's name: a build whose mapping differs
// makes its own.
constexpr std::string_view kLoaderVersion = "l1";

constexpr std::array<std::string_view, 5> kUnkeptQueries = {
    "kvEmployees", "kvPayrollItems", "kvPaySchedules", "kvPayrollList", "kvTimeRecords"};

[[noreturn]] void UnknownKind(const std::string& path, const std::string& found) {
  throw velcom::CallFailure(velcom::E_FAIL, "The company file " + path + " is neither a company file nor a GnuCash book: " +
                                        found);
}

// Up to `count` bytes of the file's start, inflated when it is gzip.
std::string Head(const std::string& path, std::size_t count, bool inflate) {
  std::string out(count, '\0');
  if (inflate) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) return {};
    const int n = gzread(in, out.data(), static_cast<unsigned>(count));
    gzclose(in);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  } else {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw velcom::CallFailure(velcom::E_FAIL, "The company file " + path + " cannot be read: " +
                                                            std::strerror(errno));
    out.resize(std::fread(out.data(), 1, count, f));
    std::fclose(f);
  }
  return out;
}

// What the first bytes show, for a description: text as it is, else hex.
std::string Shown(std::string_view head) {
  head = head.substr(0, std::min(head.find_first_of("\r\n"), std::size_t{16}));
  bool text = !head.empty();
  for (unsigned char c : head) text = text && (c >= 0x20 && c < 0x7f);
  if (text) return std::string("\"").append(head).append("\"");
  std::string hex;
  char byte[4];
  for (unsigned char c : head) {
    std::snprintf(byte, sizeof byte, "%s%02x", hex.empty() ? "" : " ", c);
    hex += byte;
  }
  return hex;
}

// The XML text of a GnuCash book: a declaration, then the <gnc-v2> root.
bool IsBookXml(std::string_view text, std::string& found) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
  if (text.substr(0, 5) != "<?xml" && text.substr(0, 1) != "<") {
    found = "it starts with " + Shown(text);
    return false;
  }
  // The root element is the first one that is no declaration, comment or doctype.
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) {
      ++at;
      continue;
    }
    const std::size_t end = text.find_first_of(" \t\r\n/>", at + 1);
    const std::string_view root = text.substr(at + 1, end == std::string_view::npos ? 32 : end - at - 1);
    if (root == "gnc-v2") return true;
    found = "it is XML whose root element is <" + std::string(root.substr(0, 64)) + ">, not GnuCash's <gnc-v2>";
    return false;
  }
  found = "it is XML without a root element in its first " + std::to_string(text.size()) + " bytes";
  return false;
}

bool HasGnuCashTables(const std::string& path) {
  Database db(path, Database::Mode::kReadOnly);
  auto s = db.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                      "('gnclock', 'books', 'splits', 'slots', 'versions')");
  return s.Step() && s.Int(0) >= 3;
}

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

FileKind DetectFileKind(const std::string& path) {
  const std::string head = Head(path, 4096, false);
  if (head.empty()) UnknownKind(path, "it is empty");
  if (head.size() >= 16 && std::memcmp(head.data(), "SQLite format 3\0", 16) == 0) {
    try {
      return HasGnuCashTables(path) ? FileKind::kSqliteBook : FileKind::kCompanyFile;
    } catch (const SqliteError& e) {
      UnknownKind(path, std::string("it looks like SQLite but cannot be opened (") + e.what() + ")");
    }
  }
  std::string found;
  if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f && static_cast<unsigned char>(head[1]) == 0x8b) {
    const std::string inflated = Head(path, 4096, true);
    if (inflated.empty()) UnknownKind(path, "it is gzip data that does not inflate");
    if (IsBookXml(inflated, found)) return FileKind::kGzipXmlBook;
    UnknownKind(path, "it is gzip-compressed, and " + found);
  }
  if (IsBookXml(head, found)) return FileKind::kXmlBook;
  UnknownKind(path, found + " (" + std::to_string(fs::file_size(path)) + " bytes)");
}

const char* KindDescription(FileKind kind) {
  switch (kind) {
    case FileKind::kCompanyFile: return "company file (SQLite)";
    case FileKind::kSqliteBook: return "GnuCash SQLite book";
    case FileKind::kXmlBook: return "GnuCash XML book";
    case FileKind::kGzipXmlBook: return "GnuCash XML book (gzip-compressed)";
  }
  return "";
}

void ReadBook(const std::string& path, FileKind kind, BookSink& sink) {
  if (kind == FileKind::kSqliteBook) ReadSqliteBook(path, sink);
  else ReadXmlBook(path, sink);
}

bool IsUnkeptQuery(const std::string& query_type) {
  for (std::string_view q : kUnkeptQueries) {
    if (q == query_type) return true;
  }
  return false;
}

std::string BookCacheFolder() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return (fs::path(cache) / "velmora").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : "/") / ".cache" / "velmora").string();
}

std::string CompanyFileOfBook(const std::string& book_path, FileKind kind) {
  struct stat st {};
  if (::stat(book_path.c_str(), &st) != 0)
    throw velcom::CallFailure(velcom::E_FAIL, "The GnuCash book " + book_path + " cannot be read: " + std::strerror(errno));
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(book_path, ec);
  char key[160];
  std::snprintf(key, sizeof key, "book-%016llx-", static_cast<unsigned long long>(Fnv1a(real.string())));
  const std::string prefix = key;
  std::snprintf(key, sizeof key, "%llx-%llx-%lld-%lld.%09ld-%.*s.db", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec, static_cast<int>(kLoaderVersion.size()),
                kLoaderVersion.data());
  const fs::path folder = BookCacheFolder();
  const fs::path target = folder / (prefix + key);
  if (fs::exists(target, ec)) return target.string();

  // Read before anything is made, so a book that cannot be read leaves nothing.
  CompanyLoader loader;
  ReadBook(book_path, kind, loader);

  MakePrivateDirectories(folder);
  KeepPrivate(folder);
  std::random_device random;
  const fs::path building = folder / ("." + prefix + std::to_string(::getpid()) + "-" + std::to_string(random()) +
                                      ".building");
  try {
    CreatePrivateFile(building);
    {
      Database db(building.string(), Database::Mode::kReadWriteCreate);
      db.Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
      db.Exec("BEGIN");
      db.Exec(kCompanySchema);
      loader.Write(db, book_path, static_cast<Instant>(st.st_mtim.tv_sec));
      db.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
      db.Exec("COMMIT");
    }
    // Renamed into place whole: a concurrent export finds either none or
    // this one (or its twin that another export made at the same time).
    fs::rename(building, target);
  } catch (...) {
    fs::remove(building, ec);
    throw;
  }
  // Older company files of the same book are of no more use.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && entry.path() != target) fs::remove(entry.path(), ec);
  }
  return target.string();
}

}  // namespace halyard::gnucash
