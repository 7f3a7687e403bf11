// GetTextFile called in this process through the runtime, with the real
// bridge behind it and the system services watched or failed one at a time:
// the options stored for the bridge and their order, the by-reference
// updates, and the failures that remove the incomplete file.
#include <array>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/sys/convert.h"
#include "platform/sys/env.h"
#include "platform/sys/runtime_error.h"
#include "product/frame/library_interfaces.h"
#include "product/frame/type_library.h"
#include "tests/sys/test_env.h"
#include "tests/textexport/text_export_environment.h"

namespace textexport_test {
namespace {

namespace fs = std::filesystem;
using velcom::BSTR;
using velcom::HRESULT;
using velmora::frame::_TextFile;

double Day(int y, int m, int d) { return *velsys::ToAutomationDate({y, m, d}); }

// The string arguments after the dates, in the member's order.
enum Argument : std::size_t { kOutput, kDelimiter, kQueryType, kFirstOption };
constexpr const char* kOptionNames[] = {"kvQuerySubtotalType",   "fieldList",        "sumFieldList",
                                        "kvTransactionSubset",   "kvPostingStatus",  "kvTransactionDetailLevel",
                                        "kvNameFilter",          "kvNameTypeFilter", "kvNameTypeFilterLevel",
                                        "kvSummarySort",         "kvDOWStart",       "kvAccountFilter",
                                        "kvSourceAccountFilter", "kvModDateFrom",    "kvModDateTo"};

// The caller's variables, passed by reference as a script passes them.
class TextFileArguments {
 public:
  TextFileArguments(double low, double high, const std::string& output, const std::string& delimiter,
                    const std::string& query_type)
      : low(low), high(high) {
    strings_[kOutput] = velcom::AllocFromUtf8(output);
    strings_[kDelimiter] = velcom::AllocFromUtf8(delimiter);
    strings_[kQueryType] = velcom::AllocFromUtf8(query_type);
    // Each option holds its own name, so that a stored value shows where it came from.
    for (std::size_t i = 0; i < std::size(kOptionNames); ++i)
      strings_[kFirstOption + i] = velcom::AllocFromUtf8(std::string("value of ") + kOptionNames[i]);
  }
  ~TextFileArguments() {
    for (BSTR s : strings_) velcom::SysFreeString(s);
  }
  TextFileArguments(const TextFileArguments&) = delete;
  TextFileArguments& operator=(const TextFileArguments&) = delete;

  HRESULT CallOn(_TextFile& object) {
    auto& s = strings_;
    return object.GetTextFile(&low, &high, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8], &s[9], &s[10],
                              &s[11], &s[12], &s[13], &s[14], &s[15], &s[16], &s[17]);
  }
  std::string Text(Argument which) const { return velcom::ToUtf8(strings_[which]); }

  double low;
  double high;

 private:
  std::array<BSTR, 3 + std::size(kOptionNames)> strings_{};
};

// The real system, with the settings writes recorded and one of them, or the
// host's pumping, made to fail.
class WatchedEnv final : public velsys::EnvWrapper {
 public:
  WatchedEnv() : EnvWrapper(velsys::Env::Default()) {}

  std::error_code SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                              std::string_view value) override {
    if (key == refused_key) return std::make_error_code(std::errc::no_space_on_device);
    stored.emplace_back(std::string(application) + "/" + std::string(section) + "/" + std::string(key),
                        std::string(value));
    return EnvWrapper::SaveSetting(application, section, key, value);
  }
  void PumpMessages() override {
    if (++pumps == interrupt_at) throw velsys::RuntimeError(velsys::kErrUserInterrupt);
  }

  std::string refused_key;
  int interrupt_at = 0;
  int pumps = 0;
  std::vector<std::pair<std::string, std::string>> stored;
};

class GetTextFile : public TextExportEnvironment {
 protected:
  void SetUp() override {
    TextExportEnvironment::SetUp();
    Rows records = {CompanyRecord(5), {"NAME"}};
    for (int i = 1; i <= 5; ++i) records.push_back({"Name " + std::to_string(i)});
    UseRecords(records);
    ASSERT_EQ(velcom::CreateObject("Corvelle.TextFile", velmora::frame::IID__TextFile, object_.OutVoid()),
              velcom::S_OK);
  }

  // Calls the member with the watched system in place; the failure's
  // description goes to `description`.
  HRESULT Call(TextFileArguments& args) {
    velsys::ScopedEnvOverride watched(env_);
    const HRESULT hr = args.CallOn(*object_.get());
    auto info = velcom::TakeErrorInfo(hr);
    description = info ? info->description : "";
    return hr;
  }

  velcom::ComPtr<_TextFile> object_;
  WatchedEnv env_;
  std::string description;
};

struct QueryTypeCase {
  std::string given;
  std::string stored;
  bool company;  // the company query: the low date becomes the high date
};

TEST_F(GetTextFile, StoresTheOptionsInOrderBeforeTheBridgeRuns) {
  const QueryTypeCase cases[] = {
      {"kvNames", "kvNames", false},
      {" kvNames ", " kvNames ", false},  // passed on as given
      {"", "kvTransactionListGeneral", false},
      {"   ", "kvTransactionListGeneral", false},
      {"kvCoInfo", "kvTransactionListGeneral", true},
      {" KVCOINFO ", "kvTransactionListGeneral", true},
  };
  for (const QueryTypeCase& c : cases) {
    env_.stored.clear();
    TextFileArguments args(Day(2025, 1, 1), Day(2025, 6, 30), dir_ / "out.csv", ",", c.given);
    ASSERT_EQ(Call(args), velcom::S_OK) << "[" << c.given << "] " << description;
    std::vector<std::pair<std::string, std::string>> expected = {{"VAROZAVU/Options/kvQueryType", c.stored}};
    for (const char* key :
         {"kvQuerySubtotalType", "kvTransactionSubset", "kvPostingStatus", "kvTransactionDetailLevel", "kvNameFilter",
          "kvNameTypeFilter", "kvNameTypeFilterLevel", "kvSummarySort", "kvDOWStart", "kvAccountFilter",
          "kvSourceAccountFilter", "kvModDateFrom", "kvModDateTo", "fieldList", "sumFieldList"})
      expected.emplace_back(std::string("VAROZAVU/Options/") + key, std::string("value of ") + key);
    EXPECT_EQ(env_.stored, expected) << "[" << c.given << "]";
    EXPECT_EQ(args.low, c.company ? Day(2025, 6, 30) : Day(2025, 1, 1)) << "[" << c.given << "]";
    EXPECT_EQ(args.high, Day(2025, 6, 30));
  }
}

TEST_F(GetTextFile, UpdatesTheCallersStrings) {
  fs::create_directory(dir_ / "reports");
  TextFileArguments args(Day(2025, 1, 1), Day(2025, 12, 31), dir_ / "reports", " ; ", "kvNames");
  ASSERT_EQ(Call(args), velcom::S_OK) << description;
  EXPECT_EQ(args.Text(kOutput), dir_ / "reports/kvNames.txt");
  EXPECT_EQ(args.Text(kDelimiter), ";");
  EXPECT_EQ(args.Text(kQueryType), "kvNames");
  EXPECT_EQ(velmora_test::ReadFile(dir_ / "reports/kvNames.txt"),
            "NAME\r\nName 1\r\nName 2\r\nName 3\r\nName 4\r\nName 5\r\n");
  EXPECT_EQ(env_.pumps, 5);  // after each data record
}

struct FailureCase {
  const char* name;
  std::string refused_key;
  int interrupt_at;
  HRESULT status;
  std::string description;  // a part of it
  std::size_t stored;       // the settings written before the failure
};

TEST_F(GetTextFile, FailuresRemoveTheOutputAndTheRecordFile) {
  const FailureCase cases[] = {
      {"the first settings write refused", "kvQueryType", 0, velcom::RuntimeErrorHr(velsys::kErrDiskFull),
       "kvQueryType", 0},
      {"a later settings write refused", "kvDOWStart", 0, velcom::RuntimeErrorHr(velsys::kErrDiskFull), "kvDOWStart",
       9},
      {"interrupted", "", 3, velcom::RuntimeErrorHr(velsys::kErrUserInterrupt), "User interrupt", 16},
  };
  for (const FailureCase& c : cases) {
    env_.stored.clear();
    env_.refused_key = c.refused_key;
    env_.interrupt_at = c.interrupt_at;
    env_.pumps = 0;
    Set("HALYARD_LOG", dir_ / "calls.jsonl");
    TextFileArguments args(Day(2025, 1, 1), Day(2025, 12, 31), dir_ / "out.csv", ",", "kvNames");
    EXPECT_EQ(Call(args), c.status) << c.name;
    EXPECT_NE(description.find(c.description), std::string::npos) << c.name << ": " << description;
    EXPECT_EQ(env_.stored.size(), c.stored) << c.name;
    // Refused settings stop the export before the bridge is called.
    EXPECT_EQ(fs::exists(dir_ / "calls.jsonl"), c.refused_key.empty()) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "out.csv")) << c.name;
    EXPECT_TRUE(TemporaryFiles().empty()) << c.name;
    // The caller still sees where the file was to go.
    EXPECT_EQ(args.Text(kOutput), dir_ / "out.csv") << c.name;
    fs::remove(dir_ / "calls.jsonl");
  }
}

}  // namespace
}  // namespace textexport_test
