// A damaged registration store is reported as such, naming the store and
// what is wrong with it, wherever it is read: registering, creating the
// component, and an export's call to the bridge.
#include <fstream>

#include "platform/com/error_info.h"
#include "platform/sys/env.h"
#include "product/acquire/bridge.h"
#include "tests/support/bridge_environment.h"

namespace {

using testing_support::BuildPath;
using testing_support::RunProcess;

struct Damage {
  const char* text;
  const char* problem;  // part of what the description says
};
constexpr Damage kDamages[] = {
    {"{ not json", "it is not JSON (parse error at line 1, column 4"},
    {"", nullptr},  // an empty file is an empty store, not a damaged one
    {R"({"format": "velcom-registry 9", "keys": {}})", R"(it does not say "format": "velcom-registry 1")"},
    {R"({"format": "velcom-registry 1"})", R"(its "keys" are missing or not an object)"},
    {R"({"format": "velcom-registry 1", "keys": {"CLSID\\{X}": []}})", R"(key "CLSID\{X}" is not an object)"},
    {R"({"format": "velcom-registry 1", "keys": {"K": {"": 7}}})", R"(value "" of key "K" is not a string)"},
};

class DamagedRegistry : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    BridgeEnvironment::SetUp();
    ASSERT_EQ(RunProcess({BuildPath("bin/velmora"), "register"}).exit_status, 0);
    UseFixture(R"({"*": [["1", "Damaged Co"], ["NAME"], ["Ann"]]})");
  }
  void Damage(const char* text) const { std::ofstream(dir_ / "registry", std::ios::trunc) << text; }
  std::string Described(const char* problem) const {
    return "The registration store " + (dir_ / "registry") + " cannot be read: " + problem;
  }
};

TEST_F(DamagedRegistry, RegisteringAndExportingNameTheStoreAndWhatIsWrong) {
  const std::vector<std::vector<std::string>> commands = {
      {BuildPath("bin/velmora"), "register"},
      {BuildPath("bin/halyard"), "--regserver"},
      {BuildPath("bin/velmora"), "text", "--from", "2025-01-01", "--to", "2025-12-31", "--query", "kvEmployees",
       "--out", dir_ / "out.csv"},
  };
  for (const auto& [text, problem] : kDamages) {
    if (problem == nullptr) continue;
    for (const auto& command : commands) {
      Damage(text);
      auto r = RunProcess(command);
      EXPECT_EQ(r.exit_status, 4) << text << " " << command[1];
      EXPECT_NE(r.err.find("0x80040150 " + Described(problem)), std::string::npos) << text << ": " << r.err;
      EXPECT_EQ(r.err.find("not registered"), std::string::npos) << r.err;
    }
  }
}

TEST_F(DamagedRegistry, TheBridgeCallOfAnExportThatIsRunningSaysSo) {
  // The component's objects exist already; the store is read again to start the bridge.
  for (const auto& [text, problem] : kDamages) {
    Damage(text);
    velcom::ComPtr<halyard::IHalyardLink> link;
    const auto file = velsys::Env::Default().MakeTempFileName("KXL");
    ASSERT_TRUE(file);
    const velcom::HRESULT hr = velmora::acquire::RunBridgeExport(link, *file, 45658, 46022);
    const auto info = velcom::TakeErrorInfo(hr);
    std::filesystem::remove(*file);
    if (problem == nullptr) {
      EXPECT_EQ(hr, velcom::REGDB_E_CLASSNOTREG) << "an empty store holds no bridge";
      continue;
    }
    EXPECT_EQ(hr, velcom::REGDB_E_READREGDB) << text;
    ASSERT_TRUE(info) << text;
    EXPECT_EQ(info->description.find("The bridge server could not be started: " + Described(problem)), 0u)
        << info->description;
  }
}

}  // namespace
