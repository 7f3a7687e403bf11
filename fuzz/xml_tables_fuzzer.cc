// The compact texts the XML member functions expand: a tax-law list
// (getXMLForTaxLaws) and a colon table (getXMLFromXLTable). Each result is a
// run of elements that, inside a root, is well-formed ASCII XML.
//
// Input: the field name up to the first 0x1E, the text after it; the whole
// input is also read as a tax-law list.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "product/xmlexport/table_helpers.h"

namespace {

void CheckFragment(const std::string& fragment) {
  FUZZ_CHECK(velmora_fuzz::IsAscii(fragment));
  std::string error;
  if (!velmora_fuzz::IsWellFormedXml("<r>" + fragment + "</r>", &error)) {
    std::fprintf(stderr, "not well-formed: %s\n%s\n", error.c_str(), fragment.c_str());
    FUZZ_CHECK(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\x1E');
  const std::string_view field_name = input.substr(0, split);
  const std::string_view table = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  CheckFragment(velmora::xmlexport::TaxLawsXml(input));
  const std::string rows = velmora::xmlexport::TableXml(field_name, table);
  // A table without a line feed has no rows.
  if (table.find('\n') == std::string_view::npos) FUZZ_CHECK(rows.empty());
  CheckFragment(rows);
  return 0;
}
