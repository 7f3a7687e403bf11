// LibreOffice run headless for one command, as an independent reader of the
// workbooks we save. It gets a user profile of its own (so it neither meets
// nor disturbs another instance) and a process group of its own: its
// launcher starts the office proper as a child, and on every path, a normal
// end, the deadline or a test that stops early, the whole group is killed by
// the leader's pid.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

class OfficeProcess {
 public:
  // The soffice program on PATH, or "" when LibreOffice is not installed.
  static std::string Find() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / "soffice";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
    return "";
  }

  // Starts soffice with `args` after the headless options; its output goes to `log`.
  OfficeProcess(const std::string& program, const std::filesystem::path& profile, const std::vector<std::string>& args,
                const std::filesystem::path& log) {
    std::vector<std::string> argv = {program,      "-env:UserInstallation=file://" + profile.string(),
                                     "--headless", "--norestore",
                                     "--nologo",   "--nolockcheck"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (::posix_spawn(&pid_, pointers[0], &actions, &attributes, pointers.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;
  ~OfficeProcess() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(-pid_, SIGKILL);
    Reap();
  }

  // Its exit status once it ended, or nothing when it did not start or had to
  // be killed at `limit` (a hung office fails the test instead of hanging it).
  std::optional<int> Wait(std::chrono::seconds limit) {
    if (pid_ <= 0 || reaped_) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Ended, but not reaped yet: the leader's pid still names the group.
    auto ended = [&] {
      siginfo_t info{};
      return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    };
    bool done = false;
    while (!(done = ended()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid_, SIGKILL);  // the office it started, if still there; the launcher itself at the deadline
    const int status = Reap();
    if (!done || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
  }

 private:
  int Reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace testing_support
