/*
 * Starts a program with its standard streams on pipes, feeds it input and gathers its output and
 * exit status. StartProcess merges the environment, spawns the program and returns a handle that
 * owns the pid and the parent's pipe ends. Wait closes the input before it collects output, so a
 * program that reads to the end of its input can finish, and it reaps the child last. From then on
 * pid_ is -1 and the destructor has nothing to kill. A failed start gives a handle with the same
 * -1, whose Wait returns the reason in err.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testing_support {

// The environment variable wins over the directory compiled in, unless it is unset or empty.
std::string BuildPath(const std::string& relative) {
  const char* dir = std::getenv("VELMORA_BUILD_DIR");
  return std::string(dir && *dir ? dir : VELMORA_BUILD_DIR) + "/" + relative;
}

std::unique_ptr<RunningProcess> StartProcess(const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // Split at the first "=", so a value may itself contain one.
    if (eq) merged[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [k, v] : env) {
    if (v.empty())
      merged.erase(k);
    else
      merged[k] = v;
  }
  std::vector<std::string> env_text;
  for (const auto& [k, v] : merged) env_text.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // The pointers lead into env_text and argv_copy, so both must be complete before their addresses
  // are taken and must outlive the spawn.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends themselves out of the child; the copies made by dup2 below
  // lose that flag and stay open as 0, 1 and 2. A child that kept the write end of its own input
  // would never see it end.
  if (::pipe2(in_pipe, O_CLOEXEC) || ::pipe2(out_pipe, O_CLOEXEC) || ::pipe2(err_pipe, O_CLOEXEC)) {
    auto failed = std::make_unique<RunningProcess>(-1, -1, -1, -1);
    failed->start_error_ = std::string("cannot make pipes: ") + std::strerror(errno);
    return failed;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = -1;
  // args[0] is used as a path, with no search through PATH. The error is the return value and not
  // errno, hence strerror(rc) below.
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    for (int fd : {in_pipe[1], out_pipe[0], err_pipe[0]}) ::close(fd);
    auto failed = std::make_unique<RunningProcess>(-1, -1, -1, -1);
    failed->start_error_ = std::string("cannot start ") + args[0] + ": " + std::strerror(rc);
    return failed;
  }
  return std::make_unique<RunningProcess>(pid, in_pipe[1], out_pipe[0], err_pipe[0]);
}

RunningProcess::~RunningProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

void RunningProcess::Signal(int signal_number) const {
  // The check matters: kill with -1 would signal every process this one may signal.
  if (pid_ > 0) ::kill(pid_, signal_number);
}

bool RunningProcess::Ended() const {
  // With WNOHANG, waitid also returns 0 while the child is running, so it is the nonzero si_pid
  // that tells an ended one. WNOWAIT leaves the child to be reaped by Wait.
  siginfo_t info{};
  return pid_ <= 0 ||
         (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_);
}

ProcessResult RunningProcess::Wait(const std::string& input) {
  ProcessResult result;
  if (pid_ <= 0) {
    result.err = start_error_;
    return result;
  }
  if (in_ >= 0) {
    if (!input.empty()) {
      [[maybe_unused]] const ssize_t ignored = ::write(in_, input.data(), input.size());
    }
    ::close(in_);
    in_ = -1;
  }
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  // A server the program started may hold its output open after it ended:
  // once the program itself has ended, what is left is read and no more.
  bool ended = false;
  while (open_count > 0) {
    const int ready = ::poll(fds, 2, ended ? 0 : 50);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0) {
      if (ended) break;
      // Asked after 50 ms without output. Once it is true, the loop polls again with no delay, so
      // output written just before the end is still read.
      ended = Ended();
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  out_ = err_ = -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // A program killed by a signal has no exit status and gives -1.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::string& input) {
  return StartProcess(argv, env)->Wait(input);
}

}  // namespace testing_support
