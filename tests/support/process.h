// Runs a program to completion and collects what it printed and its status;
// or starts one, to signal it while it runs.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// A program started and not yet waited for. Killed and reaped if it is
// dropped unwaited.
class RunningProcess {
 public:
  RunningProcess(pid_t pid, int in, int out, int err) : pid_(pid), in_(in), out_(out), err_(err) {}
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;
  ~RunningProcess();

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) const;
  // Whether it has ended (without reaping it).
  bool Ended() const;
  // Writes input to its standard input and closes it, then collects its
  // output until it ends.
  ProcessResult Wait(const std::string& input = "");

 private:
  pid_t pid_;
  int in_, out_, err_;
  std::string start_error_;
  friend std::unique_ptr<RunningProcess> StartProcess(const std::vector<std::string>&,
                                                      const std::map<std::string, std::string>&);
};

// `env` entries are added to (or replace) this process's environment; an
// empty value removes the variable. nullptr-free: a program that cannot be
// started waits as a failure with the reason in err.
std::unique_ptr<RunningProcess> StartProcess(const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& env = {});

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                         const std::string& input = "");

// A program or library of the build tree ("bin/velmora", "lib/libvelmora.so").
std::string BuildPath(const std::string& relative);

}  // namespace testing_support
