/*
 * Shows message boxes and pumps messages through one process-wide sink, and turns Ctrl-C into an
 * error raised at a chosen point. ShowMessageBox counts the box, logs it and then asks the sink
 * for the answer. The signal handler sets a flag on the first Ctrl-C, and PumpMessages later reads
 * it outside the handler and throws, so long-running code must call PumpMessages now and then for
 * that Ctrl-C to take effect.
 */
#include "platform/sys/ui.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/sys/runtime_error.h"
#include "platform/sys/unique_fd.h"

namespace velsys {
namespace {

struct ButtonSet {
  MessageBoxButtons buttons;
  std::string_view name;
  MessageBoxResult first;
};

constexpr ButtonSet kButtonSets[] = {
    {MessageBoxButtons::kOk, "OK", MessageBoxResult::kOk},
    {MessageBoxButtons::kOkCancel, "OKCancel", MessageBoxResult::kOk},
    {MessageBoxButtons::kAbortRetryIgnore, "AbortRetryIgnore", MessageBoxResult::kAbort},
    {MessageBoxButtons::kYesNoCancel, "YesNoCancel", MessageBoxResult::kYes},
    {MessageBoxButtons::kYesNo, "YesNo", MessageBoxResult::kYes},
    {MessageBoxButtons::kRetryCancel, "RetryCancel", MessageBoxResult::kRetry},
};

struct IconEntry {
  MessageBoxIcon icon;
  std::string_view name;
};

constexpr IconEntry kIcons[] = {
    {MessageBoxIcon::kNone, "none"},
    {MessageBoxIcon::kCritical, "critical"},
    {MessageBoxIcon::kQuestion, "question"},
    {MessageBoxIcon::kExclamation, "exclamation"},
    {MessageBoxIcon::kInformation, "information"},
};

class StderrSink final : public UiSink {
 public:
  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", request.title.c_str(), request.text.c_str());
    return FirstButton(request.buttons);
  }
};

StderrSink default_sink;
// Never null, since SetUiSink swaps a null for the default sink; callers use it without a check.
std::atomic<UiSink*> current_sink{&default_sink};
std::atomic<std::uint64_t> boxes_shown{0};
// Shared with the signal handler, hence volatile sig_atomic_t, a type the language lets a handler
// write.
volatile std::sig_atomic_t interrupt_requested = 0;

void OnInterrupt(int) {
  if (interrupt_requested) {
    // Nobody took the first one: end as an unhandled Ctrl-C.
    std::signal(SIGINT, SIG_DFL);
    // SIGINT is blocked while its handler runs, so this signal stays pending and the default
    // action ends the process once the handler returns.
    std::raise(SIGINT);
    return;
  }
  interrupt_requested = 1;
}

void AppendToLog(const MessageBoxRequest& request) {
  const char* path = std::getenv("VELMORA_MSGBOX_LOG");
  if (path == nullptr || *path == '\0') return;
  const nlohmann::json line = {
      {"title", request.title},
      {"text", request.text},
      {"buttons", ButtonsName(request.buttons)},
      {"icon", IconName(request.icon)},
  };
  // The dump escapes the CR LF in a text, which keeps each box on one line, and replaces invalid
  // UTF-8 where the default error handler would throw.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) return;
  // One write, so lines from several processes never interleave.
  [[maybe_unused]] const ssize_t written = ::write(fd.get(), text.data(), text.size());
}

}  // namespace

std::string_view ButtonsName(MessageBoxButtons buttons) {
  for (const auto& set : kButtonSets) {
    if (set.buttons == buttons) return set.name;
  }
  return "OK";
}

std::string_view IconName(MessageBoxIcon icon) {
  for (const auto& entry : kIcons) {
    if (entry.icon == icon) return entry.name;
  }
  return "none";
}

MessageBoxResult FirstButton(MessageBoxButtons buttons) {
  for (const auto& set : kButtonSets) {
    if (set.buttons == buttons) return set.first;
  }
  return MessageBoxResult::kOk;
}

UiSink* SetUiSink(UiSink* sink) {
  UiSink* previous = current_sink.exchange(sink ? sink : &default_sink);
  // The default sink is reported as nullptr, which ScopedUiSink's destructor hands back to
  // reinstall it.
  return previous == &default_sink ? nullptr : previous;
}

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) {
  boxes_shown.fetch_add(1, std::memory_order_relaxed);
  AppendToLog(request);
  return current_sink.load()->ShowMessageBox(request);
}

std::uint64_t MessageBoxCount() { return boxes_shown.load(std::memory_order_relaxed); }

void PumpMessages() {
  current_sink.load()->PumpMessages();
  if (interrupt_requested) {
    // Cleared before the throw, so one request raises one error and the next Ctrl-C counts as a
    // first one again.
    interrupt_requested = 0;
    throw RuntimeError(kErrUserInterrupt);
  }
}

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

// Bypasses the handler's check for a second press, so repeated calls do not end the process,
// though a real Ctrl-C while the flag is set does.
void RequestInterrupt() { interrupt_requested = 1; }

bool InterruptPending() { return interrupt_requested != 0; }

void ClearInterrupt() { interrupt_requested = 0; }

}  // namespace velsys
