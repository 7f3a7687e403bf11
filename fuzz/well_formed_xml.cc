#include <expat.h>

#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"

namespace velmora_fuzz {

bool IsWellFormedXml(std::string_view text, std::string* error) {
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) std::abort();
  // The documents name code pages expat does not know; the text is ASCII, so
  // any of its encodings reads it the same.
  XML_SetUnknownEncodingHandler(
      parser.get(),
      [](void*, const XML_Char*, XML_Encoding* info) -> int {
        for (int i = 0; i < 256; ++i) info->map[i] = i < 0x80 ? i : -1;
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
      },
      nullptr);
  const bool ok = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  if (!ok && error) {
    *error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
             std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
             std::to_string(XML_GetCurrentColumnNumber(parser.get()));
  }
  return ok;
}

}  // namespace velmora_fuzz
