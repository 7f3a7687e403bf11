/*
 * Escapes texts for XML and decodes the _xHHHH_ form found in cell texts. Both AppendCellText
 * overloads set aside the worst-case room, let WriteEscapedText write through a raw pointer, then
 * cut the output back to the end it returns. Attributes take a separate path, AppendAttributeTo,
 * which uses character references and does not apply the _xHHHH_ form. DecodeCellText rebuilds
 * code points, surrogate pairs included, and writes them as UTF-8.
 */
#include "platform/excel/package/markup_text.h"

#include <cstdint>

namespace velexcel {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// `c` must have passed IsHex. Setting bit 0x20 lowers a letter, so 'F' and 'f' both give 15.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// "_xHHHH_" at the start of `text`.
bool IsEscapeAt(std::string_view text) {
  return text.size() >= 7 && text[0] == '_' && text[1] == 'x' && IsHex(text[2]) && IsHex(text[3]) && IsHex(text[4]) &&
         IsHex(text[5]) && text[6] == '_';
}

// Flags the bytes that may need more than a plain copy. Tab and newline pass, but a carriage
// return does not, because an XML parser would turn it into a newline. 0xEF is the first byte of
// U+FFFE and U+FFFF in UTF-8.
bool NeedsWork(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n') || c == '&' || c == '<' || c == '>' || c == '_' || c == 0xEF;
}

char* WriteEscape(char* p, unsigned value) {
  *p++ = '_';
  *p++ = 'x';
  *p++ = kHex[(value >> 12) & 0xF];
  *p++ = kHex[(value >> 8) & 0xF];
  *p++ = kHex[(value >> 4) & 0xF];
  *p++ = kHex[value & 0xF];
  *p++ = '_';
  return p;
}

char* WriteLiteral(char* p, std::string_view text) {
  for (const char c : text) *p++ = c;
  return p;
}

// Writes `text` escaped at `p`, which has room for 7 bytes per input byte.
char* WriteEscapedText(char* p, std::string_view text) {
  // Most of a plain text is covered by this scan and copied in one block; the loop below starts at
  // the first flagged byte.
  std::size_t i = 0;
  for (; i < text.size() && !NeedsWork(static_cast<unsigned char>(text[i])); ++i) {
  }
  std::memcpy(p, text.data(), i);
  p += i;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!NeedsWork(c)) {
      *p++ = static_cast<char>(c);
    } else if (c == '&') {
      p = WriteLiteral(p, "&amp;");
    } else if (c == '<') {
      p = WriteLiteral(p, "&lt;");
    } else if (c == '>') {
      p = WriteLiteral(p, "&gt;");
    } else if (c == '_') {
      // Only an underscore that begins a full escape is replaced. The closing underscore is tested
      // in its turn, so _x0041_x0042_ becomes _x005F_x0041_x005F_x0042_.
      if (IsEscapeAt(text.substr(i))) {
        p = WriteEscape(p, '_');
      } else {
        *p++ = '_';
      }
    } else if (c == 0xEF) {
      // U+FFFE and U+FFFF are not characters XML may carry.
      if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
          (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
        // The last byte is 0xBE or 0xBF, and its low bit selects FFFE or FFFF. Other characters
        // that start with 0xEF are copied byte by byte.
        p = WriteEscape(p, 0xFFFE | (static_cast<unsigned char>(text[i + 2]) & 1));
        i += 2;
      } else {
        *p++ = static_cast<char>(c);
      }
    } else {
      p = WriteEscape(p, c);
    }
  }
  return p;
}

template <class Out>
void AppendAttributeTo(Out& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      // Written raw, these three would be turned into spaces when a parser normalizes the
      // attribute value. Other control characters are dropped by the default case.
      case '\t': out.append("&#9;"); break;
      case '\n': out.append("&#10;"); break;
      case '\r': out.append("&#13;"); break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
    }
  }
}

// Gives OutBuffer the two std::string methods that AppendAttributeTo calls, so one template serves
// both outputs.
struct BufferAppender {
  OutBuffer& buffer;
  void append(std::string_view text) { buffer.Append(text); }
  void push_back(char c) { buffer.Append(std::string_view(&c, 1)); }
};

// `code` is not checked: the caller must have replaced surrogates and stay within 0x10FFFF.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

unsigned EscapeValue(std::string_view text) {
  return static_cast<unsigned>(HexValue(text[2]) << 12 | HexValue(text[3]) << 8 | HexValue(text[4]) << 4 |
                               HexValue(text[5]));
}

}  // namespace

void AppendCellText(OutBuffer& out, std::string_view text) {
  // Seven bytes is the most one input byte can become, as when 0x01 turns into _x0001_. The
  // pointer holds only until the buffer grows, so Commit must come before any other write to
  // `out`.
  char* p = out.Reserve(text.size() * 7);
  out.Commit(WriteEscapedText(p, text));
}

void AppendCellText(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  // This may move the string's storage, so `text` must not view `out`.
  out.resize(start + text.size() * 7);
  char* end = WriteEscapedText(out.data() + start, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendAttribute(std::string& out, std::string_view text) { AppendAttributeTo(out, text); }

void AppendAttribute(OutBuffer& out, std::string_view text) {
  BufferAppender appender{out};
  AppendAttributeTo(appender, text);
}

void DecodeCellText(std::string_view text, std::string& out) {
  // `out` is emptied first, so it must not be the storage behind `text`.
  out.clear();
  if (text.find("_x") == std::string_view::npos) {
    out.assign(text);
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    if (!IsEscapeAt(text.substr(i))) {
      out.push_back(text[i++]);
      continue;
    }
    std::uint32_t code = EscapeValue(text.substr(i));
    i += 7;
    // A high half needs its low half in the very next escape: _xD83D__xDE00_ gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. If the next escape is no low half, it is left for the next round.
    if (code >= 0xD800 && code < 0xDC00 && IsEscapeAt(text.substr(i))) {
      const std::uint32_t low = EscapeValue(text.substr(i));
      if (low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 7;
      }
    }
    if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;  // a lone half of a pair
    AppendUtf8(out, code);
  }
}

bool NeedsSpacePreserved(std::string_view text) {
  if (text.empty()) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return blank(text.front()) || blank(text.back());
}

}  // namespace velexcel
