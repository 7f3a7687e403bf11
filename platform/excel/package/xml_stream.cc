/*
 * Pushes a part through expat piece by piece and passes its events to a subclass through virtual
 * handlers. Callers use Feed as often as they need and then Finish, which lets expat report a
 * document that ends too early. Errors raised inside a handler cannot travel through expat, so
 * they are kept in failure_, the parse is stopped, and Parse throws them once expat has returned.
 */
#include "platform/excel/package/xml_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/excel/package/workbook_error.h"

namespace velexcel {

XmlStreamReader::XmlStreamReader(std::string part_name)
    : part_name_(std::move(part_name)), parser_(XML_ParserCreate("UTF-8")) {
  if (parser_ == nullptr) throw WorkbookError("out of memory starting an XML parser");
  // The static thunks get this pointer back as `self`; it is how they reach the object.
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, &StartThunk, &EndThunk);
  XML_SetCharacterDataHandler(parser_, &TextThunk);
  XML_SetStartDoctypeDeclHandler(parser_, &DoctypeThunk);
}

XmlStreamReader::~XmlStreamReader() { XML_ParserFree(parser_); }

void XmlStreamReader::Fail(std::string message) {
  // The first message wins, as later ones may only follow from it.
  if (failure_.empty()) failure_ = std::move(message);
  // XML_FALSE makes the stop final: the parser cannot be resumed afterwards.
  XML_StopParser(parser_, XML_FALSE);
}

std::uint64_t XmlStreamReader::EventOffset() const {
  return static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_));
}

std::uint64_t XmlStreamReader::EventLength() const {
  return static_cast<std::uint64_t>(XML_GetCurrentByteCount(parser_));
}

void XmlStreamReader::StartThunk(void* self, const XML_Char* name, const XML_Char** attributes) {
  auto* reader = static_cast<XmlStreamReader*>(self);
  // Expat is C code, so an exception must not unwind through its frames. It is caught here and
  // turned into a stored failure; the other thunks do the same.
  try {
    reader->OnStart(name, attributes);
  } catch (const std::exception& e) {
    reader->Fail(e.what());
  }
}

void XmlStreamReader::EndThunk(void* self, const XML_Char* name) {
  auto* reader = static_cast<XmlStreamReader*>(self);
  try {
    reader->OnEnd(name);
  } catch (const std::exception& e) {
    reader->Fail(e.what());
  }
}

void XmlStreamReader::TextThunk(void* self, const XML_Char* text, int length) {
  auto* reader = static_cast<XmlStreamReader*>(self);
  try {
    reader->OnText(std::string_view(text, static_cast<std::size_t>(length)));
  } catch (const std::exception& e) {
    reader->Fail(e.what());
  }
}

void XmlStreamReader::DoctypeThunk(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<XmlStreamReader*>(self)->Fail("a document type declaration is not allowed");
}

void XmlStreamReader::Parse(const char* data, std::size_t size, bool final) {
  // expat takes int lengths: hand it large pieces in slices.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  // The body runs at least once, so Finish, which passes no bytes, still tells expat that the
  // document is over.
  do {
    const std::size_t n = std::min(size, kSlice);
    // Only the slice that uses up the input may be marked final; marking an earlier one would end
    // the document too soon.
    const bool last = final && n == size;
    const XML_Status status = XML_Parse(parser_, data, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    // Checked before the status, because a stopped parser also reports an error, and its generic
    // text would hide the handler's message.
    if (!failure_.empty()) throw WorkbookError(part_name_ + ": " + failure_);
    if (status != XML_STATUS_OK) {
      throw WorkbookError(part_name_ + ": bad XML at line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                          XML_ErrorString(XML_GetErrorCode(parser_)));
    }
    data += n;
    size -= n;
  } while (size > 0);
}

void XmlStreamReader::Feed(const char* data, std::size_t size) {
  if (!started_ && size > 0) {
    started_ = true;
    // Byte offsets into the part are kept and markup is spliced: only UTF-8 will do.
    const auto first = static_cast<unsigned char>(data[0]);
    // UTF-16 text starts with the bytes FE FF or FF FE, or without a mark has a zero in its first
    // two bytes, as in 3C 00 for "<". A UTF-8 mark starts with EF and passes. If the first piece
    // is a single byte, that byte alone is judged.
    const auto second = size > 1 ? static_cast<unsigned char>(data[1]) : 1;
    if (first == 0xFE || first == 0xFF || first == 0 || second == 0) {
      throw WorkbookError(part_name_ + ": only UTF-8 parts are read");
    }
  }
  Parse(data, size, false);
}

void XmlStreamReader::Finish() { Parse(nullptr, 0, true); }

const char* FindAttribute(const char** attributes, std::string_view name) {
  // Expat passes names and values in turn and ends the list with a null name, hence the step of
  // two.
  for (; attributes[0] != nullptr; attributes += 2) {
    if (name == attributes[0]) return attributes[1];
  }
  return nullptr;
}

}  // namespace velexcel
