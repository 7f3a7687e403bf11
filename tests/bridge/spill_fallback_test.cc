// The bridge on a file system that cannot make unnamed files: the rows it
// counts wait in a private named file instead, removed as soon as it is made.
#include <filesystem>

#include "tests/bridge/host_environment.h"

namespace bridge_test {
namespace {

class SpillFallback : public HostEnvironment {};

TEST_F(SpillFallback, EveryExportOfACompanyFileStillWorks) {
  UseDemoCompany();
  const std::string log = dir_ / "refused.log";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::map<std::string, std::string> no_unnamed_files = {
      {"LD_PRELOAD", testing_support::BuildPath("tests/libno_unnamed_files.so")},
      {"NO_UNNAMED_FILES_LOG", log},
      // The preloaded library comes before a sanitized program's runtime.
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  const std::vector<std::string> exports[] = {
      {"text", "--from", "2025-01-01", "--to", "2025-12-31", "--out"},
      {"text", "--from", "2025-01-01", "--to", "2025-12-31", "--query", "kvEmployees", "--out"},
      {"xml", "--from", "2025-01-01", "--to", "2025-12-31", "--query", "kvPayrollList", "--out"},
  };
  int n = 0;
  for (std::vector<std::string> args : exports) {
    const std::string plain = dir_ / ("plain-" + std::to_string(n));
    const std::string fallback = dir_ / ("fallback-" + std::to_string(n++));
    args.push_back(plain);
    auto r = Velmora(args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::string label;
    for (const std::string& arg : args) label += arg + " ";
    args.back() = fallback;
    std::filesystem::remove(log);
    r = Velmora(args, no_unnamed_files);
    ASSERT_EQ(r.exit_status, 0) << label << ": " << r.err;
    EXPECT_TRUE(std::filesystem::exists(log)) << label << ": the bridge never asked for an unnamed file";
    EXPECT_EQ(ReadAll(fallback), ReadAll(plain)) << label;
    EXPECT_GT(ReadAll(plain).size(), 100u);
    // Nothing is left beside the record files: no spill, no record file.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "tmp")) left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

}  // namespace
}  // namespace bridge_test
