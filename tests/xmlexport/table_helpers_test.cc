// The tax-law and colon-table helpers.
#include "product/xmlexport/table_helpers.h"

#include <gtest/gtest.h>

namespace velmora::xmlexport {
namespace {

TEST(TaxLawsXml, LawsAndPayrollItemsBetweenTwoLineFeeds) {
  const struct {
    std::string laws, xml;
  } cases[] = {
      {"T=12,PI=34", "\n<Law_ID>12</Law_ID><Payroll_Item_ID>34</Payroll_Item_ID>\n"},
      {"", "\n\n"},
      {"T", "\n<Law_ID></Law_ID>\n"},  // without "=": all kind, no identifier
      {"PI", "\n<Payroll_Item_ID></Payroll_Item_ID>\n"},
      {"X", "\n\n"},
      {"t=1,pi=2", "\n\n"},   // kinds are compared exactly
      {" T=1,T =2", "\n\n"},  // and not trimmed
      {"T=1,,X=9,T=2", "\n<Law_ID>1</Law_ID><Law_ID>2</Law_ID>\n"},
      {"T=a=b", "\n<Law_ID>a=b</Law_ID>\n"},  // split at the first "="
      {"T=<1>&", "\n<Law_ID>&lt;1&gt;&amp;</Law_ID>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TaxLawsXml(c.laws), c.xml) << c.laws;
}

TEST(TableXml, EachLineARowOfColumnElements) {
  const struct {
    std::string field, table, xml;
  } cases[] = {
      {"EARNINGS_ITEM", "Item:Amount\nFICA:12.5",
       "\n<EARNINGS_ITEM>\n<Name>FICA</Name>\n<Amount>12.5</Amount>\n</EARNINGS_ITEM>\n"},
      {"R", "A:B\n1", "\n<R>\n<A>1</A>\n<B></B>\n</R>\n"},                 // a missing value is empty
      {"R", "A\n1:2:3", "\n<R>\n<A>1</A>\n</R>\n"},                        // extra values are dropped
      {"R", "A\nx\ny\n", "\n<R>\n<A>x</A>\n</R>\n<R>\n<A>y</A>\n</R>\n"},  // no row after the last LF
      {"R", "A\n\ny", "\n<R>\n<A></A>\n</R>\n<R>\n<A>y</A>\n</R>\n"},      // an empty line inside is a row
      {"R", "A\n", "\n"},
      {"R", "Item:Amount", ""},  // no line feed at all
      {"R", "", ""},
      {"R", "A\r\n1\r\n2", "\n<R>\n<A_>1&#13;</A_>\n</R>\n<R>\n<A_>2</A_>\n</R>\n"},  // a CR stays with its line
      {"R", "A\n<&>", "\n<R>\n<A>&lt;&amp;&gt;</A>\n</R>\n"},                         // values are escaped
      {"Bank Row", "Item Name::Rate %\n1:2:3",
       "\n<Bank_Row>\n<Item_Name>1</Item_Name>\n<Field_2>2</Field_2>\n<Rate__>3</Rate__>\n</Bank_Row>\n"},
      {"", "A\n1", "\n<Row>\n<A>1</A>\n</Row>\n"},
      {"R", "\n1", "\n<R>\n</R>\n"},  // an empty header has no columns
      {"R", "Item:Items\nx:y", "\n<R>\n<Name>x</Name>\n<Items>y</Items>\n</R>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TableXml(c.field, c.table), c.xml) << c.table;
}

}  // namespace
}  // namespace velmora::xmlexport
