// Status codes and their descriptions: no status of the runtime reaches a
// caller without words.
#include "platform/com/hresult.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

using namespace velcom;

// Every status the runtime names, read from its declarations, so that a code
// added later without a description fails here.
TEST(HrDescription, EveryStatusOfTheRuntimeHasOne) {
  std::ifstream header(VELMORA_SOURCE_DIR "/platform/com/hresult.h");
  ASSERT_TRUE(header);
  std::stringstream text;
  text << header.rdbuf();
  const std::string declarations = text.str();
  const std::regex declaration(R"(inline constexpr HRESULT (\w+) = (?:Hr\((0x[0-9A-Fa-f]+)\)|(\d+));)");
  int seen = 0;
  for (std::sregex_iterator it(declarations.begin(), declarations.end(), declaration), end; it != end; ++it) {
    const std::smatch& m = *it;
    const auto code = Hr(static_cast<std::uint32_t>(std::stoul(m[2].matched ? m[2].str() : m[3].str(), nullptr, 0)));
    EXPECT_STRNE(HrDescription(code), "") << m[1] << " " << HrToString(code);
    ++seen;
  }
  EXPECT_GE(seen, 40);  // the declarations were read
}

TEST(HrDescription, RunTimeErrorsAreDescribedByTheirNumber) {
  EXPECT_STREQ(HrDescription(RuntimeErrorHr(6)), "Overflow");
  EXPECT_STREQ(HrDescription(RuntimeErrorHr(13)), "Type mismatch");
  EXPECT_STREQ(HrDescription(RuntimeErrorHr(1234)), "Application-defined or object-defined error");
  EXPECT_STREQ(HrDescription(Hr(0x8007001D)), "");  // not a status of ours
}

}  // namespace
