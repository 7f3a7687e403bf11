/*
 * Decides which address text and which XML element a column caption belongs to. FindAddressRoute
 * first looks for the whole caption among the structured captions, where the record set may change
 * or cancel the route, and then tries the caption as a line prefix plus a digit. BlockKindOf
 * serves the writing side: it gives the block name, type and source for an address text.
 * Everything rests on constant tables, so there is no state to set up and no order of calls to
 * keep.
 */
#include "product/xmlexport/address_vocabulary.h"

#include <array>

namespace velmora::xmlexport {
namespace {

using T = AddressText;

// How the record set changes a caption's route.
enum class RecordSetRule {
  // The route in the table holds whatever the record set is. It is also the default of
  // StructuredCaption, so a row without a fourth value gets this rule.
  kAny,
  // Not an address field in the record sets "Name" and "Employee", where it is
  // an ordinary field of the record.
  kNotInNamesOrEmployees,
  // Goes to the billing address of the name in the record set "Employee".
  kNameAddressForEmployees,
};

// One row ties an exact caption to the address text that collects it and the element that wraps
// its value. Several captions may share a text and an element: "ZIP" and "POSTAL_CODE" both give
// Postal_Code. If one record has both columns, the collector appends two elements, as nothing here
// merges them.
struct StructuredCaption {
  std::string_view caption;
  AddressText text;
  std::string_view element;
  RecordSetRule rule = RecordSetRule::kAny;
};

// Captions are compared as they stand, so rows must be in upper case and without outer spaces, in
// the form callers pass. Similar names can lead to different addresses: "SHIPPING_STREET_1"
// belongs to the name, while "SHIP_STREET_1" belongs to the transaction. The search stops at the
// first match, so a second row with the same caption would have no effect. The employee rule
// stands on the street, city, state and postal code rows of the transaction's billing address; its
// country rows keep their route in every record set.
constexpr StructuredCaption kStructuredCaptions[] = {
    // Billing address of the name.
    {"ADDRESSED_TO", T::kNameBilling, "Salutation1"},
    {"TRANSACTION_NAME_SALUTATION", T::kNameBilling, "Salutation1"},
    {"NAME_SALUTATION", T::kNameBilling, "Salutation1"},
    {"BILLING_SALUTATION_1", T::kNameBilling, "Salutation1"},
    {"ADDRESSED_TO_2", T::kNameBilling, "Salutation2"},
    {"TRANSACTION_NAME_SALUTATION_2", T::kNameBilling, "Salutation2"},
    {"NAME_SALUTATION_2", T::kNameBilling, "Salutation2"},
    {"BILLING_SALUTATION_2", T::kNameBilling, "Salutation2"},
    {"TRANSACTION_NAME_STREET_1", T::kNameBilling, "Street1"},
    {"NAME_STREET", T::kNameBilling, "Street1"},
    {"NAME_STREET_1", T::kNameBilling, "Street1"},
    {"NAME_STREET1", T::kNameBilling, "Street1"},
    {"BILLING_STREET_1", T::kNameBilling, "Street1"},
    {"TRANSACTION_NAME_STREET_2", T::kNameBilling, "Street2"},
    {"NAME_STREET_2", T::kNameBilling, "Street2"},
    {"NAME_STREET2", T::kNameBilling, "Street2"},
    {"BILLING_STREET_2", T::kNameBilling, "Street2"},
    {"TRANSACTION_NAME_CITY", T::kNameBilling, "City"},
    {"NAME_CITY", T::kNameBilling, "City"},
    {"BILLING_CITY", T::kNameBilling, "City"},
    {"TRANSACTION_NAME_STATE", T::kNameBilling, "State"},
    {"NAME_STATE", T::kNameBilling, "State"},
    {"BILLING_STATE", T::kNameBilling, "State"},
    {"TRANSACTION_NAME_ZIP", T::kNameBilling, "Postal_Code"},
    {"NAME_ZIP", T::kNameBilling, "Postal_Code"},
    {"TRANSACTION_NAME_POSTAL_CODE", T::kNameBilling, "Postal_Code"},
    {"NAME_POSTAL_CODE", T::kNameBilling, "Postal_Code"},
    {"BILLING_ZIP", T::kNameBilling, "Postal_Code"},
    {"TRANSACTION_NAME_COUNTRY", T::kNameBilling, "Country"},
    {"NAME_COUNTRY", T::kNameBilling, "Country"},
    {"BILLING_COUNTRY", T::kNameBilling, "Country"},
    {"TRANSACTION_NAME_COUNTRY_CALCULATED", T::kNameBilling, "Country_Calculated"},
    {"NAME_COUNTRY_CALCULATED", T::kNameBilling, "Country_Calculated"},
    {"NAME_COUNTRY_IMPUTED", T::kNameBilling, "Country_Calculated"},
    {"BILLING_COUNTRY_IMPUTED", T::kNameBilling, "Country_Calculated"},

    // Shipping address of the name.
    {"SADDRESSED_TO", T::kNameShipping, "Salutation1"},
    {"NAME_SHIP_SALUTATION", T::kNameShipping, "Salutation1"},
    {"NAME_SHIPPING_SALUTATION", T::kNameShipping, "Salutation1"},
    {"TRANSACTION_NAME_SHIPPING_SALUTATION", T::kNameShipping, "Salutation1"},
    {"NAME_SHIPPING_SALUTATION_1", T::kNameShipping, "Salutation1"},
    {"TRANSACTION_NAME_SHIPPING_SALUTATION_1", T::kNameShipping, "Salutation1"},
    {"SHIPPING_SALUTATION_1", T::kNameShipping, "Salutation1"},
    {"SADDRESSED_TO_2", T::kNameShipping, "Salutation2"},
    {"NAME_SHIP_SALUTATION_2", T::kNameShipping, "Salutation2"},
    {"NAME_SHIPPING_SALUTATION_2", T::kNameShipping, "Salutation2"},
    {"TRANSACTION_NAME_SHIPPING_SALUTATION_2", T::kNameShipping, "Salutation2"},
    {"SHIPPING_SALUTATION_2", T::kNameShipping, "Salutation2"},
    {"TRANSACTION_NAME_SHIPPING_STREET_1", T::kNameShipping, "Street1"},
    {"NAME_SHIPPING_STREET_1", T::kNameShipping, "Street1"},
    {"NAME_SHIP_STREET_1", T::kNameShipping, "Street1"},
    {"SHIPPING_STREET_1", T::kNameShipping, "Street1"},
    {"TRANSACTION_NAME_SHIPPING_STREET_2", T::kNameShipping, "Street2"},
    {"NAME_SHIPPING_STREET_2", T::kNameShipping, "Street2"},
    {"NAME_SHIP_STREET_2", T::kNameShipping, "Street2"},
    {"SHIPPING_STREET_2", T::kNameShipping, "Street2"},
    {"TRANSACTION_NAME_SHIPPING_CITY", T::kNameShipping, "City"},
    {"NAME_SHIPPING_CITY", T::kNameShipping, "City"},
    {"NAME_SHIP_CITY", T::kNameShipping, "City"},
    {"SHIPPING_CITY", T::kNameShipping, "City"},
    {"TRANSACTION_NAME_SHIPPING_STATE", T::kNameShipping, "State"},
    {"NAME_SHIPPING_STATE", T::kNameShipping, "State"},
    {"NAME_SHIP_STATE", T::kNameShipping, "State"},
    {"SHIPPING_STATE", T::kNameShipping, "State"},
    {"TRANSACTION_NAME_SHIPPING_ZIP", T::kNameShipping, "Postal_Code"},
    {"NAME_SHIPPING_ZIP", T::kNameShipping, "Postal_Code"},
    {"NAME_SHIP_ZIP", T::kNameShipping, "Postal_Code"},
    {"SHIPPING_ZIP", T::kNameShipping, "Postal_Code"},
    {"TRANSACTION_NAME_SHIPPING_COUNTRY", T::kNameShipping, "Country"},
    {"NAME_SHIPPING_COUNTRY", T::kNameShipping, "Country"},
    {"NAME_SHIP_COUNTRY", T::kNameShipping, "Country"},
    {"SHIPPING_COUNTRY", T::kNameShipping, "Country"},
    {"TRANSACTION_NAME_SHIPPING_COUNTRY_CALCULATED", T::kNameShipping, "Country_Calculated"},
    {"NAME_SHIPPING_COUNTRY_CALCULATED", T::kNameShipping, "Country_Calculated"},
    {"NAME_SHIPPING_COUNTRY_IMPUTED", T::kNameShipping, "Country_Calculated"},
    {"NAME_SHIP_COUNTRY_CALCULATED", T::kNameShipping, "Country_Calculated"},
    {"NAME_SHIP_COUNTRY_IMPUTED", T::kNameShipping, "Country_Calculated"},
    {"SHIPPING_COUNTRY_IMPUTED", T::kNameShipping, "Country_Calculated"},

    // Billing address of the transaction.
    {"TRANSACTION_SALUTATION", T::kTransactionBilling, "Salutation1"},
    {"TRANSACTION_SALUTATION1", T::kTransactionBilling, "Salutation1"},
    {"TRANSACTION_SALUTATION_1", T::kTransactionBilling, "Salutation1"},
    {"SALUTATION_1", T::kTransactionBilling, "Salutation1"},
    {"SALUTATION1", T::kTransactionBilling, "Salutation1"},
    {"SALUTATION", T::kTransactionBilling, "Salutation1", RecordSetRule::kNotInNamesOrEmployees},
    {"TRANSACTION_SALUTATION_2", T::kTransactionBilling, "Salutation2"},
    {"SALUTATION_2", T::kTransactionBilling, "Salutation2"},
    {"SALUTATION2", T::kTransactionBilling, "Salutation2"},
    {"TRANSACTION_STREET", T::kTransactionBilling, "Street1", RecordSetRule::kNameAddressForEmployees},
    {"TRANSACTION_STREET1", T::kTransactionBilling, "Street1", RecordSetRule::kNameAddressForEmployees},
    {"TRANSACTION_STREET_1", T::kTransactionBilling, "Street1", RecordSetRule::kNameAddressForEmployees},
    {"STREET", T::kTransactionBilling, "Street1", RecordSetRule::kNameAddressForEmployees},
    {"STREET1", T::kTransactionBilling, "Street1", RecordSetRule::kNameAddressForEmployees},
    {"STREET_1", T::kTransactionBilling, "Street1", RecordSetRule::kNameAddressForEmployees},
    {"TRANSACTION_STREET2", T::kTransactionBilling, "Street2", RecordSetRule::kNameAddressForEmployees},
    {"TRANSACTION_STREET_2", T::kTransactionBilling, "Street2", RecordSetRule::kNameAddressForEmployees},
    {"STREET2", T::kTransactionBilling, "Street2", RecordSetRule::kNameAddressForEmployees},
    {"STREET_2", T::kTransactionBilling, "Street2", RecordSetRule::kNameAddressForEmployees},
    {"TRANSACTION_CITY", T::kTransactionBilling, "City", RecordSetRule::kNameAddressForEmployees},
    {"CITY", T::kTransactionBilling, "City", RecordSetRule::kNameAddressForEmployees},
    {"TRANSACTION_STATE", T::kTransactionBilling, "State", RecordSetRule::kNameAddressForEmployees},
    {"STATE", T::kTransactionBilling, "State", RecordSetRule::kNameAddressForEmployees},
    {"TRANSACTION_ZIP", T::kTransactionBilling, "Postal_Code", RecordSetRule::kNameAddressForEmployees},
    {"TRANSACTION_POSTAL_CODE", T::kTransactionBilling, "Postal_Code", RecordSetRule::kNameAddressForEmployees},
    {"ZIP", T::kTransactionBilling, "Postal_Code", RecordSetRule::kNameAddressForEmployees},
    {"POSTAL_CODE", T::kTransactionBilling, "Postal_Code", RecordSetRule::kNameAddressForEmployees},
    {"TRANSACTION_COUNTRY", T::kTransactionBilling, "Country"},
    {"COUNTRY", T::kTransactionBilling, "Country"},
    {"TRANSACTION_COUNTRY_CALCULATED", T::kTransactionBilling, "Country_Calculated"},
    {"COUNTRY_CALCULATED", T::kTransactionBilling, "Country_Calculated"},
    {"COUNTRY_IMPUTED", T::kTransactionBilling, "Country_Calculated"},

    // Shipping address of the transaction.
    {"TRANSACTION_SHIP_SALUTATION", T::kTransactionShipping, "Salutation1"},
    {"TRANSACTION_SHIP_SALUTATION1", T::kTransactionShipping, "Salutation1"},
    {"TRANSACTION_SHIP_SALUTATION_1", T::kTransactionShipping, "Salutation1"},
    {"SHIP_SALUTATION_1", T::kTransactionShipping, "Salutation1"},
    {"SHIP_SALUTATION1", T::kTransactionShipping, "Salutation1"},
    {"SHIP_SALUTATION", T::kTransactionShipping, "Salutation1"},
    {"TRANSACTION_SHIP_SALUTATION2", T::kTransactionShipping, "Salutation2"},
    {"TRANSACTION_SHIP_SALUTATION_2", T::kTransactionShipping, "Salutation2"},
    {"SHIP_SALUTATION_2", T::kTransactionShipping, "Salutation2"},
    {"SHIP_SALUTATION2", T::kTransactionShipping, "Salutation2"},
    {"TRANSACTION_SHIP_STREET", T::kTransactionShipping, "Street1"},
    {"TRANSACTION_SHIP_STREET1", T::kTransactionShipping, "Street1"},
    {"TRANSACTION_SHIP_STREET_1", T::kTransactionShipping, "Street1"},
    {"SHIP_STREET", T::kTransactionShipping, "Street1"},
    {"SHIP_STREET1", T::kTransactionShipping, "Street1"},
    {"SHIP_STREET_1", T::kTransactionShipping, "Street1"},
    {"TRANSACTION_SHIP_STREET2", T::kTransactionShipping, "Street2"},
    {"TRANSACTION_SHIP_STREET_2", T::kTransactionShipping, "Street2"},
    {"SHIP_STREET2", T::kTransactionShipping, "Street2"},
    {"SHIP_STREET_2", T::kTransactionShipping, "Street2"},
    {"TRANSACTION_SHIP_CITY", T::kTransactionShipping, "City"},
    {"SHIP_CITY", T::kTransactionShipping, "City"},
    {"TRANSACTION_SHIP_STATE", T::kTransactionShipping, "State"},
    {"SHIP_STATE", T::kTransactionShipping, "State"},
    {"TRANSACTION_SHIP_ZIP", T::kTransactionShipping, "Postal_Code"},
    {"TRANSACTION_SHIP_POSTAL_CODE", T::kTransactionShipping, "Postal_Code"},
    {"SHIP_ZIP", T::kTransactionShipping, "Postal_Code"},
    {"SHIP_POSTAL_CODE", T::kTransactionShipping, "Postal_Code"},
    {"TRANSACTION_SHIP_COUNTRY", T::kTransactionShipping, "Country"},
    {"SHIP_COUNTRY", T::kTransactionShipping, "Country"},
    {"TRANSACTION_SHIP_COUNTRY_CALCULATED", T::kTransactionShipping, "Country_Calculated"},
    {"SHIP_COUNTRY_CALCULATED", T::kTransactionShipping, "Country_Calculated"},
};

// Address lines: the prefix followed by one digit n from 1 to 5 goes to the
// element "Line" n.
struct LineCaptionPrefix {
  // Holds the caption without its digit, including the closing underscore. FindAddressRoute
  // compares it with everything before the last character, so a prefix written without the
  // underscore would not match "BILL_1".
  std::string_view prefix;
  AddressText text;
};

// A prefix must equal the rest of the caption, not just begin it, so the order of these rows does
// not matter. "BILLING_ADDRESS_3" becomes "BILLING_ADDRESS_" and goes to the lines of the name,
// while "BILLING_3" becomes "BILLING_" and goes to those of the transaction. With a test for the
// beginning only, "BILLING_" would match both.
constexpr LineCaptionPrefix kLineCaptionPrefixes[] = {
    {"NAME_BILL_", T::kNameBillingLines},
    {"NAME_BILLING_", T::kNameBillingLines},
    {"BILLING_ADDRESS_", T::kNameBillingLines},
    {"NAME_SHIP_", T::kNameShippingLines},
    {"NAME_SHIPPING_", T::kNameShippingLines},
    {"SHIPPING_ADDRESS_", T::kNameShippingLines},
    {"TRANSACTION_BILLING_", T::kTransactionBillingLines},
    {"BILLING_", T::kTransactionBillingLines},
    {"BILL_", T::kTransactionBillingLines},
    {"TRANSACTION_SHIPPING_", T::kTransactionShippingLines},
    {"SHIPPING_", T::kTransactionShippingLines},
    {"SHIP_", T::kTransactionShippingLines},
};

// Indexed by the numeric value of AddressText, so the rows must stay in the order of its
// enumerators. The collector also walks the texts by this index, which makes the row order the
// order of the blocks in the output. A new address text needs its row at the same position: too
// many rows do not compile, but a missing last row does and leaves its values blank.
constexpr AddressBlockKind kBlockKinds[kAddressTextCount] = {
    {"Address", "Billing", "Name"},
    {"Address", "Shipping", "Name"},
    {"Address", "Billing", "Transaction"},
    {"Address", "Shipping", "Transaction"},
    {"Address_Lines", "Billing", "Name"},
    {"Address_Lines", "Shipping", "Name"},
    {"Address_Lines", "Billing", "Transaction"},
    {"Address_Lines", "Shipping", "Transaction"},
};

}  // namespace

// The reference points into a constant table and stays valid for the whole run. The index is not
// checked, so the argument must be one of the texts that have a row.
const AddressBlockKind& BlockKindOf(AddressText text) { return kBlockKinds[static_cast<int>(text)]; }

// Returns a route that owns its element name, so a caller can keep it for a whole column after the
// caption is gone. An empty result means that the field is not an address field in this record
// set. The structured table is scanned row by row, which makes one lookup per column cheaper than
// one per value.
std::optional<AddressRoute> FindAddressRoute(std::string_view caption, std::string_view recordSetName) {
  for (const StructuredCaption& entry : kStructuredCaptions) {
    if (entry.caption != caption) continue;
    switch (entry.rule) {
      // Returning here ends the whole search, so the caption is not tried as an address line
      // either. For "SALUTATION" the record set "Name" gives no route, while "SALUTATION_1" has no
      // such rule and is still routed there.
      case RecordSetRule::kNotInNamesOrEmployees:
        if (recordSetName == "Name" || recordSetName == "Employee") return std::nullopt;
        break;
      case RecordSetRule::kNameAddressForEmployees:
        // Only the address text changes and the element stays: "CITY" gives City in the name's
        // billing address for "Employee", and City in the transaction's billing address for
        // "Name". The record set name is compared exactly, including case.
        if (recordSetName == "Employee") return AddressRoute{T::kNameBilling, std::string(entry.element)};
        break;
      case RecordSetRule::kAny: break;
    }
    return AddressRoute{entry.text, std::string(entry.element)};
  }
  // Must come before back(), which is undefined on an empty view. It also keeps size() - 1 below
  // from wrapping around.
  if (caption.empty()) return std::nullopt;
  const char digit = caption.back();
  // Only the last character counts as the digit. "BILL_6" and "BILL_" stop here, while "BILL_12"
  // passes with 2 and then fails because "BILL_1" is not a prefix in the table.
  if (digit < '1' || digit > '5') return std::nullopt;
  const std::string_view prefix = caption.substr(0, caption.size() - 1);
  for (const LineCaptionPrefix& entry : kLineCaptionPrefixes) {
    // The digit goes into the element name as a character, so "SHIP_4" gives Line4 in the
    // transaction's shipping lines. The std::string is needed for this, because adding a char to a
    // bare literal would move a pointer instead of joining text.
    if (entry.prefix == prefix) return AddressRoute{entry.text, std::string("Line") + digit};
  }
  return std::nullopt;
}

}  // namespace velmora::xmlexport
