// The XML book reader on untrusted bytes: a GnuCash book's XML (inflated),
// fed in two pieces split where the first byte says. The reader either
// refuses the book with a velcom::CallFailure or hands its entities on; a document
// it takes is well-formed XML, and the entities it handed on load into the
// company schema.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/bridge/server/sources/gnucash/company_loader.h"
#include "platform/bridge/server/sources/gnucash/xml_book_parser.h"
#include "platform/bridge/server/sources/schema.h"
#include "platform/bridge/server/sqlite.h"
#include "platform/com/call_failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = input.size() * data[0] / 255;
  halyard::gnucash::CompanyLoader loader;
  try {
    halyard::gnucash::XmlBookParser parser(loader, "fuzz.gnucash");
    parser.Feed(input.substr(0, split));
    parser.Feed(input.substr(split));
    parser.Finish();
  } catch (const velcom::CallFailure&) {
    return 0;
  }
  if (!velmora_fuzz::IsWellFormedXml(input)) velmora_fuzz::Fail(__FILE__, __LINE__, "took a malformed book");
  halyard::Database db(":memory:", halyard::Database::Mode::kReadWriteCreate);
  db.Exec(halyard::kCompanySchema);
  try {
    loader.Write(db, "fuzz.gnucash", 0);
  } catch (const velcom::CallFailure&) {
    // A book whose entities contradict each other (two of one GUID) is refused whole.
  }
  return 0;
}
