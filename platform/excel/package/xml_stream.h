// Streaming XML through expat for the parts that can be huge (sheets, shared
// strings). Documents with a DOCTYPE are refused: no part of a workbook has
// one, and entity declarations are how XML is made to explode.
#pragma once

#include <expat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace velexcel {

class XmlStreamReader {
 public:
  explicit XmlStreamReader(std::string part_name);
  XmlStreamReader(const XmlStreamReader&) = delete;
  XmlStreamReader& operator=(const XmlStreamReader&) = delete;
  virtual ~XmlStreamReader();

  // Parses the next piece; throws WorkbookError for bad XML or when a
  // handler failed.
  void Feed(const char* data, std::size_t size);
  void Finish();

 protected:
  virtual void OnStart(std::string_view name, const char** attributes) = 0;
  virtual void OnEnd(std::string_view name) = 0;
  virtual void OnText(std::string_view text) = 0;

  // Stops the parse with `message` (thrown from Feed or Finish).
  void Fail(std::string message);
  // Offsets in the document of the event being handled.
  std::uint64_t EventOffset() const;
  std::uint64_t EventLength() const;
  const std::string& part_name() const { return part_name_; }

 private:
  static void StartThunk(void* self, const XML_Char* name, const XML_Char** attributes);
  static void EndThunk(void* self, const XML_Char* name);
  static void TextThunk(void* self, const XML_Char* text, int length);
  static void DoctypeThunk(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);
  void Parse(const char* data, std::size_t size, bool final);

  std::string part_name_;
  XML_Parser parser_;
  std::string failure_;
  bool started_ = false;
};

// The value of attribute `name` among expat's name/value pairs, or null.
const char* FindAttribute(const char** attributes, std::string_view name);

}  // namespace velexcel
