/*
 * Gathers address elements per address text while a record is read, then writes each text that was
 * used as one block. Bit i of used_ stands for texts_[i], and BeginElement, BuildAddressBlocks and
 * Clear rely on that pairing. Clear must run between records, or the next one repeats the earlier
 * addresses.
 */
#include "product/xmlexport/address_collector.h"

namespace velmora::xmlexport {

bool AddressCollector::RouteAddressField(std::string_view caption, std::string_view value,
                                         std::string_view recordSetName) {
  const auto route = FindAddressRoute(caption, recordSetName);
  if (!route) return false;
  Append(*route, value);
  return true;
}

void AddressCollector::Append(const AddressRoute& route, std::string_view value) {
  BeginElement(route).append(value);
  EndElement(route);
}

std::string& AddressCollector::BeginElement(const AddressRoute& route) {
  // Set even when the value turns out empty, since the tags alone already make the text non-empty.
  used_ |= 1u << static_cast<int>(route.text);
  std::string& text = texts_[static_cast<int>(route.text)];
  text.push_back('<');
  text.append(route.element);
  text.push_back('>');
  return text;
}

void AddressCollector::EndElement(const AddressRoute& route) {
  std::string& text = texts_[static_cast<int>(route.text)];
  text.append("</");
  text.append(route.element);
  text.append(">\n");
}

void AddressCollector::BuildAddressBlocks(std::string& out) const {
  for (int i = 0; i < kAddressTextCount; ++i) {
    if ((used_ & (1u << i)) == 0) continue;
    const AddressBlockKind& kind = BlockKindOf(static_cast<AddressText>(i));
    out.push_back('<');
    out.append(kind.block);
    out.append(">\n<Type>");
    out.append(kind.type);
    out.append("</Type>\n<Source>");
    out.append(kind.source);
    out.append("</Source>\n");
    out.append(texts_[i]);
    // The text already ends in LF from EndElement, so this LF produces the empty line before the
    // end tag.
    out.append("\n</");
    out.append(kind.block);
    out.append(">\n");
  }
}

std::string AddressCollector::BuildAddressBlocks() const {
  std::string out;
  BuildAddressBlocks(out);
  return out;
}

void AddressCollector::Clear() {
  // Texts without their bit were not written to, so only the marked ones need clearing.
  for (int i = 0; i < kAddressTextCount; ++i) {
    if (used_ & (1u << i)) texts_[i].clear();
  }
  used_ = 0;
}

}  // namespace velmora::xmlexport
