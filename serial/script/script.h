#pragma once
// The statements of a "dcmd" command script as the reader gives them: plain values that say only
// what a line says. Names are kept as written (without "$"), numbers as read and expressions as
// unevaluated text; resolving and evaluating them is the business of whoever replays the script.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/model/command.h"

namespace dulko::serial {

inline constexpr std::int32_t kScriptVersion = 1;

// The first failure of a read. `column` is the 1-based byte column of the token at which reading
// stopped, 1 when the line had run out of tokens, 0 for a line refused as a whole.
struct ParseError {
  std::string message;
  std::int32_t line = 0;
  std::int32_t column = 0;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// An operand that names an object: "$name", a number taken as an id, or an origin plane word.
struct SymbolRef {
  std::string name;      // the text after "$"; empty when a number was written
  std::uint64_t id = 0;  // the number written, or 1, 2, 3 for "XY", "XZ", "YZ"; 0 after a "$name"

  friend bool operator==(const SymbolRef&, const SymbolRef&) = default;
};

// A "profile" clause (a sketch and a region index) or a "face" clause (a body and an index or a
// facing direction).
struct ProfileClause {
  SymbolRef symbol;
  std::uint32_t ordinal = 0;
  bool hasAt = false;  // mates: a seat point followed the clause
  std::array<double, 3> at{};
  bool byFacing = false;  // picked by direction instead of ordinal; never (0, 0, 0)
  std::array<double, 3> facing{};

  friend bool operator==(const ProfileClause&, const ProfileClause&) = default;
};

// One "edge" clause of a fillet or chamfer.
struct EdgeClause {
  SymbolRef symbol;
  std::uint32_t ordinal = 0;
  std::string expression;  // the quoted radius or distance

  friend bool operator==(const EdgeClause&, const EdgeClause&) = default;
};

// A plane term or a planar face clause.
struct PlaneSideClause {
  bool isFace = false;
  SymbolRef plane;     // when !isFace
  ProfileClause face;  // when isFace

  friend bool operator==(const PlaneSideClause&, const PlaneSideClause&) = default;
};

// The document's extent for a statement's extent number. The reader gives only 0, 1 and 2; any
// other number is refused with "unknown extent" rather than read as a distance.
inline Result<doc::ExtrudeExtent, Error> extrudeExtentOf(std::uint8_t extent) {
  return doc::extrudeExtentFromCode(extent);
}

// One command line, flat: each kind fills only the members its line form names.
struct CommandStatement {
  doc::CommandKind kind = doc::CommandKind::CreateParameter;
  SymbolRef subject;
  std::vector<ProfileClause> profiles;
  std::vector<ProfileClause> faces;
  std::vector<EdgeClause> edges;
  SymbolRef axis;
  SymbolRef path;
  std::uint8_t op = 0;         // ExtrudeOp numbering: 0 new body, 1 join, 2 cut, 3 intersect
  std::uint8_t direction = 0;  // ExtrudeDirection numbering: 0 one side, 1 both, 2 symmetric
  std::uint8_t extent = 0;     // ExtrudeExtent numbering: 0 distance, 1 up to, 2 through all
  std::uint8_t extent2 = 0;
  PlaneSideClause to;
  PlaneSideClause to2;
  bool reversed = false;
  std::vector<SymbolRef> bodies;
  SymbolRef entity;
  SymbolRef entity2;
  std::vector<SymbolRef> seeds;
  SymbolRef entity3;
  SymbolRef entity4;
  std::uint8_t constraint = 0;  // ConstraintKind numbering
  std::uint8_t unit = 2;        // expr::Unit numbering; a line without a unit word means length
  bool flag = false;
  bool leftHanded = false;
  std::vector<SymbolRef> points;
  std::vector<double> coordinates;  // x and y per entry of `points`
  SymbolRef plane;
  std::vector<PlaneSideClause> sides;
  std::string name;
  std::string expression;
  std::string expression2;
  std::vector<std::string> expressions;
  double x = 0.0;
  double y = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  double number = 0.0;
  std::uint32_t sideCount = 0;
  std::uint32_t count = 0;
  std::uint32_t count2 = 0;
  std::uint32_t rgb = 0;
  std::string file;
  std::string asset;
  std::string source;
  std::string fileName;
  std::string textContent;
  std::string font;
  std::int32_t bold = 0;   // 1 bold, 0 regular, -1 unchanged
  std::int32_t align = 0;  // 0 left, 1 centre, 2 right, -1 unchanged
  std::vector<std::string> captures;  // names after "->", without "$"

  friend bool operator==(const CommandStatement&, const CommandStatement&) = default;
};

enum class DirectiveKind : std::uint8_t {
  Pump = 0,
  Undo = 1,
  Redo = 2,
  Deflection = 3,
  Expect = 4,
  Load = 5,
  Rollback = 6,
  SketchScope = 7,
  AssertBbox = 8,
  AssertTriangles = 9,
  AssertVertices = 10,
  AssertFeatureState = 11,
  AssertValue = 12,
  AssertFeatures = 13,
  AssertPoint = 14,
  AssertDof = 15,
  AssertConflicts = 16,
  AssertFree = 17,
  AssertRegions = 18,
  AssertRegion = 19,
  AssertBodies = 20,
  AssertParts = 21,
  AssertBodyName = 22,
  AssertFeatureName = 23,
  AssertBodyMaterial = 24,
  AssertPlane = 25,
  AssertEdges = 26,
  AssertEdge = 27,
  AssertFaces = 28,
  AssertFace = 29,
  AssertFrame = 30,
  AssertPart = 31,
  AssertStlTriangles = 32,
  AssertStlClosed = 33,
  AssertStepSolids = 34,
  AssertRelation = 35,
  Select = 36,
};

inline constexpr int kDirectiveKindCount = 37;

// The "!assert" forms: a failed one is a failed check of the model, not a refused line.
constexpr bool isAssertion(DirectiveKind kind) {
  return kind >= DirectiveKind::AssertBbox && kind <= DirectiveKind::AssertRelation;
}

// One "!" line; each kind fills only the members its line form names.
struct Directive {
  DirectiveKind kind = DirectiveKind::Pump;
  SymbolRef subject;
  SymbolRef object;
  double value = 0.0;
  double value2 = 0.0;
  double value3 = 0.0;
  double tolerance = 0.0001;
  std::uint64_t count = 0;
  std::string word;
  std::string block;  // "!load": the raw lines of the block, each followed by a line feed
  bool byFacing = false;
  std::array<double, 3> facing{};
  std::vector<SymbolRef> entities;

  friend bool operator==(const Directive&, const Directive&) = default;
};

enum class InputKind : std::uint8_t { None = 0, Body = 1, Sketch = 2, Plane = 3, Face = 4 };

struct InputClause {
  InputKind kind = InputKind::None;
  std::string name;  // without "$"; never empty in an input statement

  friend bool operator==(const InputClause&, const InputClause&) = default;
};

// One statement line. Readers ask, in this order: a non-zero `groupMarker`, a non-zero
// `input.kind`, `isDirective`; otherwise the statement is a command. At most one of the three
// holds.
struct Statement {
  bool isDirective = false;
  std::uint8_t groupMarker = 0;  // 1 "begin_group", 2 "end_group"
  InputClause input;
  std::int32_t line = 0;  // for a "!load" block, the line of "!load"
  CommandStatement command;
  Directive directive;

  friend bool operator==(const Statement&, const Statement&) = default;
};

struct Script {
  std::int32_t version = kScriptVersion;
  std::vector<Statement> statements;
};

}  // namespace dulko::serial
