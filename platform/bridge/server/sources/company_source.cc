#include "platform/bridge/server/sources/company_source.h"

#include <cstdlib>
#include <string_view>

#include "platform/bridge/server/sources/company_file.h"
#include "platform/bridge/server/sources/demo_company_source.h"
#include "platform/bridge/server/sources/fixture.h"
#include "platform/bridge/server/sources/gnucash_server.h"

namespace halyard {
namespace {

// libpq takes either scheme; the bridge names the book by the first.
std::unique_ptr<CompanySource> ServerSource(std::string_view rest) {
  return std::make_unique<GnuCashServerSource>("postgresql://" + std::string(rest));
}

// Sources named by a prefix of $HALYARD_COMPANY, given what follows it.
struct PrefixedSource {
  std::string_view prefix;
  std::unique_ptr<CompanySource> (*make)(std::string_view rest);
};

constexpr PrefixedSource kPrefixedSources[] = {
    {"fixture:",
     [](std::string_view path) -> std::unique_ptr<CompanySource> {
       return std::make_unique<FixtureSource>(std::string(path));
     }},
    // A GnuCash book on a PostgreSQL server: the whole value is libpq's URI.
    {"postgresql://", ServerSource},
    {"postgres://", ServerSource},
};

}  // namespace

std::unique_ptr<CompanySource> ResolveCompanySource() {
  const char* configured = std::getenv("HALYARD_COMPANY");
  if (configured == nullptr || *configured == '\0') return std::make_unique<DemoCompanySource>();
  const std::string_view value(configured);
  for (const PrefixedSource& source : kPrefixedSources) {
    if (value.starts_with(source.prefix)) return source.make(value.substr(source.prefix.size()));
  }
  return std::make_unique<CompanyFileSource>(std::string(value));
}

}  // namespace halyard
