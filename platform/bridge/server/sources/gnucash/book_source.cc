#include "platform/bridge/server/sources/gnucash/book_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/bridge/server/sources/gnucash/book_readers.h"
#include "platform/bridge/server/sources/gnucash/company_loader.h"
#include "platform/bridge/server/sources/private_files.h"
#include "platform/bridge/server/sources/schema.h"
#include "platform/bridge/server/sqlite.h"
#include "platform/com/call_failure.h"

namespace halyard::gnucash {
namespace fs = std::filesystem;
namespace {

// Part of every cached company file's name: a build whose mapping differs
// makes its own.
constexpr std::string_view kLoaderVersion = "l1";

constexpr std::array<std::string_view, 5> kUnkeptQueries = {"kvEmployees", "kvPayrollItems", "kvPaySchedules",
                                                            "kvPayrollList", "kvTimeRecords"};

[[noreturn]] void UnknownKind(const std::string& path, const std::string& found) {
  throw velcom::CallFailure(velcom::E_FAIL,
                            "The company file " + path + " is neither a company file nor a GnuCash book: " + found);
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
    if (f == nullptr)
      throw velcom::CallFailure(velcom::E_FAIL,
                                "The company file " + path + " cannot be read: " + std::strerror(errno));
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
  auto s = db.Prepare(
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
      "('gnclock', 'books', 'splits', 'slots', 'versions')");
  return s.Step() && s.Int(0) >= 3;
}

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

struct stat StatBook(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw velcom::CallFailure(velcom::E_FAIL, "The GnuCash book " + path + " cannot be read: " + std::strerror(errno));
  return st;
}

bool SameStamp(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The company file's name for a book of this stamp.
std::string CacheName(const struct stat& st) {
  char name[128];
  std::snprintf(name, sizeof name, "%llx-%llx-%lld-%lld.%09ld-%.*s.db", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec, static_cast<int>(kLoaderVersion.size()),
                kLoaderVersion.data());
  return name;
}

// A company file stands for its book only when the book was read a while
// after its last change: a file's modification time moves in clock ticks
// (seconds on some file systems), so a change in the same tick as the read
// would keep the stamp and go unseen. A company file read that soon is used
// for its own export and made again by the next.
constexpr time_t kStampTicks = 2;

bool IsTrusted(const fs::path& company_file, const struct stat& book) {
  struct stat st {};
  if (::stat(company_file.c_str(), &st) != 0) return false;
  return st.st_mtim.tv_sec >= book.st_mtim.tv_sec + kStampTicks;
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
  if (kind == FileKind::kSqliteBook)
    ReadSqliteBook(path, sink);
  else
    ReadXmlBook(path, sink);
}

void RefuseUnkeptQuery(const std::string& query_type, const std::string& book_name) {
  for (std::string_view q : kUnkeptQueries) {
    if (q == query_type)
      throw velcom::CallFailure(
          velcom::E_INVALIDARG,
          "The query " + query_type + " asks for payroll data, which the GnuCash book " + book_name + " does not keep");
  }
}

std::string BookCacheFolder() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return (fs::path(cache) / "velmora").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : "/") / ".cache" / "velmora").string();
}

std::string CompanyFileOfBook(const std::string& book_path, FileKind kind) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(book_path, ec);
  char key[64];
  std::snprintf(key, sizeof key, "book-%016llx-", static_cast<unsigned long long>(Fnv1a(real.string())));
  const std::string prefix = key;
  const fs::path folder = BookCacheFolder();
  struct stat book = StatBook(book_path);
  fs::path target = folder / (prefix + CacheName(book));
  if (IsTrusted(target, book)) return target.string();

  // Read before anything is made, so a book that cannot be read leaves
  // nothing. A book that changed while it was read (GnuCash saved it) is read
  // again, so that what is kept under a stamp is the book of that stamp.
  CompanyLoader loader;
  timespec read_start{};
  for (int attempt = 0;; ++attempt) {
    ::clock_gettime(CLOCK_REALTIME, &read_start);
    loader = CompanyLoader();
    ReadBook(book_path, kind, loader);
    const struct stat after = StatBook(book_path);
    if (SameStamp(after, book) || attempt == 2) {
      book = after;
      break;
    }
    book = after;
  }
  target = folder / (prefix + CacheName(book));

  MakePrivateDirectories(folder);
  KeepPrivate(folder);
  std::random_device random;
  const fs::path building =
      folder / ("." + prefix + std::to_string(::getpid()) + "-" + std::to_string(random()) + ".building");
  try {
    CreatePrivateFile(building);
    {
      Database db(building.string(), Database::Mode::kReadWriteCreate);
      db.Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
      db.Exec("BEGIN");
      db.Exec(kCompanySchema);
      loader.Write(db, book_path, static_cast<Instant>(book.st_mtim.tv_sec));
      db.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
      db.Exec("COMMIT");
    }
    // The company file's modification time is when its book was read (see IsTrusted).
    const timespec times[2] = {read_start, read_start};
    if (::utimensat(AT_FDCWD, building.c_str(), times, 0) != 0)
      throw velcom::CallFailure(
          velcom::E_FAIL, "The company file " + building.string() + " cannot be stamped: " + std::strerror(errno));
    // Renamed into place whole: a concurrent export finds either none or
    // this one (or its twin that another export made at the same time).
    fs::rename(building, target);
  } catch (...) {
    fs::remove(building, ec);
    throw;
  }
  // Company files of the same book read before this one are of no more use;
  // one that a concurrent export read later stays.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    struct stat kept {};
    if (name.rfind(prefix, 0) == 0 && entry.path() != target && ::stat(entry.path().c_str(), &kept) == 0 &&
        std::make_pair(kept.st_mtim.tv_sec, kept.st_mtim.tv_nsec) <
            std::make_pair(read_start.tv_sec, read_start.tv_nsec))
      fs::remove(entry.path(), ec);
  }
  return target.string();
}

}  // namespace halyard::gnucash
