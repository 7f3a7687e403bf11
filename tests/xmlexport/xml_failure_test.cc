// velmora xml when things go wrong: the engine's two messages, and every
// failure (bridge, settings store, full disk) returned as a failing call
// that leaves neither the incomplete document nor the record file behind.
#include <sys/stat.h>

#include "tests/xmlexport/xml_export_environment.h"

namespace xmlexport_test {
namespace {

using nlohmann::json;

class XmlFailure : public XmlExportEnvironment {
 protected:
  void SetUp() override {
    XmlExportEnvironment::SetUp();
    out_ = dir_ / "out.xml";
  }
  // The failure left no document and no record file, and showed no message.
  void ExpectNothingLeft(const testing_support::ProcessResult& r) {
    EXPECT_EQ(r.exit_status, 4) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(out_));
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_TRUE(MessageBoxes().empty());
  }
  std::string out_;
};

// A fixture answering every query, but for the failing ones given.
json Fixture(const json& failing = json::object()) {
  json fixture = {{"*", {CompanyRecord(1), {"NAME"}, {"x"}}}};
  fixture.update(failing);
  return fixture;
}

TEST_F(XmlFailure, ABridgeFailureIsTheCallsFailure) {
  const struct {
    std::string query;
    json fixture;
    std::string status, description;
  } cases[] = {
      {"kvCOA", Fixture({{"kvCOA", {{"fail", "0x80004005"}}}}), "0x80004005", "The fixture makes the query kvCOA fail"},
      // A list query in the middle of the combined document.
      {"kvPayrollWorld", Fixture({{"kvPayrollItems", {{"fail", "0x80070005"}}}}), "0x80070005",
       "The fixture makes the query kvPayrollItems fail"},
      // Its last query, the transactions.
      {"kvPayrollWorld", Fixture({{"kvTransactionListGeneral", {{"fail", "0x8000FFFF"}}}}), "0x8000FFFF", ""},
      // A bridge that dies.
      {"kvEmployees", Fixture({{"kvEmployees", {{"crash", true}}}}), "0x80010108", ""},
  };
  for (const auto& c : cases) {
    UseQueries(c.fixture);
    auto r = Xml({"--query", c.query, "--out", out_});
    EXPECT_NE(r.err.find(c.status), std::string::npos) << c.query << ": " << r.err;
    EXPECT_NE(r.err.find(c.description), std::string::npos) << r.err;
    ExpectNothingLeft(r);
  }
}

TEST_F(XmlFailure, ABridgeThatCannotBeCreatedFailsTheCall) {
  UseQueries(Fixture());
  ASSERT_EQ(testing_support::RunProcess({testing_support::BuildPath("bin/halyard"), "--unregserver"}).exit_status, 0);
  for (const std::string query : {"kvCOA", "kvPayrollWorld"}) {
    auto r = Xml({"--query", query, "--out", out_});
    EXPECT_NE(r.err.find("0x80040154"), std::string::npos) << r.err;
    ExpectNothingLeft(r);
  }
}

TEST_F(XmlFailure, ASettingsStoreThatRefusesWritesFailsTheCallBeforeTheBridgeRuns) {
  UseQueries(Fixture());
  LogBridgeCalls();
  // The store's directory is a file: no write can succeed.
  std::ofstream(dir_ / "not-a-directory") << "x";
  auto r = Xml({"--query", "kvCOA", "--out", out_}, {{"VELMORA_SETTINGS", dir_ / "not-a-directory/settings.ini"}});
  EXPECT_NE(r.err.find("0x800A00"), std::string::npos) << r.err;  // a run-time error
  ExpectNothingLeft(r);
  EXPECT_TRUE(BridgeCalls().empty());
}

TEST_F(XmlFailure, AFullDiskFailsTheCall) {
  UseQueries(Fixture());
  auto r = Xml({"--query", "kvCOA", "--out", "/dev/full"});
  EXPECT_EQ(r.exit_status, 4);
  EXPECT_NE(r.err.find("0x800A003D"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Disk full"), std::string::npos) << r.err;
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(XmlFailure, NoTemporaryNameShowsTheEnginesMessage) {
  UseQueries(Fixture());
  LogBridgeCalls();
  auto r = Xml({"--query", "kvCOA", "--out", out_}, {{"TMPDIR", dir_ / "missing"}});
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_EQ(r.out, "");
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (json{{"title", "Kelvane"},
                            {"text", "The Kelvane XML engine was not able to get a temporary filename."},
                            {"buttons", "OK"},
                            {"icon", "critical"}}));
  EXPECT_FALSE(std::filesystem::exists(out_));
  EXPECT_TRUE(BridgeCalls().empty());
}

TEST_F(XmlFailure, NoOutputFileShowsTheEnginesMessage) {
  UseQueries(Fixture());
  LogBridgeCalls();
  std::ofstream(dir_ / "a-file") << "x";
  auto r = Xml({"--query", "kvCOA", "--out", dir_ / "a-file/out.xml"});
  EXPECT_EQ(r.exit_status, 3) << r.err;
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["title"], "Kelvane");
  EXPECT_EQ(boxes[0]["text"], "The Kelvane XML engine was not able create an output file.");
  EXPECT_EQ(boxes[0]["icon"], "critical");
  EXPECT_TRUE(TemporaryFiles().empty());
  EXPECT_TRUE(BridgeCalls().empty());
}

}  // namespace
}  // namespace xmlexport_test
