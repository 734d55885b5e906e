/*
 * Keeps a running record of a document session as lines of a "dcmd" script that can be replayed.
 * The record calls append to `lines`, and `pumpPending` remembers that something has happened
 * since the last "!pump". An accepted command is recorded as written. A refused one is first
 * parsed again, turned back into a command by commandOf and compared with the original, so that it
 * becomes an "!expect" pair only when its line says the same thing. The seed calls start the
 * record over and put the document into a "!load" block unless it is a fresh one; text() then
 * joins the header and the lines.
 */
#include "serial/script/transcript.h"

#include <cstdint>
#include <utility>

#include "core/utf8_text.h"
#include "doc/model/document.h"
#include "serial/script/dcmd_parser.h"
#include "serial/script/dcmd_writer.h"
#include "serial/document/document_json.h"


namespace dulko::serial {

using doc::CommandKind;

namespace {

// ---------------------------------------------------------------------------------------------
// The fields each command constructor fills

enum Field : std::uint64_t {
  // One bit per compared member, or pair of members, of doc::Command. A new bit needs a test in
  // sameOnFilledFields, otherwise a difference in that member goes unnoticed. The constants are
  // 64-bit because the list runs past bit 31.
  kSubject = 1ull << 0,
  kPlane = 1ull << 1,
  kName = 1ull << 2,
  kExpression = 1ull << 3,
  kExpression2 = 1ull << 4,
  kX = 1ull << 5,
  kY = 1ull << 6,
  kX2 = 1ull << 7,
  kY2 = 1ull << 8,
  kNumber = 1ull << 9,
  kCount = 1ull << 10,
  kCount2 = 1ull << 11,
  kRgb = 1ull << 12,
  // Covers both hasMovedAt and the three coordinates, as kFixedAt does for the fixed side;
  // samePoint compares them together.
  kMovedAt = 1ull << 13,
  kFixedAt = 1ull << 14,
  kEntity = 1ull << 15,
  kEntity2 = 1ull << 16,
  kEntity3 = 1ull << 17,
  kEntity4 = 1ull << 18,
  kConstraint = 1ull << 19,
  kFlag = 1ull << 20,
  kLeftHanded = 1ull << 21,
  kRefs = 1ull << 22,
  kAxis = 1ull << 23,
  kPath = 1ull << 24,
  kOp = 1ull << 25,
  kDirection = 1ull << 26,
  kExtent = 1ull << 27,
  kExtent2 = 1ull << 28,
  kTo = 1ull << 29,
  kTo2 = 1ull << 30,
  kReversed = 1ull << 31,
  kUnit = 1ull << 32,
  kIds = 1ull << 33,
  kCoordinates = 1ull << 34,
  kExpressions = 1ull << 35,
  kSource = 1ull << 36,
  kAsset = 1ull << 37,
  kTextContent = 1ull << 38,
  kFont = 1ull << 39,
  kBold = 1ull << 40,
  kAlign = 1ull << 41,
  kFileName = 1ull << 42,
};

// Shorthand for members that are filled together; each half keeps its own bit and is compared
// separately.
constexpr std::uint64_t kPoint = kX | kY;
constexpr std::uint64_t kPoint2 = kX2 | kY2;
// kExpressions holds one value per edge, while kExpression repeats the value of the first edge, as
// commandOf sets it.
constexpr std::uint64_t kBevel = kSubject | kIds | kExpressions | kExpression;
// Shared by both text kinds; SketchAddText adds the two expressions in its own row.
constexpr std::uint64_t kText = kSubject | kEntity | kTextContent | kFont | kBold | kAlign;

// Indexed by CommandKind.
constexpr std::uint64_t kFilled[doc::kCommandKindCount] = {
    kName | kExpression | kUnit,                             // 0 create parameter
    kSubject | kExpression,                                  // 1
    kSubject | kName,                                        // 2
    kSubject,                                                // 3
    kExpression | kUnit,                                     // 4 create dimension
    kSubject | kExpression,                                  // 5
    kSubject,                                                // 6
    kPlane,                                                  // 7 create sketch
    kSubject | kPoint,                                       // 8 point
    kSubject | kEntity | kEntity2,                           // 9 line
    kSubject | kEntity | kEntity2 | kEntity3,                // 10 arc
    kSubject | kExpression | kPoint,                         // 11 circle
    kSubject | kPoint | kNumber,                             // 12 free circle
    kSubject | kExpression | kExpression2 | kPoint,          // 13 rectangle
    kSubject | kConstraint | kEntity | kEntity2 | kEntity3,  // 14 constraint
    kSubject | kEntity | kEntity2 | kExpression,             // 15 sketch dimension
    kSubject | kEntity | kFlag,                              // 16 construction
    kSubject | kIds | kCoordinates,                          // 17 positions
    kSubject | kEntity,                                      // 18 sketch delete
    kRefs | kDirection | kExtent | kExpression | kTo | kExtent2 | kExpression2 | kTo2 | kReversed | kOp |
        kIds,                                                  // 19 extrude
    kSubject,                                                  // 20
    kPlane | kExpressions,                                     // 21 plane
    kRefs | kExpression | kOp | kIds | kAxis,                  // 22 revolve
    kSubject | kFlag,                                          // 23
    kSubject,                                                  // 24
    kOp | kIds,                                                // 25 combine
    kSubject | kEntity | kExpression,                          // 26 sketch fillet
    kSubject | kEntity | kNumber,                              // 27
    kSubject | kEntity,                                        // 28
    kSubject | kIds | kEntity,                                 // 29 sketch mirror
    kSubject | kEntity | kPoint,                               // 30 trim
    0,                                                         // 31 part
    kSubject | kName,                                          // 32
    kSubject,                                                  // 33
    kSubject,                                                  // 34
    kSubject | kExpressions,                                   // 35 part frame
    kRefs,                                                     // 36 sketch on face
    kSubject,                                                  // 37
    kSubject | kPlane,                                         // 38
    kSubject | kRefs,                                          // 39
    kBevel,                                                    // 40 fillet
    kBevel,                                                    // 41 chamfer
    kSubject,                                                  // 42
    kSubject | kName,                                          // 43
    kSubject | kCount | kFlag | kPoint | kPoint2,              // 44 polygon
    kSubject | kExpression | kExpression2 | kPoint | kPoint2,  // 45 slot
    kSubject | kPoint | kPoint2 | kNumber,                     // 46 free slot
    kSubject | kRefs,                                          // 47 project
    kSubject | kIds | kCount | kCount2 | kPoint | kPoint2,     // 48 sketch grid
    kSubject | kIds | kEntity | kCount | kNumber,              // 49 sketch ring
    kSubject | kIds | kExpression,                             // 50 shell
    kSubject | kIds | kExpression | kPoint,                    // 51 sketch offset
    kIds | kSubject | kExpressions,                            // 52 move
    kIds | kSubject | kExpressions,                            // 53 copy
    kIds | kFlag | kExpressions,                               // 54 grid pattern
    kIds | kFlag | kExpressions | kAxis,                       // 55 circular pattern
    kAsset | kSource | kFileName,                              // 56 import
    kRefs | kMovedAt | kFixedAt | kFlag,                       // 57 mate
    kSubject,                                                  // 58
    kSubject | kFlag,                                          // 59
    kSubject | kName | kRgb,                                   // 60 material
    kSubject | kExpression,                                    // 61
    kSubject | kName,                                          // 62
    kSubject,                                                  // 63
    kRefs | kOp | kIds | kPath,                                // 64 sweep
    kFlag | kExpression | kPath,                               // 65 plane along a path
    kSubject | kIds | kExpressions | kLeftHanded | kFlag,      // 66 thread
    kRefs,                                                     // 67 plane between
    kIds | kFlag | kRefs | kOp,                                // 68 mirror
    kAsset | kFileName | kExpressions | kPlane | kRefs,        // 69 canvas
    kIds,                                                      // 70 remove
    kSubject,                                                  // 71 paste
    kSubject | kEntity | kEntity2 | kEntity3 | kEntity4,       // 72 cubic
    kText | kExpression | kExpression2,                        // 73 text
    kText,                                                     // 74 set text
};

// A command carries of a reference what a script can say: the object, its kind and its ordinal.
// The stamped identity is the document's business when the command runs.
bool sameRef(const doc::Ref& a, const doc::Ref& b) {
  return a.anchorKind == b.anchorKind && a.anchor == b.anchor && a.selector == b.selector &&
         a.selectorIndex == b.selectorIndex;
}

// Compares position by position, so the same references in another order are unequal. A mate
// depends on this: its first reference is the moved face and its second the fixed one.
bool sameRefs(const std::vector<doc::Ref>& a, const std::vector<doc::Ref>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameRef(a[i], b[i])) return false;
  }
  return true;
}

// Coordinates count only when both points are present; two absent points are equal whatever their
// arrays hold. Array references are used so that the length 3 is part of the type.
bool samePoint(bool hasA, const double (&a)[3], bool hasB, const double (&b)[3]) {
  if (hasA != hasB) return false;
  return !hasA || (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
}

// Compares two commands on the members that the kFilled row of their kind lists and ignores the
// rest. Numbers are compared exactly, without a tolerance. A NaN in a listed member therefore
// never matches, not even itself, while 0 and -0 do match.
bool sameOnFilledFields(const doc::Command& a, const doc::Command& b) {
  if (a.kind != b.kind) return false;
  const auto k = static_cast<std::size_t>(a.kind);
  // Must stand before the table access, since a kind beyond the last row would read outside
  // kFilled.
  if (k >= doc::kCommandKindCount) return false;
  const std::uint64_t f = kFilled[k];
  // A field that is not in the row passes whatever its values are. For CreateRevolve, whose row
  // has no kPlane, two commands with different planes can still be the same.
  auto same = [f](std::uint64_t field, bool equal) { return (f & field) == 0 || equal; };
  return same(kSubject, a.subject == b.subject) && same(kPlane, a.plane == b.plane) && same(kName, a.name == b.name) &&
         same(kExpression, a.expression == b.expression) && same(kExpression2, a.expression2 == b.expression2) &&
         same(kX, a.x == b.x) && same(kY, a.y == b.y) && same(kX2, a.x2 == b.x2) && same(kY2, a.y2 == b.y2) &&
         same(kNumber, a.number == b.number) && same(kCount, a.count == b.count) &&
         same(kCount2, a.count2 == b.count2) && same(kRgb, a.rgb == b.rgb) &&
         same(kMovedAt, samePoint(a.hasMovedAt, a.movedAt, b.hasMovedAt, b.movedAt)) &&
         same(kFixedAt, samePoint(a.hasFixedAt, a.fixedAt, b.hasFixedAt, b.fixedAt)) &&
         same(kEntity, a.entity == b.entity) && same(kEntity2, a.entity2 == b.entity2) &&
         same(kEntity3, a.entity3 == b.entity3) && same(kEntity4, a.entity4 == b.entity4) &&
         same(kConstraint, a.constraint == b.constraint) && same(kFlag, a.flag == b.flag) &&
         same(kLeftHanded, a.leftHanded == b.leftHanded) && same(kRefs, sameRefs(a.refs, b.refs)) &&
         same(kAxis, sameRef(a.axis, b.axis)) && same(kPath, sameRef(a.path, b.path)) && same(kOp, a.op == b.op) &&
         same(kDirection, a.direction == b.direction) && same(kExtent, a.extent == b.extent) &&
         same(kExtent2, a.extent2 == b.extent2) && same(kTo, sameRef(a.to, b.to)) &&
         same(kTo2, sameRef(a.to2, b.to2)) && same(kReversed, a.reversed == b.reversed) &&
         same(kUnit, a.unit == b.unit) && same(kIds, a.ids == b.ids) &&
         same(kCoordinates, a.coordinates == b.coordinates) && same(kExpressions, a.expressions == b.expressions) &&
         same(kSource, a.source == b.source) && same(kAsset, a.asset == b.asset) &&
         same(kTextContent, a.textContent == b.textContent) && same(kFont, a.font == b.font) &&
         same(kBold, a.bold == b.bold) && same(kAlign, a.align == b.align) && same(kFileName, a.fileName == b.fileName);
}

// ---------------------------------------------------------------------------------------------
// Statements back into commands, numbers only

// Reads operands that must be written as numbers; the first "$name" spoils the whole statement.
class Numbers {
 public:
  // Returns the number even when a name has spoiled the statement, so callers need no check after
  // each operand. After "$name" that number is 0 and must not be used, which is why commandOf asks
  // ok() before it hands out the command.
  Id id(const SymbolRef& s) {
    if (!s.name.empty()) ok_ = false;
    return s.id;
  }
  std::vector<Id> ids(const std::vector<SymbolRef>& list) {
    std::vector<Id> out;
    out.reserve(list.size());
    for (const SymbolRef& s : list) out.push_back(id(s));
    return out;
  }
  // The ordinal counts regions of a sketch here and faces of a body in face(); only the selector
  // tells the two apart.
  doc::Ref profile(const ProfileClause& c) { return pick(c, doc::Selector::profileIndex); }
  // A face picked by direction needs the built geometry.
  doc::Ref face(const ProfileClause& c) {
    if (c.byFacing) ok_ = false;
    return pick(c, doc::Selector::faceIndex);
  }
  // A face goes through face(), so one picked by direction spoils the statement here too. A plane
  // term needs only its id.
  doc::Ref side(const PlaneSideClause& c) { return c.isFace ? face(c.face) : doc::planeRef(id(c.plane)); }
  // For a statement that is wrong in something other than a name, such as a wrong number of
  // expressions.
  void refuse() { ok_ = false; }
  bool ok() const { return ok_; }

 private:
  // Starts from a reference to the whole object and narrows it to one part. Object 12 with ordinal
  // 3 gives face 3 or region 3 of object 12, depending on the selector.
  doc::Ref pick(const ProfileClause& c, doc::Selector selector) {
    doc::Ref r = doc::wholeFeatureRef(id(c.symbol));
    r.selector = selector;
    r.selectorIndex = c.ordinal;
    return r;
  }

  // Goes from true to false and never back, so each statement needs a new Numbers object.
  bool ok_ = true;
};

// Codes 0 to 3 are cast and anything higher, say 7, falls back to length, so the cast can't yield
// a value outside the accepted range.
expr::Unit unitOf(std::uint8_t unit) { return unit <= 3 ? static_cast<expr::Unit>(unit) : expr::Unit::Length; }

// Code 2 gives cut; 0 and everything above 3 give a new body.
doc::ExtrudeOp opOf(std::uint8_t op) {
  return op >= 1 && op <= 3 ? static_cast<doc::ExtrudeOp>(op) : doc::ExtrudeOp::newBody;
}

// One extrude side as the side record of the constructor stores it; an unknown extent spoils the
// statement.
void extrudeSide(Numbers& n, std::uint8_t extent, const std::string& expression, const PlaneSideClause& target,
                 doc::ExtrudeExtent& outExtent, std::string& outExpression, doc::Ref& outTarget) {
  // Each extent fills only what it uses: a distance takes the expression, "up to" takes the target
  // and "through all" takes neither. What is not filled keeps its default, but the extrude row
  // still compares it, so a live command with a leftover distance on a "through all" side does not
  // match.
  auto known = extrudeExtentOf(extent);
  if (!known) {
    // Leaves before the result is dereferenced, as a failed one holds no extent.
    n.refuse();
    return;
  }
  outExtent = *known;
  switch (outExtent) {
    case doc::ExtrudeExtent::toObject: outTarget = n.side(target); break;
    case doc::ExtrudeExtent::all: break;
    case doc::ExtrudeExtent::distance: outExpression = expression; break;
  }
}

// The body operation and the bodies it works on.
void bodyOperation(Numbers& n, const CommandStatement& s, doc::Command& c) {
  // The bodies are taken over for every operation, a new body included; whether the list may be
  // empty is not checked here.
  c.op = opOf(s.op);
  c.ids = n.ids(s.bodies);
}

// The profiles and the body operation of extrude, revolve and sweep.
void profilesAndTargets(Numbers& n, const CommandStatement& s, doc::Command& c) {
  // Keeps the order of the clauses, because sameRefs compares by position.
  for (const ProfileClause& p : s.profiles) c.refs.push_back(n.profile(p));
  bodyOperation(n, s, c);
}

// The six offset and rotate expressions of plane, part frame, move and copy: all six or none.
void placement(Numbers& n, const CommandStatement& s, doc::Command& c) {
  // An empty list is refused as well, since 0 is not 6. The copy below still runs, but the spoiled
  // statement yields no command.
  if (s.expressions.size() != 6) n.refuse();
  c.expressions = s.expressions;
}

// The face clauses of shell and thread: the body of the last clause, and the ordinals.
void bodyFaces(Numbers& n, const std::vector<ProfileClause>& faces, doc::Command& c) {
  // Here `ids` holds face ordinals and not object ids: faces 2 and 5 of body 12 give subject 12
  // and ids {2, 5}. Without clauses both members keep their defaults.
  for (const ProfileClause& f : faces) {
    const doc::Ref r = n.face(f);
    c.subject = r.anchor;
    c.ids.push_back(r.selectorIndex);
  }
}

}  // namespace

// Rebuilds the command that a statement describes without looking at a document, so names and
// faces picked by direction make it fail. Each case has to fill the members that the kFilled row
// of its kind lists, or the comparison in readsBackAs turns down good lines. Where a missing
// element would be accessed the case returns nullopt at once; other defects are noted in `n` and
// judged at the end.
std::optional<doc::Command> commandOf(const CommandStatement& s) {
  // Also protects the kFilled access in the default branch.
  if (static_cast<int>(s.kind) >= doc::kCommandKindCount) return std::nullopt;
  Numbers n;
  doc::Command c(s.kind);
  switch (s.kind) {
    case CommandKind::CreateParameter:
      c.name = s.name;
      c.expression = s.expression;
      c.unit = unitOf(s.unit);
      break;
    case CommandKind::CreateDimension:
      c.expression = s.expression;
      c.unit = unitOf(s.unit);
      break;
    // An origin plane word passes as a number: "XZ" carries id 2 and no name.
    case CommandKind::CreateSketch: c.plane = n.id(s.plane); break;
    case CommandKind::SketchAddConstraint:
      c.subject = n.id(s.subject);
      // Codes 0 to 10 are cast; a higher one, such as 11, becomes horizontal instead of an
      // undefined kind.
      c.constraint =
          s.constraint <= 10 ? static_cast<doc::ConstraintKind>(s.constraint) : doc::ConstraintKind::horizontal;
      // An entity that the line does not give is an empty SymbolRef. It has no name, so it does
      // not spoil the statement and yields id 0.
      c.entity = n.id(s.entity);
      c.entity2 = n.id(s.entity2);
      c.entity3 = n.id(s.entity3);
      break;
    case CommandKind::SketchSetPositions:
      // A statement that moves no points is refused. The coordinates are copied flat, x and y for
      // each point, so two points go with four numbers.
      if (s.points.empty()) n.refuse();
      c.subject = n.id(s.subject);
      c.ids = n.ids(s.points);
      c.coordinates = s.coordinates;
      break;
    case CommandKind::CreateExtrude: {
      profilesAndTargets(n, s, c);
      // Code 1 is both sides and 2 symmetric; any other code counts as one side.
      c.direction = s.direction == 1 || s.direction == 2 ? static_cast<doc::ExtrudeDirection>(s.direction)
                                                         : doc::ExtrudeDirection::oneSide;
      extrudeSide(n, s.extent, s.expression, s.to, c.extent, c.expression, c.to);
      // The second side is read only for two sides. For the other directions extent2, expression2
      // and to2 stay at their defaults, and these are what the live command has to hold to match.
      if (c.direction == doc::ExtrudeDirection::twoSides) {
        extrudeSide(n, s.extent2, s.expression2, s.to2, c.extent2, c.expression2, c.to2);
      }
      c.reversed = s.reversed;
      break;
    }
    case CommandKind::CreatePlane:
      c.plane = n.id(s.plane);
      placement(n, s, c);
      break;
    case CommandKind::CreateRevolve:
      profilesAndTargets(n, s, c);
      c.expression = s.expression;
      // The axis is written as a plain entity id and has to be wrapped as a sketch entity
      // reference, the form in which sameRef compares it.
      c.axis = doc::sketchEntityRef(n.id(s.axis));
      break;
    case CommandKind::CreateCombine: bodyOperation(n, s, c); break;
    case CommandKind::SketchMirror:
    case CommandKind::SketchPatternGrid:
    case CommandKind::SketchPatternRing:
    case CommandKind::SketchOffset:
      // The four kinds share the sketch and a list of seeds that must not be empty.
      if (s.seeds.empty()) n.refuse();
      c.subject = n.id(s.subject);
      c.ids = n.ids(s.seeds);
      // From here on each kind takes only the extras of its own row in kFilled: for instance, the
      // ring takes the entity, the count and the number, and the grid both counts and two points.
      // When a row changes, these conditions have to change with it.
      if (s.kind == CommandKind::SketchMirror || s.kind == CommandKind::SketchPatternRing) c.entity = n.id(s.entity);
      if (s.kind == CommandKind::SketchPatternGrid || s.kind == CommandKind::SketchPatternRing) c.count = s.count;
      if (s.kind == CommandKind::SketchPatternGrid) {
        c.count2 = s.count2;
        c.x = s.x;
        c.y = s.y;
        c.x2 = s.x2;
        c.y2 = s.y2;
      }
      if (s.kind == CommandKind::SketchPatternRing) c.number = s.number;
      if (s.kind == CommandKind::SketchOffset) {
        c.expression = s.expression;
        c.x = s.x;
        c.y = s.y;
      }
      break;
    case CommandKind::SetPartFrame:
      c.subject = n.id(s.subject);
      placement(n, s, c);
      break;
    case CommandKind::CreateSketchOnFace:
    case CommandKind::SetSketchFace:
      // Returns at once because front() below needs an element; two or more faces are refused as
      // well.
      if (s.faces.size() != 1) return std::nullopt;
      // Only the change of an existing sketch names a subject; the kFilled row for creating one
      // has no kSubject.
      if (s.kind == CommandKind::SetSketchFace) c.subject = n.id(s.subject);
      c.refs.push_back(n.face(s.faces.front()));
      break;
    case CommandKind::CreateFillet:
    case CommandKind::CreateChamfer:
      // Ordinals and expressions stay parallel, one of each per edge. Edge 4 with "2 mm" and edge
      // 7 with "3 mm" give ids {4, 7} and expressions {"2 mm", "3 mm"}. The subject is set anew by
      // each clause, so the last one decides.
      for (const EdgeClause& e : s.edges) {
        c.subject = n.id(e.symbol);
        c.ids.push_back(e.ordinal);
        c.expressions.push_back(e.expression);
      }
      // In the example above this is "2 mm". The check keeps front() away from an empty list.
      if (!s.edges.empty()) c.expression = s.edges.front().expression;
      break;
    case CommandKind::SketchAddPolygon:
      c.subject = n.id(s.subject);
      // The statement keeps the number of sides apart from `count`, so the polygon can't go
      // through the default branch.
      c.count = s.sideCount;
      c.flag = s.flag;
      c.x = s.x;
      c.y = s.y;
      c.x2 = s.x2;
      c.y2 = s.y2;
      break;
    case CommandKind::SketchProject:
      c.subject = n.id(s.subject);
      for (const ProfileClause& f : s.faces) c.refs.push_back(n.face(f));
      break;
    case CommandKind::CreateShell:
      bodyFaces(n, s.faces, c);
      c.expression = s.expression;
      break;
    case CommandKind::CreateMove:
    case CommandKind::CreateCopy:
      c.subject = n.id(s.subject);
      // The body is both the subject and the only entry of `ids`, so this line must follow the one
      // that sets the subject. Subject 12 gives ids {12}, and a live command that lists several
      // bodies does not match.
      c.ids = {c.subject};
      placement(n, s, c);
      break;
    case CommandKind::CreatePatternGrid:
    case CommandKind::CreatePatternCircular:
      c.ids = n.ids(s.seeds);
      c.flag = s.flag;
      // A grid takes exactly eight expressions and a circular pattern exactly two; any other count
      // is refused.
      if (s.expressions.size() != (s.kind == CommandKind::CreatePatternGrid ? 8u : 2u)) n.refuse();
      c.expressions = s.expressions;
      // The row of the grid pattern has no axis, so a name in that operand must not spoil a grid
      // statement.
      if (s.kind == CommandKind::CreatePatternCircular) c.axis = doc::sketchEntityRef(n.id(s.axis));
      break;
    case CommandKind::CreateImport:
      // An import without its asset is no command, while an empty source or file name is accepted.
      if (s.asset.empty()) return std::nullopt;
      c.asset = s.asset;
      c.source = s.source;
      c.fileName = s.fileName;
      break;
    case CommandKind::CreateMate:
      // The order carries meaning: the first face is the one that moves, the second the one that
      // stays.
      if (s.faces.size() != 2) return std::nullopt;
      c.refs = {n.face(s.faces[0]), n.face(s.faces[1])};
      c.hasMovedAt = s.faces[0].hasAt;
      c.hasFixedAt = s.faces[1].hasAt;
      // Coordinates are copied only for a side that was given a seat point; samePoint ignores them
      // on the other side.
      for (int i = 0; i < 3; ++i) {
        if (c.hasMovedAt) c.movedAt[i] = s.faces[0].at[static_cast<std::size_t>(i)];
        if (c.hasFixedAt) c.fixedAt[i] = s.faces[1].at[static_cast<std::size_t>(i)];
      }
      c.flag = s.flag;
      break;
    case CommandKind::SetBodyMaterial:
      c.subject = n.id(s.subject);
      c.name = s.name;
      c.rgb = s.rgb;
      break;
    case CommandKind::CreateSweep:
      profilesAndTargets(n, s, c);
      c.path = doc::sketchEntityRef(n.id(s.path));
      break;
    case CommandKind::CreatePlaneAlongPath:
      // The line gives a list, but the command keeps its single entry in `expression`, so exactly
      // one is required before front() is used.
      if (s.expressions.size() != 1) return std::nullopt;
      c.flag = s.flag;
      c.expression = s.expressions.front();
      c.path = doc::sketchEntityRef(n.id(s.path));
      break;
    case CommandKind::CreateThread:
      bodyFaces(n, s.faces, c);
      // Always produces three entries: two given expressions are followed by one empty string, and
      // a fourth would be dropped. The live command must hold three as well, since the lists are
      // compared whole.
      for (std::size_t i = 0; i < 3; ++i) c.expressions.push_back(i < s.expressions.size() ? s.expressions[i] : "");
      c.leftHanded = s.leftHanded;
      c.flag = s.flag;
      break;
    case CommandKind::CreatePlaneBetween:
      // Both sides are needed, and their order is kept and compared.
      if (s.sides.size() != 2) return std::nullopt;
      c.refs = {n.side(s.sides[0]), n.side(s.sides[1])};
      break;
    case CommandKind::CreateMirror:
      if (s.sides.size() != 1) return std::nullopt;
      c.ids = n.ids(s.seeds);
      c.flag = s.flag;
      // Narrower than opOf: only join and new body exist for a mirror, so codes 2 and 3 become a
      // new body here.
      c.op = s.op == 1 ? doc::ExtrudeOp::join : doc::ExtrudeOp::newBody;
      c.refs = {n.side(s.sides.front())};
      break;
    case CommandKind::CreateCanvas:
      // Without an asset, or with any number of expressions other than five, there is no canvas
      // command.
      if (s.asset.empty() || s.expressions.size() != 5) return std::nullopt;
      c.asset = s.asset;
      c.fileName = s.fileName;
      c.expressions = s.expressions;
      // A face takes precedence over a plane. The member that is not used stays at its default,
      // and both are compared, so a live command must not carry the two at once.
      if (s.faces.empty()) {
        c.plane = n.id(s.plane);
      } else {
        c.refs = {n.face(s.faces.front())};
      }
      break;
    case CommandKind::CreateRemove: c.ids = n.ids(s.bodies); break;
    case CommandKind::SketchAddText:
    case CommandKind::SketchSetText:
      c.subject = n.id(s.subject);
      c.entity = n.id(s.entity);
      c.textContent = s.textContent;
      c.font = s.font;
      c.bold = s.bold;
      c.align = s.align;
      if (s.kind == CommandKind::SketchAddText) {
        // Applies to new text only, so a line without a font equals a live command that names
        // "inter". For SketchSetText the empty font is kept as it is.
        if (c.font.empty()) c.font = "inter";
        c.expression = s.expression;
        c.expression2 = s.expression2;
      }
      break;
    default: {
      // The kinds whose members map one to one.
      const std::uint64_t f = kFilled[static_cast<std::size_t>(s.kind)];
      // Covers only the fields tested here. A kind whose row has others, such as kRefs, kIds,
      // kCount or kRgb, needs a case of its own, because those members would stay at their
      // defaults and the comparison would fail.
      if (f & kSubject) c.subject = n.id(s.subject);
      if (f & kPlane) c.plane = n.id(s.plane);
      if (f & kName) c.name = s.name;
      if (f & kExpression) c.expression = s.expression;
      if (f & kExpression2) c.expression2 = s.expression2;
      if (f & kX) c.x = s.x;
      if (f & kY) c.y = s.y;
      if (f & kX2) c.x2 = s.x2;
      if (f & kY2) c.y2 = s.y2;
      if (f & kNumber) c.number = s.number;
      if (f & kEntity) c.entity = n.id(s.entity);
      if (f & kEntity2) c.entity2 = n.id(s.entity2);
      if (f & kEntity3) c.entity3 = n.id(s.entity3);
      if (f & kEntity4) c.entity4 = n.id(s.entity4);
      if (f & kFlag) c.flag = s.flag;
      break;
    }
  }
  // The one place where the verdict on all operands is read. Until here `c` may contain ids of 0
  // that stand for unresolved names.
  if (!n.ok()) return std::nullopt;
  return c;
}

// Tells whether the line alone, under a script header, gives this command again. It runs the real
// parser, so it also catches a text that the line form can't carry.
bool readsBackAs(std::string_view line, const doc::Command& command) {
  std::string text = header();
  text += '\n';
  text += line;
  text += '\n';
  const auto script = parse(text);
  // Exactly one statement must come out. A comment such as "# unknown command" gives none, and a
  // line that falls apart into two statements is turned down too.
  if (!script || script->statements.size() != 1) return false;
  const Statement& s = script->statements.front();
  // Only a plain command counts. Names after "->" are refused because a doc::Command has no place
  // for them, so the comparison could not notice them.
  if (s.groupMarker != 0 || s.input.kind != InputKind::None || s.isDirective || !s.command.captures.empty()) {
    return false;
  }
  const auto read = commandOf(s.command);
  return read && sameOnFilledFields(*read, command);
}

// A script's "param" line re-expresses the parameter of its name when one exists, and the script
// language has no line that only creates: a create refused because its name is taken would replay
// as a change of the existing parameter. It is written as a comment instead.
namespace {
bool reExpresses(const doc::Command& command, std::string_view note) {
  return command.kind == CommandKind::CreateParameter && note == "name-in-use";
}
}  // namespace

// True only for a document that a replay starts with anyway, so that seed can leave out the
// "!load" block. State that is added to the document needs a test here, or a transcript would
// silently lose it.
bool isFreshDocument(const doc::Document& d) {
  if (d.parts.size() != 1) return false;
  const doc::Part& part = d.parts.front();
  // Empty lists are not enough. If nextId or a name counter has moved on, a replay from the start
  // would hand out other ids or names, and later lines that refer to objects by id would miss
  // them.
  return part.id == kDefaultPartId && part.name == "Part 1" && !part.hasFrame() && d.activePart == kDefaultPartId &&
         d.features.empty() && d.symbols.size() == 0 && d.nextId == kFirstDynamicId &&
         d.counters == doc::NameCounters{} && d.symbols.nextDimensionNumber() == 1 && d.relations.empty() &&
         d.mode == doc::DocumentMode::manual && d.revision == 0;
}

// Without a note the command was accepted; with one it was refused, and the note is the reason. An
// accepted command is recorded as a line to replay, a refused one as an "!expect" pair or, when it
// can't be replayed faithfully, as a comment.
void Transcript::recordCommand(const doc::Command& command, std::optional<std::string_view> note) {
  std::string line = write(command);
  // The reader refuses any line holding a NUL byte, comments included, and no escape spells one:
  // such a command is left out so that the transcript still reads. (Texts that come through the C
  // interface end at their first NUL and never hold one.)
  if (line.find('\0') != std::string::npos) {
    // A fixed text is recorded, without any part of the command, because the NUL byte would make
    // even a comment unreadable.
    lines.emplace_back("# not recorded: a text of this command holds a NUL byte");
    // An accepted command counts as work to pump even when its line is left out; a refused one
    // does not.
    if (!note) pumpPending = true;
    return;
  }
  // Nor does it take a line that is not UTF-8 (the engine refuses such texts anyway).
  if (!isUtf8(line)) {
    // Quotes nothing of the command for the same reason: the bad bytes would make the whole
    // transcript unreadable.
    lines.emplace_back("# not recorded: a text of this command is not UTF-8");
    if (!note) pumpPending = true;
    return;
  }
  if (!note) {
    lines.push_back(std::move(line));
    pumpPending = true;
    return;
  }
  if (readsBackAs(line, command) && !reExpresses(command, *note)) {
    // The expectation goes in front of the command it applies to. A rename refused with
    // "name-in-use" gives "!expect name-in-use" and then the command line. No pump is marked as
    // pending, since a refused command leaves nothing to compute.
    std::string expect = "!expect ";
    expect += *note;
    lines.push_back(std::move(expect));
    lines.push_back(std::move(line));
    return;
  }
  // Keeps the refusal visible to a person without replaying it, in the form "# refused
  // (name-in-use): " followed by the command line.
  std::string comment = "# refused (";
  comment += *note;
  comment += "): ";
  comment += line;
  lines.push_back(std::move(comment));
}

// Group marks do not set pumpPending; the commands between them do.
void Transcript::recordBeginGroup() { lines.emplace_back("begin_group"); }

void Transcript::recordEndGroup() { lines.emplace_back("end_group"); }

// An undo changes the model without a command line, so it has to ask for a pump itself, as redo
// does.
void Transcript::recordUndo() {
  lines.emplace_back("!undo");
  pumpPending = true;
}

void Transcript::recordRedo() {
  lines.emplace_back("!redo");
  pumpPending = true;
}

// Records a pump only when something came before it that needs one. An undo followed by three
// pumps gives "!undo" and a single "!pump".
void Transcript::recordPump() {
  if (!pumpPending) return;
  lines.emplace_back("!pump");
  pumpPending = false;
}

void Transcript::recordSketchScope(Id sketch) {
  // Sketch 7 gives "!sketch_scope 7", and kNoId gives "!sketch_scope off".
  lines.push_back(sketch == kNoId ? std::string("!sketch_scope off") : "!sketch_scope " + std::to_string(sketch));
  pumpPending = true;
}

// Part 4 with feature 9 gives "!rollback 4 before 9"; with kNoId as the feature it gives
// "!rollback 4 off".
void Transcript::recordRollback(Id part, Id feature) {
  std::string line = "!rollback " + std::to_string(part);
  if (feature == kNoId) {
    line += " off";
  } else {
    line += " before ";
    line += std::to_string(feature);
  }
  lines.push_back(std::move(line));
  pumpPending = true;
}

// Drops everything recorded so far. For a fresh document the record stays empty with no pump
// pending; otherwise seedDocument writes the block and leaves a pump pending.
void Transcript::seed(const doc::Document& document) {
  lines.clear();
  pumpPending = false;
  if (isFreshDocument(document)) return;
  seedDocument(writeDocument(document));
}

// The text is cut at its line feeds because text() adds one after each entry. "a\nb" and "a\nb\n"
// both give the entries "a" and "b", a blank line in between stays an empty entry, and an empty
// text gives just the two markers.
void Transcript::seedDocument(std::string_view documentText) {
  lines.clear();
  lines.emplace_back("!load");
  std::size_t start = 0;
  while (start < documentText.size()) {
    const std::size_t feed = documentText.find('\n', start);
    if (feed == std::string_view::npos) {
      // The rest after the last line feed. Each piece is copied into its own string, so the record
      // does not depend on the caller's text.
      lines.emplace_back(documentText.substr(start));
      break;
    }
    lines.emplace_back(documentText.substr(start, feed - start));
    start = feed + 1;
  }
  lines.emplace_back("!end_load");
  lines.emplace_back("# --- recording armed here; the above is the document as it stood ---");
  pumpPending = true;
}

// Adds up the size first so that the string is allocated once, counting one line feed per line.
// With "!undo" and "!pump" recorded under the header "dcmd 1" that is 7 + 6 + 6 = 19 bytes.
std::string Transcript::text() const {
  std::size_t size = header().size() + 1;
  for (const std::string& line : lines) size += line.size() + 1;
  std::string out;
  out.reserve(size);
  out += header();
  out += '\n';
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace dulko::serial
