// The user interface the product reaches: message boxes and message pumping.
// Both go to the sink the host installs, so a process has one user interface
// whichever library shows the box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velsys {

enum class MessageBoxButtons : int {
  kOk = 0,
  kOkCancel = 1,
  kAbortRetryIgnore = 2,
  kYesNoCancel = 3,
  kYesNo = 4,
  kRetryCancel = 5,
};

enum class MessageBoxIcon : int {
  kNone = 0,
  kCritical = 16,
  kQuestion = 32,
  kExclamation = 48,
  kInformation = 64,
};

enum class MessageBoxResult : int {
  kOk = 1,
  kCancel = 2,
  kAbort = 3,
  kRetry = 4,
  kIgnore = 5,
  kYes = 6,
  kNo = 7,
};

struct MessageBoxRequest {
  std::string title;
  std::string text;  // exact, line breaks as CR LF
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
};

// Names as the message-box log writes them ("OK", "YesNo"; "none", "critical").
std::string_view ButtonsName(MessageBoxButtons buttons);
std::string_view IconName(MessageBoxIcon icon);
// The answer of a box nobody can answer: its first button.
MessageBoxResult FirstButton(MessageBoxButtons buttons);

class UiSink {
 public:
  virtual ~UiSink() = default;
  virtual MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) = 0;
  // Lets the user interface catch up during a long operation.
  virtual void PumpMessages() {}
};

// Installs the process's sink and returns the one it replaces; nullptr puts
// back the default sink, which prints "TITLE: TEXT" on stderr and answers with
// the first button. The sink must outlive its installation.
UiSink* SetUiSink(UiSink* sink);

// Installs a sink for the lifetime of this object.
class ScopedUiSink {
 public:
  explicit ScopedUiSink(UiSink& sink) : previous_(SetUiSink(&sink)) {}
  ~ScopedUiSink() { SetUiSink(previous_); }
  ScopedUiSink(const ScopedUiSink&) = delete;
  ScopedUiSink& operator=(const ScopedUiSink&) = delete;

 private:
  UiSink* previous_;
};

// Shows a box through the sink. Before that, counts it and, when
// $VELMORA_MSGBOX_LOG names a file, appends one JSON line
// {"title", "text", "buttons", "icon"} to it.
MessageBoxResult ShowMessageBox(const MessageBoxRequest& request);

// Boxes shown by this process so far.
std::uint64_t MessageBoxCount();

// Runs the sink's pump, then turns a pending interrupt into run-time error 18
// (throws RuntimeError).
void PumpMessages();

// Makes Ctrl-C (SIGINT) request an interrupt that the next PumpMessages raises.
// A second Ctrl-C before that ends the process as an unhandled one would.
void InstallInterruptHandler();
// What Ctrl-C does once the handler is installed.
void RequestInterrupt();
bool InterruptPending();
void ClearInterrupt();

}  // namespace velsys
