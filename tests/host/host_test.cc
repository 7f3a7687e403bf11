// The velmora program as a person runs it: registration, calls typed from the
// type library, by-reference results, exit statuses and help.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/command_tree.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BuildPath;
using testing_support::ProcessResult;
using testing_support::RunProcess;

// Each Velmora call is a process of its own, so what one call registers reaches the next through
// the registry path under dir_. That directory is fresh for each test, so a test has to register
// the classes it wants to reach.
class Host : public ::testing::Test {
 protected:
  ProcessResult Velmora(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), BuildPath("bin/velmora"));
    // Set after the caller's entries have arrived, so a test cannot point the program at another
    // registry by accident; other variables given in env are passed on as they are.
    env["VELCOM_REGISTRY"] = dir_ / "registry";
    return RunProcess(args, env);
  }
  testing_support::TempDir dir_;
};

// Two kinds of failure are kept apart by status: a command line that cannot be understood ends
// with 2, while a request that was understood but failed ends with 4 in the tests below.
TEST_F(Host, HelpAndVersionAndBadUsage) {
  auto help = Velmora({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  for (const char* command : {"register", "unregister", "call"}) EXPECT_NE(help.out.find(command), std::string::npos);
  auto call_help = Velmora({"call", "--help"});
  EXPECT_EQ(call_help.exit_status, 0);
  EXPECT_NE(call_help.out.find("PROGID"), std::string::npos);
  auto version = Velmora({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_NE(version.out.find("1.00.0001"), std::string::npos);
  EXPECT_EQ(Velmora({}).exit_status, 2);
  EXPECT_EQ(Velmora({"frobnicate"}).exit_status, 2);
  // Nothing is registered in this test, and a class that is not registered ends with 4, so a
  // status of 2 shows that the missing member name is noticed before the class is looked up.
  EXPECT_EQ(Velmora({"call", "Corvelle.TextFile"}).exit_status, 2);
}

TEST_F(Host, RegistrationRoundTrip) {
  auto reg = Velmora({"register"});
  // Fatal, because the calls below would otherwise fail for want of a registration and hide the
  // real reason, which is in reg.err.
  ASSERT_EQ(reg.exit_status, 0) << reg.err;
  // Created by ProgID and reached.
  auto call = Velmora({"call", "Corvelle.XMLFile", "getXMLForTaxLaws", "T=1"});
  EXPECT_EQ(call.exit_status, 0) << call.err;
  EXPECT_EQ(call.out, "\n<Law_ID>1</Law_ID>\n\n");
  // The ProgID is in lower case and the member in upper case on purpose: both have to be found
  // whatever their case.
  auto version = Velmora({"call", "corvelle.payrolldata", "GETVERSIONSTRING", "12"});
  EXPECT_EQ(version.exit_status, 0) << version.err;
  EXPECT_EQ(version.out, "2007\n");

  // Run with no path, as register was, and fatal too: the next call proves something only if the
  // class was really removed.
  ASSERT_EQ(Velmora({"unregister"}).exit_status, 0);
  auto gone = Velmora({"call", "Corvelle.XMLFile", "getXMLForTaxLaws", "T=1"});
  EXPECT_EQ(gone.exit_status, 4);
  // 0x80040154 is COM's status for a class that is not registered.
  EXPECT_NE(gone.err.find("0x80040154"), std::string::npos) << gone.err;
}

TEST_F(Host, RefusesALibraryWithoutTheSelfRegistrationMarker) {
  // This is a real shared library from the build tree, so the refusal comes from what it lacks and
  // not from a file that is absent; the absent file is tried separately below and ends with the
  // same status.
  auto r = Velmora({"register", BuildPath("lib/libvelsys.so")});
  EXPECT_EQ(r.exit_status, 4);
  EXPECT_NE(r.err.find("self-registering"), std::string::npos) << r.err;
  EXPECT_EQ(Velmora({"register", (dir_ / "missing.so")}).exit_status, 4);
}

// Whatever the command line gives is passed on: a member the object lacks and
// arguments that do not fit it fail the call with the object's own status.
TEST_F(Host, UnknownMembersAndArgumentsThatDoNotFitAreFailedCalls) {
  // Without the registration each case would still exit with 4, but for the wrong reason.
  ASSERT_EQ(Velmora({"register"}).exit_status, 0);
  // The rows cover a wrong argument count, an unknown member, a text that names no enumeration
  // value, a text where an object is expected, and a number too large. 99999999999 does not fit in
  // 32 bits, so it is reported as out of range and not as a type mismatch.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> err;  // each must appear on stderr
  } cases[] = {
      {{"Corvelle.TextFile", "GetTextFile", "2009-01-01", "2009-12-31"},
       {"0x8002000E Invalid number of parameters", "GetTextFile takes 20 arguments"}},
      {{"Corvelle.XMLFile", "getXMLForTaxLaws", "T=1", "extra"}, {"0x8002000E", "takes 1 arguments"}},
      {{"Corvelle.TextFile", "GetXMLFile"}, {"Corvelle.TextFile.GetXMLFile failed: 0x80020006 Unknown name"}},
      {{"Corvelle.PayrollData", "GetKVData", "Nothing", "2009-01-01", "2009-12-31", "notabasis", "1", "1"},
       {"(argument accountingBasis) failed: 0x80020005 Type mismatch"}},
      {{"Corvelle.PayrollData", "GetPayrollData", "Sheet1", "2009-01-01", "2009-12-31"},
       {"0x80020005 Type mismatch", "only Nothing can be given"}},
      {{"Corvelle.PayrollData", "getVersionString", "99999999999"},
       {"(argument appNum)", "0x8002000A Out of present range"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"call"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Velmora(args);
    // args[0] is the ProgID and args[1] the member, so a row needs at least these two for the
    // failure message to be valid.
    EXPECT_EQ(r.exit_status, 4) << c.args[1] << ": " << r.err;
    for (const std::string& text : c.err) EXPECT_NE(r.err.find(text), std::string::npos) << text << " in " << r.err;
    // A failed call leaves standard output empty; the reason goes to standard error alone.
    EXPECT_EQ(r.out, "");
  }
  // Enumerations by name get past the type check and reach the member, which
  // fails on the worksheet of Nothing with run-time error 91.
  auto named = Velmora({"call", "Corvelle.PayrollData", "GetKVData", "Nothing", "2009-01-01", "2009-12-31", "optCash",
                        "allSalesDetail", "detailOnly"});
  EXPECT_EQ(named.exit_status, 4);
  // The low part of the status holds the run-time error number: 0x5B is 91.
  EXPECT_NE(named.err.find("0x800A005B"), std::string::npos) << named.err;
}

// Every command answers --help and --version, however many options it
// requires otherwise.
TEST_F(Host, EveryCommandAnswersHelpAndVersion) {
  const auto paths = testing_support::CommandPaths(BuildPath("bin/velmora"));
  // These known commands guard the loop below. If the help text could no longer be read, the list
  // would shrink to the program itself and the loop would pass while checking almost nothing.
  for (const std::vector<std::string>& expected : std::vector<std::vector<std::string>>{
           {"call"}, {"text"}, {"xml"}, {"sheet"}, {"settings", "get"}, {"xl-table"}, {"register"}}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), expected), paths.end()) << expected.back();
  }
  // The first path is empty and stands for the program itself, so the bare --help and --version
  // are covered here too.
  for (const std::vector<std::string>& path : paths) {
    std::string usage = "Usage: velmora";
    // The path {"settings", "get"} gives "Usage: velmora settings get".
    for (const std::string& name : path) usage += " " + name;
    std::vector<std::string> args = path;
    args.push_back("--help");
    auto help = Velmora(args);
    EXPECT_EQ(help.exit_status, 0) << usage;
    // The space after the name keeps a longer name from matching: "Usage: velmora xl" alone would
    // also be found in the usage line of xl-table.
    EXPECT_NE(help.out.find(usage + " "), std::string::npos) << help.out;
    args.back() = "--version";
    auto version = Velmora(args);
    EXPECT_EQ(version.exit_status, 0) << usage << ": " << version.err;
    EXPECT_EQ(version.out, "velmora 1.00.0001\n") << usage;
  }
  // Still a usage error: an option no command has.
  EXPECT_EQ(Velmora({"text", "--from", "2009-01-01", "--to", "2009-12-31", "--versions"}).exit_status, 2);
}

// Adds the test component to the fixture's registry before the test body runs. A fatal failure in
// SetUp makes GoogleTest skip the body, so the tests need not check the registration again.
class HostWithTestComponent : public Host {
 protected:
  void SetUp() override {
    auto r = Velmora({"register", BuildPath("tests/libvelcom_test_component.so")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
};

// The return value goes to standard output, and an argument the member changed goes to standard
// error as "arg name = value", so the two can be told apart.
TEST_F(HostWithTestComponent, PrintsResultsAndChangedReferences) {
  auto add = Velmora({"call", "VelcomTest.Calculator", "add", "40", "2"});
  EXPECT_EQ(add.exit_status, 0) << add.err;
  EXPECT_EQ(add.out, "42\n");
  EXPECT_EQ(add.err, "");  // nothing changed

  // One day is added across the end of a month, from January 31 to February 1, and the time of day
  // stays. There is no return value, so standard output is empty.
  auto shift = Velmora({"call", "VelcomTest.Calculator", "Shift", "2009-01-31T08:30:00", "1"});
  EXPECT_EQ(shift.exit_status, 0) << shift.err;
  EXPECT_EQ(shift.out, "");
  EXPECT_EQ(shift.err, "arg when = 2009-02-01T08:30:00\n");

  // The text has five bytes but four characters, and the result 4 counts characters. The accented
  // letter comes back unchanged, since just the ASCII letters are raised.
  auto shout = Velmora({"call", "VelcomTest.Calculator", "Shout", "caf\xC3\xA9"});
  EXPECT_EQ(shout.out, "4\n");
  EXPECT_EQ(shout.err, "arg text = CAF\xC3\xA9\n");

  // A date may also be given as its day number: 39877 is 2009-03-05, and one day less is March 4.
  // The -1 has to reach the member as an argument and not be taken for an option.
  auto by_number = Velmora({"call", "VelcomTest.Calculator", "Shift", "39877", "-1"});
  EXPECT_EQ(by_number.err, "arg when = 2009-03-04T00:00:00\n");
}

TEST_F(HostWithTestComponent, FailuresExitFourWithStatusAndDescription) {
  auto r = Velmora({"call", "VelcomTest.Calculator", "Fail", "13"});
  EXPECT_EQ(r.exit_status, 4);
  // The number passed in comes back in the low part of the status: 13 is 0x0D.
  EXPECT_NE(r.err.find("0x800A000D"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Failed on purpose with 13"), std::string::npos) << r.err;
  // The text cannot be turned into a date, so the call ends with the type mismatch status.
  auto bad_date = Velmora({"call", "VelcomTest.Calculator", "Shift", "someday", "1"});
  EXPECT_EQ(bad_date.exit_status, 4);
  EXPECT_NE(bad_date.err.find("0x80020005"), std::string::npos) << bad_date.err;
}

// The class is served by a separate program that registers itself. It is started without the
// Velmora helper, so it must be given the same registry path by hand.
TEST_F(Host, ReachesALocalServer) {
  auto reg =
      RunProcess({BuildPath("tests/velcom_test_server"), "--regserver"}, {{"VELCOM_REGISTRY", dir_ / "registry"}});
  ASSERT_EQ(reg.exit_status, 0);
  auto add = Velmora({"call", "VelcomTest.RemoteCalculator", "Add", "2", "3"});
  EXPECT_EQ(add.exit_status, 0) << add.err;
  EXPECT_EQ(add.out, "5\n");
  auto died = Velmora({"call", "VelcomTest.RemoteCalculator", "Die"});
  EXPECT_EQ(died.exit_status, 4);
  // 0x80010108 is COM's status for an object that has disconnected from its clients.
  EXPECT_NE(died.err.find("0x80010108"), std::string::npos) << died.err;
  // The short limit applies to this one call through its environment, so the test need not sit out
  // the long Sleep. 0x8001011F is COM's timeout status.
  auto silent = Velmora({"call", "VelcomTest.RemoteCalculator", "Sleep", "60000"}, {{"VELCOM_CALL_TIMEOUT", "0.3"}});
  EXPECT_EQ(silent.exit_status, 4);
  EXPECT_NE(silent.err.find("0x8001011F"), std::string::npos) << silent.err;
}

}  // namespace
