// The settings store's text: whatever a file holds, the settings read from it
// write out as a text that reads back as the same settings, and writing that
// again gives the same text. Settings made with Set from arbitrary names and
// values (as the store takes them: no empty name) read back exactly too.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/sys/settings_format.h"

namespace {

bool Same(const std::vector<velsys::Setting>& a, const std::vector<velsys::Setting>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].application != b[i].application || a[i].section != b[i].section || a[i].key != b[i].key ||
        a[i].value != b[i].value)
      return false;
  }
  return true;
}

void CheckRoundTrip(const velsys::SettingsDocument& document) {
  const std::string text = document.Serialize();
  const velsys::SettingsDocument reread = velsys::SettingsDocument::Parse(text);
  FUZZ_CHECK(Same(document.All(), reread.All()));
  FUZZ_CHECK(reread.Serialize() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(velsys::SettingsDocument::Parse(text));

  FuzzedDataProvider input(data, size);
  velsys::SettingsDocument made;
  while (input.remaining_bytes() > 0) {
    const std::string application = input.ConsumeRandomLengthString(24);
    const std::string section = input.ConsumeRandomLengthString(24);
    const std::string key = input.ConsumeRandomLengthString(24);
    const std::string value = input.ConsumeRandomLengthString(64);
    if (application.empty() || section.empty() || key.empty()) continue;
    made.Set(application, section, key, value);
    const auto got = made.Get(application, section, key);
    FUZZ_CHECK(got.has_value() && *got == value);
  }
  CheckRoundTrip(made);
  return 0;
}
