/*
 * Tests the settings text format in memory and the store that keeps it in a file. A
 * SettingsDocument is filled, serialized and parsed again to show that names and values survive; a
 * SettingsStore is then used for saving, reading, listing and deleting through a real path. Save
 * and Delete return an error code that is false on success, while Get and List report failure
 * through their error argument. Child processes share one store to check its locking, and the
 * default path is derived from environment variables.
 */
#include "platform/sys/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/sys/child_process.h"
#include "tests/sys/test_env.h"

namespace velsys {
namespace {

using testing_support::TempDir;
using velmora_test::ChildProcess;
using velmora_test::ScopedEnvVar;

// Texts that collide with the format's syntax: outer spaces, line breaks, equals signs, brackets,
// comment marks, the slash between application and section, and the backslash of the escapes. The
// one that already looks like an escape must come back as its literal characters, not as the
// letter A.
const std::string kAwkwardTexts[] = {
    "plain",
    " leading",
    "trailing ",
    "  both  ",
    " ",
    "a=b=c",
    "line1\nline2",
    "crlf\r\n",
    "tab\there",
    "back\\slash",
    "\\x41 as is",
    "[bracketed]",
    ";semicolon",
    "#hash",
    "slash/inside",
    "\u00FCn\u00EFc\u00F6d\u00E9",
    std::string("\x01\x7F", 2),
    "\\",
};

// Gives the permission bits only. The structure starts zeroed, so a failed stat gives 0, which
// matches no mode expected below.
int Mode(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(SysSettingsFormat, AwkwardValuesAndNamesRoundTripOnOneLineEach) {
  SettingsDocument document;
  document.Set("App", "Section", "empty", "");
  for (const std::string& text : kAwkwardTexts) {
    document.Set("App", "Section", text, text);  // as key and as value
    document.Set(text, text, "k", text);         // as application and section
  }
  const std::string serialized = document.Serialize();
  const SettingsDocument reread = SettingsDocument::Parse(serialized);
  for (const std::string& text : kAwkwardTexts) {
    EXPECT_EQ(reread.Get("App", "Section", text), text) << text;
    EXPECT_EQ(reread.Get(text, text, "k"), text) << text;
  }
  EXPECT_EQ(reread.Get("App", "Section", "empty"), "");
  EXPECT_EQ(reread.All().size(), document.All().size());
  // One comment line, then one line per group and per key.
  const std::size_t groups = 1 + std::size(kAwkwardTexts);
  const auto lines = static_cast<std::size_t>(std::count(serialized.begin(), serialized.end(), '\n'));
  // With 18 texts there are 19 groups (App/Section and one per text) and 37 keys (empty, 18 in
  // App/Section, 18 in the other groups), so 1 + 19 + 37 = 57 lines. An unescaped line break in
  // any name or value would raise the count.
  EXPECT_EQ(lines, 1 + groups + document.All().size());
}

TEST(SysSettingsFormat, ReadsAFileEditedByHand) {
  // Mixes both line endings, spaces around names and values, and malformed lines; the last line
  // has no line break and must still be read.
  const SettingsDocument document = SettingsDocument::Parse(
      "  ; a comment\r\n"
      "orphan=before any group\n"
      "[VAROZAVU / Options]\r\n"
      "  kvQueryType = kvTransactionListGeneral  \r\n"
      "no equals sign\n"
      "=no key\n"
      "[broken\n"
      "lost=inside a broken group\n"
      "[Other/Sec]\n"
      "Key=\n"
      "Twice=first\n"
      "twice=second");
  EXPECT_EQ(document.Get("VAROZAVU", "Options", "kvQueryType"), "kvTransactionListGeneral");
  EXPECT_EQ(document.Get("Other", "Sec", "Key"), "");
  // Twice and twice are one key, and the later line wins.
  EXPECT_EQ(document.Get("Other", "Sec", "Twice"), "second");
  // A broken header ends the group before it: the key is dropped rather than added to
  // VAROZAVU/Options.
  EXPECT_EQ(document.Get("Other", "Sec", "lost"), std::nullopt);
  // Left are kvQueryType, Key and Twice; the lines without a group, an equals sign or a key name
  // count for nothing.
  EXPECT_EQ(document.All().size(), 3u);
}

TEST(SysSettingsFormat, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  SettingsDocument document;
  document.Set("VAROZAVU", "Options", "kvQueryType", "first");
  // Differs from the first call in case alone, so it replaces the value and adds no entry.
  document.Set("varozavu", "OPTIONS", "KVQUERYTYPE", "second");
  ASSERT_EQ(document.All().size(), 1u);
  EXPECT_EQ(document.All()[0].key, "kvQueryType");
  EXPECT_EQ(document.All()[0].application, "VAROZAVU");
  EXPECT_EQ(document.Get("VaRoZaVu", "options", "kvquerytype"), "second");
}

TEST(SysSettingsStore, SavesReadsAndListsThroughTheFile) {
  TempDir scratch;
  // Neither directory exists yet; the first Save has to make both, and the modes checked below are
  // those it gave them.
  const std::string path = scratch / "nested/deeper/settings.ini";
  const SettingsStore store(path);
  std::error_code error;
  EXPECT_EQ(store.Get("A", "S", "k", error), std::nullopt);  // no file yet: no key, no error
  EXPECT_FALSE(error);

  ASSERT_FALSE(store.Save("A", "S", "k", "v1"));
  ASSERT_FALSE(store.Save("A", "S", "empty", ""));
  ASSERT_FALSE(store.Save("A", "S", "k", "v2"));
  ASSERT_FALSE(store.Save("B", "T", "k", "other"));
  EXPECT_EQ(store.Get("A", "S", "k", error), "v2");
  EXPECT_EQ(store.Get("A", "S", "empty", error), "");
  EXPECT_EQ(store.Get("A", "S", "absent", error), std::nullopt);
  // Four saves but three keys, because k in A/S was saved twice.
  EXPECT_EQ(store.List(error).size(), 3u);

  EXPECT_EQ(Mode(path), 0600);
  EXPECT_EQ(Mode(scratch / "nested"), 0700);
  EXPECT_EQ(Mode(scratch / "nested/deeper"), 0700);
  // Nothing but the store and its lock is left beside it.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch / "nested/deeper")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"settings.ini", "settings.ini.lock"}));
}

TEST(SysSettingsStore, DeletingAKeyAddedAfterwardsGivesBackTheFileAsItWas) {
  TempDir scratch;
  const std::string path = scratch / "settings.ini";
  const SettingsStore store(path);
  ASSERT_FALSE(store.Save("A", "S", "kept", "1"));
  ASSERT_FALSE(store.Save("B", "T", "other", "2"));
  // The whole file is compared byte by byte later, so order, spelling and spacing of the untouched
  // entries count too.
  const std::string before = velmora_test::ReadFile(path);

  // A key added to a group, and a group of its own, then deleted in any case.
  ASSERT_FALSE(store.Save("A", "S", "added", "x"));
  ASSERT_FALSE(store.Save("New", "Group", "only", "y"));
  EXPECT_FALSE(store.Delete("a", "s", "ADDED"));
  EXPECT_FALSE(store.Delete("New", "Group", "only"));  // its group goes with its last key
  EXPECT_EQ(velmora_test::ReadFile(path), before);

  EXPECT_FALSE(store.Delete("A", "S", "absent"));  // nothing to delete is no error
  EXPECT_FALSE(store.Delete("Absent", "S", "kept"));
  EXPECT_EQ(velmora_test::ReadFile(path), before);
  // An empty key name is an invalid request, unlike a well-formed name that is merely absent.
  EXPECT_EQ(store.Delete("A", "S", ""), std::errc::invalid_argument);
}

TEST(SysSettingsStore, ReportsWhatItCannotDo) {
  TempDir scratch;
  const SettingsStore store(scratch / "settings.ini");
  EXPECT_EQ(store.Save("", "S", "k", "v"), std::errc::invalid_argument);
  EXPECT_EQ(store.Save("A", "", "k", "v"), std::errc::invalid_argument);
  EXPECT_EQ(store.Save("A", "S", "", "v"), std::errc::invalid_argument);

  // The store's directory would have to be inside a file.
  velmora_test::WriteFile(scratch / "plain-file", "x");
  EXPECT_TRUE(SettingsStore(scratch / "plain-file/settings.ini").Save("A", "S", "k", "v"));

  // The store's path names a directory: reading fails rather than finding nothing.
  std::filesystem::create_directory(scratch / "dir.ini");
  std::error_code error;
  // An absent key also gives nullopt; only the error tells a failed read from a missing value.
  EXPECT_EQ(SettingsStore(scratch / "dir.ini").Get("A", "S", "k", error), std::nullopt);
  EXPECT_TRUE(error);
}

TEST(SysSettingsStore, ConcurrentWritersLoseNoKeyAndReadersSeeWholeFiles) {
  TempDir scratch;
  const SettingsStore store(scratch / "settings.ini");
  // The writers' group comes first and the sentinel's group last, so a file
  // cut short anywhere would lose the sentinel.
  ASSERT_FALSE(store.Save("W", "S", "seed", "x"));
  ASSERT_FALSE(store.Save("Z", "S", "sentinel", "present"));

  constexpr int kWriters = 6;
  constexpr int kKeysEach = 30;
  constexpr int kReaders = 2;
  std::vector<ChildProcess> children;
  for (int w = 0; w < kWriters; ++w) {
    // The number is captured by value because the loop goes on changing its own w.
    children.emplace_back([&store, w] {
      for (int k = 0; k < kKeysEach; ++k) {
        const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
        // All writers change the same file, so a save that began from stale contents would drop
        // another writer's key. The first failing save ends the child with status 1.
        if (store.Save("W", "S", key, "value of " + key)) return 1;
      }
      return 0;
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    children.emplace_back([&store] {
      for (int i = 0; i < 300; ++i) {
        std::error_code error;
        // The sentinel is never changed, so a reader that misses it has seen an incomplete file.
        if (store.Get("Z", "S", "sentinel", error) != "present" || error) return 1;
      }
      return 0;
    });
  }
  // Every child must have ended before the keys are counted.
  for (auto& child : children) EXPECT_EQ(child.Wait(), 0);

  std::error_code error;
  const auto all = store.List(error);
  ASSERT_FALSE(error);
  // The seed and the sentinel plus 6 writers with 30 keys each: 2 + 180 = 182.
  EXPECT_EQ(all.size(), 2u + kWriters * kKeysEach);
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
      // The count alone would not notice a key that holds another key's value.
      EXPECT_EQ(store.Get("W", "S", key, error), "value of " + key);
    }
  }
}

TEST(SysSettingsStore, DefaultPathFollowsTheEnvironment) {
  const struct {
    // nullopt leaves the variable unset and an empty string sets it to nothing; both must fall
    // through to the next source.
    std::optional<std::string> settings, config_home, home;
    std::string expected;
  } cases[] = {
      {"/s/file.ini", "/cfg", "/h", "/s/file.ini"},
      {std::nullopt, "/cfg", "/h", "/cfg/velmora/settings.ini"},
      {"", "", "/h", "/h/.config/velmora/settings.ini"},
      {std::nullopt, std::nullopt, "/h", "/h/.config/velmora/settings.ini"},
  };
  for (const auto& c : cases) {
    // All three are set in every round so that the values of the user running the tests cannot
    // leak in. Each goes back to its old value at the end of the round.
    ScopedEnvVar settings("VELMORA_SETTINGS", c.settings);
    ScopedEnvVar config("XDG_CONFIG_HOME", c.config_home);
    ScopedEnvVar home("HOME", c.home);
    EXPECT_EQ(DefaultSettingsPath(), c.expected);
  }
}

}  // namespace
}  // namespace velsys
