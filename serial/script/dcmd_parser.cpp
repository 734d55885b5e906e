#include "serial/script/dcmd_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utf8_text.h"
#include "serial/script/dcmd_detail.h"

namespace dulko::serial {

using detail::cat;
using detail::endsWord;
using detail::errorAt;
using detail::isBlank;
using detail::parseDirective;
using detail::startsWith;
using detail::toColumn;
using detail::toInt32;

namespace {

bool isEndLoadLine(std::string_view line) {
  auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (begin < end && trimmed(line[begin])) ++begin;
  while (end > begin && trimmed(line[end - 1])) --end;
  return line.substr(begin, end - begin) == "!end_load";
}

// The leading decimal integer of `text` as strtol reads it in base 10 ("C" locale), saturated.
std::int64_t leadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // Past 10^17 the value can only be refused; it stops growing there rather than overflow.
  constexpr std::int64_t kLimit = 100000000000000000;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

inline constexpr std::size_t kMaxReservedStatements = (std::size_t{1} << 30) / sizeof(Statement);

// How the first token of a line opens a "!load" block, as far as the bytes at `i` tell.
bool opensBlock(std::string_view line, std::size_t i) {
  std::size_t end = 0;
  if (startsWith(line.substr(i), "!load") && (i + 5 == line.size() || endsWord(line[i + 5]))) {
    end = i + 5;
  } else if (startsWith(line.substr(i), "\"!load\"")) {
    end = i + 7;
  } else {
    return false;
  }
  while (end < line.size() && isBlank(line[end])) ++end;
  return end == line.size() || line[end] == '#';
}

// The number of lines that hold a statement (or the header), so that the statements are
// allocated once: moving a hundred thousand flat records while the vector grows costs more than
// this pass. Lines of "!load" blocks hold none.
std::size_t countStatementLines(std::string_view text) {
  std::size_t count = 0;
  bool inBlock = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) feed = text.size();
    const std::string_view line = text.substr(start, feed - start);
    if (inBlock) {
      inBlock = !isEndLoadLine(line);
    } else {
      std::size_t i = 0;
      while (i < line.size() && isBlank(line[i])) ++i;
      if (i < line.size() && line[i] != '#') {
        ++count;
        inBlock = opensBlock(line, i);
      }
    }
    start = feed + 1;
  }
  return count;
}

}  // namespace

bool isEndLoad(const std::string& line) { return isEndLoadLine(line); }

namespace {

// The header line: "dcmd" and a version whose leading integer is 1.
std::optional<ParseError> readHeader(const std::vector<Token>& tokens, std::int32_t line) {
  if (tokens[0].spelling != "dcmd") {
    return errorAt("a script must begin with 'dcmd <version>'", line, tokens[0].column);
  }
  if (tokens.size() != 2) return errorAt("expected 'dcmd <version>'", line, tokens[0].column);
  if (leadingInteger(tokens[1].spelling) != kScriptVersion) {
    return errorAt(cat("unsupported dcmd version ", tokens[1].spelling), line, tokens[1].column);
  }
  return std::nullopt;
}

std::optional<ParseError> readInput(LineParser& p, InputClause& out) {
  std::string word;
  std::string kind;
  std::string name;
  if (!p.text(word) || !p.text(kind) || !p.text(name) || !p.expectEnd()) return std::move(p.error);
  static constexpr std::array<std::string_view, 4> kKinds = {"body", "sketch", "plane", "face"};
  const auto found = std::find(kKinds.begin(), kKinds.end(), kind);
  if (found == kKinds.end()) {
    return errorAt(cat("an input is a body, a sketch, a plane or a face \u2014 not '", kind, "'"), p.line, 1);
  }
  if (name.size() < 2 || name[0] != '$') return errorAt("an input binds a $name", p.line, 1);
  out.kind = static_cast<InputKind>(found - kKinds.begin() + 1);
  out.name = name.substr(1);
  return std::nullopt;
}

// One statement line after the header, by its first token.
std::optional<ParseError> readStatement(std::vector<Token>&& tokens, std::int32_t line, Statement& out) {
  out.line = line;
  const std::string first = tokens[0].spelling;
  out.isDirective = startsWith(first, "!");
  if (first == "begin_group" || first == "end_group") {
    if (tokens.size() > 1) return errorAt(cat("'", first, "' takes no arguments"), line, tokens[1].column);
    out.groupMarker = first == "begin_group" ? 1 : 2;
    return std::nullopt;
  }
  if (first == "!load") {
    if (tokens.size() > 1) {
      return errorAt("'!load' takes no arguments; the document goes on the following lines", line,
                     tokens[1].column);
    }
    out.directive.kind = DirectiveKind::Load;
    return std::nullopt;
  }
  LineParser parser;
  parser.line = line;
  parser.tokens = std::move(tokens);
  if (first == "input") return readInput(parser, out.input);
  const bool ok = out.isDirective ? parseDirective(parser, out.directive) : parseCommand(parser, out.command);
  if (ok) return std::nullopt;
  if (parser.failed()) return std::move(parser.error);
  return errorAt("could not parse line", line, 0);
}

}  // namespace

StatementReader::StatementReader(std::string_view text) : text_(text) {}

bool StatementReader::next(Statement& out) {
  while (!done_ && !error_) {
    if (start_ > text_.size()) {
      done_ = true;
      if (!headerSeen_) error_ = errorAt("a script must begin with 'dcmd <version>'", 1, 1);
      return false;
    }
    const std::string_view raw = takeLine();
    const std::int32_t line = toInt32(lineNumber_);
    // The engine's C interface takes NUL-terminated texts; a name holding a NUL would be cut.
    if (const std::size_t nul = raw.find('\0'); nul != std::string_view::npos) {
      error_ = errorAt("a script line cannot hold a NUL byte", line, toColumn(nul));
      return false;
    }
    // A byte-order mark is no blank: the header would not read as "dcmd".
    if (!headerSeen_ && startsWith(raw, "\xEF\xBB\xBF")) {
      error_ = errorAt("the script begins with a byte-order mark before 'dcmd' — save it as UTF-8 without one", line,
                       1);
      return false;
    }
    auto tokens = tokenizeLine(raw);
    if (!tokens) {
      tokens.error->line = line;
      error_ = std::move(*tokens.error);
      return false;
    }
    // Names and texts go into the document and its saved file as they are written; a comment
    // goes nowhere and may be in any encoding.
    for (const Token& token : *tokens) {
      if (isUtf8(token.spelling)) continue;
      const std::size_t from = token.column - 1;
      const std::size_t bad = from + firstInvalidUtf8(raw.substr(from));
      error_ = errorAt("a script line must be UTF-8 text: byte " + escapedUtf8(raw.substr(bad, 1)) +
                           " begins no character — save the script as UTF-8",
                       line, toColumn(bad));
      return false;
    }
    if (tokens->empty()) continue;
    if (!headerSeen_) {
      if (auto error = readHeader(*tokens, line)) {
        error_ = std::move(*error);
        return false;
      }
      headerSeen_ = true;
      continue;
    }
    out = Statement{};
    if (auto error = readStatement(std::move(*tokens), line, out)) {
      error_ = std::move(*error);
      return false;
    }
    if (out.directive.kind == DirectiveKind::Load) {
      // The block's raw lines, up to the closing line.
      for (;;) {
        if (start_ > text_.size()) {
          error_ = errorAt("unterminated '!load' block; expected '!end_load'", line, 1);
          return false;
        }
        const std::string_view blockLine = takeLine();
        if (isEndLoadLine(blockLine)) break;
        out.directive.block.append(blockLine);
        out.directive.block += '\n';
      }
    }
    return true;
  }
  return false;
}

std::string_view StatementReader::takeLine() {
  std::size_t feed = text_.find('\n', start_);
  if (feed == std::string_view::npos) feed = text_.size();
  const std::string_view raw = text_.substr(start_, feed - start_);
  start_ = feed + 1;
  ++lineNumber_;
  return raw;
}

Result<std::size_t, ParseError> countStatements(std::string_view text) {
  StatementReader reader(text);
  Statement statement;
  std::size_t count = 0;
  while (reader.next(statement)) ++count;
  if (reader.error()) return *reader.error();
  return count;
}

Result<Script, ParseError> parse(std::string_view text) {
  Script script;
  // Reserved only up to a bound: a failing text of many short lines should not claim memory
  // for statements it never reaches.
  if (const std::size_t count = countStatementLines(text); count <= kMaxReservedStatements) {
    script.statements.reserve(count);
  }
  StatementReader reader(text);
  // Built in place: the records are large and a script may hold very many.
  while (reader.next(script.statements.emplace_back())) {
  }
  script.statements.pop_back();
  if (reader.error()) return *reader.error();
  script.version = kScriptVersion;
  return script;
}

}  // namespace dulko::serial
