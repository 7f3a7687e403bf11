#include "platform/bridge/server/company_source.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/bridge/server/bridge_error.h"
#include "platform/bridge/server/demo_company.h"
#include "platform/bridge/server/private_files.h"
#include "platform/bridge/server/schema.h"
#include "platform/bridge/server/sqlite.h"
#include "platform/bridge/server/sources/gnucash/book_source.h"

namespace halyard {
namespace {

// A demo company that an earlier build wrote in an older schema is made again.
bool IsCurrentCompanyFile(const std::string& path) {
  try {
    Database db(path, Database::Mode::kReadOnly);
    auto version = db.Prepare("PRAGMA user_version");
    return version.Step() && version.Int(0) == kSchemaVersion;
  } catch (const SqliteError&) {
    return false;
  }
}

}  // namespace

std::string DefaultDemoCompanyPath() {
  namespace fs = std::filesystem;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return (fs::path(data) / "velmora" / "demo-company.db").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : "/") / ".local" / "share" / "velmora" / "demo-company.db").string();
}

CompanySource ResolveCompanySource() {
  constexpr std::string_view kFixturePrefix = "fixture:";
  const char* configured = std::getenv("HALYARD_COMPANY");
  if (configured && *configured) {
    const std::string_view value(configured);
    if (value.substr(0, kFixturePrefix.size()) == kFixturePrefix)
      return {CompanySource::Kind::kFixture, std::string(value.substr(kFixturePrefix.size()))};
    if (!std::filesystem::is_regular_file(std::string(value)))
      throw BridgeError(velcom::E_FAIL, "The company file " + std::string(value) + " does not exist");
    // A GnuCash book is told from its first bytes; a file of no known kind fails here.
    const bool book = gnucash::DetectFileKind(std::string(value)) != gnucash::FileKind::kCompanyFile;
    return {book ? CompanySource::Kind::kGnuCashBook : CompanySource::Kind::kCompanyFile, std::string(value)};
  }
  const std::string demo = DefaultDemoCompanyPath();
  // Built beside and renamed into place, so a concurrent first use never
  // reads half a file.
  if (!std::filesystem::exists(demo) || !IsCurrentCompanyFile(demo)) WriteDemoCompany(demo, DemoCompanyOptions{});
  // One that an earlier build left readable by others is narrowed.
  KeepPrivate(std::filesystem::path(demo).parent_path());
  KeepPrivate(demo);
  return {CompanySource::Kind::kCompanyFile, demo};
}

}  // namespace halyard
