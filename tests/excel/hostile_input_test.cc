// Hostile and broken packages: each fails with a WorkbookError (or opens),
// never crashes, never inflates past the limits, never writes anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/excel/cells/workbook.h"
#include "platform/excel/package/package_builder.h"
#include "platform/excel/package/workbook_error.h"
#include "tests/excel/packages.h"
#include "tests/support/temp_dir.h"

namespace {

using velexcel::PackagePart;
using velexcel::ReadLimits;
using velexcel::Workbook;
using velexcel::WorkbookError;

using excel_test::kMainNamespace;

std::string Sheet(const std::string& rows) { return excel_test::SheetPart(rows); }

// A minimal package: one sheet, and shared strings when given.
std::vector<PackagePart> Package(const std::string& sheet, const std::string& strings = "") {
  // The only sheet is named S and is at position 0, which the tests below use to reach it.
  return excel_test::MinimalPackage({{"S", sheet}}, strings);
}

// The parts come by value, so the caller's list stays as it was. A name that matches no part
// changes nothing and gives the intact package, so names must be spelled exactly as in the
// package.
std::string Replaced(std::vector<PackagePart> parts, const std::string& name, const std::string& bytes) {
  for (auto& part : parts) {
    if (part.first == name) part.second = bytes;
  }
  return velexcel::BuildPackage(parts);
}

// Only the part itself goes. Whatever refers to it in the other parts stays, which is what makes
// the package broken.
std::string Without(std::vector<PackagePart> parts, const std::string& name) {
  std::erase_if(parts, [&](const PackagePart& part) { return part.first == name; });
  return velexcel::BuildPackage(parts);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The base case for the tests below: if the plain package did not open, their failures would say
// nothing about the damage done to it.
TEST(ExcelHostileInput, TheMinimalPackageOpens) {
  auto book = Workbook::OpenBytes(velexcel::BuildPackage(Package(Sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"))));
  EXPECT_EQ(book->sheet(0).cell_count(), 1u);
}

TEST(ExcelHostileInput, BrokenOrHostilePackagesFailWithAnError) {
  // Low limits keep the inputs small. Each oversized case is built to pass one limit while staying
  // under the others, so the message shows which check refused it.
  ReadLimits small;
  small.max_sheet_bytes = 64 << 10;
  small.max_cells = 1000;
  small.max_text_bytes = 4096;
  small.max_strings = 100;
  small.max_markup_bytes = 8192;
  small.max_row_markup_bytes = 256;
  std::string strings = std::string("<sst ") + kMainNamespace + ">";
  // 101 strings against a limit of 100.
  for (int i = 0; i < 101; ++i) strings += "<si><t>s" + std::to_string(i) + "</t></si>";
  strings += "</sst>";
  // The 9000 spaces lie outside sheetData and exceed the 8192 bytes of markup allowed, yet the
  // sheet stays well under its limit of 65536 bytes.
  const std::string wordy = std::string("<worksheet ") + kMainNamespace + "><sheetData/><extLst>" +
                            std::string(9000, ' ') + "</extLst></worksheet>";
  // Entity b stands for ten times ten letters. The expected message names the document type
  // declaration, so the sheet is refused for declaring entities at all and not for the size they
  // reach.
  const std::string billion_laughs =
      R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)" +
      Sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row>)");
  std::string many_cells;
  // One cell in each of 1001 rows, one more than max_cells. A row takes at most 35 bytes, about
  // 35000 in all, so the limit on sheet bytes is not reached first.
  for (int i = 1; i <= 1001; ++i) many_cells += "<row r=\"" + std::to_string(i) + "\"><c><v>1</v></c></row>";
  // Inflates to far more than the limit from a few kilobytes.
  const std::string bomb = Sheet(std::string(1 << 20, ' '));
  // Puts the little-endian byte order mark first and a zero byte after each character. This is
  // right for ASCII text only, which is all the case passes in.
  auto utf16 = [](const std::string& text) {
    std::string out = "\xFF\xFE";
    for (const char c : text) out += std::string{c, '\0'};
    return out;
  };
  struct Case {
    const char* name;
    std::string bytes;
    // A piece of the message that has to occur in the error. It ties each case to the check that
    // should refuse it, so failing for some other reason does not pass.
    const char* reason;
  };
  const Case cases[] = {
      {"not a zip", "this is not a workbook", "Not a zip archive"},
      {"no content types", Without(Package(Sheet("")), "[Content_Types].xml"), "no part [Content_Types].xml"},
      {"no workbook part", Without(Package(Sheet("")), "xl/workbook.xml"), "no part xl/workbook.xml"},
      {"workbook is not a workbook", Replaced(Package(Sheet("")), "xl/workbook.xml", "<notes/>"), "not a workbook"},
      {"document type in the workbook part",
       Replaced(Package(Sheet("")), "xl/workbook.xml", R"(<!DOCTYPE x [<!ENTITY e "e">]><workbook/>)"),
       "document type declaration"},
      {"entity expansion in a sheet", velexcel::BuildPackage(Package(billion_laughs)), "document type declaration"},
      {"malformed sheet", velexcel::BuildPackage(Package(Sheet("<row><c><v>1</c></row>"))), "bad XML"},
      {"sheet without sheetData", velexcel::BuildPackage(Package(std::string("<worksheet ") + kMainNamespace + "/>")),
       "no <sheetData>"},
      {"shared string out of range",
       velexcel::BuildPackage(Package(Sheet(R"(<row><c t="s"><v>5</v></c></row>)"),
                                      std::string("<sst ") + kMainNamespace + "><si><t>only</t></si></sst>")),
       "shared string that does not exist"},
      {"row past the last", velexcel::BuildPackage(Package(Sheet(R"(<row r="1048577"/>)"))),
       "row number is out of range"},
      {"column past the last", velexcel::BuildPackage(Package(Sheet(R"(<row><c r="XFE1"><v>1</v></c></row>)"))),
       "cell reference is not valid"},
      {"style out of range", velexcel::BuildPackage(Package(Sheet(R"(<row><c s="70000"><v>1</v></c></row>)"))),
       "style is out of range"},
      {"not a number", velexcel::BuildPackage(Package(Sheet(R"(<row><c><v>12abc</v></c></row>)"))),
       "number that is not one"},
      {"unknown cell type", velexcel::BuildPackage(Package(Sheet(R"(<row><c t="zz"><v>1</v></c></row>)"))),
       "unknown type"},
      {"too many cells", velexcel::BuildPackage(Package(Sheet(many_cells))), "more cells than"},
      {"inflates past the limit", velexcel::BuildPackage(Package(bomb)), "larger than this engine reads"},
      {"text past the limit",
       velexcel::BuildPackage(
           Package(Sheet(R"(<row><c t="inlineStr"><is><t>)" + std::string(5000, 'x') + "</t></is></c></row>"))),
       "more text than"},
      {"too many shared strings", velexcel::BuildPackage(Package(Sheet(""), strings)), "more shared strings"},
      {"markup past the limit", velexcel::BuildPackage(Package(wordy)), "more markup around the cells"},
      {"row attributes past the limit",
       velexcel::BuildPackage(Package(Sheet("<row r=\"1\" x=\"" + std::string(300, 'x') + "\"/>"))), "more attributes"},
      {"UTF-16 sheet", velexcel::BuildPackage(Package(utf16(Sheet(R"(<row><c><v>1</v></c></row>)")))), "only UTF-8"},
  };
  for (const Case& c : cases) {
    // Opening without an error and throwing any other standard exception both count as failures.
    // The loop goes on after either, so one run reports every bad case.
    try {
      Workbook::OpenBytes(c.bytes, small);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST(ExcelHostileInput, TargetsOutsideThePackageReachNothing) {
  testing_support::TempDir dir;
  auto parts = Package(Sheet(""));
  for (auto& part : parts) {
    if (part.first == "xl/_rels/workbook.xml.rels") {
      const auto at = part.second.find("worksheets/sheet1.xml");
      // 21 is the length of worksheets/sheet1.xml, so the whole target is replaced. If the text
      // were not found, replace would throw and the test would fail instead of checking an
      // unchanged package.
      part.second.replace(at, 21, "../../../../etc/passwd");
    }
  }
  parts.emplace_back("../escape.txt", "an entry whose name climbs");
  auto book = Workbook::OpenBytes(velexcel::BuildPackage(parts));
  // The bad target does not stop the workbook from opening. The sheet keeps its place in the list
  // but does not count as a worksheet.
  EXPECT_FALSE(book->is_worksheet(0));
  // The output goes two levels down so that an entry climbing one or two levels would still land
  // inside the temporary directory, where the checks below can see it.
  std::filesystem::create_directories(dir.path() / "deep" / "er");
  book->Save(dir.path() / "deep" / "er" / "out.xlsx");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "deep" / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.txt"));
  std::size_t files = 0;
  // The bool adds one for a regular file and nothing for a directory, so the count also catches a
  // stray file under an unexpected name.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "only the saved workbook";
}

// Damaged copies of the sample: every one opens or fails with an error.
TEST(ExcelHostileInput, DamagedCopiesOfTheSampleNeverCrash) {
  const std::string original = FileBytes(VELMORA_SOURCE_DIR "/tests/data/report-template.xlsx");
  // A fixed seed makes every run damage the same bits, so a failure can be repeated.
  std::mt19937 random(20261222);
  int failed = 0, opened = 0;
  // Only WorkbookError counts as a proper refusal. Any other exception leaves the lambda and fails
  // the test.
  auto attempt = [&](const std::string& bytes) {
    try {
      auto book = Workbook::OpenBytes(bytes);
      // Asking each sheet for its used area makes sure that a damaged copy which opens can also be
      // read.
      for (std::size_t i = 0; i < book->sheet_count(); ++i) book->sheet(i).UsedArea();
      ++opened;
    } catch (const WorkbookError&) {
      ++failed;
    }
  };
  // Cuts the file at 0, 97, 194 bytes and so on, starting with an empty input.
  for (std::size_t length = 0; length < original.size(); length += 97) attempt(original.substr(0, length));
  for (int i = 0; i < 300; ++i) {
    std::string bytes = original;
    for (int flips = 0; flips < 4; ++flips) {
      // Flips one bit of one byte. Four flips usually damage four places, though two of them may
      // hit the same bit and cancel out.
      bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
    }
    attempt(bytes);
  }
  EXPECT_GT(failed, 0);
  // The 300 flipped copies and at least one shortened one must each have ended in one of the two
  // counters.
  EXPECT_GT(opened + failed, 300);
}

}  // namespace
