// Directive lines: "!pump", "!undo", "!redo", "!deflection", "!expect", "!rollback",
// "!sketch_scope", "!select" and every "!assert" form. ("!load" and its block are read by the
// line reader.)
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "core/status_names.h"
#include "serial/script/dcmd_detail.h"

namespace dulko::serial {

using detail::cat;
using detail::isZero;
using detail::kZeroDirection;

namespace {

// [tol N]
bool tolerance(LineParser& p, Directive& d) { return !p.take("tol") || p.number(d.tolerance); }

// "~=" (x, y, z) [tol N] into value, value2, value3.
bool approxTriple(LineParser& p, Directive& d) {
  // The triple is read whole before any field is written. `~= (1, 2, 3) tol 0.01` gives value 1,
  // value2 2, value3 3 and tolerance 0.01; without `tol` the tolerance keeps what the directive
  // already held.
  std::array<double, 3> v{};
  if (!p.word("~=") || !parsePoint3(p, v)) return false;
  d.value = v[0];
  d.value2 = v[1];
  d.value3 = v[2];
  return tolerance(p, d) && p.expectEnd();
}

// "==" N into count, then the end.
bool equalsCount(LineParser& p, Directive& d) {
  // The count is unsigned and comes through `integer`, so `== 2.7` stores 2.
  return p.word("==") && p.integer(d.count) && p.expectEnd();
}

bool isStatusWord(const std::string& w) {
  // The lambda compares a std::string with a C string, hence by content and exact case, not by
  // pointer.
  return std::any_of(kStatusNames.begin(), kStatusNames.end(), [&](const char* name) { return w == name; });
}

// "ok, invalid-argument, ..., rolled-back".
std::string statusWords() {
  std::string list;
  for (const char* name : kStatusNames) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

bool isOneOf(const std::string& w, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// Dispatches on the word after `!assert`. The kind and operands are written as they are read, so
// after a false return `d` may be half filled and must not be used. Each accepted form ends in
// expectEnd, directly or through a helper, which is what refuses trailing tokens.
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
    // The last arm takes whatever the condition above lets through. A word added there without its
    // own arm here would be read as AssertFaces.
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
    // Both forms keep the expected text in `word`; only the kind tells a name check from a state
    // check.
    if (p.take("name")) d.kind = K::AssertFeatureName;
    return p.word("==") && p.text(d.word) && p.expectEnd();
  }
  if (a == "relation") {
    d.kind = K::AssertRelation;
    return p.symbol(d.subject) && p.word("==") && p.text(d.word) && p.expectEnd();
  }
  if (a == "value") {
    d.kind = K::AssertValue;
    // Spelled `==`, yet a tolerance may follow: `value $w == 10 tol 0.1`.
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
    // Here `count` is the number after the subject, not how many entities are expected. `region $s
    // 0 entities == ($a, $b)` gives count 0 and two entries in `entities`.
    if (!p.symbol(d.subject) || !p.integer(d.count) || !p.word("entities") || !p.word("==") ||
        !p.word("(")) {
      return false;
    }
    while (!p.take(")")) {
      SymbolRef entity;
      if (!p.symbol(entity)) return false;
      d.entities.push_back(std::move(entity));
      // The result is ignored on purpose of the grammar: commas are optional, so `($a $b)` reads
      // like `($a, $b)`, and `($a,)` is accepted too.
      p.take(",");
    }
    if (d.entities.empty()) return p.fail("a region's entity list cannot be empty");
    return p.expectEnd();
  }
  if (a == "body") {
    if (!p.symbol(d.subject)) return false;
    // Without `material` the line must be the name form, so any other word here is refused by the
    // `name` read below.
    if (!p.take("material")) {
      d.kind = K::AssertBodyName;
      return p.word("name") && p.word("==") && p.text(d.word) && p.expectEnd();
    }
    d.kind = K::AssertBodyMaterial;
    if (!p.word("==") || !p.text(d.word)) return false;
    // An empty material name is a complete assertion: no `rgb` clause may follow, and `count` is
    // left alone.
    if (d.word.empty()) return p.expectEnd();
    std::string colour;
    std::uint32_t rgb = 0;
    if (!p.word("rgb") || !p.text(colour)) return false;
    if (!parseRgb(colour, rgb)) return p.fail(cat("'", colour, "' is not a colour: six hex digits"));
    // The colour travels in `count`: `rgb ff8000` is stored as 0xff8000, which is 16744448.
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
    // `count` picks the edge and the expectation goes elsewhere: `edge $b 3 length ~= 12.5` gives
    // count 3, word `length`, value 12.5.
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
    // The expected triple goes into the value fields, apart from `facing`, so a face picked by
    // direction can still be checked against another normal.
    if (d.word == "normal" || d.word == "origin") return approxTriple(p, d);
    return p.fail("expected 'planar', 'curved', 'named', 'unnamed', 'normal', 'origin' or 'area'");
  }
  if (a == "stl") {
    // Defaults must be set before the optional clauses. `stl closed` keeps 0.05 and -1; `stl body
    // 0 triangles == 12 at 0.1` gives value2 0, count 12 and value 0.1.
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
    // The body index sits in `value` here but in `value2` for `stl`, where `value` holds the `at`
    // number. -1 stays when no body is given.
    d.value = -1.0;
    if (p.take("body") && !p.truncated(d.value)) return false;
    std::string what;
    if (!p.text(what)) return false;
    if (what != "solids") return p.fail("expected 'solids'");
    return equalsCount(p, d);
  }
  return p.fail(cat("unknown assertion '", a, "'"));
}

}  // namespace

// The line reader passes a freshly reset directive, and optional clauses rely on that: what a line
// leaves out keeps its default. A false return without a recorded message becomes "could not parse
// line" there.
bool detail::parseDirective(LineParser& p, Directive& d) {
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
    if (!p.text(d.word)) return false;
    if (!isStatusWord(d.word)) {
      // Refused where it is written: a misspelt status would otherwise show only when the command
      // it waits for is refused.
      --p.position;
      return p.fail(cat("'", d.word, "' is not a status: !expect takes one of ", statusWords()));
    }
    return p.expectEnd();
  }
  if (w == "!rollback") {
    d.kind = K::Rollback;
    std::string choice;
    // `choice` is not stored. `before` fills `object` and `off` leaves it at its default, which is
    // all that separates the two forms afterwards.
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
    // `off` is tried first because a symbol must be a $name or a number; it leaves `subject`
    // unset.
    if (!p.take("off") && !p.symbol(d.subject)) return false;
    return p.expectEnd();
  }
  if (w == "!select") {
    d.kind = K::Select;
    // The four targets share one kind, so `word` has to be kept to tell them apart.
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

bool parseFacePick(LineParser& p, Directive& d) {
  if (!p.symbol(d.subject)) return false;
  if (p.take("facing")) {
    if (!parsePoint3(p, d.facing)) return false;
    // Only an exact zero vector is refused; the direction is stored as written, not normalised, so
    // `(0, 0, 2)` stays that.
    if (isZero(d.facing)) return p.fail(kZeroDirection);
    // Set only after the direction is accepted; it tells whether `facing` or `count` holds the
    // pick.
    d.byFacing = true;
    return true;
  }
  return p.integer(d.count);
}

}  // namespace dulko::serial
