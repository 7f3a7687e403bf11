// `halyard inspect FILE`: what the bridge sees in a company file of any kind,
// so that a user can tell the right book was found.
#pragma once

#include <ostream>
#include <string>

namespace halyard::gnucash {

// Throws velcom::CallFailure for a file that cannot be read.
void InspectCompanyFile(const std::string& path, std::ostream& out);

}  // namespace halyard::gnucash
