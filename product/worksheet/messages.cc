/*
 * Builds the progress line and the refusal text for a worksheet that is too small. Both return
 * plain strings, and showing them is left to the caller.
 */
#include "product/worksheet/messages.h"

#include "platform/sys/convert.h"
#include "product/worksheet/version_helpers.h"

namespace velmora::worksheet {

std::string ProgressStatus(std::int64_t record, std::int64_t count) {
  return "Retrieving Transaction Detail Record " + std::to_string(record) + " of " + std::to_string(count);
}

std::string TooMuchDataMessage(std::int64_t records, std::int64_t rows, std::int32_t version) {
  constexpr std::string_view kEnd = "\r\n";
  // FormatThousands takes a double, which holds whole numbers exactly up to 2^53, far above any
  // row count.
  std::string text = "The data returned from Kelvane has " + velsys::FormatThousands(static_cast<double>(records)) +
                     " transaction detail lines.";
  text += kEnd;
  text += "This is too much data for this Excel workbook, which can hold up to " +
          velsys::FormatThousands(static_cast<double>(rows)) + " transaction detail lines.";
  text += kEnd;
  text += kEnd;
  // Version 12 gets the advice on changing the file format, with the release name "2007" in it.
  // Version 11 and below get the note about newer releases, and so does 0, the value for an
  // unknown version.
  if (version > 11) {
    text += "Excel " + VersionString(version) +
            " can hold up to 1 million rows of data, but only when the workbook is first saved in Excel's new file "
            "format.";
    text += kEnd;
    text += kEnd;
    text +=
        "To change the workbook format, first use Save As to save this workbook in the 'Excel Macro-Enabled "
        "Workbook (*.xlsm)' format, ";
    text += kEnd;
    text += "then close and reopen it and try again.";
  } else {
    text += "Note that Excel 2007 and higher versions can hold more data (up to 1 million rows.)";
  }
  text += kEnd;
  text += kEnd;
  text += "Data sync with Kelvane will not continue.";
  return text;
}

}  // namespace velmora::worksheet
