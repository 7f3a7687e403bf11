// Fields as the bridge writes them, how a comma-delimited line holds each, and
// the value a CSV reader gets back. Shared by the writer's own tests and the
// tests that read whole exported files with an independent reader.
#pragma once

#include <string>

namespace textexport_test {

struct QuotingCase {
  const char* name;
  std::string field;    // in the record
  std::string written;  // in a line delimited by ","
  std::string value;    // what a CSV reader gets back
};

inline const QuotingCase kQuotingCases[] = {
    {"plain", "abc", "abc", "abc"},
    {"empty", "", "", ""},
    {"delimiter inside", "a,b", "\"a,b\"", "a,b"},
    {"another delimiter is plain", "a;b\tc", "a;b\tc", "a;b\tc"},
    {"quotes around a word inside", "He said \"hi\"", "\"He said \"\"hi\"\"\"", "He said \"hi\""},
    {"quote in the middle", "6\" pipe", "\"6\"\" pipe\"", "6\" pipe"},
    {"quote at the start only", "\"start", "\"\"\"start\"", "\"start"},
    {"quote at the end only", "end\"", "\"end\"\"\"", "end\""},
    {"already wrapped", "\"wrapped\"", "\"wrapped\"", "wrapped"},
    {"already wrapped with the delimiter", "\"a,b\"", "\"a,b\"", "a,b"},
    {"wrapped with quotes inside", "\"a \"b\" c\"", "\"a \"\"b\"\" c\"", "a \"b\" c"},
    {"two quotes", "\"\"", "\"\"", ""},
    {"three quotes", "\"\"\"", "\"\"\"\"", "\""},
    {"lone quote", "\"", "\"\"\"\"", "\""},
    {"equals and lone quote", "=\"", "\"\"\"\"", "\""},
    {"text mark unwrapped", "=\"00123\"", "00123", "00123"},
    {"text mark around the delimiter", "=\"a,b\"", "\"a,b\"", "a,b"},
    {"text mark around blanks", "=\" x \"", "\" x \"", " x "},
    {"text mark around quotes", "=\"say \"hi\"\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
    {"text mark around nothing", "=\"\"", "", ""},
    {"text mark with doubled quotes", "=\"a\"\"b\"", "\"a\"\"b\"", "a\"b"},
    {"text mark around a formula", "=\"=HYPERLINK(\"\"u\"\",\"\"t\"\")\"", "\"=HYPERLINK(\"\"u\"\",\"\"t\"\")\"",
     "=HYPERLINK(\"u\",\"t\")"},
    {"text mark around a text mark", "=\"=\"\"x\"\"\"", "\"=\"\"x\"\"\"", "=\"x\""},
    {"text mark around a lone quote", "=\"\"\"\"", "\"\"\"\"", "\""},
    {"formula without the mark", "=SUM(A1)", "=SUM(A1)", "=SUM(A1)"},
    {"text mark not closed", "=\"abc", "\"=\"\"abc\"", "=\"abc"},
    {"line feed", "line 1\nline 2", "\"line 1\nline 2\"", "line 1\nline 2"},
    {"carriage return", "a\rb", "\"a\rb\"", "a\rb"},
    {"CR LF", "a\r\nb", "\"a\r\nb\"", "a\r\nb"},
    {"leading blank", " lead", "\" lead\"", " lead"},
    {"trailing blank", "trail ", "\"trail \"", "trail "},
    {"only a blank", " ", "\" \"", " "},
    {"blank inside is plain", "a b", "a b", "a b"},
    {"accented, with the delimiter", "Caf\xC3\xA9, na\xC3\xAFve", "\"Caf\xC3\xA9, na\xC3\xAFve\"",
     "Caf\xC3\xA9, na\xC3\xAFve"},
};

}  // namespace textexport_test
