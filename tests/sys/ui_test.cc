/*
 * Checks message boxes and the message pump with and without a sink of the test's own.
 * ShowMessageBox passes a request to the installed sink, returns its answer, counts the box and,
 * if VELMORA_MSGBOX_LOG names a file, adds a line of JSON to it. PumpMessages calls the sink's
 * hook and turns a pending interrupt into a runtime error. Sink, counter and interrupt state
 * outlast a single call, so the tests install, compare or clear them explicitly.
 */
#include "platform/sys/ui.h"

#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "platform/sys/runtime_error.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velsys {
namespace {

using testing_support::TempDir;
using velmora_test::ScopedEnvVar;

// Keeps what it is given and answers kNo to everything. The default sink takes the first button,
// which is never No, so this answer shows that the installed sink was asked.
class RecordingSink : public UiSink {
 public:
  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override {
    shown.push_back(request);
    return MessageBoxResult::kNo;
  }
  void PumpMessages() override { ++pumps; }

  std::vector<MessageBoxRequest> shown;
  int pumps = 0;
};

// Splits before parsing, so a raw line break inside a logged text would yield broken JSON; parse
// throws on that and the test fails.
std::vector<nlohmann::json> LogLines(const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(velmora_test::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

TEST(SysMessageBox, GoesToTheSinkAndIsLoggedAndCounted) {
  TempDir scratch;
  ScopedEnvVar log("VELMORA_MSGBOX_LOG", scratch / "boxes.jsonl");
  RecordingSink sink;
  ScopedUiSink installed(sink);
  // The counter may already include boxes from earlier tests, so only the difference is checked.
  const std::uint64_t before = MessageBoxCount();

  const MessageBoxRequest boxes[] = {
      {"Microsoft Excel", "Too many rows:\r\n1,048,577 > 1,048,576", MessageBoxButtons::kOk, MessageBoxIcon::kCritical},
      {"Kelvane", "caf\u00E9 \"quoted\"", MessageBoxButtons::kYesNo, MessageBoxIcon::kNone},
  };
  for (const auto& box : boxes) EXPECT_EQ(ShowMessageBox(box), MessageBoxResult::kNo);

  EXPECT_EQ(MessageBoxCount(), before + 2);
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text, boxes[0].text);
  const auto lines = LogLines(scratch / "boxes.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (nlohmann::json{{"title", "Microsoft Excel"},
                                      {"text", "Too many rows:\r\n1,048,577 > 1,048,576"},
                                      {"buttons", "OK"},
                                      {"icon", "critical"}}));
  EXPECT_EQ(lines[1]["text"], "caf\u00E9 \"quoted\"");
  EXPECT_EQ(lines[1]["buttons"], "YesNo");
  EXPECT_EQ(lines[1]["icon"], "none");
}

TEST(SysMessageBox, DefaultSinkPrintsTitleAndTextAndTakesTheFirstButton) {
  ScopedEnvVar no_log("VELMORA_MSGBOX_LOG", std::nullopt);
  const struct {
    MessageBoxButtons buttons;
    MessageBoxResult answer;
  } cases[] = {
      {MessageBoxButtons::kOk, MessageBoxResult::kOk},
      {MessageBoxButtons::kOkCancel, MessageBoxResult::kOk},
      {MessageBoxButtons::kYesNo, MessageBoxResult::kYes},
      {MessageBoxButtons::kAbortRetryIgnore, MessageBoxResult::kAbort},
      {MessageBoxButtons::kRetryCancel, MessageBoxResult::kRetry},
  };
  for (const auto& c : cases) {
    // Capture starts anew for each case and ends when the text is fetched, so the two calls must
    // stay paired.
    testing::internal::CaptureStderr();
    const MessageBoxResult answer = ShowMessageBox({"Kelvane", "No output file.", c.buttons});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kelvane: No output file.\n");
    EXPECT_EQ(answer, c.answer);
  }
}

TEST(SysMessagePump, RunsTheHookAndRaisesAPendingInterrupt) {
  RecordingSink sink;
  ScopedUiSink installed(sink);
  // Drops an interrupt that may be left from before, which would make the first pump throw.
  ClearInterrupt();
  PumpMessages();
  EXPECT_EQ(sink.pumps, 1);

  InstallInterruptHandler();
  // raise returns only after the handler has run in this thread, so the flag can be tested at
  // once.
  std::raise(SIGINT);  // as Ctrl-C would
  EXPECT_TRUE(InterruptPending());
  try {
    PumpMessages();
    ADD_FAILURE() << "the interrupt was not raised";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), 18);
    EXPECT_EQ(error.description(), "User interrupt occurred");
  }
  // The hook runs before the interrupt is raised: the call that threw was counted too.
  EXPECT_EQ(sink.pumps, 2);
  EXPECT_FALSE(InterruptPending());
  PumpMessages();  // raised once only
  // Gives SIGINT its default action again, so that Ctrl-C ends the test program during later
  // tests.
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace velsys
