// The export's schema against small hand-made documents: the faults of the
// frame that it must catch, and the open fields it must let through.
// xmllint is the validator; each wrong document must fail at the element
// that is wrong.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"
#include "tests/xmlexport/xml_export_environment.h"

namespace xmlexport_test {
namespace {

// Fifteen settings, most of them empty, which the schema accepts in this order. Single puts them
// into each document it builds. In a combined document only kvTransactionListGeneral carries them:
// there they are required, while in the combined kvCOA they are a fault.
const std::string kSettings =
    "<QuerySettings><Low_Date>2025-01-01</Low_Date><High_Date>2025-12-31</High_Date><QueryType>q</QueryType>"
    "<QuerySubtotalType/><Field_List/><Sum_Field_List/><TransactionSubset/><PostingStatus/>"
    "<TransactionDetailLevel/><NameFilter/><NameTypeFilter/><NameTypeFilterLevel/><SummarySort/><DOWStart/>"
    "<AccountFilter/><SourceAccountFilter/><ModDateFrom></ModDateFrom><ModDateTo/></QuerySettings>";

// A record element: its index, then the fields given.
std::string Record(const std::string& name, const std::string& fields = "<NAME>x</NAME>") {
  // The index is fixed at 1, so two records side by side share it, and the schema accepts the
  // repeat. The line feeds between the children are whitespace in element-only content, which must
  // not count as loose text.
  return "<" + name + ">\n<Record_Set_Index>1</Record_Set_Index>\n" + fields + "\n</" + name + ">";
}

// Builds a section that is its own root, with the settings ahead of Records. An empty records
// string still leaves an empty Records element, which is valid, as the kvEmployees document shows.
std::string Single(const std::string& root, const std::string& records) {
  return "<" + root + ">" + kSettings + "<Records>" + records + "</Records></" + root + ">";
}

// The records follow Transaction_Properties directly, with no wrapper of their own. Passing "" for
// them gives the transaction without records that the schema must reject.
std::string Transaction(const std::string& properties, const std::string& records) {
  return "<Transaction><Transaction_Properties>" + properties + "</Transaction_Properties>" + records +
         "</Transaction>";
}

// The combined document with these sections after the version.
std::string World(const std::string& sections) {
  // With no sections at all the version element stands alone, and that is still a valid document.
  return "<kvPayrollWorld><kvPayrollExportVersion>2</kvPayrollExportVersion>" + sections + "</kvPayrollWorld>";
}

// Must stay below kSettings: both are built at start-up in the order they are written in this
// file, and this one copies the other's text. It serves as a valid base on its own, and as a fault
// when a kvCOA section is put after it.
const std::string kTransactions = "<kvTransactionListGeneral>" + kSettings + "<Records>" +
                                  Transaction("<TRANS_ID>1</TRANS_ID>", Record("GL_Target") + Record("GL_Target")) +
                                  "</Records>" + "</kvTransactionListGeneral>";

class Schema : public ::testing::Test {
 protected:
  // Takes the document without its XML declaration and adds that itself. An exit_status of 0 means
  // valid; otherwise err holds the validator's messages, which the fault cases search.
  testing_support::ProcessResult Validate(const std::string& document) {
    const std::string path = dir_ / "doc.xml";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the validator opens the path. Opening it also truncates the file, so a shorter document
    // leaves no tail of the one checked before it under the same name.
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"WINDOWS-1258\" ?>\r\n" << document;
    return ValidateXml(path);
  }
  testing_support::TempDir dir_;
};

TEST_F(Schema, RecordsFieldsAreOpenWhateverTheirNames) {
  // Fields that borrow the frame's own names, differ from them only in case, repeat, nest or carry
  // attributes. The second Record_Set_Index holds "9x", which passes as a plain field, though the
  // leading one must be a count: a 0 there is rejected below.
  const std::string frame_names =
      "<Transaction>t</Transaction><record_set_index>r</record_set_index><Record_Set_Index>9x</Record_Set_Index>"
      "<Address>1 Elm</Address><ADDRESS/><Custom_Field>c</Custom_Field><Records><Employee/></Records>"
      "<LINKS><Link id=\"4\">S</Link></LINKS>";
  // The bare kvTerms is valid with neither settings nor Records, whereas a section with settings
  // alone is a fault in the next test. The combined document puts the awkward names into both
  // Transaction_Properties and a record, since both are open.
  const std::string documents[] = {
      Single("kvCOA", Record("Account", frame_names) + Record("Account")),
      Single("kvTransactionListGeneral", Record("GL_Summary", frame_names)),
      Single("kvTransactionListGeneral", Record("Row")),  // a blank query type
      Single("kvEmployees", ""),
      "<kvTerms>\r\n</kvTerms>",  // the record file ended before its header
      World("<kvCOA><Records>" + Record("Account", frame_names) + "</Records></kvCOA>" + "<kvTransactionListGeneral>" +
            kSettings + "<Records>" + Transaction(frame_names, Record("GL_Summary", frame_names)) +
            "</Records></kvTransactionListGeneral>"),
      World(""),
  };
  for (const std::string& document : documents) {
    const auto r = Validate(document);
    EXPECT_EQ(r.exit_status, 0) << document << "\n" << r.err;
  }
}

TEST_F(Schema, FaultsOfTheFrameFailAtTheElementThatIsWrong) {
  const struct {
    const char* fault;
    std::string document;
    // A child that stands where another is expected is named itself: NAME when the index is
    // missing. Where content is absent or loose text appears, the parent is named: Account for an
    // empty record.
    std::string element;  // the element xmllint names
  } cases[] = {
      {"an Employee record in kvCOA", Single("kvCOA", Record("Employee")), "Employee"},
      {"an Employee record in the combined kvCOA",
       World("<kvCOA><Records>" + Record("Employee") + "</Records></kvCOA>"), "Employee"},
      {"GL_Target and GL_Summary records in one list",
       Single("kvPayrollList", Record("GL_Target") + Record("GL_Summary")), "GL_Summary"},
      {"Row records outside the general list", Single("kvTerms", Record("Row")), "Row"},
      {"a Transaction in a list section", Single("kvCOA", Transaction("", Record("Account"))), "Transaction"},
      {"a Transaction in a transaction list of its own",
       Single("kvTransactionListGeneral", Transaction("", Record("GL_Target"))), "Transaction"},
      {"a Transaction in a combined list",
       World("<kvEmployees><Records>" + Transaction("", Record("Employee")) + "</Records></kvEmployees>"),
       "Transaction"},
      {"a record outside any Transaction in the combined transactions",
       World("<kvTransactionListGeneral>" + kSettings + "<Records>" + Record("GL_Target") +
             "</Records></kvTransactionListGeneral>"),
       "GL_Target"},
      {"a Transaction without records",
       World("<kvTransactionListGeneral>" + kSettings + "<Records>" + Transaction("<TRANS_ID>1</TRANS_ID>", "") +
             "</Records></kvTransactionListGeneral>"),
       "Transaction"},
      {"text inside Transaction_Properties",
       World("<kvTransactionListGeneral>" + kSettings + "<Records>" +
             Transaction("loose text<TRANS_ID>1</TRANS_ID>", Record("GL_Target")) +
             "</Records></kvTransactionListGeneral>"),
       "Transaction_Properties"},
      {"text inside a record", Single("kvCOA", "<Account><Record_Set_Index>1</Record_Set_Index>loose text</Account>"),
       "Account"},
      {"a record without its Record_Set_Index", Single("kvCOA", "<Account><NAME>x</NAME></Account>"), "NAME"},
      {"a record whose Record_Set_Index is not first",
       Single("kvCOA", "<Account><NAME>x</NAME><Record_Set_Index>1</Record_Set_Index></Account>"), "NAME"},
      {"an empty record", Single("kvCOA", "<Account/>"), "Account"},
      {"a Record_Set_Index that is no count",
       Single("kvCOA", "<Account><Record_Set_Index>0</Record_Set_Index></Account>"), "Record_Set_Index"},
      {"a section of its own without settings", "<kvCOA><Records>" + Record("Account") + "</Records></kvCOA>",
       "Records"},
      {"a section of its own with settings only", "<kvCOA>" + kSettings + "</kvCOA>", "kvCOA"},
      {"settings in a combined list",
       World("<kvCOA>" + kSettings + "<Records>" + Record("Account") + "</Records></kvCOA>"), "QuerySettings"},
      {"combined transactions without settings",
       World("<kvTransactionListGeneral><Records>" + Transaction("", Record("GL_Target")) +
             "</Records></kvTransactionListGeneral>"),
       "Records"},
      {"combined sections out of order",
       World(kTransactions + "<kvCOA><Records>" + Record("Account") + "</Records></kvCOA>"), "kvCOA"},
      {"a list the combined document does not hold",
       World("<kvTerms><Records>" + Record("Term") + "</Records></kvTerms>"), "kvTerms"},
      {"a query type the bridge does not answer", Single("kvWidgets", Record("Widget")), "kvWidgets"},
  };
  // The documents the faults were made from are valid.
  ASSERT_EQ(Validate(Single("kvCOA", Record("Account"))).exit_status, 0);
  // Asserted before the loop, because if a base document were invalid, the rejections below would
  // prove nothing about the fault put into it.
  ASSERT_EQ(Validate(World(kTransactions)).exit_status, 0);
  for (const auto& c : cases) {
    const auto r = Validate(c.document);
    EXPECT_NE(r.exit_status, 0) << c.fault << ": " << c.document;
    // A non-zero exit alone could come from malformed XML or a validator that did not run, so the
    // message must name the element too. The closing quote makes the match exact: 'Transaction' is
    // not satisfied by a message about 'Transaction_Properties'.
    EXPECT_NE(r.err.find("Element '" + c.element + "'"), std::string::npos) << c.fault << ": " << r.err;
  }
}

}  // namespace
}  // namespace xmlexport_test
