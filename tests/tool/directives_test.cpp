// Every directive and assertion form: script lines and the pass or the exact message.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/tool/tool_fixtures.h"

namespace dulko::harness {
namespace {

using testing::makeReplay;
using testing::play;

// A block with named features, a lone point in a second sketch, a triangle of lines in a third.
const std::string kModel =
    "param w = \"10\" -> $w\n"
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"w\" height \"20\" -> $r\n"
    "extrude profile ($s, 0) distance \"30\" -> $b\n"
    "rename body $b = Block\n"
    "rename feature $b = \"My extrude\"\n"
    "material $b = steel rgb a0b1c2\n"
    "sketch on XZ -> $s2\n"
    "point $s2 at (1.5, -2) -> $p\n"
    "sketch on YZ -> $t\n"
    "point $t at (0, 0) -> $a\n"
    "point $t at (10, 0) -> $c\n"
    "point $t at (0, 10) -> $d\n"
    "line $t from $a to $c -> $l1\n"
    "line $t from $c to $d -> $l2\n"
    "line $t from $d to $a -> $l3\n"
    "!pump\n";

// The id 999 is written into the text, so it fits only the cases that ask for body 999, an id that
// names nothing in kModel.
const std::string kNoGeometry =
    "body 999 has no geometry as of the last `!pump` — nothing has built it yet, or another feature consumed it";
// The refused value goes between this and kDeflectionHint, so "!deflection -1" must answer "...
// above 0 mm, not -1 — it is the farthest ...".
const std::string kNotADeflection = "invalid-argument: a deflection must be finite and above 0 mm, not ";
const std::string kDeflectionHint = " — it is the farthest a mesh may stray from the surface, such as 0.1";

// One row of a table for check(). The message is compared whole, so any change of its wording or
// digits fails the row.
struct Case {
  // May hold several lines parted by a newline, as the "!expect" rows in Frames do.
  std::string lines;  // {name} stands for the id bound to $name, {part} for the first part
  std::string error;  // empty: passes; same placeholders
};

// The first part and the face of $b facing +z.
std::string special(const Replay& replay, const std::string& name) {
  // "part" and "top" are taken before the bound names are looked up, so a $part or $top added to
  // the model could not be reached through a placeholder.
  if (name == "part") return std::to_string(dk_engine_part_at(replay.engine, 0));
  if (name == "top") {
    // The face is found by its direction and not by a fixed number, so the expected messages do
    // not depend on how the kernel numbers the faces of the block. A builder of its own keeps the
    // lookup apart from the state of replay.builder.
    facade::ScriptBuilder builder(replay.engine);
    serial::ProfileClause clause;
    clause.byFacing = true;
    clause.facing = {0, 0, 1};
    std::uint32_t face = 0;
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function. After
    // a failed lookup the test is marked failed but the text is still built.
    EXPECT_TRUE(builder.resolveFace(clause, replay.builder.names.at("b"), face)) << builder.error;
    return std::to_string(face);
  }
  // at() throws for a name the model never bound, so a mistyped placeholder ends the test instead
  // of slipping into an expected message.
  return std::to_string(replay.builder.names.at(name));
}

// Moves text to out piece by piece: what precedes a placeholder, then its value, then the search
// goes on in the rest. For "face {top} is not curved", out becomes "face " and the number, text
// becomes " is not curved", and with no further match the two are joined. Inserted values are not
// searched again.
std::string expand(const Replay& replay, std::string text) {
  // Only lower-case letters and digits between braces count as a placeholder; other braces stay in
  // the text as they are. Being static, the pattern is compiled once.
  static const std::regex placeholder(R"(\{([a-z0-9]+)\})");
  std::smatch match;
  std::string out;
  while (std::regex_search(text, match, placeholder)) {
    // Copied out because match points into text, which is overwritten at the end of the loop body.
    std::string name = match[1];
    out += match.prefix().str() + special(replay, name);
    // The suffix becomes a new string before text is replaced. After this line match refers to
    // characters that are gone, so it must not be read until the next search fills it.
    text = match.suffix();
  }
  return out + text;
}

// Builds kModel once for the whole suite, and each test runs its table against that one replay. A
// row that changed the model would therefore alter what later rows and tests see; scripts that do
// so belong in DirectiveEffects, where each script starts from a fresh replay or each test has its
// own.
class Directives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Ownership leaves the smart pointer here and ends with the delete in TearDownTestSuite.
    replay_ = makeReplay().release();
    ASSERT_TRUE(play(*replay_, kModel)) << replay_->error << " at line " << replay_->errorLine;
  }
  static void TearDownTestSuite() {
    delete replay_;
    // Reset so that no pointer to the deleted replay remains if the suite is set up again, as it
    // is when tests are repeated in one process.
    replay_ = nullptr;
  }

  // Each case runs on the shared model; the assertions change nothing.
  static void check(const std::vector<Case>& cases) {
    // Placeholders are expanded on both sides, since ids are known only once the model has been
    // played.
    for (const Case& c : cases) {
      std::string lines = expand(*replay_, c.lines);
      std::string error = expand(*replay_, c.error);
      // A passing row expects an empty message, so text from the row before must not be there to
      // be compared.
      replay_->error.clear();
      bool ok = play(*replay_, lines);
      // Verdict and message are checked apart: a line that fails without a message, or passes and
      // leaves one, is caught as well.
      EXPECT_EQ(ok, error.empty()) << lines << " -> " << replay_->error;
      EXPECT_EQ(replay_->error, error) << lines;
      // Drops an "!expect" that a row may leave behind, so that it cannot apply to the first
      // assertion of the next row.
      replay_->expectation.clear();
    }
  }

  // Static because the suite's set-up and tear-down are static, and because each test gets a new
  // fixture object while the model has to outlast it.
  static Replay* replay_;
};

Replay* Directives::replay_ = nullptr;

// The tolerance is inclusive: 30.5 against 30 passes with tol 0.5 and fails with 0.4999. The block
// has two triangles for each of its 6 faces, hence 12, and every face has its own four corners,
// hence 24 vertices and not 8. $s is bound but is a sketch, so it is told apart from the unbound
// $nobody.
TEST_F(Directives, Meshes) {
  check({
      {"!assert bbox $b ~= (10, 20, 30)", ""},
      {"!assert bbox $b ~= (10, 21, 30)", "bbox axis 1: expected 21 (tol 0.0001), got 20"},
      {"!assert bbox $b ~= (10, 20, 30.5) tol 0.5", ""},
      {"!assert bbox $b ~= (10, 20, 30.5) tol 0.4999", "bbox axis 2: expected 30.5 (tol 0.4999), got 30"},
      {"!assert bbox $b ~= (9.5, 20, 30) tol 0.25", "bbox axis 0: expected 9.5 (tol 0.25), got 10"},
      {"!assert triangles $b == 12", ""},
      {"!assert triangles $b == 13", "expected 13, got 12"},
      {"!assert vertices $b == 24", ""},
      {"!assert vertices $b == 8", "expected 8, got 24"},
      {"!assert triangles $s == 12", "that feature has no body"},
      {"!assert bbox $nobody ~= (1, 1, 1)", "$nobody is not bound"},
  });
}

TEST_F(Directives, FeaturesValuesAndCounts) {
  check({
      {"!assert feature $b == ok", ""},
      {"!assert feature $b == failed", "expected failed, got ok"},
      {"!assert feature 999 == ok", "no such feature"},
      {"!assert value $w == 10", ""},
      {"!assert value $w == 10.5 tol 0.5", ""},
      {"!assert value $w == 11", "expected 11 (tol 0.0001), got 10"},
      {"!assert value $w == 0.1234567", "expected 0.12346 (tol 0.0001), got 10"},
      {"!assert value $w == 10.0002 tol 0.0001", "expected 10.0002 (tol 0.0001), got 10"},
      {"!assert value 999 == 1", "expr-unknown-name"},
      {"!assert features == 4", ""},
      {"!assert features == 9", "expected 9 features, found 4"},
      {"!assert bodies == 1", ""},
      {"!assert bodies == 2", "expected 2 bodies, got 1"},
      {"!assert parts == 1", ""},
      {"!assert parts == 5", "expected 5 parts, got 1"},
      {"!assert relation 999 == ok", "no such relation"},
  });
}

// The lone point of $s2 can move along two axes, hence dof 2. $a is bound but lies in $t, so
// asking $s2 for it gives another message than the unbound $zz. A region's boundary is compared
// without regard to order, and the message lists ids sorted: ($l2 $l1) is shown as {l1}, {l2}.
// Region 4294967296 is 2^32, which would become the existing region 0 if cut to 32 bits.
TEST_F(Directives, Sketches) {
  check({
      {"!assert point $s2 $p ~= (1.5, -2)", ""},
      {"!assert point $s2 $p ~= (1.5, -2.5)", "expected (1.5, -2.5) (tol 0.0001), got (1.5, -2)"},
      {"!assert point $s2 $a ~= (0, 0)", "that point is not in the sketch"},
      {"!assert point 999 $p ~= (0, 0)", "no such sketch"},
      {"!assert point $s2 $zz ~= (0, 0)", "$zz is not bound"},
      {"!assert dof $s2 == 2", ""},
      {"!assert dof $s2 == 3", "expected dof 3, got 2"},
      {"!assert dof 999 == 0", "no such sketch"},
      {"!assert conflicts $s2 == 0", ""},
      {"!assert conflicts $s2 == 1", "expected 1 conflicts, got 0"},
      {"!assert conflicts 999 == 0", "no such sketch"},
      {"!assert free $s2 $p == true", ""},
      {"!assert free $s2 $p == false", "expected free == false, got true"},
      {"!assert free $t $l1 == false", ""},
      {"!assert free $t $l1 == true", "expected free == true, got false"},
      {"!assert free 999 $p == true", "no such sketch"},
      {"!assert regions $t == 1", ""},
      {"!assert regions $t == 2", "expected 2 regions, got 1"},
      {"!assert regions 999 == 0", "no such sketch"},
      {"!assert region $t 0 entities == ($l3, $l1, $l2)", ""},
      {"!assert region $t 0 entities == ($l2 $l1)", "region 0: expected boundary ({l1}, {l2}), got ({l1}, {l2}, {l3})"},
      {"!assert region $t 5 entities == ($l1)", "no such sketch or region"},
      {"!assert region $t 4294967296 entities == ($l1)", "no such sketch or region"},
      {"!assert region $t 0 entities == ($l1, $zz)", "$zz is not bound"},
  });
}

// A material matches on name and colour together, while the message quotes only the names; steel
// with another colour therefore reads as "steel" against "steel". The sketch $s was never renamed,
// so its name is empty.
TEST_F(Directives, NamesAndMaterials) {
  check({
      {"!assert body $b name == Block", ""},
      {"!assert body $b name == Other", "expected body name \"Other\", got \"Block\""},
      {"!assert body 999 name == Block", "no such body"},
      {"!assert feature $b name == \"My extrude\"", ""},
      {"!assert feature $s name == \"\"", ""},
      {"!assert feature $b name == x", "expected feature name \"x\", got \"My extrude\""},
      {"!assert feature 999 name == x", "no such feature"},
      {"!assert body $b material == steel rgb a0b1c2", ""},
      {"!assert body $b material == steel rgb 000000", "expected body material \"steel\", got \"steel\""},
      {"!assert body $b material == wood rgb a0b1c2", "expected body material \"wood\", got \"steel\""},
      {"!assert body $b material == \"\"", "expected body material \"\", got \"steel\""},
      {"!assert body 999 material == steel rgb a0b1c2", "no such body"},
  });
}

// After an "!expect" the assertion is judged by the status of the query alone: with "!expect ok"
// the wrong origin (9, 9, 9) passes, and "!expect not-found" fails on a frame that can be read. A
// sketch's frame is reported in the words used for a plane.
TEST_F(Directives, Frames) {
  check({
      {"!assert plane 1 normal ~= (0, 0, 1)", ""},
      {"!assert plane 1 u ~= (1, 0, 0)", ""},
      {"!assert plane 1 origin ~= (0, 0, 0)", ""},
      {"!assert plane 1 v ~= (0, 1, 0.5) tol 0.1", "expected plane v (0, 1, 0.5) (tol 0.1), got (0, 1, 0)"},
      {"!assert plane 999 origin ~= (0, 0, 0)", "not-found"},
      {"!assert frame $s normal ~= (0, 0, 1)", ""},
      {"!assert frame $s normal ~= (0, 0, -1)", "expected plane normal (0, 0, -1) (tol 0.0001), got (0, 0, 1)"},
      {"!assert frame $s2 normal ~= (0, 0, 1)", "expected plane normal (0, 0, 1) (tol 0.0001), got (0, -1, 0)"},
      {"!assert part {part} origin ~= (0, 0, 0)", ""},
      {"!assert part {part} u ~= (2, 0, 0)", "expected part u (2, 0, 0) (tol 0.0001), got (1, 0, 0)"},
      {"!expect not-found\n!assert part 999 origin ~= (9, 9, 9)", ""},
      {"!expect ok\n!assert part {part} origin ~= (9, 9, 9)", ""},
      {"!expect not-found\n!assert frame $s origin ~= (0, 0, 0)", "expected not-found, got ok"},
  });
}

// The top face measures 10 by 20, hence the area 200. The tolerance of 100 on the origin accepts
// any point of the block, so that row tests the form and not the place. No face of an axis-aligned
// block faces (1, 1, 1). Index 4294967296 must be refused with its full value, not read as edge or
// face 0.
TEST_F(Directives, EdgesAndFaces) {
  check({
      {"!assert edges $b == 12", ""},
      {"!assert edges $b == 11", "expected 11 edges, got 12"},
      {"!assert edges 999 == 0", kNoGeometry},
      {"!assert faces $b == 6", ""},
      {"!assert faces $b == 7", "expected 7 faces, got 6"},
      {"!assert faces 999 == 0", kNoGeometry},
      {"!assert edge $b 0 named", ""},
      {"!assert edge $b 0 unnamed", "edge 0 is not unnamed"},
      {"!assert edge $b 99 named", "body $b has no edge 99 — it has 12 edges, numbered 0 to 11"},
      {"!assert edge $b 4294967296 named", "body $b has no edge 4294967296 — it has 12 edges, numbered 0 to 11"},
      {"!assert face $b facing (0, 0, 1) planar", ""},
      {"!assert face $b facing (0, 0, 1) curved", "face {top} is not curved"},
      {"!assert face $b facing (0, 0, 1) named", ""},
      {"!assert face $b facing (0, 0, 1) area ~= 200", ""},
      {"!assert face $b facing (0, 0, 1) area ~= 201", "expected face {top} area 201 (tol 0.0001), got 200"},
      {"!assert face $b facing (0, 0, 1) normal ~= (0, 0, 1)", ""},
      {"!assert face $b facing (0, 0, 1) origin ~= (0, 0, 31) tol 100", ""},
      {"!assert face $b facing (1, 1, 1) planar", "body $b has no face facing (1, 1, 1)"},
      {"!assert face $b 99 planar", "body $b has no face 99 — it has 6 faces, numbered 0 to 5"},
      {"!assert face $b 4294967296 planar", "body $b has no face 4294967296 — it has 6 faces, numbered 0 to 5"},
      {"!assert face 999 0 planar", kNoGeometry},
  });
}

// The model has one body, so the whole export and the export of body 0 give the same counts. "at"
// sets the deflection for that one assertion; flat faces need no more than 12 triangles at a finer
// one.
TEST_F(Directives, Exports) {
  check({
      {"!assert stl triangles == 12", ""},
      {"!assert stl triangles == 13", "expected 13 STL triangles, got 12"},
      {"!assert stl body 0 triangles == 12 at 0.01", ""},
      {"!assert stl closed", ""},
      {"!assert stl body 0 closed at 0.1", ""},
      {"!assert step solids == 1", ""},
      {"!assert step solids == 2", "expected 2 STEP solids, got 1"},
      {"!assert step body 0 solids == 1", ""},
  });
}

// Index operands that would wrap onto an existing body, face or edge name nothing instead.
TEST_F(Directives, IndicesThatDoNotFitNameNothing) {
  // Will hold the refusal for 4294967295, the largest 32-bit index. Operands that do not fit have
  // to give this same message: 4294967296 would wrap to 0, 2147483648 is one past the signed
  // range, and -2 would wrap to 4294967294.
  std::string bad;
  {
    // A separate engine, so that the export called directly here leaves no trace on the shared
    // replay.
    Replay probe;
    ASSERT_EQ(dk_engine_create(&probe.engine), DK_STATUS_OK);
    ASSERT_TRUE(play(probe, testing::kBox + "!pump\n"));
    // bad only serves as the output buffer here; the next line replaces its content with the
    // message.
    EXPECT_FALSE(probe.exportStl(0.05, 4294967295ll, bad));
    bad = probe.error;
  }
  // An empty message would turn the rows below into rows that expect a pass.
  ASSERT_FALSE(bad.empty());
  check({
      {"!assert stl body 4294967296 triangles == 12", bad},
      {"!assert stl body 2147483648 closed", bad},
      {"!assert stl body -2 closed", bad},
      {"!assert step body 4294967296 solids == 1", bad},
      {"!assert step body 1 solids == 1",
       "not-found: there is no body at that index (1); the last pump left 1 body, at index 0"},
  });
}

TEST(DirectiveEffects, TheFloorOfCurvedAndLetteredBodies) {
  // A torus of radii 30 and 10: its floor follows its curvature (a hundred-thousandth of its
  // box's diagonal would be 0.0012 mm, half a million triangles). A plate engraved with text: its
  // many flat and extruded faces leave the floor of its box, and it exports closed at it.
  const std::string torus =
      "sketch on XZ -> $s\n"
      "point $s at (0, 0) -> $a0\n"
      "point $s at (0, 10) -> $a1\n"
      "line $s from $a0 to $a1 -> $axis\n"
      "construction $s $axis on\n"
      "circle $s at (30, 0) radius \"10\"\n"
      "revolve profile ($s, 0) axis $axis angle \"360\" -> $b\n"
      "!pump\n";
  // The five profiles are the regions of L, I, F, T and 3; the space makes none. The cut goes into
  // the plate, so its box stays 70 x 20 x 4, with a diagonal of about 72.9 mm; a
  // hundred-thousandth of that is the 0.00073 expected below.
  const std::string plate =
      "sketch on XY -> $s\n"
      "rect $s at (0, 0) width \"70\" height \"20\"\n"
      "extrude profile ($s, 0) distance \"4\" -> $plate\n"
      "!pump\n"
      "sketch on face ($plate, facing (0, 0, 1)) -> $t\n"
      "point $t at (35, 10) -> $anchor\n"
      "text $t \"LIFT 3\" at $anchor height \"8\" font inter bold align centre -> $label\n"
      "extrude profile ($t, 0) profile ($t, 1) profile ($t, 2) profile ($t, 3) profile ($t, 4) distance \"-1\" "
      "cut $plate -> $engrave\n"
      "!pump\n";
  // Each body is tried just below its floor and at it: 0.012 and 0.013 for the torus, 0.0007 and
  // 0.00073 for the plate. "!deflection" and the "at" of an assertion obey the same floor. The
  // body ids in the messages belong to these exact scripts, so adding statements can change them.
  const std::vector<std::pair<std::string, std::string>> cases{
      {torus + "!deflection 0.012\n",
       "invalid-argument: deflection 0.012 mm is finer than body 0 (1037) can be meshed at: the smallest accepted is "
       "0.013 mm"},
      {torus + "!assert stl closed at 0.0012\n",
       "invalid-argument: deflection 0.0012 mm is finer than body 0 (1037) can be meshed at: the smallest accepted "
       "is 0.013 mm"},
      {torus + "!deflection 0.013\n", ""},
      {plate + "!deflection 0.0007\n",
       "invalid-argument: deflection 0.0007 mm is finer than body 0 (1045) can be meshed at: the smallest accepted is "
       "0.00073 mm"},
      {plate + "!assert stl closed at 0.00073\n", ""},
  };
  // A deflection that was accepted stays set, so each script gets a new replay.
  for (const auto& [script, error] : cases) {
    auto replay = makeReplay();
    EXPECT_EQ(play(*replay, script), error.empty()) << script << " -> " << replay->error;
    EXPECT_EQ(replay->error, error) << script;
  }
}

TEST(DirectiveEffects, StateChangingDirectives) {
  struct Effect {
    std::string script;
    std::string error;
    std::uint32_t line;
  };
  // The box has a diagonal of about 37.42 mm, so its floor is 0.000374, shown rounded up as
  // 0.00038 so that the value offered is itself accepted. With no body yet the limit is 1e-06, and
  // a deflection set then does not stop a later box from building. A refused "at" is reported
  // before any triangle count is compared.
  const std::vector<Effect> cases{
      {"param a = \"1\" -> $a\n!undo\n!assert features == 0\n!redo\n!assert value $a == 1\n", "", 0},
      {"!redo\n", "nothing-to-redo: there is nothing to redo: every step undone has been redone, or an edit since dropped them", 2},
      {"!deflection 0.01\n!deflection 1\n", "", 0},
      {"!deflection -1\n", kNotADeflection + "-1" + kDeflectionHint, 2},
      {"!deflection 0\n", kNotADeflection + "0" + kDeflectionHint, 2},
      // The floor: finer than any body, or than the bodies on show (the 10 x 20 x 30 box), is
      // refused with the smallest value accepted; at it a sound extrude stays sound.
      {"!deflection 0.0000001\n",
       "invalid-argument: deflection 1e-07 mm is finer than any body can be meshed at: the smallest accepted is 1e-06 mm",
       2},
      {testing::kBox + "!pump\n!deflection 0.0003\n",
       "invalid-argument: deflection 0.0003 mm is finer than body 0 (1045) can be meshed at: the smallest accepted is "
       "0.00038 mm",
       6},
      {testing::kBox + "!pump\n!deflection 0.00038\n!assert stl triangles == 0 at 0.0001\n",
       "invalid-argument: deflection 0.0001 mm is finer than body 0 (1045) can be meshed at: the smallest accepted is "
       "0.00038 mm",
       7},
      {"!deflection 0.000001\n" + testing::kBox + "!pump\n!assert feature $b == ok\n", "", 0},
      {testing::kBox + "!sketch_scope $s\n!sketch_scope off\n", "", 0},
      {"!sketch_scope 999\n",
       "not-found: 999 names no sketch; take sketch ids from dk_engine_feature_at or a submit's events, or pass 0 to "
       "leave the scope",
       2},
      {"!sketch_scope $none\n", "$none is not bound", 2},
      {"!rollback 999 off\n", "not-found: 999 names no part; take part ids from dk_engine_part_at", 2},
      {"part -> $q\n!rollback $q before $zz\n", "$zz is not bound", 3},
  };
  for (const Effect& c : cases) {
    auto replay = makeReplay();
    bool ok = play(*replay, c.script);
    EXPECT_EQ(ok, c.error.empty()) << c.script << " -> " << replay->error;
    EXPECT_EQ(replay->error, c.error) << c.script;
    // Only a failure has a line to compare.
    if (!c.error.empty()) {
      EXPECT_EQ(replay->errorLine, c.line) << c.script;
    }
  }
}

TEST(DirectiveEffects, RollbackAndRolledBackFrames) {
  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay, testing::kBox + "!pump\n"));
  // The script binds no name to the first part, so its id is written into the text.
  std::string part = std::to_string(dk_engine_part_at(replay->engine, 0));
  // The sketch lies before the rollback point, so its frame still answers. "!expect ok" checks
  // just that status, which is why the origin (7, 7, 7) can be wrong on purpose.
  ASSERT_TRUE(play(*replay, "!rollback " + part + " before $b\n!pump\n!assert bodies == 0\n!assert feature $b == rolled_back\n"
                                                   "!expect ok\n!assert frame $s origin ~= (7, 7, 7)\n"))
      << replay->error;
  // Turning the rollback off needs another "!pump" before the body is back.
  ASSERT_TRUE(play(*replay, "!rollback " + part + " off\n!pump\n!assert bodies == 1\n")) << replay->error;
}

TEST(DirectiveEffects, BboxSeesTheLatestPump) {
  auto replay = makeReplay();
  // There is no "!pump" before the assertion, so no mesh has arrived. The bindings outlive the
  // failure, and the scripts below go on using $b and $w.
  EXPECT_FALSE(play(*replay, "param w = \"10\" -> $w\nsketch on XY -> $s\nrect $s at (0, 0) width \"w\" height \"20\"\n"
                             "extrude profile ($s, 0) distance \"30\" -> $b\n!assert bbox $b ~= (10, 20, 30)\n"));
  EXPECT_EQ(replay->error, "that feature has no body");
  EXPECT_TRUE(play(*replay, "!pump\n!assert bbox $b ~= (10, 20, 30)\n")) << replay->error;
  // A newer mesh of the body replaces the one kept, but only once a pump brings it.
  EXPECT_TRUE(play(*replay, "set param $w = \"15\"\n!assert bbox $b ~= (10, 20, 30)\n!pump\n"
                            "!assert bbox $b ~= (15, 20, 30)\n"))
      << replay->error;
  // The second pump replaced the entry of the same body and did not add another.
  EXPECT_EQ(replay->meshes.size(), 1u);
}

// Each "!select" appends an offer that the next "input" line binds to its name.
TEST(DirectiveEffects, SelectOffersInputs) {
  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay, testing::kBox + "!pump\n!select face $b facing (0, 0, 1)\ninput face $top\n"
                                            "sketch on $top -> $s3\n!assert frame $s3 normal ~= (0, 0, 1)\n"
                                            "!select body $b\ninput body $again\n!select sketch $s\ninput sketch $sk\n"
                                            "!select plane 1\n"))
      << replay->error;
  // An input gives another name to the same id; it does not make a new object.
  EXPECT_EQ(replay->builder.names.at("again"), replay->builder.names.at("b"));
  EXPECT_EQ(replay->builder.names.at("sk"), replay->builder.names.at("s"));
  // Four selections and three inputs leave four offers, so an input does not remove the offer it
  // took.
  ASSERT_EQ(replay->builder.offered.size(), 4u);
  EXPECT_EQ(replay->builder.offered[3].kind, serial::InputKind::Plane);
  EXPECT_EQ(replay->builder.offered[3].id, 1u);
  EXPECT_EQ(replay->builder.offered[0].kind, serial::InputKind::Face);
  // A face is offered as the id of its body, with the face number in extra.
  EXPECT_EQ(replay->builder.offered[0].id, replay->builder.names.at("b"));

  EXPECT_FALSE(play(*replay, "!select face $b facing (1, 1, 1)\n"));
  EXPECT_FALSE(replay->error.empty());
  // A selection that fails must not leave a partial offer.
  EXPECT_EQ(replay->builder.offered.size(), 4u);
  EXPECT_TRUE(play(*replay, "!select face $b 2\n"));
  EXPECT_EQ(replay->builder.offered.back().extra, 2u);
}

// A locale whose decimal mark is a comma must not leak into the messages.
TEST(DirectiveMessages, NumbersIgnoreTheProcessLocale) {
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // French is tried only when German is not installed. A failed call leaves the locale as it was,
  // so skipping here needs no restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma";
  }
  auto replay = makeReplay();
  bool ok = play(*replay, "param w = \"2.5\" -> $w\n!assert value $w == 10.25\n");
  // The locale belongs to the whole process, so it is put back before anything is checked. By then
  // the parameter has been read and the message written under the decimal comma.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_FALSE(ok);
  EXPECT_EQ(replay->error, "expected 10.25 (tol 0.0001), got 2.5");
}

}  // namespace
}  // namespace dulko::harness
