// The address columns of one data record, gathered into eight address texts
// and written as "<Address>" and "<Address_Lines>" blocks at the record's end.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "product/xmlexport/address_vocabulary.h"

namespace velmora::xmlexport {

class AddressCollector {
 public:
  // Takes the field when its caption (trimmed, upper-cased) is an address
  // field of the record set: appends "<element>" value "</element>" LF to its
  // text and returns true. value is XML already (treated and escaped).
  bool RouteAddressField(std::string_view caption, std::string_view value, std::string_view recordSetName);

  // Appends a field whose route is known (the record writer looks routes up
  // once per column).
  void Append(const AddressRoute& route, std::string_view value);
  // The same in two steps, the value appended in place in between:
  // BeginElement returns the text with the start tag appended.
  std::string& BeginElement(const AddressRoute& route);
  void EndElement(const AddressRoute& route);

  // Appends the blocks of the texts that are not empty, in the fixed order of
  // the texts: "<Address>" (or "<Address_Lines>") LF, the type and source
  // elements each with LF, the text, an empty line, the end tag and LF.
  void BuildAddressBlocks(std::string& out) const;
  std::string BuildAddressBlocks() const;

  // Empties the texts for the next record, keeping their storage.
  void Clear();

 private:
  std::array<std::string, kAddressTextCount> texts_;
  unsigned used_ = 0;  // a bit for every text that is not empty
};

}  // namespace velmora::xmlexport
