// Record files that killed exports left in the temporary directory hold
// payroll data: the next export removes them, through the real host and
// bridge. It removes only what is abandoned: this user's regular files of
// the record-file names, unchanged for over a minute, that no process holds.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/sys/unique_fd.h"
#include "tests/support/bridge_environment.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BuildPath;
using testing_support::RunProcess;

namespace fs = std::filesystem;

using Fd = velsys::UniqueFd;

class AbandonedRecordFiles : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    BridgeEnvironment::SetUp();
    ASSERT_EQ(RunProcess({BuildPath("bin/velmora"), "register"}).exit_status, 0);
    tmp_ = dir_ / "tmp";
  }

  std::vector<std::string> TextExport(const std::string& out = "out.csv") const {
    return {BuildPath("bin/velmora"),
            "text",
            "--from",
            "2025-01-01",
            "--to",
            "2025-12-31",
            "--query",
            "kvEmployees",
            "--out",
            dir_ / out};
  }
  // A fixture file that answers every query with one employee.
  std::string Fixture() {
    const std::string path = dir_ / "fixture.json";
    std::ofstream(path) << R"({"*": [["1", "Sweep Co"], ["NAME"], ["Ann"]]})";
    return path;
  }
  void RunExport() {
    auto r = RunProcess(TextExport(), {{"HALYARD_COMPANY", "fixture:" + Fixture()}});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  // Starts `command` on a FIFO fixture and waits until the bridge opened it:
  // the export is then inside its bridge call, its record file made. The
  // bridge waits for the fixture until the returned write end is written or
  // closed.
  std::unique_ptr<Fd> StartHeldInTheBridge(std::unique_ptr<testing_support::RunningProcess>& process) {
    const std::string pipe = dir_ / "held-fixture";
    fs::remove(pipe);
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    process = testing_support::StartProcess(TextExport(), {{"HALYARD_COMPANY", "fixture:" + pipe}});
    for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) return std::make_unique<Fd>(fd);
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the bridge never opened its fixture";
    return nullptr;
  }

  // Makes `path` (a file, directory or link itself) look unchanged for two minutes.
  static void Age(const std::string& path) {
    const timespec two_minutes_ago[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), two_minutes_ago, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  static void Write(const std::string& path) { std::ofstream(path) << "payroll"; }

  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string tmp_;
};

TEST_F(AbandonedRecordFiles, AKilledExportsRecordFileIsRemovedByTheNextExportOnceItIsOld) {
  std::unique_ptr<testing_support::RunningProcess> process;
  auto held = StartHeldInTheBridge(process);
  ASSERT_TRUE(held);
  process->Signal(SIGKILL);
  process->Wait();
  held.reset();  // the bridge reads no fixture and fails; it writes no record file
  const auto left = Left();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with("KXL") && left[0].ends_with(".tmp")) << left[0];

  // Young, it may still be in use: it stays.
  RunExport();
  EXPECT_EQ(Left(), left);
  Age(tmp_ + "/" + left[0]);
  RunExport();
  EXPECT_TRUE(Left().empty()) << Left()[0];
}

TEST_F(AbandonedRecordFiles, ARunningExportsRecordFileIsKeptHoweverOld) {
  std::unique_ptr<testing_support::RunningProcess> first;
  auto held = StartHeldInTheBridge(first);
  ASSERT_TRUE(held);
  const auto files = Left();
  ASSERT_EQ(files.size(), 1u);
  Age(tmp_ + "/" + files[0]);
  // The second export sweeps before it makes its own record file, then waits
  // for the first to be done with the query options.
  auto second = testing_support::StartProcess(TextExport("second.csv"), {{"HALYARD_COMPANY", "fixture:" + Fixture()}});
  auto its_own_made = [&] {
    for (const std::string& name : Left())
      if (name != files[0]) return true;
    return false;
  };
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       !its_own_made() && !second->Ended() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(its_own_made());
  EXPECT_TRUE(fs::exists(tmp_ + "/" + files[0]));
  const std::string fixture = R"({"*": [["1", "Sweep Co"], ["NAME"], ["Ann"]]})";
  ::fcntl(held->get(), F_SETFL, 0);
  ASSERT_EQ(::write(held->get(), fixture.data(), fixture.size()), static_cast<ssize_t>(fixture.size()));
  held.reset();
  const auto r1 = first->Wait(), r2 = second->Wait();
  EXPECT_EQ(r1.exit_status, 0) << r1.err;
  EXPECT_EQ(r2.exit_status, 0) << r2.err;
  EXPECT_TRUE(Left().empty());
}

TEST_F(AbandonedRecordFiles, OnlyAbandonedRecordFilesAreRemoved) {
  const std::string victim = dir_ / "victim";
  Write(victim);
  Age(victim);
  // Held by this process, as a running export holds its record file.
  Write(tmp_ + "/KXL1A.tmp");
  Fd lock(::open((tmp_ + "/KXL1A.tmp").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);

  struct Case {
    std::string name;
    enum { kFile, kLink, kFolder, kOtherUsers } kind;
    bool old;
    bool removed;
  };
  const Case cases[] = {
      {"KXL2B.tmp", Case::kFile, true, true},     {"KPWFFFF.tmp", Case::kFile, true, true},
      {"KXL0.tmp", Case::kFile, true, true},      {"KXL1A.tmp", Case::kFile, true, false},  // held
      {"KXL3C.tmp", Case::kFile, false, false},                                             // young
      {"KXL4D.tmp", Case::kLink, true, false},  // a link to an old file: neither goes
      {"KXL5E.tmp", Case::kFolder, true, false},  {"KXL6F.tmp", Case::kOtherUsers, true, false},
      {"KXL12345.tmp", Case::kFile, true, false},  // five digits
      {"KXLab.tmp", Case::kFile, true, false},     // lower case
      {"KXL.tmp", Case::kFile, true, false},      {"KXL7.tmp.old", Case::kFile, true, false},
      {"KZZ7.tmp", Case::kFile, true, false},  // another program's
      {"kxl7.tmp", Case::kFile, true, false},
  };
  for (const Case& c : cases) {
    const std::string path = tmp_ + "/" + c.name;
    switch (c.kind) {
      case Case::kFile: Write(path); break;
      case Case::kLink: ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0); break;
      case Case::kFolder: fs::create_directory(path); break;
      case Case::kOtherUsers:
        if (::geteuid() != 0) continue;  // only root can give a file away
        Write(path);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        break;
    }
    if (c.old) Age(path);
  }
  RunExport();
  for (const Case& c : cases) {
    if (c.kind == Case::kOtherUsers && ::geteuid() != 0) continue;
    EXPECT_EQ(!fs::exists(fs::symlink_status(tmp_ + "/" + c.name)), c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(victim));
}

}  // namespace
