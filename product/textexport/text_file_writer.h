// The record file the bridge wrote, as a delimited text file: the header and
// data records one line each, or for the company query the company record as
// name-and-value lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/sys/env.h"
#include "product/util/output_file.h"

namespace velmora::textexport {

// The delimiter the lines are written with: the given one without the spaces
// at either end, or a comma in place of a quotation mark, of a delimiter
// holding a CR or a LF, of one longer than 10 characters, or of one that is
// nothing but spaces (fields run together without one).
std::string TextDelimiter(std::string_view delimiter);

// Writes the records of the file at recordFileName to output and closes it.
// The output is in the environment's code page, as the record file is (both
// come from util::OpenOutputFile and the bridge of the same environment), so
// the records' text goes across as it stands.
// delimiter becomes TextDelimiter(delimiter). The host may process pending
// messages after each record. A file that ends before the header (for the
// company query, before the company record) writes no line. Throws
// velsys::RuntimeError when the record file cannot be opened or read to its
// end (a failed read, a record cut short, bytes after a length of 0), when
// the host interrupts, or when the output cannot be written completely; the
// output is then incomplete, and removing it is the caller's. records_read
// runs once every record has been read and the record file closed, before
// the output is closed.
void WriteTextFile(velsys::Env& env, util::TextOutputFile& output, std::string_view recordFileName,
                   std::string& delimiter, std::string_view queryType, const std::function<void()>& records_read = {});

}  // namespace velmora::textexport
