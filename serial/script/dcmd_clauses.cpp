// Clause readers shared by the command forms and the directives: points, colours, face and
// plane terms, extents, edge and text clauses, captures.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/number_text.h"
#include "serial/script/dcmd_detail.h"

namespace dulko::serial {

using detail::cat;
using detail::isZero;
using detail::kZeroDirection;
using detail::ordinal;
using detail::startsWith;

// Turns tokens from a LineParser, read left to right, into the clause values that the command
// readers share. A mismatch returns false without rewinding, and fields filled so far stay filled,
// so a caller gives up on the line instead of trying another form. Where forms differ, the next
// word is tested first and the choice is final. Face and plane terms are the base: a plane side is
// one or the other, and an extent can end at a plane side.
bool detail::ordinal(LineParser& p, std::uint32_t& out) {
  std::uint64_t value = 0;
  if (!p.integer(value)) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

// Takes either letter case and no leading sign, and writes out only on success. For "ff8000" the
// value grows through 0xf, 0xff and 0xff8 to 0xff8000.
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


// Accepts face($a, 2) or face($a, facing (0, 0, 1)). The ordinal form leaves byFacing alone, so
// pass a fresh clause.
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
      // The index becomes the id, so XY, XZ and YZ give 1, 2 and 3.
      out.id = i + 1;
      return true;
    }
  }
  // A word that is neither a $name nor a number was meant as a plane, not as an id.
  if (!p.atEnd() && !startsWith(p.peek().spelling, "$")) {
    const std::string& s = p.peek().spelling;
    double value = 0.0;
    // The number must span the whole word: 12 goes on to p.symbol, while 12mm is refused here.
    if (readNumber(s.data(), s.data() + s.size(), value) != s.size()) {
      return p.fail(cat("'", s, "' is not a plane: write XY, XZ or YZ, a $name or a plane id"));
    }
  }
  return p.symbol(out);
}

bool parsePlaneSide(LineParser& p, PlaneSideClause& out) {
  out.isFace = p.nextIs("face");
  return out.isFace ? parseFaceClause(p, out.face) : parsePlaneTerm(p, out.plane);
}

// Sets extent to 0 for a quoted expression, 1 for a plane or face and 2 for "all"; only the chosen
// form's argument is written.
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

// At least one edge is required, and each carries its own size expression after sizeWord.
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

// Options come in any order and a repeated one overwrites. Options left out keep the caller's
// values.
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
    // The comma is optional, so "-> $a, $b" and "-> $a $b" both capture a and b.
    p.take(",");
  }
  return true;
}

}  // namespace dulko::serial
