#include "platform/bridge/server/sources/demo_company_source.h"

#include <cstdlib>
#include <filesystem>

#include "platform/bridge/server/sources/company_database.h"
#include "platform/bridge/server/sources/demo_company.h"
#include "platform/bridge/server/sources/private_files.h"
#include "platform/bridge/server/sources/schema.h"
#include "platform/bridge/server/sqlite.h"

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

std::unique_ptr<CompanyModel> DemoCompanySource::Open() {
  const std::string demo = DefaultDemoCompanyPath();
  // Built beside and renamed into place, so a concurrent first use never
  // reads half a file.
  if (!std::filesystem::exists(demo) || !IsCurrentCompanyFile(demo)) WriteDemoCompany(demo, DemoCompanyOptions{});
  // One that an earlier build left readable by others is narrowed.
  KeepPrivate(std::filesystem::path(demo).parent_path());
  KeepPrivate(demo);
  return std::make_unique<CompanyDatabase>(demo);
}

}  // namespace halyard
