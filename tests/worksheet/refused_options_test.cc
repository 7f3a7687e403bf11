// A failed text or XML export leaves the settings store as it found it: an
// option the bridge refused does not stay behind to fail the worksheet
// exports that follow, which do not write that key themselves.
#include <nlohmann/json.hpp>

#include "tests/support/bridge_environment.h"

namespace {

using testing_support::BuildPath;
using testing_support::ProcessResult;
using testing_support::RunProcess;

class RefusedOptions : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    BridgeEnvironment::SetUp();
    auto reg = Velmora({"register"});
    ASSERT_EQ(reg.exit_status, 0) << reg.err;
  }

  ProcessResult Velmora(std::vector<std::string> args) {
    args.insert(args.begin(), BuildPath("bin/velmora"));
    return RunProcess(args);
  }

  ProcessResult Export(const std::string& kind, std::vector<std::string> options) {
    std::vector<std::string> args = {kind,         "--from", "2025-01-01",          "--to",
                                     "2025-12-31", "--out",  dir_ / ("out." + kind)};
    args.insert(args.end(), options.begin(), options.end());
    return Velmora(args);
  }

  ProcessResult Sheet() {
    return Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", dir_ / "out.xlsx"});
  }

  std::string Settings() { return Velmora({"settings", "list"}).out; }
};

TEST_F(RefusedOptions, EachRefusedOptionLeavesTheStoreAsItWasAndTheSheetStillLoads) {
  UseDemoCompany();
  // An earlier report left three keys; the exports below write sixteen.
  auto first = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--basis", "optCash", "--subset",
                        "allSalesDetail", "--detail", "detailOnly", "--save", dir_ / "first.xlsx"});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  const std::string before = Settings();
  ASSERT_NE(before.find("VAROZAVU/Options/kvTransactionSubset=allSalesDetail"), std::string::npos) << before;

  const std::vector<std::string> refused[] = {
      {"--query", "garbage"},
      {"--subtotal", "garbage"},
      {"--fields", "Garbage"},
      {"--sum-fields", "Garbage"},
      {"--subtotal", "summaryRows", "--sum-fields", "Name"},  // not a number
      {"--subset", "garbage"},
      {"--posting", "garbage"},
      {"--detail", "garbage"},
      {"--name-type-filter", "garbage"},
      {"--summary-sort", "garbage"},
      {"--mod-from", "garbage"},
      {"--mod-to", "garbage"},
  };
  for (const auto& options : refused) {
    const std::string name = options[0] + " " + options[1];
    for (const std::string kind : {"text", "xml"}) {
      auto r = Export(kind, options);
      EXPECT_EQ(r.exit_status, 4) << kind << " " << name << ": " << r.err;
      EXPECT_NE(r.err.find("0x80070057"), std::string::npos) << kind << " " << name << ": " << r.err;
      EXPECT_EQ(Settings(), before) << kind << " " << name;
    }
    auto sheet = Sheet();
    EXPECT_EQ(sheet.exit_status, 0) << "after " << name << ": " << sheet.err;
  }
}

TEST_F(RefusedOptions, AnExportThatFailsAfterTheBridgeHasReadThemPutsThemBackToo) {
  // The list's record file is cut inside its last record; every other query answers.
  const nlohmann::json rows = {{"1"}, {"A"}, {"a record cut short"}};
  UseFixture(nlohmann::json{{"kvCOA", {{"records", rows}, {"tail", "cut"}}}, {"*", rows}}.dump());
  auto first = Export("text", {"--query", "kvEmployees", "--mod-from", "2025-01-01"});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  const std::string before = Settings();
  auto r = Export("text", {"--query", "kvCOA", "--mod-from", "2024-06-30"});
  EXPECT_EQ(r.exit_status, 4) << r.err;
  EXPECT_EQ(Settings(), before);
}

}  // namespace
