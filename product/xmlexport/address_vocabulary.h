// Which columns are address fields, and where each goes: the caption
// vocabulary of the address blocks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::xmlexport {

// The eight address texts of a record, in the order their blocks are written.
enum class AddressText : int {
  kNameBilling,               // Address, Billing, Name
  kNameShipping,              // Address, Shipping, Name
  kTransactionBilling,        // Address, Billing, Transaction
  kTransactionShipping,       // Address, Shipping, Transaction
  kNameBillingLines,          // Address_Lines, Billing, Name
  kNameShippingLines,         // Address_Lines, Shipping, Name
  kTransactionBillingLines,   // Address_Lines, Billing, Transaction
  kTransactionShippingLines,  // Address_Lines, Shipping, Transaction
};
inline constexpr int kAddressTextCount = 8;

struct AddressBlockKind {
  std::string_view block;   // "Address" or "Address_Lines"
  std::string_view type;    // "Billing" or "Shipping"
  std::string_view source;  // "Name" or "Transaction"
};
const AddressBlockKind& BlockKindOf(AddressText text);

struct AddressRoute {
  AddressText text;
  std::string element;  // "Street1", "Line3", ...
};

// Where the field of this caption (trimmed, upper-cased) goes in a record of
// this record set; empty when it is not an address field there.
std::optional<AddressRoute> FindAddressRoute(std::string_view caption, std::string_view recordSetName);

}  // namespace velmora::xmlexport
