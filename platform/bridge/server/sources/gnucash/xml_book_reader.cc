/*
 * Streams a gzip-compressed or plain book through zlib into XmlBookParser, in pieces of up to 1
 * MiB. Records reach the sink as the pieces are parsed, so a failure can come after the sink has
 * received part of the book. The output is measured against the size of the file, and the parser
 * is finished only once zlib has confirmed a complete stream.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/bridge/server/sources/gnucash/book_readers.h"
#include "platform/bridge/server/sources/gnucash/xml_book_parser.h"
#include "platform/com/call_failure.h"

namespace halyard::gnucash {
namespace {

struct GzClose {
  void operator()(gzFile f) const { gzclose(f); }
};

[[noreturn]] void Unreadable(const std::string& path, const std::string& why) {
  throw velcom::CallFailure(velcom::E_FAIL, "The GnuCash book " + path + " cannot be read: " + why);
}

}  // namespace

void ReadXmlBook(const std::string& path, BookSink& sink) {
  // O_NOATIME is refused on another user's file; the book is then opened as usual.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  // Only EPERM leads to a second try; other errors, such as a missing file, are reported at once.
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Unreadable(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    Unreadable(path, std::strerror(errno));
  }
  // gzdopen reads a plain file as it is, and owns the descriptor from here.
  std::unique_ptr<gzFile_s, GzClose> in(gzdopen(fd, "rb"));
  if (!in) {
    ::close(fd);
    Unreadable(path, "out of memory");
  }
  // Has to come before the first read, as zlib allocates its buffers then.
  gzbuffer(in.get(), 256 << 10);
  // The bound grows with the file's size on disk; the fixed slack is added so that a very small
  // file is not held to the ratio alone.
  const std::uint64_t limit = kInflationSlack + kMaxInflation * static_cast<std::uint64_t>(st.st_size);
  XmlBookParser parser(sink, path);
  std::vector<char> buffer(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    const int n = gzread(in.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      int code = 0;
      const char* message = gzerror(in.get(), &code);
      Unreadable(path, std::string("its compressed data is damaged (") + (message ? message : "zlib error") + ")");
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Checked before Feed, so the piece that passes the limit is never parsed.
    if (total > limit)
      Unreadable(path, "it inflates to more than " + std::to_string(kMaxInflation) +
                           " times its size, far beyond any GnuCash book");
    parser.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  // A gzip stream that is cut short can end in an ordinary 0 from gzread, and only gzerror reveals
  // it. Checking before Finish blames the compression and not the XML.
  int code = Z_OK;
  const char* message = gzerror(in.get(), &code);
  if (code != Z_OK && code != Z_STREAM_END)
    Unreadable(path, std::string("its compressed data ends early or is damaged (") + (message ? message : "") + ")");
  parser.Finish();
}

}  // namespace halyard::gnucash
