// The XML book's grammar, streamed: bytes go in as they come (from gzread or
// a fuzzer), entities come out to a sink as each one's element closes. No
// tree of the book is kept. A book is untrusted input: a document that
// declares entities, nests deeper than kMaxDepth or holds a text longer than
// kMaxText is refused, as is one that is not well formed.
#pragma once

#include <expat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/server/sources/gnucash/book_sink.h"

namespace halyard::gnucash {

class XmlBookParser {
 public:
  static constexpr int kMaxDepth = 128;
  static constexpr std::size_t kMaxText = 16u << 20;

  // `source` names the book in descriptions.
  XmlBookParser(BookSink& sink, std::string source);
  ~XmlBookParser();
  XmlBookParser(const XmlBookParser&) = delete;
  XmlBookParser& operator=(const XmlBookParser&) = delete;

  // Throws velcom::CallFailure (E_FAIL) describing where the book went wrong.
  void Feed(std::string_view bytes);
  void Finish();

 private:
  struct State;
  [[noreturn]] void Fail();
  std::unique_ptr<State> state_;
  XML_Parser parser_;
  std::string source_;
};

}  // namespace halyard::gnucash
