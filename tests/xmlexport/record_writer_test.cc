// The record writer: value treatments, custom fields, placement, address
// blocks at the record's end, and transaction grouping.
#include "product/xmlexport/record_writer.h"

#include <gtest/gtest.h>

#include "product/xmlexport/element_names.h"
#include "tests/xmlexport/memory_output.h"

namespace velmora::xmlexport {
namespace {

using xmlexport_test::MemoryDocument;
using xmlexport_test::Record;

// The output of a section's records, the last transaction closed.
std::string WriteRecords(const std::vector<std::string>& captions, const std::vector<std::vector<std::string>>& rows,
                         const std::string& record_set = "Row", bool transaction_mode = false) {
  const auto columns = ToElementName(Record(captions));
  RecordWriter writer(columns, record_set, transaction_mode);
  MemoryDocument document;
  TransactionState state;
  std::int32_t number = 0;
  for (const auto& row : rows) writer.WriteTransactionRecord(Record(row), ++number, state, document.out());
  RecordWriter::CloseTransaction(state, document.out());
  return document.text();
}

// One record of one field in record mode: the field's element line.
std::string FieldLine(const std::string& caption, const std::string& value) {
  const std::string text = WriteRecords({caption}, {{value}});
  const std::string head = "<Row>\n<Record_Set_Index>1</Record_Set_Index>\n";
  const std::string tail = "\n</Row>\r\n";
  if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + tail.size()) return "bad: " + text;
  return text.substr(head.size(), text.size() - head.size() - tail.size());
}

TEST(RecordWriter, ARecordIsOneBlockWithItsIndexFieldsAndAnEmptyLine) {
  EXPECT_EQ(WriteRecords({"NAME", "Amount"}, {{"Acme", "5.00"}, {"B&B", "7"}}, "Account"),
            "<Account>\n<Record_Set_Index>1</Record_Set_Index>\n<NAME>Acme</NAME>\n<Amount>5.00</Amount>\n\n"
            "</Account>\r\n"
            "<Account>\n<Record_Set_Index>2</Record_Set_Index>\n<NAME>B&amp;B</NAME>\n<Amount>7</Amount>\n\n"
            "</Account>\r\n");
}

// Tags are copied in fixed-size pieces: names on either side of that size,
// next to empty and short values, come out whole and nothing runs past them.
TEST(RecordWriter, LongAndShortElementNamesSideBySide) {
  std::vector<std::string> captions, values;
  std::string expected = "<Row>\n<Record_Set_Index>1</Record_Set_Index>\n";
  for (std::size_t length : {1, 27, 28, 29, 30, 31, 32, 60, 2}) {
    const std::string name = "N" + std::string(length - 1, 'a' + static_cast<char>(length % 26));
    const std::string value = length % 2 ? "" : "v&" + std::to_string(length);
    captions.push_back(name);
    values.push_back(value);
    expected += "<" + name + ">" + (value.empty() ? "" : "v&amp;" + std::to_string(length)) + "</" + name + ">\n";
  }
  expected += "\n</Row>\r\n";
  EXPECT_EQ(WriteRecords(captions, {values}), expected);
}

TEST(RecordWriter, ValueTreatmentsByCaption) {
  const struct {
    std::string caption, value, line;
  } cases[] = {
      // Dates of the listed captions, readable or not.
      {"DATE", "03/05/2009", "<DATE>2009-03-05</DATE>\n"},
      {"DATE", "3/5/09", "<DATE>2009-03-05</DATE>\n"},
      {"Service Date", "2009-03-05 14:07:09", "<Service_Date>2009-03-05</Service_Date>\n"},
      {"HIRE_DATE", "", "<HIRE_DATE></HIRE_DATE>\n"},
      {"Hire_Date", "", "<Hire_Date></Hire_Date>\n"},  // the name as spelled in the header
      {"DUE_DATE", "soon & later", "<DUE_DATE>soon &amp; later</DUE_DATE>\n"},
      {"PAY_END", "12/31/2009", "<PAY_END>2009-12-31</PAY_END>\n"},
      // Time stamps.
      {"LAST_MODIFIED", "03/05/2009 14:07:09", "<LAST_MODIFIED>2009-03-05T14:07:09</LAST_MODIFIED>\n"},
      {"MOD_TIME", "3/5/2009 2:07:09 PM", "<MOD_TIME>2009-03-05T14:07:09</MOD_TIME>\n"},
      {"MOD_TIME_STAMP", "03/05/2009", "<MOD_TIME_STAMP>2009-03-05T00:00:00</MOD_TIME_STAMP>\n"},
      {"LAST_MODIFIED", "never", "<LAST_MODIFIED>never</LAST_MODIFIED>\n"},
      // Any other caption holding DATE: only short texts with "/" or "-".
      {"CHECK_DATE", "03/05/2009", "<CHECK_DATE>2009-03-05</CHECK_DATE>\n"},
      {"CHECK_DATE", "2009-3-5", "<CHECK_DATE>2009-03-05</CHECK_DATE>\n"},
      {"CHECK_DATE", "20090305", "<CHECK_DATE>20090305</CHECK_DATE>\n"},
      {"CHECK_DATE", "3/5/09 10:00", "<CHECK_DATE>3/5/09 10:00</CHECK_DATE>\n"},  // 12 characters
      {"CHECK_DATE", "1-2-3", "<CHECK_DATE>1-2-3</CHECK_DATE>\n"},                // 5 characters
      {"CHECK_DATE", "a&b<c", "<CHECK_DATE>a&amp;b&lt;c</CHECK_DATE>\n"},
      {"CHANGED", "03/05/2009", "<CHANGED>03/05/2009</CHANGED>\n"},
      // Colon tables and tax laws.
      {"EARNINGS_ITEMS", "Item:Amount\nSalary:100",
       "<EARNINGS_ITEMS>\n<EARNINGS_ITEM>\n<Name>Salary</Name>\n<Amount>100</Amount>\n</EARNINGS_ITEM>\n"
       "</EARNINGS_ITEMS>\n"},
      {"Other Items", "Item\nx", "<Other_Items>\n<Other_Item>\n<Name>x</Name>\n</Other_Item>\n</Other_Items>\n"},
      {"OTHER_STATE_TAXES", "Item\nSDI",
       "<OTHER_STATE_TAXES>\n<OTHER_STATE_TAX>\n<Name>SDI</Name>\n"
       "</OTHER_STATE_TAX>\n</OTHER_STATE_TAXES>\n"},
      {"OTHER_TAXES", "Item\nx", "<OTHER_TAXES>\n<OTHER_TAX>\n<Name>x</Name>\n</OTHER_TAX>\n</OTHER_TAXES>\n"},
      {"DD_ITEMS", "Bank:Percent\nSierra:100",
       "<DD_ITEMS>\n<DD_Account>\n<Bank>Sierra</Bank>\n<Percent>100</Percent>\n"
       "</DD_Account>\n</DD_ITEMS>\n"},
      {"EARNINGS_ITEMS", "no table", "<EARNINGS_ITEMS></EARNINGS_ITEMS>\n"},
      {"IMPACTS_LAWS", "T=1,PI=4",
       "<IMPACTS_LAWS>\n<Law_ID>1</Law_ID><Payroll_Item_ID>4</Payroll_Item_ID>\n</IMPACTS_LAWS>\n"},
      // Markup kept as it is, when it is markup.
      {"LINKS", "<Link><Id>4</Id></Link>", "<LINKS><Link><Id>4</Id></Link></LINKS>\n"},
      {"LINKED_TARGETS", "<a/><b x='1'/>", "<LINKED_TARGETS><a/><b x='1'/></LINKED_TARGETS>\n"},
      {"LINKS", "a < b", "<LINKS>a &lt; b</LINKS>\n"},
      // A carriage return as a reference, where a reader would make it a line feed; between
      // attributes, where a reference cannot stand, as a blank.
      {"LINKS", "<a>x\r\ny\r</a>\r", "<LINKS><a>x&#13;\ny&#13;</a>&#13;</LINKS>\n"},
      {"LINKS", "<a\r\nid='1\r2'\r/><b\rc=\"\r>\"></b\r\n>",
       "<LINKS><a \nid='1&#13;2' /><b c=\"&#13;>\"></b \n></LINKS>\n"},
      // Tax lines lose one bracket at each end.
      {"TAX_LINE", "<W-2: Box 1>", "<TAX_LINE>W-2: Box 1</TAX_LINE>\n"},
      {"TAX_LINE", "<<x>>", "<TAX_LINE>&lt;x&gt;</TAX_LINE>\n"},
      {"TAX_FORM_NAME", "<1099<MISC>", "<TAX_FORM_NAME>1099&lt;MISC</TAX_FORM_NAME>\n"},
      {"TAX_LINE", "Box 1", "<TAX_LINE>Box 1</TAX_LINE>\n"},
      // Everything else is escaped; wrapped texts arrive unwrapped.
      {"TRANS_ID", "7&", "<TRANS_ID>7&amp;</TRANS_ID>\n"},
      {"ACCOUNT_NUMBER", "=\"00123\"", "<ACCOUNT_NUMBER>00123</ACCOUNT_NUMBER>\n"},
      {"MEMO", "\"Caf\xC3\xA9\" <b>", "<MEMO>&quot;Caf&#233;&quot; &lt;b&gt;</MEMO>\n"},
      {"Amount ($)", "1", "<Amount____>1</Amount____>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldLine(c.caption, c.value), c.line) << c.caption << " " << c.value;
}

TEST(RecordWriter, CustomFieldsInRecordModeOnly) {
  const struct {
    std::string caption, value, line;
  } cases[] = {
      {"CF03_Region", "East",
       "<Custom_Field>\n<Index>03</Index>\n<Name>Region</Name>\n<Value>East</Value>\n"
       "</Custom_Field>\n"},
      {"CF01_Vendor Code", "V1",
       "<Custom_Field>\n<Index>01</Index>\n<Name>Vendor_Code</Name>\n<Value>V1</Value>\n"
       "</Custom_Field>\n"},
      {"CF01_R&D", "a<b",
       "<Custom_Field>\n<Index>01</Index>\n<Name>R&amp;D</Name>\n<Value>a&lt;b</Value>\n"
       "</Custom_Field>\n"},
      {"CF02_Start Date", "03/05/2009",
       "<Custom_Field>\n<Index>02</Index>\n<Name>Start_Date</Name>\n"
       "<Value>2009-03-05</Value>\n</Custom_Field>\n"},
      {"CF3_Region", "East", "<CF3_Region>East</CF3_Region>\n"},
      {"cf03_Region", "East", "<cf03_Region>East</cf03_Region>\n"},
      {"CF03_", "x", "<Custom_Field>\n<Index>03</Index>\n<Name></Name>\n<Value>x</Value>\n</Custom_Field>\n"},
      // Characters are counted, not bytes: an index of one letter outside ASCII is too short.
      {"CF\xC3\xA9_x", "v", "<CF__x>v</CF__x>\n"},
      {"CF\xC3\xA9\xE2\x82\xAC_Ort", "v",
       "<Custom_Field>\n<Index>&#233;&#8364;</Index>\n<Name>Ort</Name>\n<Value>v</Value>\n</Custom_Field>\n"},
      {"CF1\xC3\xA9_Z\xC3\xBCrich", "v",
       "<Custom_Field>\n<Index>1&#233;</Index>\n<Name>Z&#252;rich</Name>\n<Value>v</Value>\n</Custom_Field>\n"},
      {"CF1", "v", "<CF1>v</CF1>\n"},
      {"CF12", "v", "<CF12>v</CF12>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldLine(c.caption, c.value), c.line) << c.caption;
  // In transaction mode a custom field is a detail field like any other.
  EXPECT_EQ(WriteRecords({"TRANS_ID", "CF03_Region"}, {{"1", "East"}}, "GL_Target", true),
            "<Transaction>\n<Transaction_Properties>\n<TRANS_ID>1</TRANS_ID>\n\n</Transaction_Properties>\r\n"
            "<GL_Target>\n<Record_Set_Index>1</Record_Set_Index>\n<CF03_Region>East</CF03_Region>\n</GL_Target>\r\n"
            "</Transaction>\r\n");
}

TEST(RecordWriter, FieldsBeyondTheCaptionsAreIgnoredAndMissingOnesLeftOut) {
  EXPECT_EQ(WriteRecords({"A", "B"}, {{"1", "2", "3"}, {"4"}}),
            "<Row>\n<Record_Set_Index>1</Record_Set_Index>\n<A>1</A>\n<B>2</B>\n\n</Row>\r\n"
            "<Row>\n<Record_Set_Index>2</Record_Set_Index>\n<A>4</A>\n\n</Row>\r\n");
}

TEST(RecordWriter, AddressFieldsGoToBlocksAfterTheEmptyLine) {
  EXPECT_EQ(WriteRecords({"NAME_STREET_1", "NAME_CITY"}, {{"1 Elm", "Eugene"}}, "Name"),
            "<Name>\n<Record_Set_Index>1</Record_Set_Index>\n\n"
            "<Address>\n<Type>Billing</Type>\n<Source>Name</Source>\n<Street1>1 Elm</Street1>\n"
            "<City>Eugene</City>\n\n</Address>\n</Name>\r\n");
  // The salutation of a name list is an ordinary field, in another list an address part.
  EXPECT_EQ(WriteRecords({"SALUTATION"}, {{"Ms."}}, "Name"),
            "<Name>\n<Record_Set_Index>1</Record_Set_Index>\n<SALUTATION>Ms.</SALUTATION>\n\n</Name>\r\n");
  EXPECT_EQ(WriteRecords({"SALUTATION"}, {{"Ms."}}, "Account"),
            "<Account>\n<Record_Set_Index>1</Record_Set_Index>\n\n<Address>\n<Type>Billing</Type>\n"
            "<Source>Transaction</Source>\n<Salutation1>Ms.</Salutation1>\n\n</Address>\n</Account>\r\n");
}

const std::vector<std::string> kTransactionColumns = {"TRANS_ID", "DATE", "NUM", "NAME", "AMOUNT", "NAME_CITY"};

TEST(RecordWriter, TransactionModeGroupsRecordsByTheirId) {
  const std::string opening_properties =
      "<Transaction>\n<Transaction_Properties>\n<TRANS_ID>7</TRANS_ID>\n<DATE>2009-03-05</DATE>\n<NUM>12</NUM>\n"
      "<NAME>Acme</NAME>\n\n<Address>\n<Type>Billing</Type>\n<Source>Name</Source>\n<City>Eugene</City>\n\n"
      "</Address>\n</Transaction_Properties>\r\n";
  EXPECT_EQ(WriteRecords(kTransactionColumns,
                         {{"7", "03/05/2009", "12", "Acme", "5.00", "Eugene"},
                          // The same id written with a decimal zero: the same transaction.
                          {"7.0", "03/05/2009", "12", "Acme", "6.00", "Eugene"},
                          {"8", "03/06/2009", "13", "Bolt", "1.00", "Bend"}},
                         "GL_Target", true),
            opening_properties +
                "<GL_Target>\n<Record_Set_Index>1</Record_Set_Index>\n<NUM>12</NUM>\n<AMOUNT>5.00</AMOUNT>\n"
                "</GL_Target>\r\n"
                "<GL_Target>\n<Record_Set_Index>2</Record_Set_Index>\n<NUM>12</NUM>\n<AMOUNT>6.00</AMOUNT>\n"
                "</GL_Target>\r\n"
                "</Transaction>\r\n"
                "<Transaction>\n<Transaction_Properties>\n<TRANS_ID>8</TRANS_ID>\n<DATE>2009-03-06</DATE>\n"
                "<NUM>13</NUM>\n<NAME>Bolt</NAME>\n\n<Address>\n<Type>Billing</Type>\n<Source>Name</Source>\n"
                "<City>Bend</City>\n\n</Address>\n</Transaction_Properties>\r\n"
                "<GL_Target>\n<Record_Set_Index>3</Record_Set_Index>\n<NUM>13</NUM>\n<AMOUNT>1.00</AMOUNT>\n"
                "</GL_Target>\r\n"
                "</Transaction>\r\n");
}

TEST(RecordWriter, CategoriesDecideWhereATransactionsFieldsGo) {
  const struct {
    std::string caption;
    bool in_properties, in_record;
  } cases[] = {
      {"TYPE", true, false},
      {"DUE_DATE", true, false},
      {"SALES_REP", true, false},
      {"COMPANY_NAME", true, false},
      {"EMAIL", true, false},
      {"FED_ALLOW", true, false},
      {"STATE_MISC3", true, false},
      {"CUSTOM_7", true, false},
      {"TRANSACTION_NAME_CUSTOM_15", true, false},
      {"TERMS", true, false},
      {"ACCRUED_SICK_MIN", true, false},
      {"MO445", true, false},
      {"WEEK_END_WK", true, false},
      {"SSN", true, false},
      {"PENSION_PLAN", true, false},
      {"SALUTATION", true, false},  // in a name list; elsewhere an address field
      {"NUM", true, true},
      {"DOCNUM", true, true},
      {"PAY_METHOD", true, true},
      {"AMOUNT", false, true},
      {"CUSTOM_16", false, true},
      {"CUSTOM_07", false, true},
      {"ACCOUNT", false, true},
      {"CF01_Region", false, true},
  };
  for (const auto& c : cases) {
    const std::string text = WriteRecords({"TRANS_ID", c.caption}, {{"1", "v"}}, "Name", true);
    const std::size_t properties_end = text.find("</Transaction_Properties>");
    const std::size_t at = text.find("<" + c.caption + ">v</" + c.caption + ">");
    const std::size_t again = at == std::string::npos ? at : text.find("<" + c.caption + ">v", at + 1);
    const bool in_properties = at != std::string::npos && at < properties_end;
    const bool in_record =
        (at != std::string::npos && at > properties_end) || (again != std::string::npos && again > properties_end);
    EXPECT_EQ(in_properties, c.in_properties) << c.caption << "\n" << text;
    EXPECT_EQ(in_record, c.in_record) << c.caption << "\n" << text;
  }
}

TEST(RecordWriter, ColumnsBeforeTheIdReachOnlyTheDetail) {
  // NAME (transaction level) before the id is written nowhere; NUM (both) still
  // reaches the record element.
  EXPECT_EQ(WriteRecords({"NAME", "NUM", "TRANS_ID", "MEMO"}, {{"Acme", "12", "1", "m"}}, "GL_Target", true),
            "<Transaction>\n<Transaction_Properties>\n<TRANS_ID>1</TRANS_ID>\n\n</Transaction_Properties>\r\n"
            "<GL_Target>\n<Record_Set_Index>1</Record_Set_Index>\n<NUM>12</NUM>\n<MEMO>m</MEMO>\n</GL_Target>\r\n"
            "</Transaction>\r\n");
}

// The transactions of a run of records, as the ids of their records' first
// columns: {{"1", "1"}, {"2"}} for two transactions of two and one records.
std::vector<std::vector<std::string>> Grouping(const std::string& text) {
  std::vector<std::vector<std::string>> groups;
  int depth = 0;
  for (std::size_t at = 0; (at = text.find('<', at)) != std::string::npos; ++at) {
    if (text.compare(at, 13, "<Transaction>") == 0) {
      EXPECT_EQ(depth, 0) << text;
      ++depth;
      groups.emplace_back();
    } else if (text.compare(at, 14, "</Transaction>") == 0) {
      EXPECT_EQ(depth, 1) << text;
      --depth;
    } else if (text.compare(at, 8, "<MASTER>") == 0) {
      EXPECT_EQ(depth, 1) << "a record outside a transaction: " << text;
      const std::size_t end = text.find('<', at + 8);
      if (!groups.empty()) groups.back().push_back(text.substr(at + 8, end - at - 8));
    }
  }
  EXPECT_EQ(depth, 0) << text;
  return groups;
}

TEST(RecordWriter, EveryTransactionIsClosedWhateverItsIds) {
  using Groups = std::vector<std::vector<std::string>>;
  const struct {
    std::vector<std::string> ids;
    Groups groups;
  } cases[] = {
      {{"1", "1", "2"}, {{"1", "1"}, {"2"}}},
      {{"1", "2", "1"}, {{"1"}, {"2"}, {"1"}}},  // grouping is by consecutive records
      {{"5", "5.0", "5.00"}, {{"5", "5.0", "5.00"}}},
      {{"-1", "-1"}, {{"-1", "-1"}}},  // -1 is an id like any other
      {{"0", "0"}, {{"0", "0"}}},
      // An id that is no number opens a transaction of its own every time...
      {{"abc", "abc", "5", "5"}, {{"abc"}, {"abc"}, {"5", "5"}}},
      {{"", ""}, {{""}, {""}}},
      // ...and leaves the earlier id, so the same number after it continues it.
      {{"5", "x", "5", "6"}, {{"5"}, {"x", "5"}, {"6"}}},
      // Beyond 32 bits an id counts as no number.
      {{"3000000000", "3000000000"}, {{"3000000000"}, {"3000000000"}}},
      {{"1,000", "1000"}, {{"1,000", "1000"}}},  // read as the locale reads numbers
  };
  for (const auto& c : cases) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& id : c.ids) rows.push_back({id, id});
    const std::string text = WriteRecords({"TRANS_ID", "MASTER"}, rows, "GL_Target", true);
    EXPECT_EQ(Grouping(text), c.groups) << text;
  }
}

TEST(RecordWriter, OnlyTheFirstIdColumnOfARecordIsTested) {
  // TRANS_ID and MASTER_ID disagree: the first decides, the second is an
  // ordinary transaction-level field.
  const std::string text = WriteRecords({"TRANS_ID", "MASTER_ID", "MASTER"},
                                        {{"1", "90", "1"}, {"1", "91", "1"}, {"2", "90", "2"}}, "GL_Target", true);
  EXPECT_EQ(Grouping(text), (std::vector<std::vector<std::string>>{{"1", "1"}, {"2"}}));
  EXPECT_NE(text.find("<TRANS_ID>1</TRANS_ID>\n<MASTER_ID>90</MASTER_ID>"), std::string::npos) << text;
  EXPECT_EQ(text.find("<MASTER_ID>91</MASTER_ID>"), std::string::npos) << text;
}

TEST(RecordWriter, RecordModeNeverGroups) {
  const std::string text = WriteRecords({"TRANS_ID", "NAME"}, {{"1", "a"}, {"2", "b"}}, "GL_Target", false);
  EXPECT_EQ(text.find("Transaction"), std::string::npos) << text;
  EXPECT_NE(text.find("<TRANS_ID>2</TRANS_ID>\n<NAME>b</NAME>"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora::xmlexport
