// How the text and XML exports replace the file at their output name, through
// the real host and bridge processes: an export killed at any moment leaves
// the previous report or the complete new one, a symbolic link at the name is
// replaced and never followed, a replaced report keeps its mode, a name that
// cannot be replaced fails before the bridge runs, and the process's own
// output stream is written as it is.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "tests/support/bridge_environment.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildPath;
using testing_support::ProcessResult;
using testing_support::RunProcess;

enum class Kind { kText, kXml };
constexpr Kind kKinds[] = {Kind::kText, Kind::kXml};
const char* NameOf(Kind kind) { return kind == Kind::kText ? "text" : "xml"; }

constexpr char kPreviousReport[] = "the last good report\r\n";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Sets the process's umask, which the exports it starts inherit, for its lifetime.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

class Replacement : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    BridgeEnvironment::SetUp();
    ASSERT_EQ(RunProcess({BuildPath("bin/velmora"), "register"}).exit_status, 0);
  }

  static std::vector<std::string> Command(Kind kind, const std::string& out) {
    return {BuildPath("bin/velmora"),   NameOf(kind), "--from", "2020-01-01", "--to", "2030-12-31", "--query",
            "kvTransactionListGeneral", "--out",      out};
  }

  // A few records for every query.
  void UseSmallCompany() {
    nlohmann::json records = nlohmann::json::array({{"3", "Replacement Co"}, {"TRANS_ID", "NAME", "AMOUNT"}});
    for (int i = 1; i <= 3; ++i) records.push_back({std::to_string(i), "Name " + std::to_string(i), "2.50"});
    UseFixture(nlohmann::json{{"*", records}}.dump());
  }

  // The export written to a plain new file: what a complete one holds.
  std::string Complete(Kind kind) {
    const fs::path solo = dir_ / (std::string("solo-") + NameOf(kind));
    const ProcessResult r = RunProcess(Command(kind, solo));
    EXPECT_EQ(r.exit_status, 0) << NameOf(kind) << ": " << r.err;
    std::string bytes = ReadAll(solo);
    EXPECT_FALSE(bytes.empty()) << NameOf(kind);
    fs::remove(solo);
    return bytes;
  }
};

// The private name of a replacement of `name` in its folder.
bool IsReplacementOf(const std::string& entry, const std::string& name) {
  return std::regex_match(
      entry, std::regex("\\." + std::regex_replace(name, std::regex(R"(\.)"), R"(\.)") + R"(\.[0-9A-F]{8}\.partial)"));
}

TEST_F(Replacement, AnExportKilledAtAnyMomentLeavesThePreviousReportOrTheCompleteOne) {
  UseDemoCompany(5, 4000);  // several megabytes of text, more of XML: the write takes a while
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const fs::path folder = dir_ / "reports";
  fs::create_directories(folder);
  for (const Kind kind : kKinds) {
    const auto started = std::chrono::steady_clock::now();
    const std::string complete = Complete(kind);
    const auto solo = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const fs::path out = folder / "out.report";
    // Moments from the start to a little past the time a whole export took.
    std::uniform_int_distribution<long> moment(0, solo.count() * 6 / 5);
    for (int kill = 0; kill < 8; ++kill) {
      WriteAll(out, kPreviousReport);
      const std::chrono::microseconds delay(moment(random));
      auto process = testing_support::StartProcess(Command(kind, out));
      std::this_thread::sleep_for(delay);
      process->Signal(SIGKILL);
      process->Wait();
      const std::string left = ReadAll(out);
      EXPECT_TRUE(left == kPreviousReport || left == complete)
          << NameOf(kind) << " killed after " << delay.count() << " us: " << left.size() << " of " << complete.size()
          << " bytes";
      // At most the killed export's own replacement beside it.
      std::set<std::string> others = Entries(folder);
      others.erase("out.report");
      EXPECT_LE(others.size(), 1u) << NameOf(kind);
      for (const std::string& other : others) EXPECT_TRUE(IsReplacementOf(other, "out.report")) << other;
    }
    // The next export of the name removes what killed ones left.
    const ProcessResult r = RunProcess(Command(kind, out));
    EXPECT_EQ(r.exit_status, 0) << NameOf(kind) << ": " << r.err;
    EXPECT_EQ(ReadAll(out), complete) << NameOf(kind);
    EXPECT_EQ(Entries(folder), std::set<std::string>{"out.report"}) << NameOf(kind);
  }
}

TEST_F(Replacement, ALinkAtTheNameIsReplacedNeverFollowed) {
  UseSmallCompany();
  for (const Kind kind : kKinds) {
    const std::string complete = Complete(kind);
    for (const bool dangling : {true, false}) {
      const std::string what = std::string(NameOf(kind)) + (dangling ? ", a dangling link" : ", a link to a file");
      fs::remove_all(dir_ / "elsewhere");
      fs::remove_all(dir_ / "shared");
      fs::create_directories(dir_ / "elsewhere");
      fs::create_directories(dir_ / "shared");
      const fs::path aimed = dir_ / "elsewhere/x.csv";
      if (!dangling) WriteAll(aimed, "someone else's file");
      const fs::path out = dir_ / "shared/out.csv";
      fs::create_symlink(aimed, out);

      const ProcessResult r = RunProcess(Command(kind, out));
      EXPECT_EQ(r.exit_status, 0) << what << ": " << r.err;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out))) << what;
      EXPECT_EQ(ReadAll(out), complete) << what;
      if (dangling) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(aimed))) << what << ": the link was followed";
      } else {
        EXPECT_EQ(ReadAll(aimed), "someone else's file") << what;
      }
      EXPECT_EQ(Entries(dir_ / "shared"), std::set<std::string>{"out.csv"}) << what;
    }
  }
}

TEST_F(Replacement, AReplacedReportKeepsItsModeANewOneFollowsTheUmask) {
  UseSmallCompany();
  const struct {
    mode_t umask;
    std::optional<mode_t> previous;  // the mode of the report already at the name
    mode_t expected;
  } cases[] = {
      {022, 0640, 0640},         {077, 0664, 0664},         {022, 0400, 0400},
      {022, std::nullopt, 0644}, {027, std::nullopt, 0640}, {002, std::nullopt, 0664},
  };
  // Only root can give a file a group it is not in; the group must stay too.
  const std::optional<gid_t> group = ::geteuid() == 0 ? std::optional<gid_t>(4242) : std::nullopt;
  for (const Kind kind : kKinds) {
    const std::string complete = Complete(kind);
    for (const auto& c : cases) {
      const std::string what = std::string(NameOf(kind)) + " umask " + std::to_string(c.umask) + " previous " +
                               (c.previous ? std::to_string(*c.previous) : "none");
      const fs::path out = dir_ / "out.report";
      fs::remove(out);
      if (c.previous) {
        WriteAll(out, kPreviousReport);
        ASSERT_EQ(::chmod(out.c_str(), *c.previous), 0);
        if (group) {
          ASSERT_EQ(::chown(out.c_str(), static_cast<uid_t>(-1), *group), 0);
        }
      }
      {
        ScopedUmask mask(c.umask);
        const ProcessResult r = RunProcess(Command(kind, out));
        EXPECT_EQ(r.exit_status, 0) << what << ": " << r.err;
      }
      struct stat info {};
      ASSERT_EQ(::stat(out.c_str(), &info), 0) << what;
      EXPECT_EQ(info.st_mode & 07777, c.expected) << what;
      if (c.previous && group) {
        EXPECT_EQ(info.st_gid, *group) << what;
      }
      EXPECT_EQ(ReadAll(out), complete) << what;
    }
  }
}

TEST_F(Replacement, AReportThatCannotBeReplacedFailsBeforeTheBridgeRuns) {
  UseSmallCompany();
  const fs::path folder = dir_ / "locked";
  fs::create_directories(folder);
  WriteAll(folder / "out.report", kPreviousReport);
  // A folder that refuses new files: without write permission, and for root
  // (whom permissions do not stop) a read-only mount of it.
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  struct Unmount {
    std::string path;
    bool mounted = false;
    ~Unmount() {
      if (mounted) ::umount2(path.c_str(), MNT_DETACH);
      ::chmod(path.c_str(), 0755);
    }
  } unmount{folder};
  if (::geteuid() == 0) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "cannot make a read-only folder here (" << std::strerror(errno) << ")";
    unmount.mounted = true;
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
  }
  const std::string calls = dir_ / "calls.jsonl";
  Set("HALYARD_LOG", calls);
  for (const Kind kind : kKinds) {
    const ProcessResult r = RunProcess(Command(kind, folder / "out.report"));
    EXPECT_EQ(r.exit_status, 3) << NameOf(kind) << ": " << r.err;
    EXPECT_NE(r.err.find("not able create an output file"), std::string::npos) << NameOf(kind) << ": " << r.err;
    EXPECT_EQ(r.out, "") << NameOf(kind);
    EXPECT_FALSE(fs::exists(calls)) << NameOf(kind) << ": the bridge ran";
    EXPECT_EQ(ReadAll(folder / "out.report"), kPreviousReport) << NameOf(kind);
    EXPECT_EQ(Entries(folder), std::set<std::string>{"out.report"}) << NameOf(kind);
  }
}

TEST_F(Replacement, TheProcessOutputStreamIsWrittenAsItIs) {
  UseSmallCompany();
  for (const Kind kind : kKinds) {
    const std::string complete = Complete(kind);
    const ProcessResult r = RunProcess(Command(kind, "/dev/stdout"));
    EXPECT_EQ(r.exit_status, 0) << NameOf(kind) << ": " << r.err;
    EXPECT_EQ(r.out, complete + "/dev/stdout\n") << NameOf(kind);
  }
}

}  // namespace
