// The tokens of one script line and the cursor every grammar rule reads them with.
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/number_text.h"
#include "serial/script/dcmd_detail.h"

namespace dulko::serial {

using detail::cat;
using detail::endsWord;
using detail::errorAt;
using detail::isBlank;
using detail::startsWith;
using detail::toColumn;
using detail::toInt32;

// Splits a line into tokens from left to right and stops at a '#' outside quotes, so a blank or
// comment line gives an empty list. Quote marks are stripped and escapes resolved; the quoted flag
// is what keeps "(" as text apart from a bracket.
Result<std::vector<Token>, ParseError> tokenizeLine(std::string_view line) {
  std::vector<Token> tokens;
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = line[i];
    if (isBlank(c)) {
      ++i;
      continue;
    }
    if (c == '#') break;
    Token token;
    token.column = toColumn(i);
    if (c == '"') {
      token.quoted = true;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        const char d = line[j];
        if (d == '"') {
          closed = true;
          ++j;
          break;
        }
        // A backslash that ends the line has no partner, so it is kept as an ordinary character
        // and the string then counts as unterminated.
        if (d == '\\' && j + 1 < n) {
          const char e = line[j + 1];
          if (e == '"' || e == '\\') {
            token.spelling += e;
          } else if (e == 'n') {
            token.spelling += '\n';
          } else {
            // An unknown escape keeps its backslash: \t stays as two characters.
            token.spelling += d;
            token.spelling += e;
          }
          j += 2;
          continue;
        }
        token.spelling += d;
        ++j;
      }
      if (!closed) return errorAt("unterminated string", 0, token.column);
      i = j;
    } else if (c == '(' || c == ')' || c == ',') {
      token.spelling.assign(1, c);
      ++i;
    } else if (i + 1 < n && ((c == '-' && line[i + 1] == '>') || (c == '~' && line[i + 1] == '=') ||
                             (c == '=' && line[i + 1] == '='))) {
      // Pairs are matched before the single '=', otherwise "==" would become two tokens.
      token.spelling.assign(line.substr(i, 2));
      i += 2;
    } else if (c == '=') {
      token.spelling.assign(1, c);
      ++i;
    } else {
      // The first character is taken without a test, so the scan always moves on, even for a lone
      // '-' or '~'.
      std::size_t j = i + 1;
      while (j < n && !endsWord(line[j])) ++j;
      token.spelling.assign(line.substr(i, j - i));
      i = j;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// ---------------------------------------------------------------------------------------------
// LineParser

const Token& LineParser::peek() const {
  // A static empty token gives callers a valid reference once the tokens run out.
  static const Token kNone{};
  return atEnd() ? kNone : tokens[position];
}

// Keeps the first message only, so a later failure in an outer rule cannot hide the more exact
// cause. Returning false lets rules end with "return fail(...)".
bool LineParser::fail(std::string message) {
  if (error.message.empty()) {
    error.message = std::move(message);
    error.line = line;
    error.column = atEnd() ? 1 : toInt32(peek().column);
  }
  return false;
}

bool LineParser::text(std::string& out) {
  if (atEnd()) return fail("expected a word");
  out = tokens[position++].spelling;
  return true;
}

bool LineParser::quoted(std::string& out) {
  if (atEnd() || !peek().quoted) return fail("expected a quoted expression");
  out = tokens[position++].spelling;
  return true;
}

// Moves on only when it matches, so a rule can try several words in turn. A quoted token never
// counts as a keyword.
bool LineParser::take(std::string_view w) {
  if (atEnd() || peek().quoted || peek().spelling != w) return false;
  ++position;
  return true;
}

bool LineParser::word(std::string_view w) {
  return take(w) || fail(cat("expected '", w, "'"));
}

bool LineParser::number(double& out) {
  if (atEnd()) return fail("expected a number");
  const std::string& s = peek().spelling;
  double value = 0.0;
  // The number must fill the whole token; leftover characters make it an error.
  const std::size_t used = readNumber(s.data(), s.data() + s.size(), value);
  if (used == 0 || used != s.size()) return fail(cat("'", s, "' is not a number"));
  out = value;
  ++position;
  return true;
}

// Drops the fraction and accepts -2^63 up to, but not including, 2^64, the joint range of signed
// and unsigned 64-bit integers.
bool LineParser::truncated(double& out) {
  double value = 0.0;
  if (!number(value)) return false;
  const double t = std::trunc(value);
  // NaN fails both comparisons.
  if (!(t >= -9223372036854775808.0 && t < 18446744073709551616.0)) {
    // number() has already passed the token, so step back to report its spelling and column.
    --position;
    return fail(cat("'", peek().spelling, "' cannot be an id, an index or a count"));
  }
  out = t;
  return true;
}

bool LineParser::integer(std::uint64_t& out) {
  double t = 0.0;
  if (!truncated(t)) return false;
  // A negative double cannot be cast straight to unsigned, so it goes through the signed type and
  // wraps: -1 becomes 18446744073709551615.
  out = t >= 0.0 ? static_cast<std::uint64_t>(t)
                 : static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
  return true;
}

bool LineParser::symbol(SymbolRef& out) {
  if (atEnd()) return fail("expected $name or an id");
  const std::string& s = peek().spelling;
  if (startsWith(s, "$")) {
    out.name = s.substr(1);
    out.id = 0;
    ++position;
    return true;
  }
  out.name.clear();
  return integer(out.id);
}

bool LineParser::expectEnd() {
  return atEnd() || fail(cat("unexpected '", peek().spelling, "'"));
}

}  // namespace dulko::serial
