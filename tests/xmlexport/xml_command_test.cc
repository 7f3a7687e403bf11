// velmora xml as a person runs it, through the runtime and the real bridge:
// whole documents from fixtures and from a demo company, read back by
// Python's XML parsers and validated against the schema with xmllint.
#include <algorithm>

#include "tests/sys/test_env.h"
#include "tests/xmlexport/xml_export_environment.h"

namespace xmlexport_test {
namespace {

using nlohmann::json;
using velmora_test::ReadFile;

// Runs the velmora xml command against fixture records and compares the documents it writes, and
// often the calls the bridge logged, with what each test expects. A test first loads its records
// with UseQueries, which serves later runs until it is called again; Export then runs the command,
// checks the exit status and the printed path, and returns the document parsed and schema-checked.
// LogBridgeCalls has to come before the runs whose calls a test reads, since BridgeCalls only
// parses the log file they leave. Text and Addresses reduce the parsed tree to strings, so that a
// mismatch shows as readable text. The payroll records are one constant shared by several tests,
// which copy it before changing it.
class XmlCommand : public XmlExportEnvironment {
 protected:
  // velmora xml for one query type into out; the document read and validated.
  XmlDocument Export(const std::string& query, const std::string& out, std::vector<std::string> options = {}) {
    // The list is taken by value, so the additions stay local and the caller's options are
    // untouched.
    options.insert(options.end(), {"--query", query, "--out", out});
    auto r = Xml(options);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed run goes on to
    // the reading. ReadXml then gives an empty root, and later lookups on it add failures of their
    // own instead of crashing.
    EXPECT_EQ(r.exit_status, 0) << query << ": " << r.err;
    // Standard output must be the path and a newline exactly; one extra line of output fails here.
    EXPECT_EQ(r.out, out + "\n");
    return ReadValid(out);
  }

  // The text of the element at this path of child tags.
  static std::string Text(const XmlNode& node, std::initializer_list<std::string> path) {
    // A pointer, because a reference could not be moved on to the child at each step. A tag that
    // is missing records a failure and yields a shared empty node, so the walk goes on and ends in
    // "". Where siblings share a tag, the first one is followed.
    const XmlNode* at = &node;
    for (const std::string& tag : path) at = &(*at)[tag];
    return at->text;
  }

  // The address blocks of a record, each as "Type/Source: tag=text tag=text".
  static std::vector<std::string> Addresses(const XmlNode& record) {
    std::vector<std::string> out;
    for (const XmlNode& block : record.children) {
      if (block.tag != "Address" && block.tag != "Address_Lines") continue;
      std::string text = block["Type"].text + "/" + block["Source"].text + ":";
      // Type and Source are taken to be the first two children and already stand in front of the
      // colon, so the listing starts at the third. A block with Type Billing, Source Name and City
      // Bend gives "Billing/Name: City=Bend"; one with no more than Type and Source ends at the
      // colon.
      for (std::size_t i = 2; i < block.children.size(); ++i)
        text += " " + block.children[i].tag + "=" + block.children[i].text;
      out.push_back(text);
    }
    return out;
  }
};

TEST_F(XmlCommand, AListQueryIsOneSectionWithSettingsAndRecords) {
  // The rows of a query are the company record with its count, the header, then the data. The ZIP
  // is wrapped as ="97401" and is expected back bare. EARNINGS_ITEMS holds a small table in one
  // cell: its first line names the parts, and each further line is an item.
  UseQueries({{"kvEmployees",
               {CompanyRecord(2),
                {"NAME", "SALUTATION", "STREET", "CITY", "ZIP", "COUNTRY", "SHIP_STREET_1", "HIRE_DATE",
                 "EARNINGS_ITEMS", "LAST_MODIFIED", "CF01_Department"},
                {"Ann Lee", "Ms.", "1 Elm", "Eugene", "=\"97401\"", "US", "2 Oak", "04/15/2021",
                 "Item:Amount:Limit\nSalary:49000.00:0.00\nBonus:500.00:", "12/30/2024 08:27:20", "Design"},
                {"Bo Ek", "", "", "", "", "", "", "", "", "", ""}}}});
  const XmlDocument doc = Export("kvEmployees", dir_ / "employees.xml", {"--mod-from", "2025-02-01"});
  EXPECT_EQ(doc.encoding, "WINDOWS-1258");
  const XmlNode& root = doc.root;
  EXPECT_EQ(root.tag, "kvEmployees");
  EXPECT_EQ(root.ChildTags(), (std::vector<std::string>{"QuerySettings", "Records"}));
  EXPECT_EQ(Text(root, {"QuerySettings", "Low_Date"}), "2025-01-01");
  EXPECT_EQ(Text(root, {"QuerySettings", "High_Date"}), "2025-12-31");
  EXPECT_EQ(Text(root, {"QuerySettings", "QueryType"}), "kvEmployees");
  EXPECT_EQ(Text(root, {"QuerySettings", "ModDateFrom"}), "2025-02-01");

  const auto employees = root["Records"].All("Employee");
  // Fatal, because the lines below index into the vector and would read past its end. The pointers
  // in it lead into doc, which must stay alive as long as they are used.
  ASSERT_EQ(employees.size(), 2u);
  const XmlNode& ann = *employees[0];
  EXPECT_EQ(ann["Record_Set_Index"].text, "1");
  EXPECT_EQ(ann["NAME"].text, "Ann Lee");
  EXPECT_EQ(ann["SALUTATION"].text, "Ms.");  // an ordinary field of employees
  EXPECT_EQ(ann["HIRE_DATE"].text, "2021-04-15");
  EXPECT_EQ(ann["LAST_MODIFIED"].text, "2024-12-30T08:27:20");
  const auto items = ann["EARNINGS_ITEMS"].All("EARNINGS_ITEM");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ((*items[1])["Name"].text, "Bonus");
  // The line "Bonus:500.00:" ends in a colon, so its third part is there but empty. Limit must
  // still be written, as a missing element would fail inside the lookup.
  EXPECT_EQ((*items[1])["Limit"].text, "");
  // The caption CF01_Department is split into the index 01, leading zero kept, and the name
  // Department, instead of becoming an element name.
  EXPECT_EQ(Text(ann, {"Custom_Field", "Index"}), "01");
  EXPECT_EQ(Text(ann, {"Custom_Field", "Name"}), "Department");
  EXPECT_EQ(Text(ann, {"Custom_Field", "Value"}), "Design");
  // The employee's street is the name's billing address; the country stays the transaction's.
  EXPECT_EQ(Addresses(ann),
            (std::vector<std::string>{"Billing/Name: Street1=1 Elm City=Eugene Postal_Code=97401",
                                      "Billing/Transaction: Country=US", "Shipping/Transaction: Street1=2 Oak"}));
  EXPECT_EQ((*employees[1])["Record_Set_Index"].text, "2");
  // An empty date stays an empty element; it is neither left out nor turned into a default day.
  EXPECT_EQ((*employees[1])["HIRE_DATE"].text, "");
}

TEST_F(XmlCommand, EachOptionFlagReachesTheBridgeUnderItsOwnKeyAndTheSettingsUnderItsElement) {
  LogBridgeCalls();
  UseQueries({{"*", {CompanyRecord(0), {"NAME"}, {"Acme"}}}});
  // Every value sent contains its own bridge key, such as "value of kvNameFilter", so two flags
  // that were swapped would show up as the wrong text and not pass by chance. A new option needs
  // its flag, its bridge key and its element name here.
  const struct {
    const char* flag;
    const char* key;
    const char* element;
  } options[] = {
      {"--subtotal", "kvQuerySubtotalType", "QuerySubtotalType"},
      {"--fields", "fieldList", "Field_List"},
      {"--sum-fields", "sumFieldList", "Sum_Field_List"},
      {"--subset", "kvTransactionSubset", "TransactionSubset"},
      {"--posting", "kvPostingStatus", "PostingStatus"},
      {"--detail", "kvTransactionDetailLevel", "TransactionDetailLevel"},
      {"--name-filter", "kvNameFilter", "NameFilter"},
      {"--name-type-filter", "kvNameTypeFilter", "NameTypeFilter"},
      {"--name-type-filter-level", "kvNameTypeFilterLevel", "NameTypeFilterLevel"},
      {"--summary-sort", "kvSummarySort", "SummarySort"},
      {"--dow-start", "kvDOWStart", "DOWStart"},
      {"--account-filter", "kvAccountFilter", "AccountFilter"},
      {"--source-account-filter", "kvSourceAccountFilter", "SourceAccountFilter"},
  };
  std::vector<std::string> flags = {"--mod-from", "3/5/2025", "--mod-to", "2025-04-06 10:00"};
  for (const auto& o : options) flags.insert(flags.end(), {o.flag, std::string("value of ") + o.key});
  const XmlDocument doc = Export("kvEmployees", dir_ / "employees.xml", flags);

  const auto calls = BridgeCalls();
  // Fatal, since calls[0] is used for all the checks that follow.
  ASSERT_EQ(calls.size(), 1u);
  for (const auto& o : options) {
    EXPECT_EQ(calls[0]["settings"][o.key], std::string("value of ") + o.key) << o.flag;
    EXPECT_EQ(Text(doc.root, {"QuerySettings", o.element}), std::string("value of ") + o.key) << o.flag;
  }
  // The bridge gets the text just as it was typed, while the document gets a day: 3/5/2025 is read
  // month first and becomes 2025-03-05, and the 10:00 of the other date is dropped.
  EXPECT_EQ(calls[0]["settings"]["kvModDateFrom"], "3/5/2025");
  EXPECT_EQ(calls[0]["settings"]["kvModDateTo"], "2025-04-06 10:00");
  // The dates show as days.
  EXPECT_EQ(Text(doc.root, {"QuerySettings", "ModDateFrom"}), "2025-03-05");
  EXPECT_EQ(Text(doc.root, {"QuerySettings", "ModDateTo"}), "2025-04-06");
}

TEST_F(XmlCommand, ATransactionListOnItsOwnIsInRecordMode) {
  // The first two rows share the id 1 on purpose. Were the records grouped by transaction, they
  // would fall together; here each row must give a record of its own, three in all.
  UseQueries({{"kvTransactionListGeneral",
               {CompanyRecord(3),
                {"TRANS_ID", "DATE", "NUM", "NAME", "AMOUNT", "TAX_LINE", "NAME_CITY"},
                {"1", "03/05/2025", "=\"1001\"", "Acme", "5.00", "<W-2: Box 1>", "Bend"},
                {"1", "03/05/2025", "=\"1001\"", "Acme", "-5.00", "", "Bend"},
                {"2", "03/06/2025", "", "Bolt", "7.00", "", ""}}}});
  const XmlDocument doc =
      Export("kvTransactionListGeneral", dir_ / "list.xml", {"--subtotal", "summaryRows", "--subset", "mine"});
  const XmlNode& root = doc.root;
  EXPECT_EQ(root.tag, "kvTransactionListGeneral");
  EXPECT_EQ(Text(root, {"QuerySettings", "QuerySubtotalType"}), "summaryRows");
  EXPECT_EQ(Text(root, {"QuerySettings", "TransactionSubset"}), "mine");
  // Summary rows without a detail id column: summary records, not grouped.
  EXPECT_EQ(root["Records"].ChildTags(), (std::vector<std::string>{"GL_Summary", "GL_Summary", "GL_Summary"}));
  const XmlNode& first = root["Records"].children[0];
  EXPECT_EQ(first["DATE"].text, "2025-03-05");
  EXPECT_EQ(first["NUM"].text, "1001");
  // The angle brackets around <W-2: Box 1> are taken off, not escaped into the text.
  EXPECT_EQ(first["TAX_LINE"].text, "W-2: Box 1");
  EXPECT_EQ(Addresses(first), std::vector<std::string>{"Billing/Name: City=Bend"});
  EXPECT_TRUE(Addresses(root["Records"].children[2]).size() == 1);  // present even when empty
}

TEST_F(XmlCommand, TheCompanyInformationHasARootAroundItsTwoElements) {
  LogBridgeCalls();
  UseQueries({{"kvTransactionListGeneral", {CompanyRecord(0), {"TRANS_ID"}}}});
  // The second spelling has blanks around it and is in capitals, and must still give the same
  // document. The combined payroll document is stricter about blanks.
  for (const std::string query : {"kvCoInfo", " KVCOINFO "}) {
    const XmlDocument doc = Export(query, dir_ / "company.xml");
    EXPECT_EQ(doc.root.tag, "kvCoInfoDocument") << query;
    EXPECT_EQ(doc.root.ChildTags(), (std::vector<std::string>{"kvAppInfo", "kvCoInfo"}));
    EXPECT_EQ(Text(doc.root, {"kvAppInfo", "KV_Version", "Major_Version"}), "21");
    EXPECT_EQ(Text(doc.root, {"kvCoInfo", "Legal_Name"}), "Fixture Farms, LLC");
    EXPECT_EQ(Text(doc.root, {"kvCoInfo", "Address", "Postal_Code"}), "50010");
    // The company record holds the time as 1700000000 seconds since 1970, which is 22:13:20 UTC on
    // 14 November 2023.
    EXPECT_EQ(Text(doc.root, {"kvCoInfo", "File_Create_Time"}), "2023-11-14T22:13:20");
    EXPECT_EQ(Text(doc.root, {"kvCoInfo", "Tax_Form_Name"}), "Form 1065");
  }
  // The bridge ran the general list for one day, the high date.
  const auto calls = BridgeCalls();
  // One call for each of the two spellings. The command was given 2025-01-01 as its low date, so a
  // low date equal to the high one shows that it was replaced before the query ran.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["settings"]["kvQueryType"], "kvTransactionListGeneral");
  EXPECT_EQ(calls[0]["low"], "2025-12-31T00:00:00");
  EXPECT_EQ(calls[0]["high"], "2025-12-31T00:00:00");
}

TEST_F(XmlCommand, TheCallersLowDateBecomesTheHighDateForCombinedAndCompanyDocuments) {
  UseQueries({{"*", {CompanyRecord(0), {"NAME"}}}});
  const struct {
    std::string query;
    bool changed;
  } cases[] = {{"kvCoInfo", true}, {"kvPayrollWorld", true}, {"KVPAYROLLWORLD", true}, {"kvCOA", false}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"call",       "Corvelle.XMLFile",  "GetXMLFile", "2025-01-01",
                                     "2025-06-30", dir_ / "by-ref.xml", c.query};
    // Pads the call with fifteen empty strings for the arguments after the query type, which makes
    // nineteen arguments to the method in all.
    args.resize(args.size() + 15);
    auto r = Velmora(args);
    EXPECT_EQ(r.exit_status, 0) << c.query << ": " << r.err;
    // A changed by-reference argument is reported on standard error. Both sides are booleans, so
    // the kvCOA case also proves the opposite: its low date must not be reported as 2025-06-30.
    EXPECT_EQ(r.err.find("arg lowDate = 2025-06-30T00:00:00") != std::string::npos, c.changed) << c.query << r.err;
  }
}

// The JSON library turns a list made up only of pairs that begin with a string into an object,
// which gives the outer map of query types. The record lists stay arrays because the company
// record in front has 23 fields and is no such pair. The ids 10, 10 and 10.0 are meant to be one
// transaction and 11 another. The general list serves both the company information and the
// transactions.
const json kPayrollWorldFixture = {
    {"kvTransactionListGeneral",
     {CompanyRecord(4),
      {"TRANS_ID", "DETAIL_ID", "DATE", "TYPE", "NUM", "NAME", "NAME_STREET_1", "PAYROLL_ITEM", "AMOUNT"},
      {"10", "1", "01/03/2025", "Paycheck", "=\"5001\"", "Ann Lee", "1 Elm", "", "-900.00"},
      {"10", "2", "01/03/2025", "Paycheck", "=\"5001\"", "Ann Lee", "1 Elm", "Salary", "1000.00"},
      {"10.0", "3", "01/03/2025", "Paycheck", "=\"5001\"", "Ann Lee", "1 Elm", "Federal", "-100.00"},
      {"11", "4", "01/17/2025", "Paycheck", "=\"5002\"", "Bo Ek", "", "Salary", "800.00"}}},
    {"kvCOA", {CompanyRecord(1), {"NAME", "ACCOUNT_NUMBER"}, {"Checking", "=\"1000\""}}},
    {"kvVendorNames", {CompanyRecord(1), {"NAME", "SALUTATION", "NAME_CITY"}, {"Acme", "Mr.", "Bend"}}},
    {"kvPayrollItems", {CompanyRecord(1), {"NAME", "IMPACTS_LAWS"}, {"Salary", "T=1,PI=4"}}},
    {"kvPaySchedules", {CompanyRecord(1), {"NAME", "PAY_PERIOD_END"}, {"Biweekly", "12/28/2025"}}},
    {"kvEmployees", {CompanyRecord(1), {"NAME", "STREET"}, {"Ann Lee", "1 Elm"}}},
};

TEST_F(XmlCommand, TheCombinedPayrollDocumentRunsSevenQueriesInOrder) {
  LogBridgeCalls();
  UseQueries(kPayrollWorldFixture);
  const XmlDocument doc = Export("kvPayrollWorld", dir_ / "world.xml", {"--subset", "mine", "--posting", "posted"});
  const XmlNode& root = doc.root;
  EXPECT_EQ(root.tag, "kvPayrollWorld");
  EXPECT_EQ(root.ChildTags(),
            (std::vector<std::string>{"kvPayrollExportVersion", "kvAppInfo", "kvCoInfo", "kvCOA", "kvVendorNames",
                                      "kvPayrollItems", "kvPaySchedules", "kvEmployees", "kvTransactionListGeneral"}));
  EXPECT_EQ(root["kvPayrollExportVersion"].text, "2");
  // The list sections: no settings, their own record sets.
  EXPECT_EQ(root["kvCOA"].ChildTags(), std::vector<std::string>{"Records"});
  EXPECT_EQ(Text(root, {"kvCOA", "Records", "Account", "ACCOUNT_NUMBER"}), "1000");
  EXPECT_EQ(Text(root, {"kvVendorNames", "Records", "Name", "SALUTATION"}), "Mr.");
  // The cell is "T=1,PI=4"; the number after PI becomes the Payroll_Item_ID.
  EXPECT_EQ(Text(root, {"kvPayrollItems", "Records", "Payroll_Item", "IMPACTS_LAWS", "Payroll_Item_ID"}), "4");
  EXPECT_EQ(Text(root, {"kvPaySchedules", "Records", "Pay_Schedule", "PAY_PERIOD_END"}), "2025-12-28");
  EXPECT_EQ(Text(root, {"kvEmployees", "Records", "Employee", "Address", "Source"}), "Name");

  // The transactions: settings as the caller gave them, records grouped.
  const XmlNode& transactions = root["kvTransactionListGeneral"];
  EXPECT_EQ(Text(transactions, {"QuerySettings", "Low_Date"}), "2025-01-01");
  EXPECT_EQ(Text(transactions, {"QuerySettings", "QuerySubtotalType"}), "summaryRows");
  // The settings repeat the caller's "mine", although the bridge is asked for allPayrollDetail, as
  // the last checks of this test show. The two must not be made to agree.
  EXPECT_EQ(Text(transactions, {"QuerySettings", "TransactionSubset"}), "mine");
  EXPECT_EQ(Text(transactions, {"QuerySettings", "PostingStatus"}), "posted");
  const auto groups = transactions["Records"].All("Transaction");
  // Four rows give two groups: 10, 10 and 10.0 count as the same id, and 11 starts the second.
  ASSERT_EQ(groups.size(), 2u);
  const XmlNode& first = *groups[0];
  EXPECT_EQ(first.ChildTags(),
            (std::vector<std::string>{"Transaction_Properties", "GL_Target", "GL_Target", "GL_Target"}));
  EXPECT_EQ(first["Transaction_Properties"].ChildTags(),
            (std::vector<std::string>{"TRANS_ID", "DATE", "TYPE", "NUM", "NAME", "Address"}));
  EXPECT_EQ(Text(first, {"Transaction_Properties", "Address", "Street1"}), "1 Elm");
  // NUM stands both in the properties and in each detail line. This first line has an empty
  // PAYROLL_ITEM, and its element is still written.
  EXPECT_EQ(first.children[1].ChildTags(),
            (std::vector<std::string>{"Record_Set_Index", "DETAIL_ID", "NUM", "PAYROLL_ITEM", "AMOUNT"}));
  // Child 0 is the properties, so child 3 is the third detail line, and its index is 3.
  EXPECT_EQ(first.children[3]["Record_Set_Index"].text, "3");
  EXPECT_EQ((*groups[1])["Transaction_Properties"]["TRANS_ID"].text, "11");

  // What the bridge was asked: the lists for the high date with only their
  // type written (the first, for the company record, with the document's own
  // options too), then the payroll transactions over the caller's dates.
  const auto calls = BridgeCalls();
  ASSERT_EQ(calls.size(), 7u);
  const std::vector<std::string> types = {"kvTransactionListGeneral", "kvCOA",          "kvVendorNames",
                                          "kvPayrollItems",           "kvPaySchedules", "kvEmployees",
                                          "kvTransactionListGeneral"};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i]["settings"]["kvQueryType"], types[i]) << i;
    EXPECT_EQ(calls[i]["high"], "2025-12-31T00:00:00") << i;
    // Calls 0 to 5 are the company record and the five lists, all run for the high date alone.
    // Only call 6, the transactions, goes back to the caller's low date, so the replaced date must
    // not leak into it.
    EXPECT_EQ(calls[i]["low"], i < 6 ? "2025-12-31T00:00:00" : "2025-01-01T00:00:00") << i;
  }
  for (std::size_t i = 0; i < 6; ++i) {
    // The options are expected in all six calls, not just in the first, where they are written:
    // they remain in the settings while the later lists change only the query type.
    EXPECT_EQ(calls[i]["settings"]["kvQuerySubtotalType"], "summaryRows") << i;
    EXPECT_EQ(calls[i]["settings"]["kvTransactionSubset"], "allPayrollDetail") << i;
    EXPECT_EQ(calls[i]["settings"]["kvPostingStatus"], "posted") << i;
  }
  EXPECT_EQ(calls[6]["settings"]["kvQuerySubtotalType"], "summaryRows");
  EXPECT_EQ(calls[6]["settings"]["kvTransactionSubset"], "allPayrollDetail");
  EXPECT_EQ(calls[6]["settings"]["kvPostingStatus"], "posted");
  // The record files of all seven queries must be gone once the document is written.
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(XmlCommand, OnlyTheExactNameInAnyCaseMakesTheCombinedDocument) {
  UseQueries(kPayrollWorldFixture);
  EXPECT_EQ(Export("kvpayrollWORLD", dir_ / "a.xml").root.tag, "kvPayrollWorld");
  // With a blank before it, it is a query type of its own, sent to the bridge as given.
  UseQueries({{" kvPayrollWorld", {CompanyRecord(1), {"NAME"}, {"x"}}}});
  const XmlDocument single = Export(" kvPayrollWorld", dir_ / "b.xml");
  EXPECT_EQ(single.root.tag, "kvPayrollWorld");
  EXPECT_EQ(single.root.ChildTags(), (std::vector<std::string>{"QuerySettings", "Records"}));
  // The record name is usually the type without its leading kv. Here the blank comes first, so kv
  // is not at the start and stays, and the blank itself becomes an underscore. The root element,
  // in contrast, has no trace of the blank.
  EXPECT_EQ(single.root["Records"].ChildTags(), std::vector<std::string>{"_kvPayrollWorld"});
}

TEST_F(XmlCommand, RecordFilesEndingEarlyLeaveWellFormedDocuments) {
  // A copy, as the shared fixture is constant and other tests rely on its records.
  json world = kPayrollWorldFixture;
  // json::array is spelled out because bare braces may give a null, or may lose the outer list
  // around a single record.
  world["kvCOA"] = json::array();                             // not even a company record
  world["kvPayrollItems"] = json::array({CompanyRecord(0)});  // no header
  UseQueries(world);
  const XmlDocument doc = Export("kvPayrollWorld", dir_ / "world.xml");
  // The two sections without a header are left out entirely, and the sections after them still
  // follow in their usual order.
  EXPECT_EQ(doc.root.ChildTags(),
            (std::vector<std::string>{"kvPayrollExportVersion", "kvAppInfo", "kvCoInfo", "kvVendorNames",
                                      "kvPaySchedules", "kvEmployees", "kvTransactionListGeneral"}));
  // On its own, the section's element stays as an empty root.
  for (const std::string query : {"kvCOA", "kvPayrollItems"}) {
    const XmlDocument single = Export(query, dir_ / (query + ".xml"));
    EXPECT_EQ(single.root.tag, query);
    EXPECT_TRUE(single.root.children.empty());
  }
  UseQueries({{"kvTransactionListGeneral", json::array()}});
  const XmlDocument company = Export("kvCoInfo", dir_ / "company.xml");
  EXPECT_EQ(company.root.tag, "kvCoInfoDocument");
  EXPECT_TRUE(company.root.children.empty());
}

TEST_F(XmlCommand, AnyTextReadsBackExactlyAndEveryNameIsAName) {
  // Captions and values pair up by position. Each character not allowed in a name becomes one
  // underscore, so "Amount ($)" ends in four, and the two-byte accent of the fourth caption gives
  // just one. A leading digit gets an underscore before it, and the empty third caption is named
  // after its column, Field_3.
  const std::vector<std::string> captions = {
      "Amount ($)",        "2nd",     "", "Caf\xC3\xA9", "R&D", "MEMO", "LINKS", "LINKED_TARGETS",
      "CF01_Ort & Stelle", "Trans ID"};
  const std::vector<std::string> values = {"1",
                                           "2",
                                           "3",
                                           "4",
                                           "5",
                                           "Caf\xC3\xA9 \xE2\x82\xAC <&> \"q\" 'a' line\r\nnext\ttab",
                                           "<b>unclosed",
                                           "<Link\r\nid=\"4\">S\xC3\xA9"
                                           "n\r\nline</Link>",
                                           "Z\xC3\xBCrich",
                                           "=\"0042\""};
  UseQueries({{"*", {CompanyRecord(1), captions, values}}});
  // The record name drops the leading kv and a final s: "kvOdd Things" gives Odd_Thing. In the
  // third case the characters <, > and & each turn into an underscore, in the root and in the
  // record name alike.
  const struct {
    std::string query, root, record;
  } cases[] = {
      {"kvOdd Things", "kvOdd_Things", "Odd_Thing"},
      {"", "kvTransactionListGeneral", "Row"},  // the bridge runs the general list for a blank type
      {"kv<Mixed>&Co", "kv_Mixed__Co", "_Mixed__Co"},
  };
  for (const auto& c : cases) {
    auto r = Xml({"--query", c.query, "--out", dir_ / "odd.xml"});
    // Fatal, because each round writes the same file: after a failed run the reading below could
    // pick up the document of the round before.
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The schema knows the bridge's own query types; any other is declared beside it.
    const XmlDocument doc =
        c.query.empty() ? ReadValid(dir_ / "odd.xml") : ReadValidSection(dir_ / "odd.xml", c.root, c.record);
    ASSERT_TRUE(doc.well_formed) << doc.error;
    EXPECT_EQ(doc.root.tag, c.root);
    // The setting is text and not a name, so the type comes back unchanged, with its blanks,
    // brackets and ampersand, or empty.
    EXPECT_EQ(doc.root["QuerySettings"]["QueryType"].text, c.query);
    const XmlNode& record = doc.root["Records"][c.record];
    EXPECT_EQ(record.ChildTags(),
              (std::vector<std::string>{"Record_Set_Index", "Amount____", "_2nd", "Field_3", "Caf_", "R_D", "MEMO",
                                        "LINKS", "LINKED_TARGETS", "Custom_Field", "Trans_ID"}));
    EXPECT_EQ(record["MEMO"].text, values[5]);  // the CR LF, the tab, the accents, all back
    // Markup that does not parse is kept as plain text, while the well-formed Link in the next
    // column becomes a real child element.
    EXPECT_EQ(record["LINKS"].text, "<b>unclosed");
    EXPECT_EQ(record["LINKED_TARGETS"]["Link"].text, "S\xC3\xA9n\r\nline");
    // Blanks in a custom field's name turn into underscores, but the ampersand stays, since this
    // name is written as text and not as a tag.
    EXPECT_EQ(record["Custom_Field"]["Name"].text, "Ort_&_Stelle");
    EXPECT_EQ(record["Custom_Field"]["Value"].text, "Z\xC3\xBCrich");
    EXPECT_EQ(record["Trans_ID"].text, "0042");
  }
  // Nothing but ASCII in the file.
  const std::string text = FileText(dir_ / "odd.xml");
  // The cast matters where char is signed: a byte above 0x7F would be negative there, and the
  // comparison could never be true.
  EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) > 0x7F; }));
}

TEST_F(XmlCommand, ColumnsNamedLikeTheFrameAreFieldsLikeAnyOther) {
  const std::vector<std::string> captions = {"TRANS_ID", "DETAIL_ID",        "Transaction",  "record set index",
                                             "Address",  "Record_Set_Index", "custom field", "Transaction Properties"};
  UseQueries({{"*", {CompanyRecord(1), captions, {"1", "1", "Deposit", "7", "1 Elm", "8", "c", "p"}}}});
  // The record's own index comes first, then the eight columns in their order. Record_Set_Index
  // therefore appears twice, and "record set index" keeps its lower case and stays a third,
  // separate element.
  const std::vector<std::string> fields = {"Record_Set_Index", "TRANS_ID",         "DETAIL_ID",
                                           "Transaction",      "record_set_index", "Address",
                                           "Record_Set_Index", "custom_field",     "Transaction_Properties"};
  const XmlDocument list = Export("kvCOA", dir_ / "coa.xml");
  const XmlNode& account = list.root["Records"]["Account"];
  EXPECT_EQ(account.ChildTags(), fields);
  // Looking up by tag finds the first match, the record's own index 1. The column of the same
  // name, with the value 8, can only be reached by its position, 6.
  EXPECT_EQ(account["Record_Set_Index"].text, "1");
  EXPECT_EQ(account.children[6].text, "8");
  EXPECT_EQ(account["Transaction"].text, "Deposit");
  EXPECT_EQ(account["Address"].text, "1 Elm");
  // With a DETAIL_ID column and no summary rows asked for, the record is a GL_Target, and on its
  // own the list is not grouped, so TRANS_ID stays among the fields.
  EXPECT_EQ(Export("kvTransactionListGeneral", dir_ / "list.xml").root["Records"]["GL_Target"].ChildTags(), fields);

  // Grouped: the id goes to the properties, the rest are detail fields.
  const XmlDocument world = Export("kvPayrollWorld", dir_ / "world.xml");
  const XmlNode& group = world.root["kvTransactionListGeneral"]["Records"]["Transaction"];
  EXPECT_EQ(group["Transaction_Properties"].ChildTags(), std::vector<std::string>{"TRANS_ID"});
  std::vector<std::string> detail = fields;
  // Position 1 is TRANS_ID, right after the index; in a grouped document it stands in the
  // properties instead.
  detail.erase(detail.begin() + 1);
  EXPECT_EQ(group["GL_Target"].ChildTags(), detail);
  EXPECT_EQ(group["GL_Target"]["Transaction"].text, "Deposit");
}

TEST_F(XmlCommand, TransactionIdsOfAnyKindGiveWellFormedGroups) {
  json world = kPayrollWorldFixture;
  world["kvTransactionListGeneral"] = {
      CompanyRecord(6),
      {"TRANS_ID", "MASTER_ID", "DETAIL_ID", "NAME"},
      {"abc", "1", "1", "a"},  // not a number, before any transaction
      {"abc", "1", "2", "a"},
      {"7", "99", "3", "b"},  // two id columns that disagree
      {"7", "98", "4", "b"},
      {"", "", "5", "c"},
      {"99999999999", "", "6", "d"},  // beyond 32 bits
  };
  UseQueries(world);
  const XmlDocument doc = Export("kvPayrollWorld", dir_ / "ids.xml");
  const auto groups = doc.root["kvTransactionListGeneral"]["Records"].All("Transaction");
  std::vector<std::size_t> sizes;
  for (const XmlNode* group : groups) sizes.push_back(group->All("GL_Target").size());
  // The two "abc" rows do not join, as an id that is no number matches nothing, not even its own
  // repeat. The two rows with 7 do, although their MASTER_ID differs, so TRANS_ID decides. The
  // blank id and the one beyond 32 bits each get a group, which makes 1, 1, 2, 1, 1 for the six
  // rows.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1, 2, 1, 1}));
}

TEST_F(XmlCommand, DemoCompanyDocumentsAreValid) {
  UseDemoCompany(3, 12);
  for (const std::string query : {"kvTransactionListGeneral", "kvNames", "kvEmployees", "kvPayrollItems"}) {
    const XmlDocument doc = Export(query, dir_ / (query + ".xml"));
    // An empty root is also a valid document, as when a record file ends early, so passing the
    // schema alone would not show that anything was exported.
    EXPECT_FALSE(doc.root.children.empty()) << query;
  }
  const XmlDocument world = Export("kvPayrollWorld", dir_ / "world.xml", {"--subtotal", "summaryRows"});
  EXPECT_FALSE(world.root["kvTransactionListGeneral"]["Records"].All("Transaction").empty());
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(XmlCommand, TheOutputNameIsCompletedLikeEveryExportsAndReturned) {
  UseQueries({{"*", {CompanyRecord(0), {"NAME"}}}});
  // The directory must exist beforehand: the first case has no slash at its end, so only the file
  // system can tell that it names a directory.
  std::filesystem::create_directories(dir_ / "reports");
  // A directory, with or without the slash, is completed with the query type and .xml. Blanks
  // around a path are trimmed, and the missing directories of the last case are created.
  const struct {
    std::string given, written;
  } cases[] = {
      {dir_ / "reports", dir_ / "reports/kvTerms.xml"},
      {dir_ / "reports/", dir_ / "reports/kvTerms.xml"},
      {"  " + (dir_ / "reports/named.xml") + "  ", dir_ / "reports/named.xml"},
      {dir_ / "new/deeper/terms.xml", dir_ / "new/deeper/terms.xml"},
  };
  for (const auto& c : cases) {
    // Export would expect the given path to be printed back; here the completed one is, so the
    // command is run directly.
    auto r = Xml({"--query", "kvTerms", "--out", c.given});
    EXPECT_EQ(r.exit_status, 0) << c.given << ": " << r.err;
    EXPECT_EQ(r.out, c.written + "\n");
    EXPECT_EQ(ReadValid(c.written).root.tag, "kvTerms");
  }
}

// Both exports take --delimiter; a document has none, so it changes nothing.
TEST_F(XmlCommand, TheDelimiterIsAcceptedAndIgnored) {
  // The values contain a semicolon and commas, the very delimiters tried below, so any splitting
  // or quoting by delimiter would change the document.
  UseQueries({{"*", {CompanyRecord(0), {"NAME", "MEMO"}, {"Caf\u00E9; Bar", "a,b;c"}}}});
  Export("kvTerms", dir_ / "plain.xml");
  // An empty delimiter and one of two characters have to be accepted as well; Export fails on any
  // other exit status than 0.
  for (const std::string delimiter : {";", ",", "", "||"}) {
    Export("kvTerms", dir_ / "delimited.xml", {"--delimiter", delimiter});
    EXPECT_EQ(ReadFile(dir_ / "delimited.xml"), ReadFile(dir_ / "plain.xml")) << "[" << delimiter << "]";
  }
  auto help = Velmora({"xml", "--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("--delimiter"), std::string::npos);
  EXPECT_NE(help.out.find("ignored"), std::string::npos) << help.out;
}

TEST_F(XmlCommand, ABlankQueryTypeNamesTheDocumentAfterTheGeneralList) {
  UseQueries({{"*", {CompanyRecord(0), {"NAME"}}}});
  std::filesystem::create_directories(dir_ / "reports");
  for (const std::string query : {"", "  "}) {
    auto r = Xml({"--query", query, "--out", dir_ / "reports/"});
    EXPECT_EQ(r.exit_status, 0) << "[" << query << "] " << r.err;
    EXPECT_EQ(r.out, dir_ / "reports/kvTransactionListGeneral.xml\n") << "[" << query << "]";
  }
  EXPECT_EQ(ReadValid(dir_ / "reports/kvTransactionListGeneral.xml").root.tag, "kvTransactionListGeneral");
  // An empty type used as the file name as it stands would have left a file called just .xml.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "reports/.xml"));
}

}  // namespace
}  // namespace xmlexport_test
