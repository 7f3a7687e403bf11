// Faults while each export runs, through the real processes: the bridge dying
// or stopping part-way, the disk or the temporary folder filling, the output
// directory vanishing, and Ctrl-C. After each, the caller is told (exit 4), no
// temporary record file is left, no output file is claimed that is not
// complete, and the previous report or workbook of that name is left exactly
// as it was, with no replacement left beside it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/sys/unique_fd.h"
#include "tests/support/bridge_environment.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BuildPath;
using testing_support::ProcessResult;
using testing_support::RunningProcess;
using testing_support::StartProcess;

const std::string kTemplate = VELMORA_SOURCE_DIR "/tests/data/report-template.xlsx";

// The three exports, and the combined payroll document as a string (through
// its own temporary file, printed rather than written).
enum class Kind { kText, kXml, kSheet, kXmlString };
constexpr Kind kKinds[] = {Kind::kText, Kind::kXml, Kind::kSheet};
constexpr Kind kEveryKind[] = {Kind::kText, Kind::kXml, Kind::kSheet, Kind::kXmlString};
const char* NameOf(Kind kind) {
  constexpr const char* kNames[] = {"text", "xml", "sheet", "xml-string"};
  return kNames[static_cast<int>(kind)];
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using Fd = velsys::UniqueFd;

class Faults : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    BridgeEnvironment::SetUp();
    ASSERT_EQ(testing_support::RunProcess({BuildPath("bin/velmora"), "register"}).exit_status, 0);
  }

  // The command line of an export whose output is `out`; the sheet export
  // fills the workbook `out` and saves it over itself, unless `save` names
  // another place.
  static std::vector<std::string> Command(Kind kind, const std::string& out, const std::string& save = "") {
    if (kind == Kind::kXmlString) return {BuildPath("bin/velmora"), NameOf(kind), "--year", "2025"};
    std::vector<std::string> args = {
        BuildPath("bin/velmora"), NameOf(kind), "--from", "2025-01-01", "--to", "2025-12-31"};
    if (kind == Kind::kSheet) {
      args.insert(args.end(), {"--workbook", out});
      if (!save.empty()) args.insert(args.end(), {"--save", save});
    } else {
      args.insert(args.end(), {"--query", "kvTransactionListGeneral", "--out", out});
    }
    return args;
  }

  // Records for every query: the company record, a header and `rows` rows;
  // `stop` adds how the bridge stops part-way ("crash_after" or "hang_after").
  static std::string Fixture(int rows, const std::string& stop = "", int stop_after = 0) {
    nlohmann::json records = nlohmann::json::array();
    records.push_back({std::to_string(rows), "Fault Co"});
    records.push_back({"TRANS_ID", "NAME", "AMOUNT"});
    for (int i = 1; i <= rows; ++i) records.push_back({std::to_string(i), "Name " + std::to_string(i), "1.50"});
    if (stop.empty()) return nlohmann::json{{"*", records}}.dump();
    return nlohmann::json{{"*", {{"records", records}, {stop, stop_after}}}}.dump();
  }

  // A copy of the report template, for the sheet export to fill.
  std::string Workbook(const std::string& path) {
    std::filesystem::copy_file(kTemplate, path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }

  // A previous report at the text or XML export's output name.
  static void PreviousReport(Kind kind, const std::string& out) {
    if (kind == Kind::kText || kind == Kind::kXml) std::ofstream(out, std::ios::binary) << kPreviousReport;
  }

  // What the caller must see after a failed export: exit 4, no path claimed,
  // no record file left; the previous report as it was (or, with
  // `had_previous` false, no file), or the workbook untouched.
  void ExpectNothingClaimed(Kind kind, const ProcessResult& r, const std::string& out, const std::string& what,
                            bool had_previous = true) {
    EXPECT_EQ(r.exit_status, 4) << NameOf(kind) << " " << what << ": " << r.err;
    EXPECT_EQ(r.out, "") << NameOf(kind) << " " << what;
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp", ec))
        << NameOf(kind) << " " << what << ": a record file is left";
    if (kind == Kind::kSheet) {
      EXPECT_EQ(ReadAll(out), ReadAll(kTemplate)) << NameOf(kind) << " " << what << ": the workbook changed";
    } else if (kind != Kind::kXmlString) {
      if (had_previous) {
        EXPECT_EQ(ReadAll(out), kPreviousReport) << NameOf(kind) << " " << what << ": the previous report changed";
      } else {
        EXPECT_FALSE(std::filesystem::exists(out)) << NameOf(kind) << " " << what << ": an incomplete file is left";
      }
      EXPECT_EQ(Replacements(out), 0) << NameOf(kind) << " " << what << ": a replacement is left";
    }
  }

  // The private files beside `out` that would have replaced it.
  static int Replacements(const std::filesystem::path& out) {
    int found = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(out.parent_path(), ec))
      found += entry.path().filename().string().starts_with("." + out.filename().string() + ".");
    return found;
  }

  static constexpr char kPreviousReport[] = "the last good report\r\n";

  // A FIFO as the fixture: the bridge blocks opening it until the test
  // writes the fixture (or never, if the test does not).
  std::string HeldFixture() {
    const std::string pipe = dir_ / "held-fixture";
    std::filesystem::remove(pipe);
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Set("HALYARD_COMPANY", "fixture:" + pipe);
    return pipe;
  }

  // Waits until the bridge has opened the held fixture: the export is then
  // inside its bridge call. The write end stays open, so the bridge waits.
  static std::unique_ptr<Fd> WaitForBridge(const std::string& pipe) {
    for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) return std::make_unique<Fd>(fd);
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the bridge never opened its fixture";
    return nullptr;
  }

  static void Release(const Fd& held, const std::string& fixture) {
    ::fcntl(held.get(), F_SETFL, 0);  // blocking: the whole fixture goes in
    ASSERT_EQ(::write(held.get(), fixture.data(), fixture.size()), static_cast<ssize_t>(fixture.size()));
  }

  static bool WaitUntil(const std::function<bool()>& condition) {
    for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
      if (condition()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // A FIFO the test reads from its own end, with a one-page pipe: a writer
  // blocks as soon as the test stops reading. The test's end can also write,
  // so the pipe never reads as ended before the writer comes.
  std::unique_ptr<Fd> SmallPipe(const std::string& path) {
    std::filesystem::remove(path);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto fd = std::make_unique<Fd>(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_GE(::fcntl(fd->get(), F_SETPIPE_SZ, 4096), 0);
    return fd;
  }

  // Reads what is in the pipe, waiting up to `wait` for some.
  static std::string ReadSome(const Fd& pipe, std::chrono::milliseconds wait) {
    pollfd p{pipe.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return "";
    char buffer[65536];
    const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }

  // Drains the pipe until the process has ended, then collects it.
  static ProcessResult DrainAndWait(RunningProcess& process, const Fd& pipe) {
    while (!process.Ended()) ReadSome(pipe, 20ms);
    return process.Wait();
  }
};

TEST_F(Faults, ABridgeThatDiesOrStopsPartWayFailsEveryExport) {
  Set("VELCOM_CALL_TIMEOUT", "2");
  for (const std::string stop : {"crash_after", "hang_after"}) {
    UseFixture(Fixture(500, stop, 40));
    for (const Kind kind : kEveryKind) {
      const std::string out = kind == Kind::kSheet ? Workbook(dir_ / "book.xlsx") : dir_ / "out.file";
      PreviousReport(kind, out);
      const ProcessResult r = testing_support::RunProcess(Command(kind, out));
      ExpectNothingClaimed(kind, r, out, stop);
    }
  }
}

TEST_F(Faults, ARecordCutShortOrOneAfterALengthOfZeroFailsEveryExport) {
  // The bridge returns normally; its file ends inside its last record, or
  // holds a length of 0 before it.
  const auto damaged = [](const std::string& tail) {
    nlohmann::json records = nlohmann::json::parse(Fixture(3))["*"];
    return nlohmann::json{{"records", records}, {"tail", tail}};
  };
  for (const std::string tail : {"cut", "zero"}) {
    const std::string what = "with a " + tail + " tail";
    UseFixture(nlohmann::json{{"*", damaged(tail)}}.dump());
    for (const Kind kind : kEveryKind) {
      const std::string out = kind == Kind::kSheet ? Workbook(dir_ / "book.xlsx") : dir_ / "out.file";
      PreviousReport(kind, out);
      const ProcessResult r = testing_support::RunProcess(Command(kind, out));
      EXPECT_NE(r.err.find(tail == "cut" ? "0x800A003E" : "0x800A003B"), std::string::npos)
          << NameOf(kind) << " " << what << ": " << r.err;
      ExpectNothingClaimed(kind, r, out, what);
    }
    // In the combined document, one list query's file among whole ones.
    nlohmann::json world = nlohmann::json::parse(Fixture(3));
    world["kvPayrollItems"] = damaged(tail);
    UseFixture(world.dump());
    const std::string out = dir_ / "world.xml";
    PreviousReport(Kind::kXml, out);
    const ProcessResult file =
        testing_support::RunProcess({BuildPath("bin/velmora"), "xml", "--from", "2025-01-01", "--to", "2025-12-31",
                                     "--query", "kvPayrollWorld", "--out", out});
    ExpectNothingClaimed(Kind::kXml, file, out, "combined, " + what);
    ExpectNothingClaimed(Kind::kXmlString, testing_support::RunProcess(Command(Kind::kXmlString, out)), out,
                         "combined, " + what);
  }
}

TEST_F(Faults, AFullDiskFailsEveryExportAndLeavesThePreviousFile) {
  const std::string disk = dir_ / "disk";
  std::filesystem::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno) << ")";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  UseDemoCompany(5, 300);

  for (const Kind kind : kKinds) {
    const std::string out = kind == Kind::kSheet ? Workbook(disk + "/book.xlsx") : disk + "/out.file";
    PreviousReport(kind, out);
    // The disk filled up but for a few pages: the output, or the new
    // workbook beside the old, cannot be written whole.
    {
      std::ofstream filler(disk + "/filler", std::ios::binary);
      const std::string page(4096, 'f');
      for (int i = 0; i < 256 && filler.write(page.data(), page.size()); ++i) {
      }
    }
    std::filesystem::resize_file(disk + "/filler", std::filesystem::file_size(disk + "/filler") - 4 * 4096);
    const ProcessResult r = testing_support::RunProcess(Command(kind, out));
    ExpectNothingClaimed(kind, r, out, "on a full disk");
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(disk)) left.insert(entry.path().filename());
    const std::set<std::string> expected = kind == Kind::kSheet ? std::set<std::string>{"book.xlsx", "filler"}
                                                                : std::set<std::string>{"out.file", "filler"};
    EXPECT_EQ(left, expected) << NameOf(kind);
    std::filesystem::remove(disk + "/filler");
    std::filesystem::remove(out);
  }

  // A full temporary folder: the bridge cannot write its record file, so
  // nothing is fetched.
  const std::string full_tmp = disk + "/tmp";
  std::filesystem::create_directories(full_tmp);
  Set("TMPDIR", full_tmp);
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string page(4096, 'f');
    for (int i = 0; i < 256 && filler.write(page.data(), page.size()); ++i) {
    }
  }
  for (const Kind kind : kKinds) {
    const std::string out = kind == Kind::kSheet ? Workbook(dir_ / "book.xlsx") : dir_ / "out.file";
    PreviousReport(kind, out);
    const ProcessResult r = testing_support::RunProcess(Command(kind, out));
    ExpectNothingClaimed(kind, r, out, "with a full temporary folder");
    EXPECT_TRUE(std::filesystem::is_empty(full_tmp)) << NameOf(kind) << ": a record file is left";
  }
}

TEST_F(Faults, AnOutputDirectoryThatVanishesFailsTheExport) {
  for (const Kind kind : kKinds) {
    const std::string pipe = HeldFixture();
    const std::string gone = dir_ / "gone";
    std::filesystem::create_directories(gone);
    const std::string book = Workbook(dir_ / "book.xlsx");
    const std::string out = kind == Kind::kSheet ? gone + "/saved.xlsx" : gone + "/out.file";
    auto process = StartProcess(kind == Kind::kSheet ? Command(kind, book, out) : Command(kind, out));
    auto held = WaitForBridge(pipe);
    ASSERT_TRUE(held);
    // The text and XML exports opened their replacement before the bridge ran.
    if (kind != Kind::kSheet) {
      EXPECT_EQ(Replacements(out), 1) << NameOf(kind);
    }
    std::filesystem::remove_all(gone);
    Release(*held, Fixture(50));
    held.reset();
    const ProcessResult r = process->Wait();
    EXPECT_NE(r.err.find(kind == Kind::kSheet ? "could not be saved" : "removed or replaced"), std::string::npos)
        << NameOf(kind) << ": " << r.err;
    ExpectNothingClaimed(kind, r, kind == Kind::kSheet ? book : out, "with its directory gone", false);
    EXPECT_FALSE(std::filesystem::exists(gone));
  }
}

TEST_F(Faults, CtrlCDuringTheBridgeCallEndsEveryExportAtOnce) {
  Set("VELCOM_CALL_TIMEOUT", "60");  // a cancel that did not work would fail the test, not hang it
  for (const Kind kind : kEveryKind) {
    const std::string pipe = HeldFixture();
    const std::string out = kind == Kind::kSheet ? Workbook(dir_ / "book.xlsx") : dir_ / "out.file";
    PreviousReport(kind, out);
    auto process = StartProcess(Command(kind, out));
    auto held = WaitForBridge(pipe);
    ASSERT_TRUE(held);
    const auto sent = std::chrono::steady_clock::now();
    process->Signal(SIGINT);
    const ProcessResult r = process->Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 20s) << NameOf(kind);
    EXPECT_NE(r.err.find("0x80010002"), std::string::npos) << NameOf(kind) << ": " << r.err;  // cancelled
    ExpectNothingClaimed(kind, r, out, "after Ctrl-C in the bridge call");
  }
}

TEST_F(Faults, CtrlCWhileTheOutputIsWrittenEndsEveryExport) {
  // Big enough that the output goes out in many pieces, and that the
  // worksheet's progress outruns a one-page pipe.
  UseFixture(Fixture(20000));
  for (const Kind kind : kKinds) {
    // The text and XML go into a pipe the test reads; the worksheet's
    // progress goes into the application log, a pipe the test reads.
    const std::string pipe_path = dir_ / "pipe";
    auto pipe = SmallPipe(pipe_path);
    const std::string book = Workbook(dir_ / "book.xlsx");
    if (kind == Kind::kSheet) Set("VELMORA_EXCEL_LOG", pipe_path);
    auto process = StartProcess(Command(kind, kind == Kind::kSheet ? book : pipe_path));
    // The first output (for the worksheet: its first progress), then Ctrl-C
    // while the export is blocked on the pipe.
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((kind == Kind::kSheet ? seen.find("Retrieving Transaction") == std::string::npos : seen.empty()) &&
           std::chrono::steady_clock::now() < deadline)
      seen += ReadSome(*pipe, 20ms);
    ASSERT_FALSE(seen.empty()) << NameOf(kind);
    process->Signal(SIGINT);
    const ProcessResult r = DrainAndWait(*process, *pipe);
    ::unsetenv("VELMORA_EXCEL_LOG");
    EXPECT_NE(r.err.find("User interrupt occurred"), std::string::npos) << NameOf(kind) << ": " << r.err;
    if (kind == Kind::kSheet) {
      ExpectNothingClaimed(kind, r, book, "after Ctrl-C mid-load");
    } else {
      EXPECT_EQ(r.exit_status, 4) << NameOf(kind) << ": " << r.err;
      EXPECT_EQ(r.out, "") << NameOf(kind);
      std::error_code ec;
      EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp", ec)) << NameOf(kind) << ": a record file is left";
      // The pipe was the caller's, not a file the export made: it stays.
      struct stat info {};
      EXPECT_TRUE(::stat(pipe_path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << NameOf(kind);
    }
  }
}

}  // namespace
