#include "serial/script/dcmd_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "core/number_text.h"
#include "doc/commands/command_kinds.h"
#include "doc/records/sketch.h"

namespace dulko::serial {

using doc::CommandKind;

namespace {

// Joins text by appending; g++ 12 warns falsely on chains of "literal" + std::string.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  (s += ... += parts);
  return s;
}

// Columns and line numbers of texts beyond 2 GiB saturate rather than wrap.
std::int32_t toInt32(std::uint64_t n) {
  return n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(n);
}

std::uint32_t toColumn(std::size_t offset) {
  const std::uint64_t column = static_cast<std::uint64_t>(offset) + 1;
  return column > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(column);
}

ParseError errorAt(std::string message, std::int32_t line, std::int64_t column) {
  return ParseError{std::move(message), line, toInt32(static_cast<std::uint64_t>(column))};
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes that end a word.
bool endsWord(char c) {
  return isBlank(c) || c == '"' || c == '#' || c == '(' || c == ')' || c == ',' || c == '=';
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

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

// ---------------------------------------------------------------------------------------------
// Tokens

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
        if (d == '\\' && j + 1 < n) {
          const char e = line[j + 1];
          if (e == '"' || e == '\\') {
            token.spelling += e;
          } else if (e == 'n') {
            token.spelling += '\n';
          } else {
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
      token.spelling.assign(line.substr(i, 2));
      i += 2;
    } else if (c == '=') {
      token.spelling.assign(1, c);
      ++i;
    } else {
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
  static const Token kNone{};
  return atEnd() ? kNone : tokens[position];
}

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
  const std::size_t used = readNumber(s.data(), s.data() + s.size(), value);
  if (used == 0 || used != s.size()) return fail(cat("'", s, "' is not a number"));
  out = value;
  ++position;
  return true;
}

bool LineParser::truncated(double& out) {
  double value = 0.0;
  if (!number(value)) return false;
  const double t = std::trunc(value);
  // NaN fails both comparisons.
  if (!(t >= -9223372036854775808.0 && t < 18446744073709551616.0)) {
    --position;
    return fail(cat("'", peek().spelling, "' cannot be an id, an index or a count"));
  }
  out = t;
  return true;
}

bool LineParser::integer(std::uint64_t& out) {
  double t = 0.0;
  if (!truncated(t)) return false;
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

// ---------------------------------------------------------------------------------------------
// Shared helpers

bool parseRgb(std::string_view text, std::uint32_t& out) {
  if (text.size() != 6) return false;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  out = value;
  return true;
}

bool parsePoint(LineParser& p, double& x, double& y) {
  return p.word("(") && p.number(x) && p.word(",") && p.number(y) && p.word(")");
}

bool parsePoint3(LineParser& p, std::array<double, 3>& out) {
  return p.word("(") && p.number(out[0]) && p.word(",") && p.number(out[1]) && p.word(",") &&
         p.number(out[2]) && p.word(")");
}

namespace {

constexpr const char* kZeroDirection = "a face's direction cannot be (0, 0, 0)";

bool isZero(const std::array<double, 3>& v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

// An index or ordinal slot of 32 bits keeps the low bits of the number.
bool ordinal(LineParser& p, std::uint32_t& out) {
  std::uint64_t value = 0;
  if (!p.integer(value)) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

// [tol N]
bool tolerance(LineParser& p, Directive& d) { return !p.take("tol") || p.number(d.tolerance); }

// "~=" (x, y, z) [tol N] into value, value2, value3.
bool approxTriple(LineParser& p, Directive& d) {
  std::array<double, 3> v{};
  if (!p.word("~=") || !parsePoint3(p, v)) return false;
  d.value = v[0];
  d.value2 = v[1];
  d.value3 = v[2];
  return tolerance(p, d) && p.expectEnd();
}

// "==" N into count, then the end.
bool equalsCount(LineParser& p, Directive& d) {
  return p.word("==") && p.integer(d.count) && p.expectEnd();
}

bool isOneOf(const std::string& w, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

bool parseAssertion(LineParser& p, Directive& d) {
  std::string a;
  if (!p.text(a)) return false;
  using K = DirectiveKind;
  if (a == "features" || a == "bodies" || a == "parts") {
    d.kind = a == "features" ? K::AssertFeatures : a == "bodies" ? K::AssertBodies : K::AssertParts;
    return equalsCount(p, d);
  }
  if (a == "triangles" || a == "vertices" || a == "dof" || a == "conflicts" || a == "regions" ||
      a == "edges" || a == "faces") {
    d.kind = a == "triangles"   ? K::AssertTriangles
             : a == "vertices"  ? K::AssertVertices
             : a == "dof"       ? K::AssertDof
             : a == "conflicts" ? K::AssertConflicts
             : a == "regions"   ? K::AssertRegions
             : a == "edges"     ? K::AssertEdges
                                : K::AssertFaces;
    return p.symbol(d.subject) && equalsCount(p, d);
  }
  if (a == "bbox") {
    d.kind = K::AssertBbox;
    return p.symbol(d.subject) && approxTriple(p, d);
  }
  if (a == "feature") {
    d.kind = K::AssertFeatureState;
    if (!p.symbol(d.subject)) return false;
    if (p.take("name")) d.kind = K::AssertFeatureName;
    return p.word("==") && p.text(d.word) && p.expectEnd();
  }
  if (a == "relation") {
    d.kind = K::AssertRelation;
    return p.symbol(d.subject) && p.word("==") && p.text(d.word) && p.expectEnd();
  }
  if (a == "value") {
    d.kind = K::AssertValue;
    return p.symbol(d.subject) && p.word("==") && p.number(d.value) && tolerance(p, d) &&
           p.expectEnd();
  }
  if (a == "point") {
    d.kind = K::AssertPoint;
    return p.symbol(d.subject) && p.symbol(d.object) && p.word("~=") &&
           parsePoint(p, d.value, d.value2) && tolerance(p, d) && p.expectEnd();
  }
  if (a == "free") {
    d.kind = K::AssertFree;
    if (!p.symbol(d.subject) || !p.symbol(d.object) || !p.word("==") || !p.text(d.word)) return false;
    if (d.word != "true" && d.word != "false") return p.fail("expected 'true' or 'false'");
    return p.expectEnd();
  }
  if (a == "region") {
    d.kind = K::AssertRegion;
    if (!p.symbol(d.subject) || !p.integer(d.count) || !p.word("entities") || !p.word("==") ||
        !p.word("(")) {
      return false;
    }
    while (!p.take(")")) {
      SymbolRef entity;
      if (!p.symbol(entity)) return false;
      d.entities.push_back(std::move(entity));
      p.take(",");
    }
    if (d.entities.empty()) return p.fail("a region's entity list cannot be empty");
    return p.expectEnd();
  }
  if (a == "body") {
    if (!p.symbol(d.subject)) return false;
    if (!p.take("material")) {
      d.kind = K::AssertBodyName;
      return p.word("name") && p.word("==") && p.text(d.word) && p.expectEnd();
    }
    d.kind = K::AssertBodyMaterial;
    if (!p.word("==") || !p.text(d.word)) return false;
    if (d.word.empty()) return p.expectEnd();
    std::string colour;
    std::uint32_t rgb = 0;
    if (!p.word("rgb") || !p.text(colour)) return false;
    if (!parseRgb(colour, rgb)) return p.fail(cat("'", colour, "' is not a colour: six hex digits"));
    d.count = rgb;
    return p.expectEnd();
  }
  if (a == "plane" || a == "frame" || a == "part") {
    d.kind = a == "plane" ? K::AssertPlane : a == "frame" ? K::AssertFrame : K::AssertPart;
    if (!p.symbol(d.subject) || !p.text(d.word)) return false;
    if (!isOneOf(d.word, {"origin", "normal", "u", "v"})) {
      return p.fail("expected 'origin', 'normal', 'u' or 'v'");
    }
    return approxTriple(p, d);
  }
  if (a == "edge") {
    d.kind = K::AssertEdge;
    if (!p.symbol(d.subject) || !p.integer(d.count) || !p.text(d.word)) return false;
    if (d.word == "named" || d.word == "unnamed") return p.expectEnd();
    if (d.word == "length") {
      return p.word("~=") && p.number(d.value) && tolerance(p, d) && p.expectEnd();
    }
    if (d.word == "midpoint") return approxTriple(p, d);
    return p.fail("expected 'length', 'midpoint', 'named' or 'unnamed'");
  }
  if (a == "face") {
    d.kind = K::AssertFace;
    if (!parseFacePick(p, d) || !p.text(d.word)) return false;
    if (isOneOf(d.word, {"planar", "curved", "named", "unnamed"})) return p.expectEnd();
    if (d.word == "area") {
      return p.word("~=") && p.number(d.value) && tolerance(p, d) && p.expectEnd();
    }
    if (d.word == "normal" || d.word == "origin") return approxTriple(p, d);
    return p.fail("expected 'planar', 'curved', 'named', 'unnamed', 'normal', 'origin' or 'area'");
  }
  if (a == "stl") {
    d.value = 0.05;
    d.value2 = -1.0;
    if (p.take("body") && !p.truncated(d.value2)) return false;
    std::string what;
    if (!p.text(what)) return false;
    if (what == "triangles") {
      d.kind = K::AssertStlTriangles;
      if (!p.word("==") || !p.integer(d.count)) return false;
    } else if (what == "closed") {
      d.kind = K::AssertStlClosed;
    } else {
      return p.fail("expected 'triangles' or 'closed'");
    }
    if (p.take("at") && !p.number(d.value)) return false;
    return p.expectEnd();
  }
  if (a == "step") {
    d.kind = K::AssertStepSolids;
    d.value = -1.0;
    if (p.take("body") && !p.truncated(d.value)) return false;
    std::string what;
    if (!p.text(what)) return false;
    if (what != "solids") return p.fail("expected 'solids'");
    return equalsCount(p, d);
  }
  return p.fail(cat("unknown assertion '", a, "'"));
}

bool parseDirective(LineParser& p, Directive& d) {
  std::string w;
  if (!p.text(w)) return false;
  using K = DirectiveKind;
  if (w == "!pump" || w == "!undo" || w == "!redo") {
    d.kind = w == "!pump" ? K::Pump : w == "!undo" ? K::Undo : K::Redo;
    return p.expectEnd();
  }
  if (w == "!deflection") {
    d.kind = K::Deflection;
    return p.number(d.value) && p.expectEnd();
  }
  if (w == "!expect") {
    d.kind = K::Expect;
    return p.text(d.word) && p.expectEnd();
  }
  if (w == "!rollback") {
    d.kind = K::Rollback;
    std::string choice;
    if (!p.symbol(d.subject) || !p.text(choice)) return false;
    if (choice == "before") {
      if (!p.symbol(d.object)) return false;
    } else if (choice != "off") {
      return p.fail("expected 'before' or 'off'");
    }
    return p.expectEnd();
  }
  if (w == "!sketch_scope") {
    d.kind = K::SketchScope;
    if (!p.take("off") && !p.symbol(d.subject)) return false;
    return p.expectEnd();
  }
  if (w == "!select") {
    d.kind = K::Select;
    if (!p.text(d.word)) return false;
    if (d.word == "face") {
      if (!parseFacePick(p, d)) return false;
    } else if (d.word == "body" || d.word == "sketch" || d.word == "plane") {
      if (!p.symbol(d.subject)) return false;
    } else {
      return p.fail("expected 'body', 'sketch', 'plane' or 'face'");
    }
    return p.expectEnd();
  }
  if (w == "!assert") return parseAssertion(p, d);
  return p.fail(cat("unknown directive '", w, "'"));
}

}  // namespace

bool parseFacePick(LineParser& p, Directive& d) {
  if (!p.symbol(d.subject)) return false;
  if (p.take("facing")) {
    if (!parsePoint3(p, d.facing)) return false;
    if (isZero(d.facing)) return p.fail(kZeroDirection);
    d.byFacing = true;
    return true;
  }
  return p.integer(d.count);
}

// ---------------------------------------------------------------------------------------------
// Shared command clauses

bool parseFaceClause(LineParser& p, ProfileClause& out) {
  if (!p.word("face") || !p.word("(") || !p.symbol(out.symbol) || !p.word(",")) return false;
  if (p.take("facing")) {
    if (!parsePoint3(p, out.facing)) return false;
    if (isZero(out.facing)) return p.fail(kZeroDirection);
    out.byFacing = true;
  } else if (!ordinal(p, out.ordinal)) {
    return false;
  }
  return p.word(")");
}

bool parsePlaneTerm(LineParser& p, SymbolRef& out) {
  static constexpr std::array<std::string_view, 3> kOrigin = {"XY", "XZ", "YZ"};
  for (std::size_t i = 0; i < kOrigin.size(); ++i) {
    if (p.take(kOrigin[i])) {
      out.name.clear();
      out.id = i + 1;
      return true;
    }
  }
  return p.symbol(out);
}

bool parsePlaneSide(LineParser& p, PlaneSideClause& out) {
  out.isFace = p.nextIs("face");
  return out.isFace ? parseFaceClause(p, out.face) : parsePlaneTerm(p, out.plane);
}

bool parseExtent(LineParser& p, std::uint8_t& extent, std::string& expression, PlaneSideClause& to) {
  if (p.take("to")) {
    extent = 1;
    return parsePlaneSide(p, to);
  }
  if (p.take("all")) {
    extent = 2;
    return true;
  }
  extent = 0;
  return p.quoted(expression);
}

bool parseEdgeClauses(LineParser& p, std::string_view sizeWord, std::vector<EdgeClause>& out) {
  do {
    EdgeClause edge;
    if (!p.word("edge") || !p.word("(") || !p.symbol(edge.symbol) || !p.word(",") ||
        !ordinal(p, edge.ordinal) || !p.word(")") || !p.word(sizeWord) || !p.quoted(edge.expression)) {
      return false;
    }
    out.push_back(std::move(edge));
  } while (p.nextIs("edge"));
  return true;
}

bool parseTextClauses(LineParser& p, CommandStatement& out, bool withAngle) {
  while (!p.atEnd() && !p.nextIs("->")) {
    if (withAngle && p.take("angle")) {
      if (!p.quoted(out.expression2)) return false;
    } else if (p.take("font")) {
      if (!p.text(out.font)) return false;
    } else if (p.take("bold")) {
      out.bold = 1;
    } else if (p.take("regular")) {
      out.bold = 0;
    } else if (p.take("align")) {
      if (p.take("left")) {
        out.align = 0;
      } else if (p.take("centre") || p.take("center")) {
        out.align = 1;
      } else if (p.take("right")) {
        out.align = 2;
      } else {
        // The word is read and then refused: the failure points past it.
        if (!p.atEnd()) ++p.position;
        return p.fail("align takes left, centre or right");
      }
    } else {
      return false;  // refused as a whole
    }
  }
  return true;
}

bool captures(LineParser& p, std::vector<std::string>& out) {
  if (!p.take("->")) return true;
  if (p.atEnd()) return p.fail("'->' with nothing to capture");
  while (!p.atEnd()) {
    const std::string& s = p.tokens[p.position++].spelling;
    if (!startsWith(s, "$")) return p.fail("captures must be $names");
    out.push_back(s.substr(1));
    p.take(",");
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Command forms

namespace {

using Stmt = CommandStatement;

// CAP, then the end of the line.
bool finish(LineParser& p, Stmt& c) { return captures(p, c.captures) && p.expectEnd(); }

// S after S until the line ends, "->" or `stop` is next.
bool symbolsUntil(LineParser& p, std::vector<SymbolRef>& out, std::string_view stop = "->") {
  while (!p.atEnd() && !p.nextIs("->") && !p.nextIs(stop)) {
    SymbolRef s;
    if (!p.symbol(s)) return false;
    out.push_back(std::move(s));
  }
  return true;
}

bool profileClause(LineParser& p, ProfileClause& out) {
  return p.word("profile") && p.word("(") && p.symbol(out.symbol) && p.word(",") &&
         ordinal(p, out.ordinal) && p.word(")");
}

bool profileClauses(LineParser& p, std::vector<ProfileClause>& out) {
  do {
    ProfileClause clause;
    if (!profileClause(p, clause)) return false;
    out.push_back(std::move(clause));
  } while (p.nextIs("profile"));
  return true;
}

bool faceClauses(LineParser& p, std::vector<ProfileClause>& out) {
  do {
    ProfileClause clause;
    if (!parseFaceClause(p, clause)) return false;
    out.push_back(std::move(clause));
  } while (p.nextIs("face"));
  return true;
}

// `n` quoted expressions appended to `out`.
bool expressions(LineParser& p, std::vector<std::string>& out, int n) {
  for (int i = 0; i < n; ++i) {
    std::string e;
    if (!p.quoted(e)) return false;
    out.push_back(std::move(e));
  }
  return true;
}

// "offset" E E E "rotate" E E E.
bool placement(LineParser& p, Stmt& c) {
  return p.word("offset") && expressions(p, c.expressions, 3) && p.word("rotate") &&
         expressions(p, c.expressions, 3);
}

// "on" or "off" read as a word.
bool onOff(LineParser& p, bool& out) {
  std::string w;
  if (!p.text(w)) return false;
  if (w != "on" && w != "off") return p.fail("expected 'on' or 'off'");
  out = w == "on";
  return true;
}

// "join", "cut" or "intersect" into op; 0 when none is next.
bool booleanWord(LineParser& p, std::uint8_t& op) {
  op = p.take("join") ? 1 : p.take("cut") ? 2 : p.take("intersect") ? 3 : 0;
  return op != 0;
}

// [OP]: an operation word and its target bodies.
bool bodyOperation(LineParser& p, Stmt& c) {
  if (!booleanWord(p, c.op)) return true;
  if (!symbolsUntil(p, c.bodies)) return false;
  return !c.bodies.empty() || p.fail("a boolean names at least one body");
}

// Parameters and dimensions.

bool readParam(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateParameter;
  if (!p.text(c.name)) return false;
  if (p.take("deg")) {
    c.unit = 3;
  } else if (p.take("num")) {
    c.unit = 0;
  }
  return p.word("=") && p.quoted(c.expression) && finish(p, c);
}

bool readDim(LineParser& p, Stmt& c) {
  const Token& next = p.peek();
  if (!p.atEnd() && !next.quoted &&
      (next.spelling == "deg" || next.spelling == "num" || next.spelling == "=")) {
    c.kind = CommandKind::CreateDimension;
    if (p.take("deg")) {
      c.unit = 3;
    } else if (p.take("num")) {
      c.unit = 0;
    }
    return p.word("=") && p.quoted(c.expression) && finish(p, c);
  }
  c.kind = CommandKind::SketchAddDimension;
  if (!p.symbol(c.subject)) return false;
  if (p.take("radius") || p.take("sweep") || p.take("on")) {
    if (!p.symbol(c.entity)) return false;
  } else if (p.take("angle")) {
    if (!p.symbol(c.entity) || !p.symbol(c.entity2)) return false;
  } else if (p.take("from")) {
    if (!p.symbol(c.entity) || !p.word("to") || !p.symbol(c.entity2)) return false;
  } else {
    return false;  // no form of its own to name
  }
  return p.word("=") && p.quoted(c.expression) && finish(p, c);
}

bool readSet(LineParser& p, Stmt& c) {
  if (p.take("sketch")) {
    if (!p.symbol(c.subject) || !p.word("on")) return false;
    if (p.nextIs("face")) {
      c.kind = CommandKind::SetSketchFace;
      ProfileClause face;
      if (!parseFaceClause(p, face)) return false;
      c.faces.push_back(std::move(face));
    } else {
      c.kind = CommandKind::SetSketchPlane;
      if (!parsePlaneTerm(p, c.plane)) return false;
    }
    return finish(p, c);
  }
  if (p.take("text")) {
    c.kind = CommandKind::SketchSetText;
    c.bold = -1;
    c.align = -1;
    if (!p.symbol(c.subject) || !p.symbol(c.entity)) return false;
    if (!p.atEnd() && p.peek().quoted && !p.quoted(c.textContent)) return false;
    return parseTextClauses(p, c, false) && finish(p, c);
  }
  if (p.take("param")) {
    c.kind = CommandKind::SetParameterExpression;
  } else if (p.take("dim")) {
    c.kind = CommandKind::SetDimensionExpression;
  } else {
    return p.fail("expected 'param', 'dim', 'text' or 'sketch'");
  }
  return p.symbol(c.subject) && p.word("=") && p.quoted(c.expression) && p.expectEnd();
}

bool readRename(LineParser& p, Stmt& c) {
  if (p.take("part")) {
    c.kind = CommandKind::RenamePart;
  } else if (p.take("body")) {
    c.kind = CommandKind::RenameBody;
  } else if (p.take("param")) {
    c.kind = CommandKind::RenameParameter;
  } else if (p.take("feature")) {
    c.kind = CommandKind::RenameFeature;
  } else {
    return p.fail("expected 'param', 'part', 'body' or 'feature'");
  }
  return p.symbol(c.subject) && p.word("=") && p.text(c.name) && p.expectEnd();
}

bool readMaterial(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SetBodyMaterial;
  if (!p.symbol(c.subject) || !p.word("=") || !p.text(c.name)) return false;
  if (c.name.empty()) return p.expectEnd();
  std::string colour;
  if (!p.word("rgb") || !p.text(colour)) return false;
  if (!parseRgb(colour, c.rgb)) return p.fail(cat("'", colour, "' is not a colour: six hex digits"));
  return p.expectEnd();
}

bool readDelete(LineParser& p, Stmt& c) {
  if (p.take("sketch")) {
    c.kind = CommandKind::SketchDelete;
    return p.symbol(c.subject) && p.symbol(c.entity) && p.expectEnd();
  }
  if (p.take("param")) {
    c.kind = CommandKind::DeleteParameter;
  } else if (p.take("dim")) {
    c.kind = CommandKind::DeleteDimension;
  } else if (p.take("feature")) {
    c.kind = CommandKind::DeleteFeature;
  } else if (p.take("part")) {
    c.kind = CommandKind::DeletePart;
  } else if (p.take("relation")) {
    c.kind = CommandKind::DeleteRelation;
  } else {
    return p.fail("expected 'param', 'dim', 'feature', 'part', 'relation' or 'sketch'");
  }
  return p.symbol(c.subject) && p.expectEnd();
}

// Sketch commands.

bool readSketch(LineParser& p, Stmt& c) {
  if (!p.word("on")) return false;
  if (p.nextIs("face")) {
    c.kind = CommandKind::CreateSketchOnFace;
    ProfileClause face;
    if (!parseFaceClause(p, face)) return false;
    c.faces.push_back(std::move(face));
  } else {
    c.kind = CommandKind::CreateSketch;
    if (!parsePlaneTerm(p, c.plane)) return false;
  }
  return finish(p, c);
}

bool readPoint(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddPoint;
  return p.symbol(c.subject) && p.word("at") && parsePoint(p, c.x, c.y) && finish(p, c);
}

bool readLine(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddLine;
  return p.symbol(c.subject) && p.word("from") && p.symbol(c.entity) && p.word("to") &&
         p.symbol(c.entity2) && finish(p, c);
}

bool readArc(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddArc;
  return p.symbol(c.subject) && p.word("centre") && p.symbol(c.entity3) && p.word("from") &&
         p.symbol(c.entity) && p.word("to") && p.symbol(c.entity2) && finish(p, c);
}

bool readCircle(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddCircleFree;
  if (!p.symbol(c.subject) || !p.word("at") || !parsePoint(p, c.x, c.y) || !p.word("radius")) {
    return false;
  }
  if (!p.atEnd() && p.peek().quoted) {
    c.kind = CommandKind::SketchAddCircle;
    if (!p.quoted(c.expression)) return false;
  } else if (!p.number(c.number)) {
    return false;
  }
  return finish(p, c);
}

bool readRect(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddRectangle;
  return p.symbol(c.subject) && p.word("at") && parsePoint(p, c.x, c.y) && p.word("width") &&
         p.quoted(c.expression) && p.word("height") && p.quoted(c.expression2) && finish(p, c);
}

bool readConstrain(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddConstraint;
  std::string w;
  if (!p.symbol(c.subject) || !p.text(w)) return false;
  const auto kind = doc::constraintKindFromWord(w);
  if (!kind) return p.fail(cat("'", w, "' is not a constraint kind"));
  c.constraint = static_cast<std::uint8_t>(*kind);
  using CK = doc::ConstraintKind;
  if (!p.symbol(c.entity)) return false;
  if (*kind != CK::horizontal && *kind != CK::vertical && *kind != CK::fixed && !p.symbol(c.entity2)) {
    return false;
  }
  if (*kind == CK::symmetric && !p.symbol(c.entity3)) return false;
  return finish(p, c);
}

bool readConstruction(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchSetConstruction;
  return p.symbol(c.subject) && p.symbol(c.entity) && onOff(p, c.flag) && finish(p, c);
}

bool readPositions(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchSetPositions;
  if (!p.symbol(c.subject)) return false;
  while (!p.atEnd() && !p.nextIs("->")) {
    SymbolRef point;
    double x = 0.0;
    double y = 0.0;
    if (!p.symbol(point) || !parsePoint(p, x, y)) return false;
    c.points.push_back(std::move(point));
    c.coordinates.push_back(x);
    c.coordinates.push_back(y);
  }
  if (c.points.empty()) return p.fail("positions needs at least one point");
  return finish(p, c);
}

bool readFillet(LineParser& p, Stmt& c) {
  if (p.nextIs("edge")) {
    c.kind = CommandKind::CreateFillet;
    return parseEdgeClauses(p, "radius", c.edges) && finish(p, c);
  }
  c.kind = CommandKind::SketchFilletFree;
  if (!p.symbol(c.subject) || !p.word("at") || !p.symbol(c.entity) || !p.word("radius")) return false;
  if (!p.atEnd() && p.peek().quoted) {
    c.kind = CommandKind::SketchFillet;
    if (!p.quoted(c.expression)) return false;
  } else if (!p.number(c.number)) {
    return false;
  }
  return finish(p, c);
}

bool readChamfer(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateChamfer;
  return parseEdgeClauses(p, "distance", c.edges) && finish(p, c);
}

bool readReverse(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchReverseArc;
  return p.symbol(c.subject) && p.symbol(c.entity) && finish(p, c);
}

bool readMirror(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateMirror;
  if (p.take("body")) {
    c.flag = true;
  } else {
    SymbolRef first;
    if (!p.symbol(first)) return false;
    if (p.take("over")) {
      c.kind = CommandKind::SketchMirror;
      c.subject = std::move(first);
      if (!p.symbol(c.entity) || !symbolsUntil(p, c.seeds)) return false;
      if (c.seeds.empty()) return p.fail("mirror names the entities it reflects");
      return finish(p, c);
    }
    c.seeds.push_back(std::move(first));
  }
  if (!symbolsUntil(p, c.seeds, "about")) return false;
  if (c.seeds.empty()) {
    return p.fail(c.flag ? "a body mirror names the bodies it reflects"
                         : "a mirror names the features it reflects");
  }
  c.sides.emplace_back();
  if (!p.word("about") || !parsePlaneSide(p, c.sides.back())) return false;
  if (p.take("join")) c.op = 1;
  return finish(p, c);
}

bool readSketchPattern(LineParser& p, Stmt& c) {
  if (!p.symbol(c.subject)) return false;
  if (p.take("grid")) {
    c.kind = CommandKind::SketchPatternGrid;
    c.count2 = 1;
    if (!ordinal(p, c.count) || !p.word("step") || !parsePoint(p, c.x, c.y)) return false;
    if (p.take("by") && !(ordinal(p, c.count2) && p.word("step") && parsePoint(p, c.x2, c.y2))) {
      return false;
    }
  } else if (p.take("ring")) {
    c.kind = CommandKind::SketchPatternRing;
    c.count2 = 1;
    if (!ordinal(p, c.count) || !p.word("about") || !p.symbol(c.entity) || !p.word("every") ||
        !p.number(c.number)) {
      return false;
    }
  } else {
    return p.fail("a pattern is a `grid` or a `ring`");
  }
  if (!symbolsUntil(p, c.seeds)) return false;
  if (c.seeds.empty()) return p.fail("a pattern names the entities it repeats");
  return finish(p, c);
}

bool readPattern(LineParser& p, Stmt& c) {
  const bool grid = p.take("grid") || p.take("linear");
  if (!grid && !p.take("circular")) return readSketchPattern(p, c);
  if (grid) {
    c.kind = CommandKind::CreatePatternGrid;
    if (!p.word("count") || !expressions(p, c.expressions, 1) || !p.word("step") ||
        !expressions(p, c.expressions, 3)) {
      return false;
    }
    if (p.take("by")) {
      if (!expressions(p, c.expressions, 1) || !p.word("step") || !expressions(p, c.expressions, 3)) {
        return false;
      }
    } else {
      c.expressions.insert(c.expressions.end(), {"1", "0", "0", "0"});
    }
  } else {
    c.kind = CommandKind::CreatePatternCircular;
    if (!p.word("count") || !expressions(p, c.expressions, 1) || !p.word("axis") ||
        !p.symbol(c.axis) || !p.word("every") || !expressions(p, c.expressions, 1)) {
      return false;
    }
  }
  c.flag = p.take("body");
  if (!symbolsUntil(p, c.seeds)) return false;
  if (c.seeds.empty()) {
    return p.fail(c.flag ? "a body pattern names the bodies it repeats"
                         : "a pattern names the features it repeats");
  }
  return finish(p, c);
}

bool readOffset(LineParser& p, Stmt& c) {
  if (p.take("relation")) {
    c.kind = CommandKind::SetRelationOffset;
    return p.symbol(c.subject) && p.word("=") && p.quoted(c.expression) && finish(p, c);
  }
  c.kind = CommandKind::SketchOffset;
  if (!p.symbol(c.subject) || !p.word("at") || !parsePoint(p, c.x, c.y) || !p.word("distance") ||
      !p.quoted(c.expression) || !symbolsUntil(p, c.seeds)) {
    return false;
  }
  if (c.seeds.empty()) return p.fail("an offset names the chain it draws again");
  return finish(p, c);
}

bool readTrim(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchTrim;
  return p.symbol(c.subject) && p.symbol(c.entity) && p.word("at") && parsePoint(p, c.x, c.y) &&
         finish(p, c);
}

bool readPolygon(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddPolygon;
  if (!p.symbol(c.subject) || !p.word("sides") || !ordinal(p, c.sideCount) || !p.word("at") ||
      !parsePoint(p, c.x, c.y)) {
    return false;
  }
  if (p.take("corner")) {
    c.flag = true;
  } else if (!p.take("flat")) {
    return p.fail("a polygon is sized by `corner` or by `flat`");
  }
  return parsePoint(p, c.x2, c.y2) && finish(p, c);
}

bool readSlot(LineParser& p, Stmt& c) {
  if (!p.symbol(c.subject) || !p.word("from") || !parsePoint(p, c.x, c.y) || !p.word("to") ||
      !parsePoint(p, c.x2, c.y2)) {
    return false;
  }
  if (p.take("distance")) {
    c.kind = CommandKind::SketchAddSlot;
    return p.quoted(c.expression) && p.word("width") && p.quoted(c.expression2) && finish(p, c);
  }
  c.kind = CommandKind::SketchAddSlotFree;
  return p.word("width") && p.number(c.number) && finish(p, c);
}

bool readProject(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchProject;
  return p.symbol(c.subject) && faceClauses(p, c.faces) && finish(p, c);
}

bool readCubic(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddCubic;
  return p.symbol(c.subject) && p.word("from") && p.symbol(c.entity) && p.word("via") &&
         p.symbol(c.entity3) && p.symbol(c.entity4) && p.word("to") && p.symbol(c.entity2) &&
         finish(p, c);
}

bool readText(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddText;
  c.font = "inter";
  c.expression2 = "0";
  return p.symbol(c.subject) && p.quoted(c.textContent) && p.word("at") && p.symbol(c.entity) &&
         p.word("height") && p.quoted(c.expression) && parseTextClauses(p, c, true) && finish(p, c);
}

// Feature commands.

// SIDES of an extrude.
bool extrudeSides(LineParser& p, Stmt& c) {
  if (p.take("both")) {
    c.direction = 1;
    return parseExtent(p, c.extent, c.expression, c.to) &&
           parseExtent(p, c.extent2, c.expression2, c.to2);
  }
  if (p.take("symmetric")) {
    c.direction = 2;
    return p.quoted(c.expression);
  }
  if (p.take("distance")) return p.quoted(c.expression);
  if (p.take("to")) {
    c.extent = 1;
    return parsePlaneSide(p, c.to);
  }
  if (p.take("all")) {
    c.extent = 2;
    c.reversed = p.take("reversed");
    return true;
  }
  if (!p.atEnd() && p.peek().quoted) return p.fail("a one-sided distance is spelled `distance \"EXPR\"`");
  return p.fail("expected a quoted expression");
}

bool readExtrude(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateExtrude;
  return profileClauses(p, c.profiles) && extrudeSides(p, c) && bodyOperation(p, c) && finish(p, c);
}

bool readRevolve(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateRevolve;
  return profileClauses(p, c.profiles) && p.word("axis") && p.symbol(c.axis) && p.word("angle") &&
         p.quoted(c.expression) && bodyOperation(p, c) && finish(p, c);
}

bool readSweep(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateSweep;
  return profileClauses(p, c.profiles) && p.word("path") && p.symbol(c.path) && bodyOperation(p, c) &&
         finish(p, c);
}

bool readPlane(LineParser& p, Stmt& c) {
  if (p.take("along")) {
    c.kind = CommandKind::CreatePlaneAlongPath;
    if (!p.symbol(c.path)) return false;
    c.flag = p.take("reversed");
    return p.word("at") && expressions(p, c.expressions, 1) && finish(p, c);
  }
  if (p.take("between")) {
    c.kind = CommandKind::CreatePlaneBetween;
    c.sides.resize(2);
    return parsePlaneSide(p, c.sides[0]) && p.word("and") && parsePlaneSide(p, c.sides[1]) &&
           finish(p, c);
  }
  c.kind = CommandKind::CreatePlane;
  return p.word("on") && parsePlaneTerm(p, c.plane) && placement(p, c) && finish(p, c);
}

bool readSuppress(LineParser& p, Stmt& c) {
  c.kind = p.take("relation") ? CommandKind::SetRelationSuppressed : CommandKind::SetFeatureSuppressed;
  return p.symbol(c.subject) && onOff(p, c.flag) && finish(p, c);
}

bool readAccept(LineParser& p, Stmt& c) {
  std::string w;
  if (!p.text(w)) return false;
  if (w == "profile") {
    c.kind = CommandKind::AcceptProfile;
  } else if (w == "face") {
    c.kind = CommandKind::AcceptFace;
  } else if (w == "edge") {
    c.kind = CommandKind::AcceptEdge;
  } else {
    return p.fail("expected 'profile', 'face' or 'edge'");
  }
  return p.symbol(c.subject) && finish(p, c);
}

bool readCombine(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateCombine;
  if (!booleanWord(p, c.op)) return p.fail("a combine is a join, a cut or an intersect");
  if (!symbolsUntil(p, c.bodies)) return false;
  if (c.bodies.empty()) return p.fail("a combine names the bodies it folds");
  return finish(p, c);
}

bool readShell(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateShell;
  return faceClauses(p, c.faces) && p.word("thickness") && p.quoted(c.expression) && finish(p, c);
}

bool readThread(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateThread;
  if (!faceClauses(p, c.faces) || !p.word("pitch") || !expressions(p, c.expressions, 1) ||
      !p.word("length") || !expressions(p, c.expressions, 1) || !p.word("offset") ||
      !expressions(p, c.expressions, 1)) {
    return false;
  }
  c.leftHanded = p.take("left");
  c.flag = p.take("reversed");
  return finish(p, c);
}

bool readMove(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateMove;
  return p.symbol(c.subject) && placement(p, c) && finish(p, c);
}

bool readCopy(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateCopy;
  return p.symbol(c.subject) && placement(p, c) && finish(p, c);
}

bool readRemove(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateRemove;
  if (!p.word("body") || !symbolsUntil(p, c.bodies)) return false;
  if (c.bodies.empty()) return p.fail("a remove names the bodies it takes away");
  return finish(p, c);
}

bool readPaste(LineParser& p, Stmt& c) {
  c.kind = CommandKind::PasteBody;
  return p.word("body") && p.symbol(c.subject) && finish(p, c);
}

// A file path that must not be empty; an empty one is read and then refused, so the failure
// points past it.
bool filePath(LineParser& p, std::string& out, const char* emptyMessage) {
  if (!p.quoted(out)) return false;
  return !out.empty() || p.fail(emptyMessage);
}

bool readImport(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateImport;
  if (!p.take("asset")) return filePath(p, c.file, "an import names a file") && finish(p, c);
  if (!p.quoted(c.asset)) return false;
  if (!p.atEnd() && !p.nextIs("->") && !p.nextIs("file") && !p.quoted(c.source)) return false;
  if (p.take("file") && !p.quoted(c.fileName)) return false;
  return finish(p, c);
}

bool readCanvas(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateCanvas;
  if (p.take("asset")) {
    if (!p.quoted(c.asset)) return false;
    if (p.take("file") && !p.quoted(c.fileName)) return false;
  } else if (!filePath(p, c.file, "a canvas names a file")) {
    return false;
  }
  if (!p.word("on")) return false;
  if (p.nextIs("face")) {
    ProfileClause face;
    if (!parseFaceClause(p, face)) return false;
    c.faces.push_back(std::move(face));
  } else if (!parsePlaneTerm(p, c.plane)) {
    return false;
  }
  c.expressions = {"0", "0", "0", "100", "1"};
  while (true) {
    if (p.take("at")) {
      if (!p.quoted(c.expressions[0]) || !p.quoted(c.expressions[1])) return false;
    } else if (p.take("angle")) {
      if (!p.quoted(c.expressions[2])) return false;
    } else if (p.take("width")) {
      if (!p.quoted(c.expressions[3])) return false;
    } else if (p.take("opacity")) {
      if (!p.quoted(c.expressions[4])) return false;
    } else {
      break;
    }
  }
  return finish(p, c);
}

// Part and relation commands.

bool readPart(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreatePart;
  return finish(p, c);
}

bool readDuplicate(LineParser& p, Stmt& c) {
  c.kind = CommandKind::DuplicatePart;
  return p.word("part") && p.symbol(c.subject) && finish(p, c);
}

bool readActivate(LineParser& p, Stmt& c) {
  c.kind = CommandKind::ActivatePart;
  return p.word("part") && p.symbol(c.subject) && finish(p, c);
}

bool readFrame(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SetPartFrame;
  return p.word("part") && p.symbol(c.subject) && placement(p, c) && finish(p, c);
}

// A mate face and its optional seat point.
bool mateFace(LineParser& p, Stmt& c) {
  ProfileClause face;
  if (!parseFaceClause(p, face)) return false;
  if (p.take("at")) {
    face.hasAt = true;
    if (!parsePoint3(p, face.at)) return false;
  }
  c.faces.push_back(std::move(face));
  return true;
}

bool readMate(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateMate;
  if (!mateFace(p, c) || !p.word("to") || !mateFace(p, c)) return false;
  c.flag = p.take("flipped");
  return finish(p, c);
}

using CommandReader = bool (*)(LineParser&, Stmt&);

struct CommandWord {
  std::string_view word;
  CommandReader read;
};

// The first word of a command line and the reader of its forms.
constexpr CommandWord kCommandWords[] = {
    {"param", readParam},
    {"dim", readDim},
    {"set", readSet},
    {"rename", readRename},
    {"material", readMaterial},
    {"delete", readDelete},
    {"mate", readMate},
    {"sketch", readSketch},
    {"plane", readPlane},
    {"rect", readRect},
    {"polygon", readPolygon},
    {"shell", readShell},
    {"thread", readThread},
    {"project", readProject},
    {"slot", readSlot},
    {"circle", readCircle},
    {"point", readPoint},
    {"line", readLine},
    {"arc", readArc},
    {"cubic", readCubic},
    {"text", readText},
    {"reverse", readReverse},
    {"mirror", readMirror},
    {"pattern", readPattern},
    {"offset", readOffset},
    {"trim", readTrim},
    {"chamfer", readChamfer},
    {"fillet", readFillet},
    {"construction", readConstruction},
    {"suppress", readSuppress},
    {"accept", readAccept},
    {"positions", readPositions},
    {"constrain", readConstrain},
    {"extrude", readExtrude},
    {"revolve", readRevolve},
    {"sweep", readSweep},
    {"part", readPart},
    {"duplicate", readDuplicate},
    {"activate", readActivate},
    {"frame", readFrame},
    {"move", readMove},
    {"copy", readCopy},
    {"canvas", readCanvas},
    {"import", readImport},
    {"remove", readRemove},
    {"paste", readPaste},
    {"combine", readCombine},
};

// The words here are exactly the first words the kind table gives its kinds.
constexpr bool dispatchMatchesKindTable() {
  for (const doc::CommandKindInfo& kind : doc::kCommandKinds) {
    if (std::none_of(std::begin(kCommandWords), std::end(kCommandWords),
                     [&](const CommandWord& entry) { return entry.word == kind.word; })) {
      return false;
    }
  }
  for (const CommandWord& entry : kCommandWords) {
    if (std::none_of(doc::kCommandKinds.begin(), doc::kCommandKinds.end(),
                     [&](const doc::CommandKindInfo& kind) { return kind.word == entry.word; })) {
      return false;
    }
  }
  return true;
}
static_assert(dispatchMatchesKindTable(), "every command word starts some kind's line, and every kind's word is read");

}  // namespace

bool parseCommand(LineParser& p, CommandStatement& out) {
  std::string w;
  if (!p.text(w)) return false;
  for (const CommandWord& entry : kCommandWords) {
    if (entry.word == w) return entry.read(p, out);
  }
  return p.fail(cat("unknown command '", w, "'"));
}

// ---------------------------------------------------------------------------------------------
// The reader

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

Result<Script, ParseError> parse(std::string_view text) {
  Script script;
  // Reserved only up to a bound: a failing text of many short lines should not claim memory
  // for statements it never reaches.
  if (const std::size_t count = countStatementLines(text); count <= kMaxReservedStatements) {
    script.statements.reserve(count);
  }
  bool headerSeen = false;
  bool inBlock = false;
  std::int32_t blockLine = 0;
  std::uint64_t lineNumber = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) feed = text.size();
    const std::string_view raw = text.substr(start, feed - start);
    start = feed + 1;
    const std::int32_t line = toInt32(++lineNumber);
    if (inBlock) {
      if (isEndLoadLine(raw)) {
        inBlock = false;
      } else {
        std::string& block = script.statements.back().directive.block;
        block.append(raw);
        block += '\n';
      }
      continue;
    }
    // The engine's C interface takes NUL-terminated texts; a name holding a NUL would be cut.
    if (const std::size_t nul = raw.find('\0'); nul != std::string_view::npos) {
      return errorAt("a script line cannot hold a NUL byte", line, toColumn(nul));
    }
    auto tokens = tokenizeLine(raw);
    if (!tokens) {
      tokens.error->line = line;
      return std::move(*tokens.error);
    }
    if (tokens->empty()) continue;
    if (!headerSeen) {
      if (auto error = readHeader(*tokens, line)) return std::move(*error);
      headerSeen = true;
      continue;
    }
    // Built in place: the records are large and a script may hold very many.
    Statement& statement = script.statements.emplace_back();
    if (auto error = readStatement(std::move(*tokens), line, statement)) return std::move(*error);
    inBlock = statement.directive.kind == DirectiveKind::Load;
    if (inBlock) blockLine = line;
  }
  if (inBlock) return errorAt("unterminated '!load' block; expected '!end_load'", blockLine, 1);
  if (!headerSeen) return errorAt("a script must begin with 'dcmd <version>'", 1, 1);
  script.version = kScriptVersion;
  return script;
}

}  // namespace dulko::serial
