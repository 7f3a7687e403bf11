// A private world for exporting text files through the real bridge: the
// bridge's environment with the component library registered too, the
// velmora program, and an independent CSV reader for the files it writes.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/bridge_environment.h"

namespace textexport_test {

using Rows = std::vector<std::vector<std::string>>;

class TextExportEnvironment : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    BridgeEnvironment::SetUp();
    auto r = testing_support::RunProcess(
        {testing_support::BuildPath("bin/velmora"), "register", testing_support::BuildPath("lib/libvelmora.so")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  testing_support::ProcessResult Velmora(std::vector<std::string> args,
                                         const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), testing_support::BuildPath("bin/velmora"));
    return testing_support::RunProcess(args, env);
  }

  // velmora text for the year 2025 with these options.
  testing_support::ProcessResult Text(std::vector<std::string> options,
                                      const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> args = {"text", "--from", "2025-01-01", "--to", "2025-12-31"};
    args.insert(args.end(), options.begin(), options.end());
    return Velmora(args, env);
  }

  // A fixture answering every query with these records.
  void UseRecords(const Rows& records) { UseFixture(nlohmann::json{{"*", records}}.dump()); }

  // What is left in the temporary directory.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "tmp"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // The file's rows as Python's csv module reads them.
  static Rows ReadCsv(const std::string& path, const std::string& delimiter) {
    auto r = testing_support::RunProcess(
        {"/usr/bin/python3", VELMORA_SOURCE_DIR "/tests/textexport/read_csv.py", path, delimiter});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    if (r.exit_status != 0) return {};
    return nlohmann::json::parse(r.out).get<Rows>();
  }
};

// A company record: the count, then fields 2 to 23.
inline std::vector<std::string> CompanyRecord(std::size_t count) {
  return {std::to_string(count),
          "Fixture Farms, LLC",
          "1 Barn Rd",
          "",
          "Ames",
          "IA",
          "=\"50010\"",
          "January",
          "42-0000001",
          "KVP-1000-0001 (21.0.3)",
          "2025",
          "US",
          "LLC",
          "Active",
          "Form 1065",
          "1700000000",
          "fixture.db",
          "=\"007\"",
          "{00000000-0000-0000-0000-000000000001}",
          "Kelvane Pro 2025",
          "Pro",
          "/opt/kelvane",
          "Enhanced Payroll"};
}

}  // namespace textexport_test
