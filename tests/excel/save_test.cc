// Saving is atomic: a save that fails part way, or cannot start, leaves
// the target as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "platform/excel/automation/excel.h"
#include "platform/excel/package/workbook_error.h"
#include "platform/excel/package/zip_archive.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::size_t FilesIn(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) n += entry.is_regular_file();
  return n;
}

// A workbook with a sheet of random texts that does not compress, so that
// writing it takes more than a few kilobytes.
void WriteBulkyWorkbook(const fs::path& path) {
  const std::string names[] = {"Data", "Bulk"};
  auto excel = velexcel::Excel::NewWorkbook(names);
  std::mt19937_64 random(7);
  velexcel::Sheet& bulk = excel.workbook().sheet(1);
  for (std::uint32_t r = 0; r < 4000; ++r) {
    bulk.Put(r, velexcel::Cell::Text(
                    0, excel.workbook().strings().Intern(std::to_string(random()) + std::to_string(random())), 0));
  }
  excel.Save(path);
}

TEST(ExcelSave, AFailurePartWayLeavesTheOriginalAndNoTemporaryFile) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "Report.xlsx";
  WriteBulkyWorkbook(target);
  const std::string before = FileBytes(target);
  ASSERT_GT(before.size(), 100000u);

  // In a child whose files may not grow past a quarter of the workbook: the
  // changed sheet fits, copying the bulky one does not.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    auto excel = velexcel::Excel::Open(target);
    excel.workbook().sheet(0).Put(0, velexcel::Cell::Number(0, 1, 0));
    const rlimit limit{before.size() / 4, before.size() / 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      excel.Save(target);
    } catch (const velexcel::WorkbookError&) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the save reports its failure";
  EXPECT_EQ(FileBytes(target), before);
  EXPECT_EQ(FilesIn(dir.path()), 1u) << "no temporary file is left";
}

TEST(ExcelSave, ATargetThatCannotBeWrittenFailsCleanly) {
  testing_support::TempDir dir;
  const std::string names[] = {"Data"};
  auto excel = velexcel::Excel::NewWorkbook(names);
  EXPECT_THROW(excel.Save(dir.path() / "missing" / "Report.xlsx"), velexcel::WorkbookError);
  fs::create_directory(dir.path() / "a-folder.xlsx");
  EXPECT_THROW(excel.Save(dir.path() / "a-folder.xlsx"), velexcel::WorkbookError);
  EXPECT_EQ(FilesIn(dir.path()), 0u);
}

TEST(ExcelSave, SavingOverTheOpenedFileReplacesIt) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "Report.xlsx";
  WriteBulkyWorkbook(target);
  {
    auto excel = velexcel::Excel::Open(target);
    excel.workbook().sheet(0).Put(2, velexcel::Cell::Number(1, 99, 0));
    excel.Save(target);
    excel.workbook().sheet(0).Put(3, velexcel::Cell::Number(1, 100, 0));
    excel.Save(target);  // a second save still reads the parts it copies from the first file
  }
  auto again = velexcel::Excel::Open(target);
  EXPECT_EQ(again.workbook().sheet(0).Find(2, 1)->number(), 99);
  EXPECT_EQ(again.workbook().sheet(0).Find(3, 1)->number(), 100);
  EXPECT_EQ(again.workbook().sheet(1).cell_count(), 4000u);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// Every part of a package, by name.
std::map<std::string, std::string> PartsOf(std::string package) {
  const auto zip = velexcel::ZipArchive::OpenBytes(std::move(package));
  std::map<std::string, std::string> parts;
  for (std::uint64_t i = 0; i < zip->entry_count(); ++i) parts[zip->name(i)] = zip->Read(i, ~std::uint64_t{0});
  return parts;
}

TEST(ExcelSave, SavedInMemoryItIsThePackageTheFileGets) {
  testing_support::TempDir dir;
  const fs::path source = dir.path() / "Report.xlsx";
  WriteBulkyWorkbook(source);
  auto excel = velexcel::Excel::Open(source);
  excel.workbook().sheet(0).Put(0, velexcel::Cell::Text(0, excel.workbook().strings().Intern("changed"), 0));
  excel.Save(dir.path() / "Saved.xlsm");
  const std::string in_memory = excel.workbook().SaveBytes("Saved.xlsm");
  EXPECT_EQ(PartsOf(in_memory), PartsOf(FileBytes(dir.path() / "Saved.xlsm")));
  EXPECT_EQ(FilesIn(dir.path()), 2u) << "the save in memory writes no file";
  const auto reopened = velexcel::Workbook::OpenBytes(in_memory);
  EXPECT_EQ(reopened->strings().Get(reopened->sheet(0).Find(0, 0)->text_id()), "changed");
  EXPECT_EQ(reopened->sheet(1).cell_count(), 4000u);
}

}  // namespace
