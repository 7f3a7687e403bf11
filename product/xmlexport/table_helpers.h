// Compact texts the bridge writes into some columns, expanded to XML: a list
// of tax-law and payroll-item references, and a small table of a header line
// and data lines with columns separated by colons.
#pragma once

#include <string>
#include <string_view>

namespace velmora::xmlexport {

// "T=12,PI=34" gives LF "<Law_ID>12</Law_ID><Payroll_Item_ID>34</Payroll_Item_ID>" LF.
// Items are separated by ","; the kind before the first "=" is compared
// exactly ("T", "PI"), other kinds are skipped; an item without "=" is all
// kind. Identifiers are escaped.
std::string TaxLawsXml(std::string_view taxLaws);

// The table's header line names the columns ("Item" becomes "Name"); each
// further line becomes LF "<fieldName>", then LF "<column>" value "</column>"
// for every column, then LF "</fieldName>"; all rows are followed by one LF.
// Lines are separated by LF alone; a table without any LF gives "". Values are
// escaped; fieldName and the column names are made valid element names
// (MakeXmlName), an empty column name "Field_" and its number, an empty
// fieldName "Row".
std::string TableXml(std::string_view fieldName, std::string_view table);

}  // namespace velmora::xmlexport
