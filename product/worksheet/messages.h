// The texts the worksheet path shows: message boxes and status-bar progress.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::worksheet {

inline constexpr std::string_view kMessageTitle = "Microsoft Excel";
inline constexpr std::string_view kNoTempNameMessage =
    "The Kelvane Excel report was not able to get a temporary filename.";
inline constexpr std::string_view kRetrievingStatus = "Retrieving data from Kelvane: ";

// "Retrieving Transaction Detail Record N of COUNT".
std::string ProgressStatus(std::int64_t record, std::int64_t count);

// The refusal when the worksheet cannot hold every data record; its wording
// depends on the application's major version.
std::string TooMuchDataMessage(std::int64_t records, std::int64_t rows, std::int32_t version);

}  // namespace velmora::worksheet
