#include "serial/document/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <system_error>

#include "core/utf8_text.h"

namespace dulko::serial {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// Objects with more members than this find repeated names through a hash set of member
// indices; smaller ones compare linearly, which is faster for the document's small objects.
constexpr std::size_t kLinearNameLimit = 8;

// The names of one large object, by hash and member index in an open-addressing table: a repeat
// is found in constant time, and other names are compared only when their hashes match.
class NameSet {
 public:
  bool empty() const { return count_ == 0; }

  // Adds keys[index]; false when an equal name is in already.
  bool insert(const std::vector<std::string>& keys, std::size_t index) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::size_t hash = std::hash<std::string_view>{}(keys[index]);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Entry& e = slots_[i];
      if (e.index == 0) {
        e = Entry{hash, index + 1};
        ++count_;
        return true;
      }
      if (e.hash == hash && keys[e.index - 1] == keys[index]) return false;
    }
  }

 private:
  struct Entry {
    std::size_t hash = 0;
    std::size_t index = 0;  // member index + 1; 0 marks a free slot
  };

  void grow() {
    std::vector<Entry> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(32, 2 * old.size()), Entry{});
    const std::size_t mask = slots_.size() - 1;
    for (const Entry& e : old) {
      if (e.index == 0) continue;
      std::size_t i = e.hash & mask;
      while (slots_[i].index != 0) i = (i + 1) & mask;
      slots_[i] = e;
    }
  }

  std::vector<Entry> slots_;
  std::size_t count_ = 0;
};

// Recursive descent over the bytes; depth is bounded by kMaxJsonDepth, so the recursion is too.
// Each operation returns false after recording the first fault in `error_`.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<JsonValue> run() {
    JsonValue top;
    skipSpace();
    if (!value(0, top)) return std::move(*error_);
    skipSpace();
    if (pos_ != text_.size()) {
      fail("unexpected trailing text", pos_);
      return std::move(*error_);
    }
    return top;
  }

 private:
  bool fail(const char* message, std::size_t position) {
    error_ = makeError(ErrorCode::DocumentInvalid, message, static_cast<std::int32_t>(position));
    return false;
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

  void skipSpace() {
    while (pos_ < text_.size() && isSpace(peek())) ++pos_;
  }

  bool value(int depth, JsonValue& out) {
    if (depth > kMaxJsonDepth) return fail("nested too deeply", pos_);
    if (atEnd()) return fail("expected a value", pos_);
    out.offset = pos_;
    switch (peek()) {
      case '"':
        out.kind = JsonKind::string;
        return string(out.string);
      case '[':
        out.kind = JsonKind::array;
        return array(depth, out);
      case '{':
        out.kind = JsonKind::object;
        return object(depth, out);
      case 't':
        return literal("true", JsonKind::boolean, true, out);
      case 'f':
        return literal("false", JsonKind::boolean, false, out);
      case 'n':
        return literal("null", JsonKind::null, false, out);
      default:
        return number(out);
    }
  }

  bool literal(std::string_view word, JsonKind kind, bool flag, JsonValue& out) {
    if (text_.substr(pos_, word.size()) != word) return fail("expected a value", pos_);
    pos_ += word.size();
    out.kind = kind;
    out.boolean = flag;
    return true;
  }

  // Whether the cursor is on `c`; steps past it when so.
  bool take(char c) {
    if (atEnd() || peek() != static_cast<unsigned char>(c)) return false;
    ++pos_;
    return true;
  }

  enum class Next { item, closed, wrong };

  // What follows an element of an array or an object: a comma, the closing bracket (both taken),
  // or anything else (reported).
  Next afterItem(char close, const char* expected) {
    skipSpace();
    if (take(',')) return Next::item;
    if (take(close)) return Next::closed;
    fail(expected, pos_);
    return Next::wrong;
  }

  bool array(int depth, JsonValue& out) {
    ++pos_;
    skipSpace();
    if (take(']')) return true;
    for (;;) {
      skipSpace();
      out.items.emplace_back();
      if (!value(depth + 1, out.items.back())) return false;
      const Next next = afterItem(']', "expected ',' or ']'");
      if (next != Next::item) return next == Next::closed;
    }
  }

  bool object(int depth, JsonValue& out) {
    ++pos_;
    skipSpace();
    if (take('}')) return true;
    NameSet names;
    for (;;) {
      skipSpace();
      if (atEnd() || peek() != '"') return fail("expected a key", pos_);
      const std::size_t nameAt = pos_;
      out.keys.emplace_back();
      if (!string(out.keys.back())) return false;
      if (repeated(out.keys, names)) {
        error_ = makeError(ErrorCode::DocumentInvalid, "'" + escapedUtf8(out.keys.back()) + "' appears twice",
                           static_cast<std::int32_t>(nameAt));
        return false;
      }
      skipSpace();
      if (!take(':')) return fail("expected ':'", pos_);
      skipSpace();
      out.items.emplace_back();
      if (!value(depth + 1, out.items.back())) return false;
      const Next next = afterItem('}', "expected ',' or '}'");
      if (next != Next::item) return next == Next::closed;
    }
  }

  // Whether the last name equals an earlier one.
  static bool repeated(const std::vector<std::string>& keys, NameSet& names) {
    const std::size_t last = keys.size() - 1;
    if (keys.size() <= kLinearNameLimit) {
      for (std::size_t i = 0; i < last; ++i) {
        if (keys[i] == keys[last]) return true;
      }
      return false;
    }
    if (names.empty()) {
      for (std::size_t i = 0; i < last; ++i) names.insert(keys, i);
    }
    return !names.insert(keys, last);
  }

  bool string(std::string& out) {
    const std::size_t start = pos_;
    ++pos_;
    for (;;) {
      // Copy the run of plain bytes at once.
      std::size_t run = pos_;
      while (run < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++run;
      }
      out.append(text_.data() + pos_, run - pos_);
      pos_ = run;
      if (atEnd()) return fail("unterminated string", start);
      const unsigned char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("unescaped control character in a string", pos_);
      // A backslash.
      if (pos_ + 1 >= text_.size()) return fail("unterminated string", start);
      const unsigned char e = static_cast<unsigned char>(text_[pos_ + 1]);
      pos_ += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!unicodeEscape(cp)) return false;
          appendUtf8(out, cp);
          break;
        }
        default:
          return fail("unknown escape", pos_ - 1);
      }
    }
  }

  // Four hexadecimal digits at the cursor.
  bool hex4(std::uint32_t& out) {
    if (text_.size() - pos_ < 4) return fail("truncated \\u escape", pos_);
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexValue(static_cast<unsigned char>(text_[pos_ + i]));
      if (h < 0) return fail("\\u wants four hex digits", pos_ + i);
      out = out * 16 + static_cast<std::uint32_t>(h);
    }
    pos_ += 4;
    return true;
  }

  // The code point of the escape whose `\u` is just behind the cursor; a high surrogate takes a
  // following low one with it, an unpaired surrogate becomes U+FFFD.
  bool unicodeEscape(std::uint32_t& cp) {
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = kReplacement;
      return true;
    }
    if (cp < 0xD800 || cp > 0xDBFF) return true;
    if (text_.size() - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
      cp = kReplacement;
      return true;
    }
    const std::size_t second = pos_;
    pos_ += 2;
    std::uint32_t low = 0;
    if (!hex4(low)) return false;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      cp = 0x10000 + (cp - 0xD800) * 0x400 + (low - 0xDC00);
    } else {
      pos_ = second;  // the second escape is read again on its own
      cp = kReplacement;
    }
    return true;
  }

  bool number(JsonValue& out) {
    const std::size_t start = pos_;
    const bool negative = !atEnd() && peek() == '-';
    if (negative) ++pos_;
    if (atEnd() || !isDigit(peek())) return fail("expected a number", start);
    const std::size_t intStart = pos_;
    if (peek() == '0') {
      ++pos_;
    } else {
      while (!atEnd() && isDigit(peek())) ++pos_;
    }
    const std::size_t intEnd = pos_;
    std::size_t fracStart = pos_, fracEnd = pos_;
    if (!atEnd() && peek() == '.') {
      ++pos_;
      if (atEnd() || !isDigit(peek())) return fail("expected digits after the decimal point", pos_);
      fracStart = pos_;
      while (!atEnd() && isDigit(peek())) ++pos_;
      fracEnd = pos_;
    }
    std::int64_t exponent = 0;
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      bool expNegative = false;
      if (!atEnd() && (peek() == '+' || peek() == '-')) expNegative = text_[pos_++] == '-';
      if (atEnd() || !isDigit(peek())) return fail("expected digits after the exponent", pos_);
      constexpr std::int64_t kCap = std::int64_t{1} << 40;  // far beyond any double's range
      while (!atEnd() && isDigit(peek())) {
        if (exponent < kCap) exponent = exponent * 10 + (peek() - '0');
        ++pos_;
      }
      if (expNegative) exponent = -exponent;
    }
    // from_chars rounds correctly and ignores the process locale; the text is fully validated.
    double v = 0;
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, v);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
      // from_chars leaves the value alone: an overflow is refused, an underflow reads as zero.
      if (decimalMagnitude(intStart, intEnd, fracStart, fracEnd, exponent) > 0) {
        return fail("number out of range", start);
      }
      v = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || !std::isfinite(v)) {
      return fail("number out of range", start);
    }
    out.kind = JsonKind::number;
    out.number = v;
    return true;
  }

  // The decimal exponent of the leading significant digit, roughly: positive for an overflow,
  // negative for an underflow (the two lie hundreds of orders of magnitude apart).
  std::int64_t decimalMagnitude(std::size_t intStart, std::size_t intEnd, std::size_t fracStart,
                                std::size_t fracEnd, std::int64_t exponent) const {
    if (text_[intStart] != '0') return static_cast<std::int64_t>(intEnd - intStart) + exponent;
    std::int64_t zeros = 0;
    for (std::size_t i = fracStart; i < fracEnd && text_[i] == '0'; ++i) ++zeros;
    return exponent - zeros;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<Error> error_;
};

}  // namespace

const JsonValue* JsonValue::member(std::string_view name) const {
  if (kind != JsonKind::object) return nullptr;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == name) return &items[i];
  }
  return nullptr;
}

Result<JsonValue> parseJson(std::string_view text) {
  if (text.size() > kMaxJsonTextSize) {
    return makeError(ErrorCode::DocumentInvalid, kTextTooLarge, 0);
  }
  return Parser(text).run();
}

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run of bytes copied unchanged
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

}  // namespace dulko::serial
