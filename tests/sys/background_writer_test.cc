// BackgroundWriter on real descriptors: the bytes reach the file whole and in
// order however they are cut, and a failed write is reported, not lost.
#include "platform/sys/background_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/sys/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velsys {
namespace {

// Loops because write() may take only part of the data; each pass drops what was taken. The first
// failure ends it with errno as the error. The descriptor is only borrowed, so it must stay open
// as long as the returned function is in use.
BackgroundWriter::WriteFunction WriterTo(int fd) {
  return [fd](std::string_view data) -> std::error_code {
    while (!data.empty()) {
      const ssize_t put = ::write(fd, data.data(), data.size());
      if (put < 0) return {errno, std::generic_category()};
      data.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
  };
}

// Bytes that tell where each one belongs.
std::string Numbered(std::size_t size, std::size_t from) {
  std::string text(size, '\0');
  // The pattern repeats every 26 bytes, since 7 and 26 share no factor: from 0 it runs A, H, O,
  // and from 5 it starts at J (35 % 26 = 9). Passing the length so far as `from` continues it
  // across pieces, so swapped or lost blocks show unless they shift the text by a multiple of 26.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + (from + i) * 7 % 26);
  return text;
}

TEST(SysBackgroundWriter, TheFileGetsEveryByteInOrderHoweverThePiecesAreCut) {
  constexpr std::size_t kMiB = 1024 * 1024;
  struct Case {
    const char* what;
    std::size_t piece, pieces;
  } const cases[] = {
      {"nothing", 1, 0},
      {"a few bytes", 5, 1},
      {"pieces that end buffers in their middle", 256 * 1024 + 3, 37},
      {"pieces of a buffer each", kMiB, 9},
      {"one piece larger than every buffer together", 9 * kMiB + 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    const std::string path = dir / "out";
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    std::string expected;
    {
      BackgroundWriter writer(WriterTo(fd.get()));
      for (std::size_t i = 0; i < c.pieces; ++i) {
        const std::string piece = Numbered(c.piece, expected.size());
        ASSERT_FALSE(writer.Append(piece));
        expected += piece;
      }
      // Must come before the file is read back: until then bytes may still be on their way, and a
      // late write error would go unseen.
      ASSERT_FALSE(writer.Finish());
    }
    EXPECT_TRUE(velmora_test::ReadFile(path) == expected) << "the file differs";
  }
}

TEST(SysBackgroundWriter, AWriteThatFailsIsReportedByAppendOrFinish) {
  UniqueFd fd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  if (!fd) GTEST_SKIP() << "no /dev/full here";
  BackgroundWriter writer(WriterTo(fd.get()));
  const std::string piece(300 * 1024, 'x');
  std::error_code error;
  // Which call reports the failure is left open, as the write happens apart from Append. The loop
  // offers up to 20 pieces of 300 KiB and stops at the first error.
  for (int i = 0; i < 20 && !error; ++i) error = writer.Append(piece);
  if (!error) error = writer.Finish();
  EXPECT_EQ(error, std::errc::no_space_on_device);
  // The error stays: asking again after it was reported gives the same answer.
  EXPECT_EQ(writer.Finish(), std::errc::no_space_on_device);
}

}  // namespace
}  // namespace velsys
