// The script builder: operands, offered inputs, one command per statement kind, and faces and
// plane sides resolved against built bodies.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "capi/script_builder.h"
#include "tests/capi/body_fixtures.h"
#include "tests/common/script_clauses.h"

namespace dulko::facade {
namespace {

using capi::testing::BodyTest;
using capi::testing::EngineTest;
using doc::CommandKind;
using serial::CommandStatement;
using serial::InputClause;
using serial::InputKind;
using serial::PlaneSideClause;
using serial::ProfileClause;
using serial::SymbolRef;
using test_support::clause;
using test_support::faceSide;
using test_support::facing;
using test_support::planeSide;
using K = CommandKind;

// A reference by name carries id 0 and is looked up in the builder's tables: `names` for ids,
// `faces` for face inputs.
SymbolRef named(const std::string& name) { return SymbolRef{name, 0}; }
// A reference by number. `resolve` hands the number back as it stands, so a test can point at ids
// such as 999 or 42 without binding anything first.
SymbolRef idRef(std::uint64_t id) { return SymbolRef{"", id}; }

using Owned = std::unique_ptr<DkCommand, decltype(&dk_cmd_free)>;
// Takes ownership of a command from `build` or from a constructor and frees it at the end of the
// scope, also when an ASSERT leaves the test early. A null command may be wrapped too, since
// `unique_ptr` skips its deleter for null.
Owned own(DkCommand* c) { return Owned(c, &dk_cmd_free); }

// Reads the command as a `doc::Command`, so that a built and an expected one can be compared with
// `==`. It dereferences the handle, so a caller must first have asserted that it is not null, and
// the reference must not outlive the owner.
const doc::Command& record(const Owned& c) { return *c; }

// ---------------------------------------------------------------------------------------------

TEST(ScriptBuilderResolve, OperandsByNameNumberAndPlaneWord) {
  // No engine is attached, so resolving works from the two tables alone.
  ScriptBuilder b;
  b.names["a"] = 12;
  // The face name lives in `faces`, not in `names`. That is why `resolve` can tell a face used in
  // the wrong place from a name that was never bound, and word the two errors differently.
  b.faces["f"] = FaceBinding{40, 3};
  struct Case {
    SymbolRef ref;
    bool ok;
    std::uint64_t id;
    std::string error;
  };
  // Rows that fail expect id 77, the value the test puts in before the call: a failed `resolve`
  // must leave its output alone. `idRef(0)` succeeds with 0, which lets a statement leave an
  // operand out.
  const std::vector<Case> cases = {
      {named("a"), true, 12, ""},
      {idRef(12), true, 12, ""},
      {idRef(1), true, 1, ""},  // XY, without looking at the tables
      {idRef(0), true, 0, ""},  // absent
      {named("f"), false, 77,
       "$f is a face — it stands where a plane or a face host does (`sketch on`, `plane between`, `extrude … to`), "
       "not here"},
      {named("nope"), false, 77, "$nope is not bound"},
  };
  for (const Case& c : cases) {
    // Seeded so that the successful rows prove `resolve` clears an earlier message; otherwise
    // "stale" would still be there at the comparison below.
    b.error = "stale";
    std::uint64_t id = 77;
    EXPECT_EQ(b.resolve(c.ref, id), c.ok) << c.ref.name;
    EXPECT_EQ(id, c.id) << c.ref.name;
    EXPECT_EQ(b.error, c.error) << c.ref.name;
  }
  // Asserted rather than expected, because the next line dereferences the pointer.
  ASSERT_NE(b.faceBinding(named("f")), nullptr);
  EXPECT_EQ(b.faceBinding(named("f"))->face, 3u);
  EXPECT_EQ(b.faceBinding(named("a")), nullptr);
  // 40 is the body inside the binding of `f`, yet the lookup goes by name only, so a numeric
  // reference finds no face binding.
  EXPECT_EQ(b.faceBinding(idRef(40)), nullptr);
}

TEST(ScriptBuilderResolve, UnitsAboveAngleAreLength) {
  // Runs through the 256 values one byte can hold. 0 to 3 come back unchanged, while 4, 9 or 255
  // turn into Length, which is why the rows below with `unit = 9` expect a length.
  for (int u = 0; u < 256; ++u) {
    const auto unit = static_cast<expr::Unit>(u);
    EXPECT_EQ(ScriptBuilder::unitOf(unit), u <= 3 ? unit : expr::Unit::Length) << u;
  }
}

// ---------------------------------------------------------------------------------------------

class ScriptBuilderInputs : public BodyTest {
 protected:
  // Expects the input clause to be refused and returns the message left in the builder. The
  // expectation does not stop the test, so if the clause were accepted the caller would still go
  // on to compare the error text.
  std::string inputError(ScriptBuilder& b, InputKind kind, const std::string& name) {
    EXPECT_FALSE(b.takeInput(InputClause{kind, name}));
    return b.error;
  }
};

// Each input clause takes the first offer of its kind that is still free, so the order of the
// offers decides which body gets which name.
TEST_F(ScriptBuilderInputs, BodiesBindInOfferingOrder) {
  const Id first = boxBody(0, 0, 10, 10, 5);
  const Id second = boxBody(20, 0, 10, 10, 5);
  ScriptBuilder b(e);
  b.offer(InputKind::Body, first, 0);
  // An offer of another kind sits between the two bodies. It has to be stepped over without being
  // taken and without ending the search; its id is not that of a real sketch, which does not
  // matter as nothing asks for a sketch.
  b.offer(InputKind::Sketch, 999, 0);
  b.offer(InputKind::Body, second, 0);
  ASSERT_TRUE(b.takeInput(InputClause{InputKind::Body, "a"})) << b.error;
  ASSERT_TRUE(b.takeInput(InputClause{InputKind::Body, "b"})) << b.error;
  EXPECT_EQ(b.names.at("a"), first);
  EXPECT_EQ(b.names.at("b"), second);
  EXPECT_TRUE(b.offered[0].taken && b.offered[2].taken && !b.offered[1].taken);
  // Both bodies are taken by now, so a third body clause gets the same message as if nothing had
  // been selected; the free sketch offer does not count.
  EXPECT_EQ(inputError(b, InputKind::Body, "c"),
            "input body $c: this script starts from a body, and none was selected — select a body, then run it");
}

TEST_F(ScriptBuilderInputs, RefusalReasons) {
  const Id box = boxBody(0, 0, 10, 10, 5);
  // The first feature of the document is a sketch. Its id serves below as a body that has no
  // geometry.
  const Id sketch = d().features.front().id;
  struct Case {
    InputKind kind;
    std::uint64_t id;
    std::uint32_t extra;
    std::string error;
  };
  // The box has 6 faces, ordinals 0 to 5, so 7 is out of range. Body 999 does not exist and counts
  // as 0 faces, so even ordinal 0 fails there. The origin plane is refused as an offered plane,
  // although a statement may refer to it by number.
  const std::vector<Case> cases = {
      {InputKind::Face, box, 7,
       "input face $x: the selected face is not on its body any more — the body has 6 faces as of the last "
       "`!pump`; select the face again, then run it"},
      {InputKind::Face, 999, 0,
       "input face $x: the selected face is not on its body any more — the body has 0 faces as of the last "
       "`!pump`; select the face again, then run it"},
      {InputKind::Plane, kOriginPlaneXY, 0,
       "input plane $x: the selection is not a plane — select a plane, then run it"},
      {InputKind::Sketch, box, 0, "input sketch $x: the selection is not a sketch — select a sketch, then run it"},
      {InputKind::Body, sketch, 0,
       "input body $x: the selected body has no geometry here — nothing has been built yet, or it was consumed by "
       "a later feature; `!pump` first"},
  };
  for (const Case& c : cases) {
    // A new builder for each row, so that an offer refused in one row cannot be considered again
    // in the next.
    ScriptBuilder b(e);
    b.offer(c.kind, c.id, c.extra);
    EXPECT_EQ(inputError(b, c.kind, "x"), c.error);
    // A refusal must have no side effects: the offer stays free and neither table gains an entry
    // for the name.
    EXPECT_FALSE(b.offered[0].taken);
    EXPECT_TRUE(b.names.empty() && b.faces.empty());
  }
  // With no offer at all the message speaks of a missing selection, not of a bad one.
  ScriptBuilder none(e);
  EXPECT_EQ(inputError(none, InputKind::Face, "f"),
            "input face $f: this script starts from a face, and none was selected — select a face, then run it");
  // 9 is no known kind. The message then falls back to the general words "input" and "object"
  // instead of failing.
  EXPECT_EQ(inputError(none, static_cast<InputKind>(9), "q"),
            "input input $q: this script starts from an object, and none was selected — select an object, then run it");
  // `takeInput` above stopped at the missing offer and never reached the check of the kind itself,
  // so `accepts` is called directly with an offer that matches the unknown kind.
  std::string reason;
  EXPECT_FALSE(none.accepts(static_cast<InputKind>(9), Offered{static_cast<InputKind>(9), 1, 0, false}, reason));
  EXPECT_EQ(reason, "an input has no kind");
}

// A refused offer does not end the search. Ordinal 7 is not on the six-faced box, so the clause
// moves on and binds ordinal 2 of the same body.
TEST_F(ScriptBuilderInputs, AStaleFaceGivesWayToALaterOne) {
  const Id box = boxBody(0, 0, 10, 10, 5);
  ScriptBuilder b(e);
  b.offer(InputKind::Face, box, 7);
  b.offer(InputKind::Face, box, 2);
  ASSERT_TRUE(b.takeInput(InputClause{InputKind::Face, "f"}));
  // The reason for passing over the first offer must not be left behind once a later one has been
  // accepted, or a caller would see an error next to a success.
  EXPECT_TRUE(b.error.empty());
  EXPECT_FALSE(b.offered[0].taken);
  ASSERT_NE(b.faceBinding(named("f")), nullptr);
  EXPECT_EQ(b.faceBinding(named("f"))->body, box);
  EXPECT_EQ(b.faceBinding(named("f"))->face, 2u);
}

// Binding a name in one table removes it from the other. Were both entries kept, the same name
// could be read as an id in one statement and as a face in the next.
TEST_F(ScriptBuilderInputs, ANameIsAFaceOrAnIdButNotBoth) {
  const Id box = boxBody(0, 0, 10, 10, 5);
  ScriptBuilder b(e);
  // Three offers for three clauses, since each successful clause uses one up. The body is offered
  // twice so that the name can go from id to face and back again.
  b.offer(InputKind::Body, box, 0);
  b.offer(InputKind::Face, box, 1);
  b.offer(InputKind::Body, box, 0);
  std::uint64_t id = 0;
  ASSERT_TRUE(b.takeInput(InputClause{InputKind::Body, "n"}));
  ASSERT_TRUE(b.takeInput(InputClause{InputKind::Face, "n"}));
  // The face clause has replaced the id, so the name no longer resolves as an operand.
  EXPECT_FALSE(b.resolve(named("n"), id));
  EXPECT_NE(b.faceBinding(named("n")), nullptr);
  // Now the other way round: binding the body again must drop the face entry, which the last line
  // of the test checks.
  ASSERT_TRUE(b.takeInput(InputClause{InputKind::Body, "n"}));
  EXPECT_TRUE(b.resolve(named("n"), id));
  EXPECT_EQ(id, box);
  EXPECT_EQ(b.faceBinding(named("n")), nullptr);
}

// Without an engine there is no document to check an offer against, so an id that was never
// created is bound as it is. With an engine, the refusal tests above show such ids being turned
// down.
TEST(ScriptBuilderInputsNoEngine, EveryOfferOfTheKindIsAccepted) {
  ScriptBuilder b;
  b.offer(InputKind::Plane, 424242, 0);
  ASSERT_TRUE(b.takeInput(InputClause{InputKind::Plane, "p"}));
  EXPECT_EQ(b.names.at("p"), 424242u);
}

// ---------------------------------------------------------------------------------------------

// One row per kind: the statement, and the same command made directly by its constructor.
struct KindCase {
  // Also the index into `seen`, by which the test finds kinds that have no row.
  K kind;
  // Sets just the members this kind needs; the rest keep their defaults, so a row also shows what
  // an unset member turns into.
  std::function<void(CommandStatement&)> fill;
  // A function rather than a finished command: the table is static, while each command made from
  // it is owned and freed by the test that asked for it.
  std::function<DkCommand*()> expected;
};

// Names every row may use.
void bindNames(ScriptBuilder& b) {
  // The ids are all different, so two operands passed in the wrong order give a different command
  // and the comparison fails. `x` is left unbound on purpose; the refusal test relies on that.
  b.names = {{"s", 100}, {"a", 11}, {"b", 12}, {"c", 13}, {"d", 14}, {"p", 200}, {"q", 201}, {"m", 300}};
  // Face 4 of body 300, the same body that `m` names, but bound as a face, so it is refused
  // wherever a plain id is wanted.
  b.faces["f"] = FaceBinding{300, 4};
}

// A statement of `kind` with the members `fill` sets.
CommandStatement statementOf(K kind, const std::function<void(CommandStatement&)>& fill) {
  // `kind` is written before `fill` runs, so a row only has to set the operands.
  CommandStatement s;
  s.kind = kind;
  fill(s);
  return s;
}

const std::vector<KindCase>& kindCases() {
  // These arrays are static for two reasons: the lambdas have no captures and can still name them,
  // and the lambdas run after this function has returned, when ordinary locals would be gone.
  static const std::uint64_t seedsAB[] = {11, 12};
  static const std::uint64_t just300[] = {300};
  static const std::uint32_t edges[] = {1, 2};
  static const char* const radii[] = {"1", "2 mm"};
  static const std::uint32_t faceList[] = {0, 5};
  static const DkRef profile = dk_ref_sketch_profile(100, 1);
  // The operation number is read per kind: 2 is a cut for an extrude, but the mirror row gives 2
  // and expects a new body. The arc row expects `entity3` first, then `entity` and `entity2`; its
  // ids 13, 11, 12 show the order.
  static const std::vector<KindCase> cases = {
      {K::CreateParameter,
       [](auto& s) { s.name = "w"; s.expression = "3"; s.unit = 9; },
       [] { return dk_cmd_create_parameter("w", "3", DK_UNIT_LENGTH); }},
      {K::SetParameterExpression, [](auto& s) { s.subject = named("p"); s.expression = "4"; },
       [] { return dk_cmd_set_parameter_expression(200, "4"); }},
      {K::RenameParameter, [](auto& s) { s.subject = named("p"); s.name = "v"; },
       [] { return dk_cmd_rename_parameter(200, "v"); }},
      {K::DeleteParameter, [](auto& s) { s.subject = idRef(7); }, [] { return dk_cmd_delete_parameter(7); }},
      {K::CreateDimension, [](auto& s) { s.expression = "4"; s.unit = 9; },
       [] { return dk_cmd_create_dimension("4", DK_UNIT_LENGTH); }},
      {K::SetDimensionExpression, [](auto& s) { s.subject = named("q"); s.expression = "5"; },
       [] { return dk_cmd_set_dimension_expression(201, "5"); }},
      {K::DeleteDimension, [](auto& s) { s.subject = named("q"); }, [] { return dk_cmd_delete_dimension(201); }},
      {K::CreateSketch, [](auto& s) { s.plane = idRef(2); }, [] { return dk_cmd_create_sketch(2); }},
      {K::SketchAddPoint, [](auto& s) { s.subject = named("s"); s.x = 1.5; s.y = -2; },
       [] { return dk_cmd_sketch_add_point(100, 1.5, -2); }},
      {K::SketchAddLine, [](auto& s) { s.subject = named("s"); s.entity = named("a"); s.entity2 = idRef(12); },
       [] { return dk_cmd_sketch_add_line(100, 11, 12); }},
      {K::SketchAddArc,
       [](auto& s) { s.subject = named("s"); s.entity3 = named("c"); s.entity = named("a"); s.entity2 = named("b"); },
       [] { return dk_cmd_sketch_add_arc(100, 13, 11, 12); }},
      {K::SketchAddCircle, [](auto& s) { s.subject = named("s"); s.expression = "r"; s.x = 1; s.y = 2; },
       [] { return dk_cmd_sketch_add_circle(100, "r", 1, 2); }},
      {K::SketchAddCircleFree, [](auto& s) { s.subject = named("s"); s.x = 1; s.y = 2; s.number = 3.5; },
       [] { return dk_cmd_sketch_add_circle_free(100, 1, 2, 3.5); }},
      {K::SketchAddRectangle,
       [](auto& s) { s.subject = named("s"); s.expression = "w"; s.expression2 = "h"; s.x = 1; s.y = 2; },
       [] { return dk_cmd_sketch_add_rectangle(100, "w", "h", 1, 2); }},
      {K::SketchAddConstraint,
       [](auto& s) {
         // 10 is still a valid constraint number and maps to the fixed constraint; the small-rules
         // test below shows that 11 is already past the end.
         s.subject = named("s"); s.constraint = 10; s.entity = named("a"); s.entity2 = named("b");
         s.entity3 = named("c");
       },
       [] { return dk_cmd_sketch_add_constraint(100, DK_CONSTRAINT_FIXED, 11, 12, 13); }},
      {K::SketchAddDimension,
       [](auto& s) { s.subject = named("s"); s.entity = named("a"); s.entity2 = named("b"); s.expression = "10"; },
       [] { return dk_cmd_sketch_add_dimension(100, 11, 12, "10"); }},
      {K::SketchSetConstruction, [](auto& s) { s.subject = named("s"); s.entity = named("a"); s.flag = true; },
       [] { return dk_cmd_sketch_set_construction(100, 11, 1); }},
      {K::SketchSetPositions,
       [](auto& s) { s.subject = named("s"); s.points = {named("a"), named("b")}; s.coordinates = {1, 2, 3, 4}; },
       [] {
         // Coordinates come in pairs in the order of the points: `a` gets (1, 2) and `b` gets (3,
         // 4). The count passed on is the number of points, 2, not the 4 numbers.
         static const double xy[] = {1, 2, 3, 4};
         return dk_cmd_sketch_set_positions(100, seedsAB, xy, 2);
       }},
      {K::SketchDelete, [](auto& s) { s.subject = named("s"); s.entity = named("a"); },
       [] { return dk_cmd_sketch_delete(100, 11); }},
      {K::CreateExtrude,
       [](auto& s) {
         // Neither `direction` nor `extent` is set, so their defaults have to come out as a
         // one-sided extrude over a distance. The clause on `s` with ordinal 1 becomes profile 1
         // of sketch 100.
         s.profiles = {clause(named("s"), 1)}; s.expression = "10"; s.op = 2; s.bodies = {named("a"), named("b")};
         s.reversed = true;
       },
       [] {
         DkExtrudeSide side{DK_EXTENT_DISTANCE, "10", {}};
         // A one-sided extrude has no second side, hence the null. The 1 after it is `reversed`.
         return dk_cmd_create_extrude(&profile, 1, DK_DIRECTION_ONE_SIDE, &side, nullptr, 1, DK_OP_CUT, seedsAB, 2);
       }},
      {K::DeleteFeature, [](auto& s) { s.subject = named("m"); }, [] { return dk_cmd_delete_feature(300); }},
      {K::CreatePlane,
       [](auto& s) { s.plane = idRef(1); s.expressions = {"1", "2", "3", "4", "5", "6"}; },
       [] { return dk_cmd_create_plane(1, "1", "2", "3", "4", "5", "6"); }},
      {K::CreateRevolve,
       [](auto& s) {
         // 7 is no known operation and falls back to a new body. The axis is given by name and
         // becomes a reference to sketch entity 11.
         s.profiles = {clause(named("s"), 1)}; s.expression = "90"; s.op = 7; s.axis = named("a");
       },
       [] { return dk_cmd_create_revolve(&profile, 1, "90", DK_OP_NEW_BODY, nullptr, 0, dk_ref_sketch_entity(11)); }},
      {K::SetFeatureSuppressed, [](auto& s) { s.subject = named("m"); s.flag = true; },
       [] { return dk_cmd_set_feature_suppressed(300, 1); }},
      {K::AcceptProfile, [](auto& s) { s.subject = named("m"); }, [] { return dk_cmd_accept_profile(300); }},
      {K::CreateCombine, [](auto& s) { s.op = 3; s.bodies = {named("a"), named("b")}; },
       [] { return dk_cmd_create_combine(DK_OP_INTERSECT, seedsAB, 2); }},
      {K::SketchFillet, [](auto& s) { s.subject = named("s"); s.entity = named("a"); s.expression = "2"; },
       [] { return dk_cmd_sketch_fillet(100, 11, "2"); }},
      {K::SketchFilletFree, [](auto& s) { s.subject = named("s"); s.entity = named("a"); s.number = 2; },
       [] { return dk_cmd_sketch_fillet_free(100, 11, 2); }},
      {K::SketchReverseArc, [](auto& s) { s.subject = named("s"); s.entity = named("a"); },
       [] { return dk_cmd_sketch_reverse_arc(100, 11); }},
      {K::SketchMirror,
       [](auto& s) { s.subject = named("s"); s.seeds = {named("a"), named("b")}; s.entity = named("c"); },
       [] { return dk_cmd_sketch_mirror(100, seedsAB, 2, 13); }},
      {K::SketchTrim, [](auto& s) { s.subject = named("s"); s.entity = named("a"); s.x = 1; s.y = 2; },
       [] { return dk_cmd_sketch_trim(100, 11, 1, 2); }},
      {K::CreatePart, [](auto&) {}, [] { return dk_cmd_create_part(); }},
      {K::RenamePart, [](auto& s) { s.subject = idRef(4); s.name = "Base"; },
       [] { return dk_cmd_rename_part(4, "Base"); }},
      {K::DeletePart, [](auto& s) { s.subject = idRef(4); }, [] { return dk_cmd_delete_part(4); }},
      {K::ActivatePart, [](auto& s) { s.subject = idRef(4); }, [] { return dk_cmd_activate_part(4); }},
      {K::SetPartFrame,
       [](auto& s) { s.subject = idRef(4); s.expressions = {"1", "2", "3", "4", "5", "6"}; },
       [] { return dk_cmd_set_part_frame(4, "1", "2", "3", "4", "5", "6"); }},
      {K::CreateSketchOnFace, [](auto& s) { s.faces = {clause(named("m"), 2)}; },
       [] { return dk_cmd_create_sketch_on_face(300, 2); }},
      {K::AcceptFace, [](auto& s) { s.subject = named("m"); }, [] { return dk_cmd_accept_face(300); }},
      {K::SetSketchPlane, [](auto& s) { s.subject = named("s"); s.plane = named("p"); },
       [] { return dk_cmd_set_sketch_plane(100, 200); }},
      {K::SetSketchFace, [](auto& s) { s.subject = named("s"); s.faces = {clause(named("m"), 3)}; },
       [] { return dk_cmd_set_sketch_face(100, 300, 3); }},
      {K::CreateFillet,
       [](auto& s) { s.edges = {{named("m"), 1, "1"}, {idRef(300), 2, "2 mm"}}; },
       [] { return dk_cmd_create_fillet(300, edges, radii, 2); }},
      {K::CreateChamfer,
       [](auto& s) { s.edges = {{named("m"), 1, "1"}, {named("m"), 2, "2 mm"}}; },
       [] { return dk_cmd_create_chamfer(300, edges, radii, 2); }},
      {K::AcceptEdge, [](auto& s) { s.subject = named("m"); }, [] { return dk_cmd_accept_edge(300); }},
      {K::RenameBody, [](auto& s) { s.subject = named("m"); s.name = "Lid"; },
       [] { return dk_cmd_rename_body(300, "Lid"); }},
      {K::SketchAddPolygon,
       [](auto& s) { s.subject = named("s"); s.sideCount = 6; s.flag = true; s.x = 1; s.y = 2; s.x2 = 3; s.y2 = 4; },
       [] { return dk_cmd_sketch_add_polygon(100, 6, 1, 1, 2, 3, 4); }},
      {K::SketchAddSlot,
       [](auto& s) {
         s.subject = named("s"); s.expression = "d"; s.expression2 = "w"; s.x = 1; s.y = 2; s.x2 = 3; s.y2 = 4;
       },
       [] { return dk_cmd_sketch_add_slot(100, "d", "w", 1, 2, 3, 4); }},
      {K::SketchAddSlotFree,
       [](auto& s) { s.subject = named("s"); s.x = 1; s.y = 2; s.x2 = 3; s.y2 = 4; s.number = 5; },
       [] { return dk_cmd_sketch_add_slot_free(100, 1, 2, 3, 4, 5); }},
      {K::SketchProject, [](auto& s) { s.subject = named("s"); s.faces = {clause(named("m"), 1), clause(idRef(5), 2)}; },
       [] {
         // The two faces belong to different bodies, 300 and 5, and that is allowed here. Shell,
         // thread, fillet and chamfer refuse such a mix, because their commands carry one body for
         // all clauses.
         const DkRef refs[] = {dk_ref_body_face(300, 1), dk_ref_body_face(5, 2)};
         return dk_cmd_sketch_project(100, refs, 2);
       }},
      {K::SketchPatternGrid,
       [](auto& s) {
         // `count` and `count2` differ (3 and 2), as do the four coordinates, so a swap anywhere
         // in the argument list would show up.
         s.subject = named("s"); s.seeds = {named("a"), named("b")}; s.count = 3; s.count2 = 2; s.x = 1; s.y = 2;
         s.x2 = 3; s.y2 = 4;
       },
       [] { return dk_cmd_sketch_pattern_grid(100, seedsAB, 2, 3, 2, 1, 2, 3, 4); }},
      {K::SketchPatternRing,
       [](auto& s) {
         // The ring takes its centre operand from `entity`, which is resolved apart from the
         // seeds: 11 and 12 are the seeds, 13 follows as its own argument.
         s.subject = named("s"); s.seeds = {named("a"), named("b")}; s.entity = named("c"); s.count = 5;
         s.number = 30;
       },
       [] { return dk_cmd_sketch_pattern_ring(100, seedsAB, 2, 13, 5, 30); }},
      {K::CreateShell, [](auto& s) { s.faces = {clause(named("m"), 0), clause(named("m"), 5)}; s.expression = "1"; },
       [] { return dk_cmd_create_shell(300, faceList, 2, "1"); }},
      {K::SketchOffset,
       [](auto& s) { s.subject = named("s"); s.seeds = {named("a"), named("b")}; s.expression = "1"; s.x = 1; s.y = 2; },
       [] { return dk_cmd_sketch_offset(100, seedsAB, 2, "1", 1, 2); }},
      {K::CreateMove,
       [](auto& s) { s.subject = named("m"); s.expressions = {"1", "2", "3", "4", "5", "6"}; },
       [] { return dk_cmd_create_move(just300, 1, "1", "2", "3", "4", "5", "6"); }},
      {K::CreateCopy,
       [](auto& s) { s.subject = named("m"); s.expressions = {"1", "2", "3", "4", "5", "6"}; },
       [] { return dk_cmd_create_copy(just300, 1, "1", "2", "3", "4", "5", "6"); }},
      {K::CreatePatternGrid,
       [](auto& s) {
         // The expressions are passed in their written order, and the eight different strings
         // would reveal any swap. The circular row below uses one seed and leaves `flag` unset, so
         // it expects a count of 1 and a 0.
         s.seeds = {named("a"), named("b")}; s.flag = true; s.expressions = {"1", "2", "3", "4", "5", "6", "7", "8"};
       },
       [] { return dk_cmd_create_pattern_grid(seedsAB, 2, 1, "1", "2", "3", "4", "5", "6", "7", "8"); }},
      {K::CreatePatternCircular,
       [](auto& s) { s.seeds = {named("a")}; s.expressions = {"4", "90"}; s.axis = named("c"); },
       [] { return dk_cmd_create_pattern_circular(seedsAB, 1, 0, "4", "90", dk_ref_sketch_entity(13)); }},
      {K::CreateImport, [](auto& s) { s.asset = "abc"; s.fileName = "part.step"; },
       [] { return dk_cmd_create_import("abc", nullptr, "part.step"); }},
      {K::CreateMate,
       [](auto& s) {
         s.faces = {clause(named("m"), 1), clause(idRef(5), 2)};
         // Only the second clause has a point. The first must therefore be passed with null
         // instead of a point at the origin, which would be a real position.
         s.faces[1].hasAt = true;
         s.faces[1].at = {1, 2, 3};
         s.flag = true;
       },
       [] {
         static const double at[] = {1, 2, 3};
         return dk_cmd_create_mate(300, 1, nullptr, 5, 2, at, 1);
       }},
      {K::DeleteRelation, [](auto& s) { s.subject = idRef(9); }, [] { return dk_cmd_delete_relation(9); }},
      {K::SetRelationSuppressed, [](auto& s) { s.subject = idRef(9); s.flag = true; },
       [] { return dk_cmd_set_relation_suppressed(9, 1); }},
      {K::SetBodyMaterial, [](auto& s) { s.subject = named("m"); s.name = "Steel"; s.rgb = 0x808080; },
       [] { return dk_cmd_set_body_material(300, "Steel", 0x808080); }},
      {K::SetRelationOffset, [](auto& s) { s.subject = idRef(9); s.expression = "2"; },
       [] { return dk_cmd_set_relation_offset(9, "2"); }},
      {K::RenameFeature, [](auto& s) { s.subject = named("m"); s.name = "Base"; },
       [] { return dk_cmd_rename_feature(300, "Base"); }},
      {K::DuplicatePart, [](auto& s) { s.subject = idRef(4); }, [] { return dk_cmd_duplicate_part(4); }},
      {K::CreateSweep,
       [](auto& s) { s.profiles = {clause(named("s"), 1)}; s.op = 1; s.bodies = {named("a")}; s.path = named("c"); },
       [] { return dk_cmd_create_sweep(&profile, 1, DK_OP_JOIN, seedsAB, 1, dk_ref_sketch_entity(13)); }},
      {K::CreatePlaneAlongPath, [](auto& s) { s.flag = true; s.expressions = {"0.5"}; s.path = named("c"); },
       [] { return dk_cmd_create_plane_along_path(1, "0.5", dk_ref_sketch_entity(13)); }},
      {K::CreateThread,
       [](auto& s) {
         // The clause's body becomes the one body of the thread and its ordinal 0 goes into the
         // face list, so the expected call passes body 300 and just the first element of
         // `faceList`.
         s.faces = {clause(named("m"), 0)}; s.expressions = {"1.5", "10"}; s.leftHanded = true; s.flag = true;
       },
       [] { return dk_cmd_create_thread(300, faceList, 1, "1.5", "10", "", 1, 1); }},
      {K::CreatePlaneBetween, [](auto& s) { s.sides = {planeSide(idRef(1)), faceSide(clause(named("m"), 2))}; },
       [] { return dk_cmd_create_plane_between(dk_ref_plane(1), dk_ref_body_face(300, 2)); }},
      {K::CreateMirror,
       [](auto& s) { s.seeds = {named("a"), named("b")}; s.flag = true; s.op = 2; s.sides = {planeSide(named("f"))}; },
       [] { return dk_cmd_create_mirror(seedsAB, 2, 1, DK_OP_NEW_BODY, dk_ref_body_face(300, 4)); }},
      {K::CreateCanvas,
       [](auto& s) {
         // Both a plane and a face clause are given, and the face wins: the expected command is
         // the one for a canvas on a face, and plane 1 does not appear in it. With no file name
         // set, null is passed.
         s.asset = "img"; s.plane = idRef(1); s.faces = {clause(named("m"), 2)};
         s.expressions = {"1", "2", "3", "40", "0.5"};
       },
       [] { return dk_cmd_create_canvas_on_face("img", 300, 2, "1", "2", "3", "40", "0.5", nullptr); }},
      {K::CreateRemove, [](auto& s) { s.bodies = {named("a"), named("b")}; },
       [] { return dk_cmd_create_remove(seedsAB, 2); }},
      {K::PasteBody, [](auto& s) { s.subject = named("m"); }, [] { return dk_cmd_paste_body(300); }},
      {K::SketchAddCubic,
       [](auto& s) {
         // The operands are not passed in the order of their numbers: `entity`, `entity3`,
         // `entity4`, then `entity2`, which gives 11, 12, 13, 14.
         s.subject = named("s"); s.entity = named("a"); s.entity3 = named("b"); s.entity4 = named("c");
         s.entity2 = named("d");
       },
       [] { return dk_cmd_sketch_add_cubic(100, 11, 12, 13, 14); }},
      {K::SketchAddText,
       [](auto& s) {
         // Here text and font are set and `bold` is 1. The row after it sets neither and gives
         // `bold` as -1: unset strings must arrive as null and the -1 must pass through unchanged,
         // while `align` maps 2 to right and 1 to centre.
         s.subject = named("s"); s.entity = named("a"); s.textContent = "Hi"; s.font = "mono"; s.bold = 1;
         s.expression = "5"; s.expression2 = "30"; s.align = 2;
       },
       [] { return dk_cmd_sketch_add_text(100, 11, "Hi", "mono", 1, "5", "30", DK_ALIGN_RIGHT); }},
      {K::SketchSetText,
       [](auto& s) { s.subject = named("s"); s.entity = named("a"); s.bold = -1; s.align = 1; },
       [] { return dk_cmd_sketch_set_text(100, 11, nullptr, nullptr, -1, DK_ALIGN_CENTRE); }},
  };
  return cases;
}

TEST(ScriptBuilderBuild, EveryKindCallsItsConstructor) {
  // One flag per command kind. A kind added to the enumeration without a row in the table makes
  // the last loop of this test fail and name its number.
  std::vector<bool> seen(doc::kCommandKindCount, false);
  for (const KindCase& c : kindCases()) {
    // Built without an engine, so the outcome depends on the statement and the bound names alone:
    // a parameter statement makes a new parameter, and face ordinals are taken unchecked.
    ScriptBuilder b;
    bindNames(b);
    auto built = own(b.build(statementOf(c.kind, c.fill)));
    auto expected = own(c.expected());
    const int kind = static_cast<int>(c.kind);
    // Has to stop the test on null, since `record` below dereferences both commands.
    ASSERT_NE(built, nullptr) << kind << ": " << b.error;
    ASSERT_NE(expected, nullptr) << kind;
    // Compared on its own before the whole record, because a wrong kind is the easier failure to
    // read.
    EXPECT_EQ(dk_cmd_kind(built.get()), dk_cmd_kind(expected.get())) << kind;
    EXPECT_TRUE(record(built) == record(expected)) << kind;
    EXPECT_EQ(b.error, "") << kind;
    seen[kind] = true;
  }
  for (int k = 0; k < doc::kCommandKindCount; ++k) EXPECT_TRUE(seen[k]) << "no row for kind " << k;
}

TEST(ScriptBuilderBuild, SmallRulesOfTheTable) {
  struct Case {
    const char* what;
    K kind;
    std::function<void(CommandStatement&)> fill;
    std::function<DkCommand*()> expected;
  };
  // Constraint 0 and the out-of-range 11 both end as horizontal. A face input in place of a plane
  // changes the command itself: `sketch on` with `f` becomes a sketch on face 4 of body 300. A
  // fillet without clauses is still built, with body 0 and no edges.
  const std::vector<Case> cases = {
      {"constraint 0", K::SketchAddConstraint, [](auto& s) { s.subject = named("s"); s.constraint = 0; },
       [] { return dk_cmd_sketch_add_constraint(100, DK_CONSTRAINT_HORIZONTAL, 0, 0, 0); }},
      {"constraint 11", K::SketchAddConstraint, [](auto& s) { s.subject = named("s"); s.constraint = 11; },
       [] { return dk_cmd_sketch_add_constraint(100, DK_CONSTRAINT_HORIZONTAL, 0, 0, 0); }},
      {"sketch on a face input", K::CreateSketch, [](auto& s) { s.plane = named("f"); },
       [] { return dk_cmd_create_sketch_on_face(300, 4); }},
      {"sketch moved onto a face input", K::SetSketchPlane, [](auto& s) { s.subject = named("s"); s.plane = named("f"); },
       [] { return dk_cmd_set_sketch_face(100, 300, 4); }},
      {"symmetric extrude has no side 2", K::CreateExtrude,
       [](auto& s) {
         // Direction 2 is symmetric. The second side is filled in completely, with an extent, a
         // target and an expression, so that the test can show all of it being dropped.
         s.direction = 2; s.expression = "8"; s.extent2 = 1; s.to2 = planeSide(idRef(2)); s.expression2 = "3";
       },
       [] {
         DkExtrudeSide side{DK_EXTENT_DISTANCE, "8", {}};
         return dk_cmd_create_extrude(nullptr, 0, DK_DIRECTION_SYMMETRIC, &side, nullptr, 0, DK_OP_NEW_BODY, nullptr,
                                      0);
       }},
      {"two sides: up to a face input and through all", K::CreateExtrude,
       [](auto& s) { s.direction = 1; s.extent = 1; s.to = planeSide(named("f")); s.extent2 = 2; s.expression2 = "3"; },
       [] {
         // Extent 1 reaches up to an object, and the face input `f` becomes a reference to face 4
         // of body 300. No distance goes with it.
         DkExtrudeSide one{DK_EXTENT_TO_OBJECT, nullptr, dk_ref_body_face(300, 4)};
         // Extent 2 runs through everything, so the statement's second expression "3" is not
         // carried over and null is expected.
         DkExtrudeSide two{DK_EXTENT_ALL, nullptr, {}};
         return dk_cmd_create_extrude(nullptr, 0, DK_DIRECTION_TWO_SIDES, &one, &two, 0, DK_OP_NEW_BODY, nullptr, 0);
       }},
      {"a fillet without clauses", K::CreateFillet, [](auto&) {},
       [] { return dk_cmd_create_fillet(0, nullptr, nullptr, 0); }},
      {"canvas on a plane", K::CreateCanvas,
       [](auto& s) { s.asset = "img"; s.plane = named("p"); s.fileName = "a.png"; s.expressions = {"1", "2", "3", "4", "5"}; },
       [] { return dk_cmd_create_canvas("img", 200, "1", "2", "3", "4", "5", "a.png"); }},
  };
  for (const Case& c : cases) {
    ScriptBuilder b;
    bindNames(b);
    auto built = own(b.build(statementOf(c.kind, c.fill)));
    auto expected = own(c.expected());
    ASSERT_NE(built, nullptr) << c.what << ": " << b.error;
    EXPECT_TRUE(record(built) == record(expected)) << c.what;
  }
}

TEST(ScriptBuilderBuild, RefusalsAndWhichFailureWins) {
  struct Case {
    const char* what;
    K kind;
    std::function<void(CommandStatement&)> fill;
    std::string error;
  };
  // The messages that several rows share. A row whose expected error is empty is still refused:
  // `build` returns null but adds no words of its own, as for a wrong number of expressions.
  const std::string unboundX = "$x is not bound";
  const std::string isFace =
      "$f is a face — it stands where a plane or a face host does (`sketch on`, `plane between`, `extrude … to`), "
      "not here";
  // Many rows contain two faults, and the message shows which check came first. A plane with `$x`
  // and one expression reports the unbound name, so the plane is resolved before the count. A mate
  // with one clause on `$x` gives no message, so there the count is checked first. Reordering
  // checks inside `build` changes these results.
  const std::vector<Case> cases = {
      {"kind 75", static_cast<K>(75), [](auto&) {}, ""},
      {"an unbound subject before an unknown kind", static_cast<K>(200), [](auto& s) { s.subject = named("x"); },
       unboundX},
      {"a face as a subject", K::SketchAddPoint, [](auto& s) { s.subject = named("f"); }, isFace},
      {"a face as a profile's sketch", K::CreateExtrude, [](auto& s) { s.profiles = {clause(named("f"), 0)}; },
       isFace},
      {"five plane expressions", K::CreatePlane, [](auto& s) { s.expressions = {"1", "2", "3", "4", "5"}; }, ""},
      {"the plane resolves before the count", K::CreatePlane,
       [](auto& s) { s.plane = named("x"); s.expressions = {"1"}; }, unboundX},
      {"seeds resolve before the count", K::CreatePatternGrid,
       [](auto& s) { s.seeds = {named("a"), named("x")}; }, unboundX},
      {"the path resolves before the count", K::CreatePlaneAlongPath, [](auto& s) { s.path = named("x"); },
       unboundX},
      {"part frame with seven", K::SetPartFrame,
       [](auto& s) { s.expressions = {"1", "2", "3", "4", "5", "6", "7"}; }, ""},
      {"move with none", K::CreateMove, [](auto&) {}, ""},
      {"circular pattern with one", K::CreatePatternCircular, [](auto& s) { s.expressions = {"1"}; }, ""},
      {"the face count before the clause", K::CreateSketchOnFace,
       [](auto& s) { s.faces = {clause(named("x"), 0), clause(named("x"), 1)}; }, ""},
      {"set sketch face with none", K::SetSketchFace, [](auto&) {}, ""},
      {"the mate count before the clauses", K::CreateMate, [](auto& s) { s.faces = {clause(named("x"), 0)}; }, ""},
      {"the side count before the sides", K::CreatePlaneBetween, [](auto& s) { s.sides = {planeSide(named("x"))}; },
       ""},
      {"the mirror count before the seeds", K::CreateMirror, [](auto& s) { s.seeds = {named("x")}; }, ""},
      {"the canvas asset before the count", K::CreateCanvas, [](auto& s) { s.plane = named("x"); },
       "a script run inside the app cannot read a file — use `canvas asset` with the image already in the "
       "project"},
      {"the canvas count before the plane", K::CreateCanvas, [](auto& s) { s.asset = "i"; s.plane = named("x"); },
       ""},
      {"a canvas on a face input as a plane", K::CreateCanvas,
       [](auto& s) { s.asset = "i"; s.plane = named("f"); s.expressions = {"1", "2", "3", "4", "5"}; }, isFace},
      {"an import from a file", K::CreateImport, [](auto& s) { s.fileName = "a.step"; },
       "a script run inside the app cannot read a file — use `import asset` with the assets already in the "
       "project"},
      {"positions without a point", K::SketchSetPositions, [](auto& s) { s.subject = named("s"); }, ""},
      {"positions short of coordinates", K::SketchSetPositions,
       [](auto& s) { s.points = {named("a"), named("b")}; s.coordinates = {1, 2, 3}; }, ""},
      {"an unbound target body", K::CreateCombine, [](auto& s) { s.bodies = {named("a"), named("x")}; }, unboundX},
      {"an unbound extrude target", K::CreateExtrude,
       [](auto& s) { s.extent = 1; s.to = planeSide(named("x")); }, unboundX},
      {"an unknown extent", K::CreateExtrude, [](auto& s) { s.extent = 3; }, "unknown extent"},
      {"an unknown second extent", K::CreateExtrude,
       [](auto& s) { s.direction = 1; s.expression = "5"; s.extent2 = 255; }, "unknown extent"},
      {"a fillet over two bodies", K::CreateFillet,
       [](auto& s) { s.edges = {{named("a"), 1, "1"}, {named("b"), 2, "1"}}; },
       "the clauses of one fillet must all name one body"},
      {"a chamfer over two bodies", K::CreateChamfer,
       [](auto& s) { s.edges = {{named("a"), 1, "1"}, {idRef(5), 2, "1"}}; },
       "the clauses of one chamfer must all name one body"},
      {"a shell over two bodies", K::CreateShell, [](auto& s) { s.faces = {clause(named("m"), 1), clause(idRef(5), 2)}; },
       "the clauses of one shell must all name one body"},
      {"a thread over two bodies", K::CreateThread, [](auto& s) { s.faces = {clause(named("a"), 1), clause(named("b"), 1)}; },
       "the clauses of one thread must all name one body"},
      {"a fillet's first clause unbound", K::CreateFillet, [](auto& s) { s.edges = {{named("x"), 1, "1"}}; },
       unboundX},
  };
  for (const Case& c : cases) {
    ScriptBuilder b;
    bindNames(b);
    // `build` has to clear the old message at the start, even on paths that refuse without writing
    // a new one; otherwise "stale" would be reported as the reason.
    b.error = "stale";
    DkCommand* built = b.build(statementOf(c.kind, c.fill));
    EXPECT_EQ(built, nullptr) << c.what;
    // Normally called with null. It matters when the expectation above has failed and a command
    // was built after all, which would leak without it.
    dk_cmd_free(built);
    EXPECT_EQ(b.error, c.error) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------

class ScriptBuilderParameters : public EngineTest {};

// The same statement has three outcomes: a new parameter when the name is free, a new expression
// when a parameter of that name and unit exists, and a refusal when the unit differs. `pending`
// holds the id of the parameter being re-expressed, or 0.
TEST_F(ScriptBuilderParameters, AParamLineReExpressesAParameterOfItsUnit) {
  ScriptBuilder b(e);
  // A leftover value from an earlier statement. The first build re-expresses nothing, so it must
  // reset this to 0.
  b.pending = 5;
  CommandStatement s;
  s.kind = K::CreateParameter;
  s.name = "w";
  s.expression = "7";
  // No parameter yet: a new one.
  auto fresh = own(b.build(s));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(dk_cmd_kind(fresh.get()), DK_CMD_CREATE_PARAMETER);
  EXPECT_EQ(b.pending, 0u);
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_create_parameter("w", "5", DK_UNIT_LENGTH), nullptr), DK_STATUS_OK);
  // The id is looked up by name, as it was assigned by the engine on submit; the expected command
  // and `pending` below both need it.
  const std::uint64_t w = dk_engine_find(e, "w");
  ASSERT_NE(w, 0u);

  // Nothing in the statement has changed since the first build. Only the document has, so this
  // shows that the choice is made against the engine's current state on each call.
  auto same = own(b.build(s));
  ASSERT_NE(same, nullptr);
  auto expected = own(dk_cmd_set_parameter_expression(w, "7"));
  EXPECT_TRUE(record(same) == record(expected));
  EXPECT_EQ(b.pending, w);

  // Unit 3 is the highest one kept as it is, so it does not turn into a length and clashes with
  // the length parameter `w`.
  s.unit = 3;
  EXPECT_EQ(b.build(s), nullptr);
  // The build before this one had set `pending` to `w`; a refusal must clear it again, so that no
  // later step takes `w` for a parameter being changed.
  EXPECT_EQ(b.pending, 0u);
  EXPECT_EQ(b.error,
            "param w: a parameter named 'w' already exists with a different unit — a script's param re-expresses an "
            "existing parameter and cannot change what it measures");
}

// A dimension has a name too, and a search by name alone would find it. Re-expressing it would
// change the dimension instead of making the parameter the script asked for, so the builder also
// checks what the id stands for.
TEST_F(ScriptBuilderParameters, ADimensionOfTheNameIsNoParameter) {
  DkSubmitResult made{};
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_create_dimension("5", DK_UNIT_LENGTH), &made), DK_STATUS_OK);
  // The dimension was created without a name, so the test asks the engine which one it has and
  // then uses exactly that name for the parameter.
  char name[64] = {};
  ASSERT_EQ(dk_engine_name(e, made.id, name, sizeof name, nullptr), DK_STATUS_OK);
  EXPECT_FALSE(ScriptBuilder(e).isParameter(made.id));
  ScriptBuilder b(e);
  CommandStatement s;
  s.kind = K::CreateParameter;
  s.name = name;
  s.expression = "1";
  auto built = own(b.build(s));
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(dk_cmd_kind(built.get()), DK_CMD_CREATE_PARAMETER);
  EXPECT_EQ(b.pending, 0u);
  // Without an engine there is nothing to look the id up in, and the answer is no.
  EXPECT_FALSE(ScriptBuilder().isParameter(made.id));
}

// ---------------------------------------------------------------------------------------------

class ScriptBuilderFaces : public BodyTest {
 protected:
  // The planar faces of the body whose normal is +Z, ascending.
  std::vector<std::uint32_t> upFaces(Id body) {
    // The position in the list is the ordinal that scripts and error messages use, so the result
    // can be compared directly with the ordinals in the builder's text. A body without a face list
    // gives an empty result.
    std::vector<std::uint32_t> out;
    auto faces = geom::faceList(shape(body));
    for (std::uint32_t i = 0; faces && i < faces->size(); ++i) {
      if ((*faces)[i].planar && near((*faces)[i].normal, 0, 0, 1)) out.push_back(i);
    }
    return out;
  }

  // Adds a round boss by extruding a circle from the XY plane and joining it to the box. The
  // height must exceed the 5 of the box: at 8 the boss stands out by 3 and adds one more planar
  // face looking up. The join keeps the body, so the id returned is the one passed in.
  Id boss(Id box, double x, double y, double height) {
    Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
    apply(doc::testing::addCircle(sketch, x, y, "1"));
    doc::Command join = extrudeOf(sketch, number(height));
    join.op = doc::ExtrudeOp::join;
    join.ids = {box};
    apply(std::move(join));
    // The faces are read from built geometry, so without this the callers would still see the body
    // as it was before the boss.
    pump();
    return box;
  }
};

TEST_F(ScriptBuilderFaces, ADirectionPicksTheOneFaceWithinTheTolerance) {
  const Id box = boxBody(0, 0, 10, 10, 5);
  // Found by the fixture's own helper, independently of the builder, so that the expected ordinal
  // is not taken from the code under test.
  const std::uint32_t top = faceFacing(box, 0, 0, 1);
  ScriptBuilder b(e);
  b.names["b"] = box;
  struct Case {
    std::array<double, 3> facing;
    bool found;
    std::string error;
  };
  // Only the direction counts, not the length. A tilt of 0.001 (about 0.06 degrees) is accepted
  // and 0.01 (about 0.6 degrees) is not. Squaring 1e300 overflows a double, so a plain length
  // calculation would break that row, which still has to find the +X face. Infinity and NaN must
  // be refused with a message. Numbers are printed with six significant digits.
  const std::vector<Case> cases = {
      {{0, 0, 5}, true, ""},
      {{0, 0.001, 1}, true, ""},
      {{1e300, 0, 0}, true, ""},
      {{0, 0.01, 1}, false, "body $b has no face facing (0, 0.01, 1)"},
      {{-0.0, 123456789, 123456789}, false, "body $b has no face facing (-0, 1.23457e+08, 1.23457e+08)"},
      {{1e-7, 1e-7, 0.5e-7}, false, "body $b has no face facing (1e-07, 1e-07, 5e-08)"},
      {{std::numeric_limits<double>::infinity(), 0, 0}, false, "body $b has no face facing (inf, 0, 0)"},
      {{std::nan(""), 0, 1}, false, "body $b has no face facing (nan, 0, 1)"},
  };
  for (const Case& c : cases) {
    ProfileClause clause = facing(named("b"), c.facing[0], c.facing[1], c.facing[2]);
    // 99 is no ordinal of the box, so it shows that a failed search leaves the output untouched.
    std::uint32_t face = 99;
    b.error.clear();
    EXPECT_EQ(b.resolveFace(clause, box, face), c.found) << c.error;
    EXPECT_EQ(b.error, c.error);
    // Three outcomes: 99 for a row that finds nothing, the top face when x is 0, and the +X face
    // for the one remaining row, 1e300.
    const std::uint32_t wanted = !c.found ? 99u : c.facing[0] == 0 ? top : faceFacing(box, 1, 0, 0);
    EXPECT_EQ(face, wanted);
  }
}

TEST_F(ScriptBuilderFaces, DirectionsAreWrittenWhateverTheLocale) {
  const Id box = boxBody(0, 0, 10, 10, 5);
  // Copied into a string at once, because a later `setlocale` call may overwrite the text the
  // returned pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // German writes a decimal comma. On a machine without this locale the call changes nothing, so
  // skipping here leaves no locale to restore.
  if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) GTEST_SKIP() << "no German locale here";
  ScriptBuilder b(e);
  std::uint32_t face = 0;
  // `$b` is bound nowhere. The body id is passed separately, and the reference only serves to name
  // the body in the message.
  const bool found = b.resolveFace(facing(named("b"), 0.5, 0.5, 0), box, face);
  // The locale belongs to the whole process, so it is put back before anything is checked or the
  // test ends; later tests would otherwise run with the comma.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_FALSE(found);
  EXPECT_EQ(b.error, "body $b has no face facing (0.5, 0.5, 0)");
}

TEST_F(ScriptBuilderFaces, SeveralCandidatesAreListed) {
  const Id box = boxBody(0, 0, 10, 10, 5);
  boss(box, 3, 3, 8);
  ScriptBuilder b(e);
  b.names["b"] = box;
  // With the boss at height 8 two planar faces look up, the top of the box and the end of the
  // boss. The direction is then ambiguous, and the builder has to refuse instead of picking one.
  auto two = upFaces(box);
  ASSERT_EQ(two.size(), 2u);
  std::uint32_t face = 0;
  EXPECT_FALSE(b.resolveFace(facing(named("b"), 0, 0, 1), box, face));
  EXPECT_EQ(b.error, "body $b has 2 faces facing (0, 0, 1), ordinals " + std::to_string(two[0]) + " and " +
                         std::to_string(two[1]) + " — a direction has to pick exactly one");
  // A taller boss in another place adds a third face, to check how a longer list is joined: a
  // comma between the first two and "and" before the last.
  boss(box, 7, 7, 12);
  // Read again instead of extending the first list, since the ordinals may have shifted when the
  // body was rebuilt.
  auto three = upFaces(box);
  ASSERT_EQ(three.size(), 3u);
  // This time the body is given by number, and the message follows the way the reference was
  // written: the plain id instead of `$b`.
  EXPECT_FALSE(b.resolveFace(facing(idRef(box), 0, 0, 1), box, face));
  EXPECT_EQ(b.error, "body " + std::to_string(box) + " has 3 faces facing (0, 0, 1), ordinals " +
                         std::to_string(three[0]) + ", " + std::to_string(three[1]) + " and " +
                         std::to_string(three[2]) + " — a direction has to pick exactly one");
  // A curved face is never picked: the bosses' walls face every way around.
  EXPECT_FALSE(b.resolveFace(facing(idRef(box), 0.70710678, 0.70710678, 0), box, face));
  // The direction lies at 45 degrees between +X and +Y, where the box has no planar face, so the
  // walls of the bosses are the only surfaces that could match. The eight digits given come out
  // rounded to six.
  EXPECT_EQ(b.error, "body " + std::to_string(box) + " has no face facing (0.707107, 0.707107, 0)");
}

TEST_F(ScriptBuilderFaces, NoGeometryOrNoEngine) {
  const Id box = boxBody(0, 0, 10, 10, 5);
  std::uint32_t face = 0;
  ScriptBuilder b(e);
  // A body without geometry gets its own message, so that a script writer can tell "not built yet"
  // from "built, but no such face".
  EXPECT_FALSE(b.resolveFace(facing(idRef(42), 0, 0, 1), 42, face));
  EXPECT_EQ(b.error,
            "body 42 has no geometry here — nothing has been built yet, so no face facing (0, 0, 1) can be found; "
            "`!pump` after the feature that made it");
  // By ordinal nothing is looked up.
  EXPECT_TRUE(b.resolveFace(clause(idRef(42), 99), 42, face));
  // Passed on without a range check, even though body 42 does not exist; an ordinal needs no
  // geometry at this point.
  EXPECT_EQ(face, 99u);

  // Without an engine only the search by direction is impossible. Its message blames the runner
  // rather than the body, and the face ordinal below still goes through.
  ScriptBuilder none;
  EXPECT_FALSE(none.resolveFace(facing(named("b"), 0, 0, 1), box, face));
  EXPECT_EQ(none.error,
            "body $b cannot be searched for a face facing (0, 0, 1) — this runner has no engine to read the geometry "
            "from");
  EXPECT_TRUE(none.resolveFace(clause(named("b"), 3), box, face));
  EXPECT_EQ(face, 3u);
}

TEST_F(ScriptBuilderFaces, PlaneSides) {
  const Id box = boxBody(0, 0, 10, 10, 5);
  const std::uint32_t top = faceFacing(box, 0, 0, 1);
  ScriptBuilder b(e);
  b.names["b"] = box;
  b.names["p"] = 77;
  // A face bound from an input. When it stands where a plane is expected, it has to come out as a
  // body-face reference, not as a plane.
  b.faces["f"] = FaceBinding{box, 2};
  struct Case {
    PlaneSideClause side;
    DkRef ref;
  };
  // The five ways to write a side: a plane by number, a plane by name, a face input in a plane's
  // place, a face by direction and a face by ordinal. The first two give plane references, the
  // others references to a face of the box.
  const std::vector<Case> cases = {
      {planeSide(idRef(1)), dk_ref_plane(1)},
      {planeSide(named("p")), dk_ref_plane(77)},
      {planeSide(named("f")), dk_ref_body_face(box, 2)},
      {faceSide(facing(named("b"), 0, 0, 1)), dk_ref_body_face(box, top)},
      {faceSide(clause(named("b"), 4)), dk_ref_body_face(box, 4)},
  };
  for (const Case& c : cases) {
    DkRef out{};
    ASSERT_TRUE(b.resolvePlaneSide(c.side, out)) << b.error;
    // Compared field by field, so that a failure shows which part of the reference is wrong.
    EXPECT_EQ(out.kind, c.ref.kind);
    EXPECT_EQ(out.id, c.ref.id);
    EXPECT_EQ(out.sub, c.ref.sub);
    EXPECT_EQ(out.index, c.ref.index);
  }
  // Shared by three failing calls, to show at the end that none of them has written to it.
  DkRef untouched{};
  EXPECT_FALSE(b.resolvePlaneSide(faceSide(facing(named("b"), 0, 1, 1)), untouched));
  // `f` is already a face and cannot serve as the body of a face clause, whose reference is
  // resolved as a plain id.
  EXPECT_FALSE(b.resolvePlaneSide(faceSide(clause(named("f"), 0)), untouched));
  EXPECT_FALSE(b.resolvePlaneSide(planeSide(named("x")), untouched));
  // Each failure replaces the message of the one before, so only the last reason, the unbound
  // `$x`, is left.
  EXPECT_EQ(b.error, "$x is not bound");
  EXPECT_EQ(untouched.kind, 0);
}

// Follows directions through a whole `build`: each one is turned into an ordinal first, and the
// finished command holds ordinals only, just like one written with numbers.
TEST_F(ScriptBuilderFaces, ShellFacesByDirection) {
  const Id box = boxBody(0, 0, 10, 10, 5);
  ScriptBuilder b(e);
  b.names["b"] = box;
  CommandStatement s;
  s.kind = K::CreateShell;
  s.faces = {facing(named("b"), 0, 0, 1), facing(named("b"), 0, 0, -1)};
  s.expression = "1";
  auto built = own(b.build(s));
  ASSERT_NE(built, nullptr) << b.error;
  // Top, then bottom, in the order of the clauses.
  const std::uint32_t faces[] = {faceFacing(box, 0, 0, 1), faceFacing(box, 0, 0, -1)};
  auto expected = own(dk_cmd_create_shell(box, faces, 2, "1"));
  EXPECT_TRUE(record(built) == record(expected));
}

}  // namespace
}  // namespace dulko::facade
