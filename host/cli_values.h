// Values as the command line writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// "YYYY-MM-DD", "YYYY-MM-DDThh:mm:ss" or an automation date number.
std::optional<double> ParseCommandLineDate(std::string_view text);
// A whole number in decimal that fits 32 bits.
std::optional<std::int32_t> ParseCommandLineLong(std::string_view text);

}  // namespace host
