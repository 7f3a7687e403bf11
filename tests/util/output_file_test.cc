/*
 * Exercises how an output file gets from a typed name to bytes on disk, against a real scratch
 * directory mapped as drive C. A name is completed and its directory made by PreparePath,
 * OpenOutputFile then yields a status and a file, and the lines reach the target when that file is
 * closed. Status 1 means success and the negative values tell the failures apart: -3 for a
 * directory that cannot be had, -2 for an existing file that cannot be replaced, -1 for a failed
 * open. The name is passed by reference, so the tests check the rewritten name as well as the
 * status.
 */
#include "product/util/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/sys/posix_file.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velmora::util {
namespace {

namespace fs = std::filesystem;
using velmora_test::ReadFile;
using velmora_test::ScopedEnvVar;
using velmora_test::WriteFile;

// Drive C is a scratch directory holding "existing\old.xml" and a plain file "blocker".
class UtilOutputFile : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test may overwrite old.xml without
  // affecting the next. Since "blocker" is a file, a directory below it cannot be made, which
  // gives the tests a dependable failure.
  UtilOutputFile() {
    fs::create_directory(root_.path() / "existing");
    WriteFile(root_.path() / "existing/old.xml", "old");
    WriteFile(root_.path() / "blocker", "");
  }

  fs::path Host(const std::string& relative) const { return root_.path() / relative; }

  // Must stay ahead of drive_c_, whose initializer reads root_.path(); members are initialized in
  // the order of declaration.
  testing_support::TempDir root_;
  ScopedEnvVar drive_c_{"VELMORA_DRIVE_C", root_.path().string()};
  // Keeps a mapping in the caller's environment from turning the unmapped drive case into a
  // success.
  ScopedEnvVar no_drive_q_{"VELMORA_DRIVE_Q", std::nullopt};
  // The expected bytes depend on this code page: in Windows-1252 the euro sign is the single byte
  // 80.
  ScopedEnvVar code_page_{"VELMORA_CODEPAGE", "1252"};
  velsys::Env& env_ = velsys::Env::Default();
};

// Runs in another directory for its lifetime.
class ScopedWorkingDirectory {
 public:
  // The old directory is saved in the initializer, before the body changes it. The working
  // directory belongs to the whole process, so it has to be put back for later tests.
  explicit ScopedWorkingDirectory(const fs::path& directory) : previous_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~ScopedWorkingDirectory() { fs::current_path(previous_); }

 private:
  // An object of this class should be declared after the TempDir it enters: destruction runs in
  // reverse, so the process leaves the directory before the TempDir is destroyed.
  fs::path previous_;
};

TEST_F(UtilOutputFile, PreparePathCompletesTheNameAndMakesItsDirectory) {
  const std::string absolute = root_ / "abs";
  std::string backslashed = root_ / "rooted";  // the same kind of path with "\" for "/"
  // A host path such as /tmp/t/rooted becomes \tmp\t\rooted, which must still count as rooted and
  // lead to the same place on disk.
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  const struct {
    std::string path, completed;
    int status;
    std::vector<std::string> directories_after;  // relative to drive C
  } cases[] = {
      {"C:\\existing\\", "C:\\existing\\report.xml", 1, {}},
      {"C:\\existing", "C:\\existing\\report.xml", 1, {}},
      {"C:/existing", "C:/existing/report.xml", 1, {}},
      {"C:\\a\\b\\out.xml", "C:\\a\\b\\out.xml", 1, {"a", "a/b"}},
      {"C:\\new\\", "C:\\new\\report.xml", 1, {"new"}},
      {absolute + "/x/y.xml", absolute + "/x/y.xml", 1, {"abs", "abs/x"}},
      {backslashed + "\\x\\y.xml", backslashed + "\\x\\y.xml", 1, {"rooted", "rooted/x"}},
      {"out.xml", "out.xml", 1, {}},
      {"nosuch\\out.xml", "nosuch\\out.xml", 1, {}},  // only rooted directories are made
      {"C:\\blocker\\sub\\out.xml", "C:\\blocker\\sub\\out.xml", -3, {}},
      {"Q:\\x\\out.xml", "Q:\\x\\out.xml", -3, {}},  // an unmapped drive
  };
  // Works on a copy because PreparePath changes its argument; c.path stays intact for the
  // messages.
  for (const auto& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(PreparePath(env_, path, "report", "xml"), c.status) << c.path;
    EXPECT_EQ(path, c.completed);
    for (const auto& directory : c.directories_after) {
      EXPECT_TRUE(fs::is_directory(Host(directory))) << c.path << ": " << directory;
    }
  }
  EXPECT_FALSE(fs::exists(Host("nosuch")));
}

TEST_F(UtilOutputFile, PreparePathLeavesAnExistingFile) {
  std::string path = "C:\\existing\\old.xml";
  EXPECT_EQ(PreparePath(env_, path, "report", "xml"), 1);
  EXPECT_EQ(path, "C:\\existing\\old.xml");
  EXPECT_EQ(ReadFile(Host("existing/old.xml")), "old");
}

// The old file is there until the new one is closed complete; a discarded
// one leaves it as it was, and nothing beside it.
TEST_F(UtilOutputFile, AnExistingFileIsReplacedOnlyWhenTheNewOneIsClosed) {
  // Discarding comes first, then closing; each pass writes "old" again, so neither depends on what
  // the other left.
  for (const bool close : {false, true}) {
    WriteFile(Host("existing/old.xml"), "old");
    std::string name = "C:\\existing\\old.xml";
    OpenedOutputFile opened = OpenOutputFile(env_, name, "report", "xml");
    ASSERT_EQ(opened.status, 1);
    opened.file->WriteLine("<new/>");
    EXPECT_EQ(ReadFile(Host("existing/old.xml")), "old");
    if (close) {
      // Close returns an error code, which converts to false when there was no error.
      EXPECT_FALSE(opened.file->Close());
    } else {
      opened.file->Discard();
    }
    EXPECT_EQ(ReadFile(Host("existing/old.xml")), close ? "<new/>\r\n" : "old");
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(Host("existing"))) entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"old.xml"});
  }
}

TEST_F(UtilOutputFile, AnExistingFileThatCannotBeReplacedIsMinusTwo) {
  // Overrides just the opening for replacement and inherits the rest from the wrapper around env_,
  // so directory handling still works and the failure arises at the open itself. The same refusal
  // then gives -2 or -1, depending on whether the target exists.
  struct RefusingReplacement : velsys::EnvWrapper {
    using EnvWrapper::EnvWrapper;
    std::unique_ptr<velsys::WritableFile> OpenForReplacing(std::string_view, std::error_code& error) override {
      error = std::make_error_code(std::errc::permission_denied);
      return nullptr;
    }
  } refusing(env_);
  const struct {
    std::string name;
    int status;
  } cases[] = {
      {"C:\\existing\\old.xml", -2}, {"C:\\existing\\new.xml", -1},  // nothing to replace: opening failed
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(OpenOutputFile(refusing, name, "report", "xml").status, c.status) << c.name;
  }
  EXPECT_EQ(ReadFile(Host("existing/old.xml")), "old");
}

TEST_F(UtilOutputFile, MakeDirectoryTreeCreatesRootedPrefixesOnly) {
  const struct {
    std::string directory;
    int status;
    std::vector<std::string> made;
  } cases[] = {
      {"C:\\m\\n", 1, {"m", "m/n"}},     {"C:\\p\\q\\", 1, {"p", "p/q"}}, {"C:", 1, {}},
      {"C:\\existing", 1, {"existing"}}, {"C:\\blocker\\x", -3, {}},      {"C:\\r\\blocker2", 1, {"r", "r/blocker2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDirectoryTree(env_, c.directory), c.status) << c.directory;
    for (const auto& made : c.made) EXPECT_TRUE(fs::is_directory(Host(made))) << made;
  }
  {
    // An empty working directory of its own, so that a directory made by mistake would show up
    // here. A relative path counts as success although nothing is made.
    testing_support::TempDir cwd;
    ScopedWorkingDirectory inside(cwd.path());
    EXPECT_EQ(MakeDirectoryTree(env_, "relative\\x"), 1);
    EXPECT_FALSE(fs::exists(cwd.path() / "relative"));
  }
}

TEST_F(UtilOutputFile, OpenOutputFileWithoutANameUsesBaseNameInTheCurrentDirectory) {
  testing_support::TempDir cwd;
  ScopedWorkingDirectory inside(cwd.path());
  // Blanks alone count as no name, so the base name and extension are joined to "report.xml".
  std::string name = "   ";
  OpenedOutputFile opened = OpenOutputFile(env_, name, "report", "xml");
  ASSERT_EQ(opened.status, 1);
  EXPECT_EQ(name, "report.xml");
  opened.file->WriteLine("<x/>");
  EXPECT_FALSE(opened.file->Close());
  EXPECT_EQ(ReadFile(cwd.path() / "report.xml"), "<x/>\r\n");
}

TEST_F(UtilOutputFile, OpenOutputFileReplacesAnExistingFileAndWritesTheCodePage) {
  // The blanks around the name are dropped, and the extension "csv" is not applied because the
  // name already has a file part.
  std::string name = "  C:\\existing\\old.xml ";
  OpenedOutputFile opened = OpenOutputFile(env_, name, "report", "csv");
  ASSERT_EQ(opened.status, 1);
  EXPECT_EQ(name, "C:\\existing\\old.xml");
  opened.file->WriteLine("caf\u00E9,\u20AC5");
  opened.file->Write("\u0416 stays out");  // Cyrillic is not in Windows-1252
  // Ends the line that Write left open, since Write adds no line end.
  opened.file->WriteLine("");
  EXPECT_FALSE(opened.file->Close());
  // The literal is split after \x80 because a hex escape takes in every hex digit that follows,
  // and the 5 would become part of it.
  EXPECT_EQ(ReadFile(Host("existing/old.xml")),
            "caf\xE9,\x80"
            "5\r\n? stays out\r\n");
}

TEST_F(UtilOutputFile, OpenOutputFilePassesOnEveryFailure) {
  const struct {
    std::string name;
    int status;
  } cases[] = {
      {"nosuch\\out.xml", -1},  // a relative directory is not made, so opening fails
      {"C:\\blocker\\x\\out.xml", -3},
      {"C:\\existing\\old.xml\\", -3},  // a file cannot hold a file
  };
  // In the last case the trailing backslash makes old.xml the directory to put report.xml in, so
  // the failure comes from the directory step, with -3, and not from the open.
  for (const auto& c : cases) {
    std::string name = c.name;
    const OpenedOutputFile opened = OpenOutputFile(env_, name, "report", "xml");
    EXPECT_EQ(opened.status, c.status) << c.name;
    EXPECT_EQ(opened.file, nullptr);
  }
}

// A device has to be opened in place: putting a new file under its name would leave an ordinary
// file there instead of the device.
TEST_F(UtilOutputFile, DevicesAreWrittenNotDeleted) {
  std::string name = "/dev/null";
  OpenedOutputFile opened = OpenOutputFile(env_, name, "report", "xml");
  ASSERT_EQ(opened.status, 1);
  EXPECT_TRUE(fs::exists("/dev/null"));
  EXPECT_FALSE(opened.file->Close());
}

TEST(UtilTextOutputFile, ReportsAFailedWrite) {
  std::error_code error;
  // On Linux /dev/full opens normally but fails each write for lack of space, so the error arises
  // in writing and not in opening. WriteLine reports nothing here; the caller learns of the loss
  // from Close, and error() still holds it afterwards.
  TextOutputFile file(velsys::OpenHostFileForWriting("/dev/full", error), velsys::CodePage::Default());
  file.WriteLine("lost");
  EXPECT_EQ(file.Close(), std::errc::no_space_on_device);
  EXPECT_EQ(file.error(), std::errc::no_space_on_device);
}

}  // namespace
}  // namespace velmora::util
