// The address columns of a record: where each caption goes, the record-set
// rules, and the blocks in their fixed order.
#include "product/xmlexport/address_collector.h"

#include <gtest/gtest.h>

namespace velmora::xmlexport {
namespace {

// The block a single field makes, without its fixed lines.
std::string BlockOf(const char* caption, const char* record_set) {
  // A new collector for each call keeps one caption's value out of the next result.
  // RouteAddressField returns false for a caption that is not an address column, and that is shown
  // as an empty string.
  AddressCollector collector;
  if (!collector.RouteAddressField(caption, "v", record_set)) return "";
  return collector.BuildAddressBlocks();
}

// Builds the expected text with the value v, the same one BlockOf routes, so the two must change
// together. A blank line stands between the elements and the closing tag.
std::string Block(const char* kind, const char* type, const char* source, const char* element) {
  return std::string("<") + kind + ">\n<Type>" + type + "</Type>\n<Source>" + source + "</Source>\n<" + element +
         ">v</" + element + ">\n\n</" + kind + ">\n";
}

TEST(AddressCollector, EachCaptionGoesToItsTextAndElement) {
  // The caption alone decides the block in most rows. One without a number means the first
  // element, so STREET gives Street1. Small differences count: BILLING_ADDRESS_2 belongs to the
  // name's address lines, BILLING_2 to the transaction's. Line numbers run from 1 to 5 and must be
  // a single digit, so BILLING_0, SHIP_6 and BILLING_12 are not taken.
  const struct {
    const char* caption;
    const char* record_set;
    std::string expected;
  } cases[] = {
      // One caption of every text, and the rows of the structured tables.
      {"NAME_STREET_1", "GL_Target", Block("Address", "Billing", "Name", "Street1")},
      {"ADDRESSED_TO_2", "GL_Target", Block("Address", "Billing", "Name", "Salutation2")},
      {"NAME_COUNTRY_IMPUTED", "GL_Target", Block("Address", "Billing", "Name", "Country_Calculated")},
      {"TRANSACTION_NAME_POSTAL_CODE", "GL_Target", Block("Address", "Billing", "Name", "Postal_Code")},
      {"SADDRESSED_TO", "GL_Target", Block("Address", "Shipping", "Name", "Salutation1")},
      {"NAME_SHIP_ZIP", "GL_Target", Block("Address", "Shipping", "Name", "Postal_Code")},
      {"NAME_SHIP_COUNTRY_IMPUTED", "GL_Target", Block("Address", "Shipping", "Name", "Country_Calculated")},
      {"STREET", "GL_Target", Block("Address", "Billing", "Transaction", "Street1")},
      {"SALUTATION1", "Name", Block("Address", "Billing", "Transaction", "Salutation1")},
      {"COUNTRY_IMPUTED", "GL_Target", Block("Address", "Billing", "Transaction", "Country_Calculated")},
      {"SHIP_SALUTATION", "GL_Target", Block("Address", "Shipping", "Transaction", "Salutation1")},
      {"TRANSACTION_SHIP_POSTAL_CODE", "GL_Target", Block("Address", "Shipping", "Transaction", "Postal_Code")},
      {"SHIP_COUNTRY_CALCULATED", "GL_Target", Block("Address", "Shipping", "Transaction", "Country_Calculated")},
      // Address lines: the digit picks the line.
      {"NAME_BILLING_3", "GL_Target", Block("Address_Lines", "Billing", "Name", "Line3")},
      {"BILLING_ADDRESS_2", "GL_Target", Block("Address_Lines", "Billing", "Name", "Line2")},
      {"NAME_SHIP_1", "GL_Target", Block("Address_Lines", "Shipping", "Name", "Line1")},
      {"SHIPPING_ADDRESS_4", "GL_Target", Block("Address_Lines", "Shipping", "Name", "Line4")},
      {"BILLING_2", "GL_Target", Block("Address_Lines", "Billing", "Transaction", "Line2")},
      {"BILL_1", "GL_Target", Block("Address_Lines", "Billing", "Transaction", "Line1")},
      {"SHIP_5", "GL_Target", Block("Address_Lines", "Shipping", "Transaction", "Line5")},
      {"TRANSACTION_SHIPPING_1", "GL_Target", Block("Address_Lines", "Shipping", "Transaction", "Line1")},
      // Not address fields.
      {"SHIP_6", "GL_Target", ""},
      {"BILLING_0", "GL_Target", ""},
      {"BILLING_12", "GL_Target", ""},
      {"NAME", "GL_Target", ""},
      {"name_city", "GL_Target", ""},  // captions arrive upper-cased; nothing else matches
      {"SHIP_DATE", "GL_Target", ""},
      {"", "GL_Target", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BlockOf(c.caption, c.record_set), c.expected) << c.caption;
}

TEST(AddressCollector, RecordSetsChangeTheSalutationAndTheEmployeeStreet) {
  // Two rules depend on the record set. SALUTATION is not an address field in Name and Employee,
  // though numbered forms such as SALUTATION_2 still are. In Employee, the street, city, state and
  // postal code columns move from the transaction's block to the name's, while country and
  // salutation stay. The record set is compared with its case, so employee in lower case gets the
  // ordinary routing.
  const struct {
    const char* caption;
    const char* record_set;
    std::string expected;
  } cases[] = {
      {"SALUTATION", "Name", ""},
      {"SALUTATION", "Employee", ""},
      {"SALUTATION", "GL_Target", Block("Address", "Billing", "Transaction", "Salutation1")},
      {"SALUTATION", "Account", Block("Address", "Billing", "Transaction", "Salutation1")},
      {"STREET", "Employee", Block("Address", "Billing", "Name", "Street1")},
      {"STREET_2", "Employee", Block("Address", "Billing", "Name", "Street2")},
      {"CITY", "Employee", Block("Address", "Billing", "Name", "City")},
      {"STATE", "Employee", Block("Address", "Billing", "Name", "State")},
      {"ZIP", "Employee", Block("Address", "Billing", "Name", "Postal_Code")},
      {"TRANSACTION_POSTAL_CODE", "Employee", Block("Address", "Billing", "Name", "Postal_Code")},
      // The salutation, country rows and the other record sets keep their text.
      {"SALUTATION_2", "Employee", Block("Address", "Billing", "Transaction", "Salutation2")},
      {"COUNTRY", "Employee", Block("Address", "Billing", "Transaction", "Country")},
      {"COUNTRY_CALCULATED", "Employee", Block("Address", "Billing", "Transaction", "Country_Calculated")},
      {"CITY", "Name", Block("Address", "Billing", "Transaction", "City")},
      {"CITY", "employee", Block("Address", "Billing", "Transaction", "City")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlockOf(c.caption, c.record_set), c.expected) << c.caption << " in " << c.record_set;
}

TEST(AddressCollector, BlocksInTableOrderElementsInColumnOrderNothingMerged) {
  // One collector takes all the columns of a record and is emptied for the next. Before any column
  // is routed it gives an empty string, not an empty block.
  AddressCollector collector;
  EXPECT_EQ(collector.BuildAddressBlocks(), "");
  // Columns in an order unlike the blocks': shipping lines first.
  collector.RouteAddressField("SHIP_2", "b", "GL_Target");
  collector.RouteAddressField("NAME_CITY", "Eugene", "GL_Target");
  // An empty value still makes an element, so the output has an empty Street1 and the column is
  // not dropped.
  collector.RouteAddressField("NAME_STREET_1", "", "GL_Target");
  // NAME_STREET and NAME_STREET_1 both map to Street1. The second value neither replaces nor joins
  // the first; the element appears twice, in the order of arrival.
  collector.RouteAddressField("NAME_STREET", "dup", "GL_Target");
  collector.RouteAddressField("SHIP_1", "a", "GL_Target");
  // Blocks follow a fixed order, so the billing address comes first although a shipping line was
  // routed before it. Inside a block the arrival order holds: SHIP_2 came before SHIP_1, so Line2
  // stands above Line1. Blocks that received no value are left out.
  EXPECT_EQ(collector.BuildAddressBlocks(),
            "<Address>\n<Type>Billing</Type>\n<Source>Name</Source>\n"
            "<City>Eugene</City>\n<Street1></Street1>\n<Street1>dup</Street1>\n\n</Address>\n"
            "<Address_Lines>\n<Type>Shipping</Type>\n<Source>Transaction</Source>\n"
            "<Line2>b</Line2>\n<Line1>a</Line1>\n\n</Address_Lines>\n");
  // Clear drops the values collected so far; without it, those of one record would appear again in
  // the next record's blocks.
  collector.Clear();
  EXPECT_EQ(collector.BuildAddressBlocks(), "");
}

}  // namespace
}  // namespace velmora::xmlexport
