// The command forms: one reader per command word, dispatched by the line's first word. The words
// are checked at compile time against the command kind table.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/commands/command_kinds.h"
#include "doc/records/sketch.h"
#include "serial/script/dcmd_detail.h"

namespace dulko::serial {

using doc::CommandKind;
using detail::cat;
using detail::ordinal;

namespace {

using Stmt = CommandStatement;

// CAP, then the end of the line.
bool finish(LineParser& p, Stmt& c) { return captures(p, c.captures) && p.expectEnd(); }

// S after S until the line ends, "->" or `stop` is next.
bool symbolsUntil(LineParser& p, std::vector<SymbolRef>& out, std::string_view stop = "->") {
  // An empty list counts as success, so callers that need at least one symbol check for it and
  // give their own message.
  while (!p.atEnd() && !p.nextIs("->") && !p.nextIs(stop)) {
    SymbolRef s;
    if (!p.symbol(s)) return false;
    out.push_back(std::move(s));
  }
  return true;
}

// Has the shape of the ordinal form of a face clause, as in profile($s, 2), but offers no facing
// form.
bool profileClause(LineParser& p, ProfileClause& out) {
  return p.word("profile") && p.word("(") && p.symbol(out.symbol) && p.word(",") &&
         ordinal(p, out.ordinal) && p.word(")");
}

// The body runs before the test, so the first clause is required. The list ends at the first word
// other than "profile", which is left for the caller.
bool profileClauses(LineParser& p, std::vector<ProfileClause>& out) {
  do {
    ProfileClause clause;
    if (!profileClause(p, clause)) return false;
    out.push_back(std::move(clause));
  } while (p.nextIs("profile"));
  return true;
}

// Works as profileClauses does, at least one clause and then as many as follow, so a keyword such
// as "thickness" ends the list without a separator.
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
  // Entries are appended, so several calls on one line build a flat list in which the position
  // alone tells what an expression means.
  for (int i = 0; i < n; ++i) {
    std::string e;
    if (!p.quoted(e)) return false;
    out.push_back(std::move(e));
  }
  return true;
}

// "offset" E E E "rotate" E E E.
bool placement(LineParser& p, Stmt& c) {
  // With an empty list beforehand, entries 0 to 2 hold the offset and 3 to 5 the rotation. Reading
  // anything into c.expressions before this would shift those places.
  return p.word("offset") && expressions(p, c.expressions, 3) && p.word("rotate") &&
         expressions(p, c.expressions, 3);
}

// "on" or "off" read as a word.
bool onOff(LineParser& p, bool& out) {
  std::string w;
  if (!p.text(w)) return false;
  if (w != "on" && w != "off") return p.fail("expected 'on' or 'off'");
  // Assigned only once the word has been accepted, so a refused word leaves the flag as it was.
  out = w == "on";
  return true;
}

// "join", "cut" or "intersect" into op; 0 when none is next.
bool booleanWord(LineParser& p, std::uint8_t& op) {
  // The chain stops at the first word that matches, so no more than one is consumed. The codes 1,
  // 2 and 3 follow the order of the words.
  op = p.take("join") ? 1 : p.take("cut") ? 2 : p.take("intersect") ? 3 : 0;
  return op != 0;
}

// [OP]: an operation word and its target bodies.
bool bodyOperation(LineParser& p, Stmt& c) {
  // A missing operation word is success, with op 0 and no bodies read.
  if (!booleanWord(p, c.op)) return true;
  // The bodies run up to the arrow or the end of the line, so nothing but captures can follow an
  // operation.
  if (!symbolsUntil(p, c.bodies)) return false;
  return !c.bodies.empty() || p.fail("a boolean names at least one body");
}

// Parameters and dimensions.

bool readParam(LineParser& p, Stmt& c) {
  // The unit is set to 3 by "deg" and to 0 by "num"; with neither word the statement keeps the
  // unit it came with.
  c.kind = CommandKind::CreateParameter;
  if (!p.text(c.name)) return false;
  if (p.take("deg")) {
    c.unit = 3;
  } else if (p.take("num")) {
    c.unit = 0;
  }
  return p.word("=") && p.quoted(c.expression) && finish(p, c);
}

// Two commands share this first word. A line such as dim deg = "45" creates a dimension on its
// own, while one that goes on with a symbol adds a dimension to a sketch.
bool readDim(LineParser& p, Stmt& c) {
  const Token& next = p.peek();
  // The next token is only inspected here, because the branch still has to take the unit word
  // itself. A quoted token does not count as a keyword, even if it is spelled the same.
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
  // The forms differ in how many entities they name: one after "radius", "sweep" or "on", two
  // after "angle" or "from".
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

// The sketch and text forms end in finish and so accept captures; the param and dim forms end in
// expectEnd, so an arrow there is refused.
bool readSet(LineParser& p, Stmt& c) {
  if (p.take("sketch")) {
    if (!p.symbol(c.subject) || !p.word("on")) return false;
    // nextIs leaves the word in place, since parseFaceClause expects to read "face" itself.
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
    // The value -1 marks a setting the line does not mention. parseTextClauses writes only 0 or 1
    // for bold and 0 to 2 for align, so an omitted word stays distinct from "regular" and "left".
    c.bold = -1;
    c.align = -1;
    if (!p.symbol(c.subject) || !p.symbol(c.entity)) return false;
    // New content is optional: without a quoted token here, textContent is left alone and only the
    // options are read, as in set text $s $t bold.
    if (!p.atEnd() && p.peek().quoted && !p.quoted(c.textContent)) return false;
    // Passing false withholds the "angle" option, so that word is refused here although readText
    // accepts it.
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

// The word after "rename" picks the kind and the rest of the line is common to the four. There is
// no capture list.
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
  // An empty name ends the command, and a colour after it is refused. Any other name must be
  // followed by a colour, as in material $b = "Oak" rgb 80ff00, which stores 0x80ff00.
  if (c.name.empty()) return p.expectEnd();
  std::string colour;
  if (!p.word("rgb") || !p.text(colour)) return false;
  if (!parseRgb(colour, c.rgb)) return p.fail(cat("'", colour, "' is not a colour: six hex digits"));
  return p.expectEnd();
}

// The sketch form returns early because it names two symbols, the subject and an entity; the other
// forms share the ending with a single subject.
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
  // The support lands in c.faces or in c.plane depending on the form, and the kind tells which of
  // the two was filled.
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

// The centre is written first but stored in entity3, so that entity and entity2 hold the "from"
// and "to" symbols just as they do for a line.
bool readArc(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddArc;
  return p.symbol(c.subject) && p.word("centre") && p.symbol(c.entity3) && p.word("from") &&
         p.symbol(c.entity) && p.word("to") && p.symbol(c.entity2) && finish(p, c);
}

bool readCircle(LineParser& p, Stmt& c) {
  // The free kind stands unless the radius is quoted: radius 5 fills c.number, while radius "5"
  // fills c.expression and switches to SketchAddCircle.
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
  // The width goes into expression and the height into expression2.
  c.kind = CommandKind::SketchAddRectangle;
  return p.symbol(c.subject) && p.word("at") && parsePoint(p, c.x, c.y) && p.word("width") &&
         p.quoted(c.expression) && p.word("height") && p.quoted(c.expression2) && finish(p, c);
}

bool readConstrain(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddConstraint;
  std::string w;
  if (!p.symbol(c.subject) || !p.text(w)) return false;
  // The word is read as plain text and looked up before any entity, because the kind decides how
  // many entities follow.
  const auto kind = doc::constraintKindFromWord(w);
  if (!kind) return p.fail(cat("'", w, "' is not a constraint kind"));
  c.constraint = static_cast<std::uint8_t>(*kind);
  using CK = doc::ConstraintKind;
  if (!p.symbol(c.entity)) return false;
  // Horizontal, vertical and fixed take one entity, symmetric takes three and the remaining kinds
  // take two. A new kind that needs one entity has to be added to this test, or its lines would be
  // asked for a second symbol.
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
  // One turn adds one point and two numbers, so the position of points[i] is at coordinates[2 * i]
  // and coordinates[2 * i + 1]. The symbol and its position are both read before anything is
  // pushed, which keeps the lists in step.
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
  // The word "edge" selects the feature command, with a radius for each edge; anything else is
  // read as a fillet inside a sketch.
  if (p.nextIs("edge")) {
    c.kind = CommandKind::CreateFillet;
    return parseEdgeClauses(p, "radius", c.edges) && finish(p, c);
  }
  c.kind = CommandKind::SketchFilletFree;
  if (!p.symbol(c.subject) || !p.word("at") || !p.symbol(c.entity) || !p.word("radius")) return false;
  // As for a circle, quoting decides: an expression gives SketchFillet, a bare number stays
  // SketchFilletFree.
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
  // There is no sketch form here, so the line has to go on with "edge".
  return parseEdgeClauses(p, "distance", c.edges) && finish(p, c);
}

bool readReverse(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchReverseArc;
  return p.symbol(c.subject) && p.symbol(c.entity) && finish(p, c);
}

// Covers three forms: bodies about a plane side, features about a plane side, and sketch entities
// over another entity. The last two both start with a symbol, so the first symbol is held in a
// local until the next word shows where it belongs.
bool readMirror(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateMirror;
  if (p.take("body")) {
    c.flag = true;
  } else {
    SymbolRef first;
    if (!p.symbol(first)) return false;
    // With "over", the held symbol becomes the subject, the next one goes to c.entity and the rest
    // are the seeds.
    if (p.take("over")) {
      c.kind = CommandKind::SketchMirror;
      c.subject = std::move(first);
      if (!p.symbol(c.entity) || !symbolsUntil(p, c.seeds)) return false;
      if (c.seeds.empty()) return p.fail("mirror names the entities it reflects");
      return finish(p, c);
    }
    c.seeds.push_back(std::move(first));
  }
  // The stop word is needed because the seeds are followed by "about" rather than by the arrow.
  if (!symbolsUntil(p, c.seeds, "about")) return false;
  if (c.seeds.empty()) {
    return p.fail(c.flag ? "a body mirror names the bodies it reflects"
                         : "a mirror names the features it reflects");
  }
  // The element must exist before parsePlaneSide can fill it through back().
  c.sides.emplace_back();
  if (!p.word("about") || !parsePlaneSide(p, c.sides.back())) return false;
  // Uses the same code for a join as booleanWord, but no bodies are read after it.
  if (p.take("join")) c.op = 1;
  return finish(p, c);
}

bool readSketchPattern(LineParser& p, Stmt& c) {
  if (!p.symbol(c.subject)) return false;
  if (p.take("grid")) {
    c.kind = CommandKind::SketchPatternGrid;
    // A second count of 1 makes a grid in one direction a special case of the full grid. With grid
    // 3 step (10, 0) by 2 step (0, 5), count is 3 and count2 becomes 2.
    c.count2 = 1;
    if (!ordinal(p, c.count) || !p.word("step") || !parsePoint(p, c.x, c.y)) return false;
    // Once "by" is taken, a count and a step must follow; the line cannot fall back to a single
    // direction.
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
  // A failed take consumes nothing, so readSketchPattern starts at the same token and reads it as
  // the subject. That is how pattern $s grid reaches the sketch form while pattern grid stays
  // here.
  if (!grid && !p.take("circular")) return readSketchPattern(p, c);
  if (grid) {
    c.kind = CommandKind::CreatePatternGrid;
    // The first direction fills entries 0 to 3: the count, then the three parts of the step.
    if (!p.word("count") || !expressions(p, c.expressions, 1) || !p.word("step") ||
        !expressions(p, c.expressions, 3)) {
      return false;
    }
    if (p.take("by")) {
      if (!expressions(p, c.expressions, 1) || !p.word("step") || !expressions(p, c.expressions, 3)) {
        return false;
      }
    } else {
      // Stands in for an omitted second direction, a count of 1 and a zero step, so that a grid
      // has eight expressions with the second count at index 4 in both cases.
      c.expressions.insert(c.expressions.end(), {"1", "0", "0", "0"});
    }
  } else {
    c.kind = CommandKind::CreatePatternCircular;
    // A circular pattern has two expressions, the count at 0 and the "every" value at 1, and keeps
    // its axis as a symbol.
    if (!p.word("count") || !expressions(p, c.expressions, 1) || !p.word("axis") ||
        !p.symbol(c.axis) || !p.word("every") || !expressions(p, c.expressions, 1)) {
      return false;
    }
  }
  // Records whether the seeds are bodies or features. It has to be read before the seeds, since
  // symbolsUntil would try to read the word as a symbol.
  c.flag = p.take("body");
  if (!symbolsUntil(p, c.seeds)) return false;
  if (c.seeds.empty()) {
    return p.fail(c.flag ? "a body pattern names the bodies it repeats"
                         : "a pattern names the features it repeats");
  }
  return finish(p, c);
}

bool readOffset(LineParser& p, Stmt& c) {
  // The relation form changes an existing offset and returns early; the rest of the method reads
  // the sketch command.
  if (p.take("relation")) {
    c.kind = CommandKind::SetRelationOffset;
    return p.symbol(c.subject) && p.word("=") && p.quoted(c.expression) && finish(p, c);
  }
  c.kind = CommandKind::SketchOffset;
  // The seeds come last because symbolsUntil runs up to the arrow or the end of the line.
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
  // The flag tells how the second point is meant, true for "corner" and false for "flat". One of
  // the two words is required, so the flag is never left to a default.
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
  // Here the word decides, not the quoting: with "distance" both sizes are quoted expressions,
  // without it the width must be a bare number.
  if (p.take("distance")) {
    c.kind = CommandKind::SketchAddSlot;
    return p.quoted(c.expression) && p.word("width") && p.quoted(c.expression2) && finish(p, c);
  }
  c.kind = CommandKind::SketchAddSlotFree;
  return p.word("width") && p.number(c.number) && finish(p, c);
}

bool readProject(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchProject;
  // One line can project several faces, and their order in c.faces is the order written.
  return p.symbol(c.subject) && faceClauses(p, c.faces) && finish(p, c);
}

bool readCubic(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddCubic;
  // The fields do not follow the written order: the ends go to entity and entity2, as for a line,
  // and the two "via" symbols between them to entity3 and entity4.
  return p.symbol(c.subject) && p.word("from") && p.symbol(c.entity) && p.word("via") &&
         p.symbol(c.entity3) && p.symbol(c.entity4) && p.word("to") && p.symbol(c.entity2) &&
         finish(p, c);
}

bool readText(LineParser& p, Stmt& c) {
  c.kind = CommandKind::SketchAddText;
  // Defaults must be set before parseTextClauses runs, since it overwrites only the options it
  // meets. expression2 holds the angle.
  c.font = "inter";
  c.expression2 = "0";
  if (!p.symbol(c.subject) || !p.quoted(c.textContent) || !p.word("at")) return false;
  // Unlike the shapes, a text sits on a point of the sketch, not at coordinates.
  if (p.nextIs("(")) {
    return p.fail("a text is anchored at a point of the sketch, not at coordinates — add a point there and write "
                  "'at $p'");
  }
  return p.symbol(c.entity) && p.word("height") && p.quoted(c.expression) && parseTextClauses(p, c, true) &&
         finish(p, c);
}

// Feature commands.

// SIDES of an extrude.
bool extrudeSides(LineParser& p, Stmt& c) {
  // The forms for one side leave direction alone, and the plain distance also leaves extent alone,
  // so they rely on the values of a fresh statement.
  if (p.take("both")) {
    c.direction = 1;
    // The two sides are read independently and may differ: both "10" all gives extent 0 with
    // expression 10 for the first side and extent2 2 for the second.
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
    // Among these forms only "all" takes this word.
    c.reversed = p.take("reversed");
    return true;
  }
  // A bare quoted expression is valid after "both" or "symmetric", so leaving out "distance" gets
  // a message of its own.
  if (!p.atEnd() && p.peek().quoted) return p.fail("a one-sided distance is spelled `distance \"EXPR\"`");
  return p.fail("expected a quoted expression");
}

bool readExtrude(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateExtrude;
  // The order is fixed by bodyOperation: its body list has no closing word, so it must come after
  // the sides and directly before the captures.
  return profileClauses(p, c.profiles) && extrudeSides(p, c) && bodyOperation(p, c) && finish(p, c);
}

bool readRevolve(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateRevolve;
  // The axis is one symbol and the angle a quoted expression; the operation at the end is
  // optional, as for an extrude.
  return profileClauses(p, c.profiles) && p.word("axis") && p.symbol(c.axis) && p.word("angle") &&
         p.quoted(c.expression) && bodyOperation(p, c) && finish(p, c);
}

bool readSweep(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateSweep;
  return profileClauses(p, c.profiles) && p.word("path") && p.symbol(c.path) && bodyOperation(p, c) &&
         finish(p, c);
}

bool readPlane(LineParser& p, Stmt& c) {
  // "along" and "between" select their own kinds; without them the plane is placed by an offset
  // and a rotation from a plane term.
  if (p.take("along")) {
    c.kind = CommandKind::CreatePlaneAlongPath;
    if (!p.symbol(c.path)) return false;
    // This word is accepted only between the path and "at".
    c.flag = p.take("reversed");
    return p.word("at") && expressions(p, c.expressions, 1) && finish(p, c);
  }
  if (p.take("between")) {
    c.kind = CommandKind::CreatePlaneBetween;
    // Both elements are created first, so the two calls can fill them in place. sides[0] is the
    // one written before "and".
    c.sides.resize(2);
    return parsePlaneSide(p, c.sides[0]) && p.word("and") && parsePlaneSide(p, c.sides[1]) &&
           finish(p, c);
  }
  c.kind = CommandKind::CreatePlane;
  return p.word("on") && parsePlaneTerm(p, c.plane) && placement(p, c) && finish(p, c);
}

bool readSuppress(LineParser& p, Stmt& c) {
  // Without the word "relation" the subject is taken to be a feature. The flag is true for "on",
  // meaning suppressed.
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
  // Calls booleanWord directly because bodyOperation would accept a missing operation, which a
  // combine must name.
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
  // The three calls fix the places in c.expressions: pitch at 0, length at 1 and offset at 2.
  if (!faceClauses(p, c.faces) || !p.word("pitch") || !expressions(p, c.expressions, 1) ||
      !p.word("length") || !expressions(p, c.expressions, 1) || !p.word("offset") ||
      !expressions(p, c.expressions, 1)) {
    return false;
  }
  // Both words are optional but ordered. In "reversed left" the second word remains unread and
  // finish refuses the line.
  c.leftHanded = p.take("left");
  c.flag = p.take("reversed");
  return finish(p, c);
}

bool readMove(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateMove;
  // Moves and copies have the same grammar, a subject and then a placement; only the kind differs.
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
  // Without "asset" the line holds just a path, kept in c.file. With it, c.asset is filled instead
  // and c.file stays untouched.
  if (!p.take("asset")) return filePath(p, c.file, "an import names a file") && finish(p, c);
  if (!p.quoted(c.asset)) return false;
  // The source has no keyword of its own: a token here that is neither the arrow nor "file" has to
  // be the quoted source.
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
  // The places are the two "at" values, then angle, width and opacity. Filling the list first
  // makes the indexed writes below valid; width "50" angle "90" leaves 0, 0, 90, 50, 1.
  c.expressions = {"0", "0", "0", "100", "1"};
  // Options come in any order and a repeated one overwrites. The first other word ends the loop,
  // and finish accepts it only if it starts the captures.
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
    // Keeps a seat point at (0, 0, 0) distinct from no seat point.
    face.hasAt = true;
    if (!parsePoint3(p, face.at)) return false;
  }
  c.faces.push_back(std::move(face));
  return true;
}

bool readMate(LineParser& p, Stmt& c) {
  c.kind = CommandKind::CreateMate;
  // The two calls append in order, so faces[0] is the face before "to" and faces[1] the one after
  // it.
  if (!mateFace(p, c) || !p.word("to") || !mateFace(p, c)) return false;
  c.flag = p.take("flipped");
  return finish(p, c);
}

using CommandReader = bool (*)(LineParser&, Stmt&);

// One row of the dispatch table. The view refers to a string literal, so it stays valid for the
// whole run.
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
  // Several kinds can share one word, as the fillet kinds do, so comparing the sizes of the two
  // tables would not do. This loop finds a kind whose word has no reader.
  for (const doc::CommandKindInfo& kind : doc::kCommandKinds) {
    if (std::none_of(std::begin(kCommandWords), std::end(kCommandWords),
                     [&](const CommandWord& entry) { return entry.word == kind.word; })) {
      return false;
    }
  }
  // The reverse check finds a word here that no kind uses. A word entered twice would pass both
  // loops and parseCommand would use the first entry, so keep the words unique.
  for (const CommandWord& entry : kCommandWords) {
    if (std::none_of(doc::kCommandKinds.begin(), doc::kCommandKinds.end(),
                     [&](const doc::CommandKindInfo& kind) { return kind.word == entry.word; })) {
      return false;
    }
  }
  return true;
}
// Evaluated by the compiler, so a command added to only one of the tables stops the build.
static_assert(dispatchMatchesKindTable(), "every command word starts some kind's line, and every kind's word is read");

}  // namespace

// The chosen reader continues at the second token. Readers leave fields that their form does not
// use untouched, so pass a fresh statement for each line.
bool parseCommand(LineParser& p, CommandStatement& out) {
  std::string w;
  if (!p.text(w)) return false;
  for (const CommandWord& entry : kCommandWords) {
    // The whole word is compared with its case, so "Line" does not match "line".
    if (entry.word == w) return entry.read(p, out);
  }
  return p.fail(cat("unknown command '", w, "'"));
}

}  // namespace dulko::serial
