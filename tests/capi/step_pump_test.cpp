// The pump after an undo or a redo rebuilds only what the step reaches, and leaves exactly the
// bodies, faces, states, messages and mates of regenerating the whole document.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "geom/numbering.h"

#include "tests/capi/capi_fixtures.h"
#include "tests/doc/part_cmd_fixtures.h"

namespace dulko::capi::testing {
namespace {

class StepPumpTest : public EngineTest {
 protected:
  // Per feature: id, state, message, its sketch's points and its body's faces (planarity,
  // normal, centroid, area); then the live bodies and each mate's state and message.
  std::string snapshot() { return snapshotOf(e); }

  static std::string snapshotOf(DkEngine* e) {
    auto d = [e]() -> doc::Document& { return e->document; };
    auto number = [](double v) { return " " + std::to_string(std::round(v * 1e6) / 1e6); };
    std::string out;
    for (const doc::Feature& f : d().features) {
      out += std::to_string(f.id) + " " + std::to_string(static_cast<int>(f.state)) + " " + f.failure + ":";
      if (const doc::Sketch* s = f.sketch()) {
        for (const doc::SketchPoint& p : s->points) out += number(p.u) + number(p.v);
      }
      if (auto shape = e->cache.bodyShape(f.id)) {
        auto faces = geom::faceList(shape);
        if (!faces) continue;
        for (const geom::FaceInfo& face : *faces) {
          out += face.planar ? " p" : " c";
          for (double v : {face.normal[0], face.normal[1], face.normal[2], face.centroid[0], face.centroid[1],
                           face.centroid[2], face.area}) {
            out += number(v);
          }
        }
      }
      out += "\n";
    }
    out += "bodies:";
    for (Id body : e->lastPumpBodies) out += " " + std::to_string(body);
    for (const doc::Relation& r : d().relations) {
      out += "\nrelation " + std::to_string(r.id) + " " + std::to_string(static_cast<int>(doc::relationState(r))) +
             " " + r.failure;
    }
    return out;
  }

  // The STEP text of every body, without its header (which carries the time of writing).
  static std::string stepOf(DkEngine* engine) {
    std::size_t length = 0;
    if (dk_engine_export_step(engine, nullptr, 0, nullptr, 0, &length) != DK_STATUS_OK) return "no step";
    std::string text(length + 1, '\0');
    if (dk_engine_export_step(engine, nullptr, 0, text.data(), text.size(), &length) != DK_STATUS_OK) return "no step";
    text.resize(length);
    // The writer numbers the products it names across the process.
    static const std::regex product("translator [0-9.]+ [0-9]+");
    const std::size_t data = text.find("DATA;");
    return std::regex_replace(data == std::string::npos ? text : text.substr(data), product, "translator");
  }

  // After a pump: the document saved, loaded into a new engine and regenerated there gives the
  // same features, states, messages, faces, mates and STEP text.
  void pumpAndCompareWithLoad(const char* when) {
    SCOPED_TRACE(when);
    dk_engine_pump(e);
    drain();
    std::size_t length = 0;
    ASSERT_EQ(dk_engine_save(e, nullptr, 0, &length), DK_STATUS_OK);
    std::string text(length + 1, '\0');
    ASSERT_EQ(dk_engine_save(e, text.data(), text.size(), &length), DK_STATUS_OK);
    text.resize(length);
    DkEngine* fresh = nullptr;
    ASSERT_EQ(dk_engine_create(&fresh), DK_STATUS_OK);
    for (std::uint32_t i = 0; i < dk_engine_asset_count(e); ++i) {
      char id[65] = {};
      std::int32_t kind = -1;
      ASSERT_EQ(dk_engine_asset_at(e, i, &kind, id), DK_STATUS_OK);
      const std::string* bytes = e->assets.bytes(id);
      ASSERT_NE(bytes, nullptr);
      char again[65] = {};
      ASSERT_EQ(dk_engine_put_image(fresh, bytes->data(), bytes->size(), again), DK_STATUS_OK);
    }
    ASSERT_EQ(dk_engine_load(fresh, text.c_str()), DK_STATUS_OK) << dk_engine_last_error(fresh);
    dk_engine_pump(fresh);
    EXPECT_EQ(snapshot(), snapshotOf(fresh));
    EXPECT_TRUE(stepOf(e) == stepOf(fresh)) << "the STEP texts differ";
    dk_engine_destroy(fresh);
  }

  const doc::Feature* featureNamed(const std::string& name) {
    for (const doc::Feature& f : d().features) {
      if (f.name == name) return &f;
    }
    return nullptr;
  }

  // The subjects of a pump's events of one kind, ascending.
  std::vector<std::uint64_t> subjects(const std::vector<Ev>& events, int kind) {
    std::vector<std::uint64_t> out;
    for (const Ev& event : events) {
      if (event.kind == kind) out.push_back(event.subject);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Pumps, then regenerates everything and checks that nothing differs: the same features report
  // a state, and the bodies that got a new mesh are among those the full pump meshes.
  void pumpAndCompare(const char* when) {
    SCOPED_TRACE(when);
    drain();  // what the step itself queued
    dk_engine_pump(e);
    const std::vector<Ev> events = drain();
    const std::string pumped = snapshot();
    d().markEverythingDirty();
    dk_engine_pump(e);
    const std::vector<Ev> full = drain();
    EXPECT_EQ(pumped, snapshot());
    EXPECT_EQ(subjects(events, DK_EVENT_FEATURE_CHANGED), subjects(full, DK_EVENT_FEATURE_CHANGED));
    const std::vector<std::uint64_t> meshed = subjects(events, DK_EVENT_MESH);
    const std::vector<std::uint64_t> allMeshed = subjects(full, DK_EVENT_MESH);
    EXPECT_TRUE(std::includes(allMeshed.begin(), allMeshed.end(), meshed.begin(), meshed.end()));
  }
};

// A model of two parts: a pad with a boss joined on a sketch on its top face and a chamfer, a
// disc, an axis and a path, and a lid mated under the pad. Each step's own lines follow it.
constexpr const char* kModel = R"(dcmd 1
param h = "5 mm" -> $h
param spare = "1 mm" -> $spare
dim = "2" -> $loose
sketch on XY -> $s
rect $s at (0, 0) width "20" height "10" -> $p0 $p1 $p2 $p3 $l0 $l1 $l2 $l3 $c0 $c1 $c2 $c3 $w $hd
extrude profile ($s, 0) distance "h" -> $b
!pump
sketch on face ($b, facing (0, 0, 1)) -> $top
circle $top at (5, 5) radius "2" -> $tc0 $tcircle
extrude profile ($top, 0) distance "3" join $b -> $boss
!pump
chamfer edge ($b, 7) distance "0.5" -> $ch
sketch on XY -> $t
circle $t at (40, 0) radius "4" -> $tc $circle
point $t at (50, 0) -> $q0
point $t at (40, 10) -> $q1
extrude profile ($t, 0) distance "6" -> $d
sketch on XY -> $ax
point $ax at (60, -10) -> $a0
point $ax at (60, 10) -> $a1
line $ax from $a0 to $a1 -> $axis
construction $ax $axis on
sketch on XZ -> $ps
point $ps at (40, 0) -> $z0
point $ps at (40, -10) -> $z1
line $ps from $z0 to $z1 -> $path
part -> $part2 $xy2
activate part $part2
sketch on $xy2 -> $s2
rect $s2 at (0, 0) width "6" height "4"
extrude profile ($s2, 0) distance "2" -> $lid
activate part 4
!pump
mate face ($lid, facing (0, 0, 1)) to face ($b, facing (0, 0, -1)) -> $m
)";

struct StepRow {
  doc::CommandKind kind;
  std::string setup;      // lines added to the model before the step
  const char* statement;  // the step, whose last record is of `kind`; "{solid}" and "{image}"
                          // stand for stored assets
};

// The pad's bottom line drawn again: the profile, faces and edges that named the old one are
// left to a fallback until accepted.
constexpr const char* kNewBottom = "delete sketch $s $l0\nline $s from $p0 to $p1\n!pump\n";

using K = doc::CommandKind;

const StepRow kSteps[] = {
    {K::CreateParameter, "", "param q = \"3 mm\""},
    {K::SetParameterExpression, "", "set param $h = \"7 mm\""},
    {K::RenameParameter, "", "rename param $h = height"},
    {K::DeleteParameter, "", "delete param $spare"},
    {K::CreateDimension, "", "dim = \"h * 2\""},
    {K::SetDimensionExpression, "", "set dim $w = \"25\""},
    {K::DeleteDimension, "", "delete dim $loose"},
    {K::CreateSketch, "", "sketch on XY"},
    {K::SketchAddPoint, "", "point $s at (5, 5)"},
    {K::SketchAddLine, "", "line $s from $p0 to $p2"},
    {K::SketchAddArc, "", "arc $t centre $tc from $q0 to $q1"},
    {K::SketchAddCircle, "", "circle $s at (15, 5) radius \"2\""},
    {K::SketchAddCircleFree, "", "circle $s at (15, 5) radius 2"},
    {K::SketchAddRectangle, "", "rect $t at (60, 0) width \"5\" height \"5\""},
    {K::SketchAddConstraint, "", "constrain $s fixed $p0"},
    {K::SketchAddDimension, "", "dim $t from $tc to $q1 = \"12\""},
    {K::SketchSetConstruction, "", "construction $s $l0 on"},
    {K::SketchSetPositions, "", "positions $s $p0 (-5, -5)"},
    {K::SketchDelete, "", "delete sketch $t $circle"},
    {K::CreateExtrude, "", "extrude profile ($s, 0) distance \"-3\" join $b"},
    {K::DeleteFeature, "", "delete feature $ch"},
    {K::DeleteFeature, "", "delete feature $boss"},
    {K::DeleteFeature, "activate part $part2\n", "delete feature $lid"},  // the placed part's seated body
    {K::CreatePlane, "", "plane on XY offset \"0\" \"0\" \"5\" rotate \"0\" \"0\" \"0\""},
    {K::CreateRevolve,
     "point $t at (60, -10) -> $r0\npoint $t at (60, 10) -> $r1\nline $t from $r0 to $r1 -> $turn\n"
     "construction $t $turn on\n",
     "revolve profile ($t, 0) axis $turn angle \"90\""},
    {K::SetFeatureSuppressed, "", "suppress $b on"},
    {K::AcceptProfile, kNewBottom, "accept profile $b"},
    {K::CreateCombine, "", "combine join $b $d"},
    {K::SketchFillet, "", "fillet $s at $p1 radius \"2\""},
    {K::SketchFilletFree, "", "fillet $s at $p1 radius 2"},
    {K::SketchReverseArc, "arc $t centre $tc from $q0 to $q1 -> $arc\n", "reverse $t $arc"},
    {K::SketchMirror, "", "mirror $s over $l1 $p0"},
    {K::SketchTrim, "point $s at (10, -5) -> $u0\npoint $s at (10, 15) -> $u1\nline $s from $u0 to $u1 -> $cut\n",
     "trim $s $cut at (10, 12)"},
    {K::CreatePart, "", "part"},
    {K::RenamePart, "", "rename part 4 = \"Base\""},
    {K::DeletePart, "", "delete part $part2"},
    {K::ActivatePart, "", "activate part $part2"},
    {K::SetPartFrame, "", "frame part $part2 offset \"1\" \"2\" \"3\" rotate \"0\" \"0\" \"90\""},
    {K::CreateSketchOnFace, "", "sketch on face ($d, facing (0, 0, 1))"},
    {K::AcceptFace, kNewBottom, "accept face $top"},
    {K::SetSketchPlane, "", "set sketch $top on XY"},
    {K::SetSketchFace, "", "set sketch $t on face ($b, facing (0, 0, -1))"},
    {K::CreateFillet, "", "fillet edge ($b, 1) radius \"0.5\""},
    {K::CreateChamfer, "", "chamfer edge ($d, 1) distance \"0.5\""},
    {K::AcceptEdge, kNewBottom, "accept edge $ch"},
    {K::RenameBody, "", "rename body $b = Plate"},
    {K::SketchAddPolygon, "", "polygon $s sides 6 at (15, 5) corner (17, 5)"},
    {K::SketchAddSlot, "", "slot $t from (60, 0) to (70, 0) distance \"10\" width \"4\""},
    {K::SketchAddSlotFree, "", "slot $t from (60, 0) to (70, 0) width 4"},
    {K::SketchProject, "", "project $t face ($b, facing (0, 0, -1))"},
    {K::SketchPatternGrid, "", "pattern $t grid 2 step (12, 0) by 2 step (0, 12) $circle"},
    {K::SketchPatternRing, "", "pattern $t ring 3 about $q0 every 90 $circle"},
    {K::CreateShell, "", "shell face ($d, facing (0, 0, 1)) thickness \"1\""},
    {K::SketchOffset, "", "offset $s at (10, 5) distance \"2\" $l0 $l1 $l2 $l3"},
    {K::CreateMove, "", "move $d offset \"1\" \"0\" \"0\" rotate \"0\" \"0\" \"0\""},
    {K::CreateCopy, "", "copy $d offset \"0\" \"20\" \"0\" rotate \"0\" \"0\" \"0\""},
    {K::CreatePatternGrid, "", "pattern grid count \"2\" step \"0\" \"20\" \"0\" body $d"},
    {K::CreatePatternCircular, "", "pattern circular count \"2\" axis $axis every \"90\" body $d"},
    {K::CreateImport, "paste body $d\n", "import asset \"{solid}\""},
    {K::CreateMate,
     "part -> $part3 $xy3\nactivate part $part3\nsketch on $xy3 -> $s3\nrect $s3 at (0, 0) width \"3\" height \"3\"\n"
     "extrude profile ($s3, 0) distance \"1\" -> $peg\nactivate part 4\n!pump\n",
     "mate face ($peg, facing (0, 0, -1)) to face ($d, facing (0, 0, 1))"},
    {K::DeleteRelation, "", "delete relation $m"},
    {K::SetRelationSuppressed, "", "suppress relation $m on"},
    {K::SetBodyMaterial, "", "material $b = steel rgb a0b1c2"},
    {K::SetRelationOffset, "", "offset relation $m = \"2 mm\""},
    {K::RenameFeature, "", "rename feature $b = \"Plate\""},
    {K::DuplicatePart, "", "duplicate part $part2"},
    {K::CreateSweep, "", "sweep profile ($t, 0) path $path"},
    {K::CreatePlaneAlongPath, "", "plane along $path at \"0.5\""},
    {K::CreateThread, "", "thread face ($d, 0) pitch \"1\" length \"4\" offset \"0\""},
    {K::CreatePlaneBetween, "", "plane between XY and face ($d, facing (0, 0, 1))"},
    {K::CreateMirror, "", "mirror body $d about YZ"},
    {K::CreateCanvas, "", "canvas asset \"{image}\" on XY width \"20\""},
    {K::CreateRemove, "", "remove body $d"},
    {K::PasteBody, "", "paste body $d"},
    {K::SketchAddCubic, "point $t at (45, 5) -> $q2\npoint $t at (48, 8) -> $q3\n",
     "cubic $t from $q0 via $q2 $q3 to $q1"},
    {K::SketchAddText, "", "text $t \"A\" at $q0 height \"5\" font inter regular"},
    {K::SketchSetText, "text $t \"A\" at $q0 height \"5\" font inter regular -> $tx\n", "set text $t $tx \"B\" bold"},
    // A step of several records: a new pad joined to the pad, whose chamfer then goes.
    {K::DeleteFeature, "",
     "sketch on XY -> $n\nrect $n at (0, -5) width \"5\" height \"5\"\n"
     "extrude profile ($n, 0) distance \"2\" join $b\ndelete feature $ch"},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every kind of command, applied, undone and redone on the model, each followed by a pump.
// The rows are many and each builds the model afresh: they are dealt out over slices, which the
// test runner's shards take side by side.
constexpr std::size_t kStepSlices = 8;

class EveryKindOfStep : public StepPumpTest, public ::testing::WithParamInterface<std::size_t> {};

TEST(StepRows, CoverEveryKindOfCommand) {
  std::vector<bool> covered(doc::kCommandKindCount, false);
  for (const StepRow& row : kSteps) covered[static_cast<std::size_t>(row.kind)] = true;
  for (std::size_t k = 0; k < covered.size(); ++k) EXPECT_TRUE(covered[k]) << "no step of kind " << k;
}

TEST_P(EveryKindOfStep, RebuildsWhatItReaches) {
  auto step = [&](const StepRow& row) {
    SCOPED_TRACE(row.statement);
    dk_engine_destroy(e);
    ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK);
    std::string statement = row.statement;
    if (statement.find("{image}") != std::string::npos) {
      const std::string bytes = "image bytes";
      char id[65] = {};
      ASSERT_EQ(dk_engine_put_image(e, bytes.data(), bytes.size(), id), DK_STATUS_OK);
      statement = replaced(statement, "{image}", id);
    }
    // A statement that names a solid stored by the model runs once the model has run.
    const bool afterModel = statement.find("{solid}") != std::string::npos;
    std::string script = std::string(kModel) + row.setup + "!pump\n";
    if (!afterModel) script += "begin_group\n" + statement + "\nend_group\n";
    std::int32_t line = 0;
    ASSERT_EQ(dk_engine_run_script(e, script.c_str(), &line), DK_STATUS_OK)
        << dk_engine_last_error(e) << " at line " << line;
    if (afterModel) {
      char id[65] = {};
      std::int32_t kind = -1;
      ASSERT_EQ(dk_engine_asset_at(e, 0, &kind, id), DK_STATUS_OK);
      statement = "dcmd 1\n" + replaced(statement, "{solid}", id) + "\n";
      ASSERT_EQ(dk_engine_run_script(e, statement.c_str(), &line), DK_STATUS_OK) << dk_engine_last_error(e);
    }
    ASSERT_GT(d().historyCursor, 0u);
    const doc::CommandKind kind = d().history[d().historyCursor - 1].commandKind();
    ASSERT_EQ(kind, row.kind);
    drain();

    pumpAndCompare("applied");
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    pumpAndCompare("undone");
    ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
    pumpAndCompare("redone");
  };
  for (std::size_t i = GetParam(); i < std::size(kSteps); i += kStepSlices) step(kSteps[i]);
}

INSTANTIATE_TEST_SUITE_P(Slices, EveryKindOfStep, ::testing::Range(std::size_t{0}, kStepSlices));

// Undoing and redoing an edit under the disc or a new feature on it rebuilds the disc's features
// and the lid's part, which a mate places on the disc's part; only those two bodies get a new mesh
// (a full regeneration rebuilds every feature and meshes all three bodies).
TEST_F(StepPumpTest, FeatureStepsRebuildOnlyWhatTheyReach) {
  struct Case {
    const char* statement;
    std::uint32_t undone, redone;  // features the pump after each rebuilds
  };
  const Case cases[] = {
      {"positions $t $tc (41, 0)", 4, 4},                          // the disc's sketch and pad, the lid's
      {"extrude profile ($t, 0) distance \"2\" join $d", 2, 3},  // the lid's; then the new pad too
      {"suppress $d on", 3, 2},                                    // the pad and the lid's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    dk_engine_destroy(e);
    ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK);
    const std::string script = std::string(kModel) + "!pump\nbegin_group\n" + c.statement + "\nend_group\n";
    ASSERT_EQ(dk_engine_run_script(e, script.c_str(), nullptr), DK_STATUS_OK) << dk_engine_last_error(e);
    dk_engine_pump(e);
    drain();
    for (const bool undo : {true, false}) {
      SCOPED_TRACE(undo ? "undone" : "redone");
      ASSERT_EQ(undo ? dk_engine_undo(e) : dk_engine_redo(e), DK_STATUS_OK);
      EXPECT_EQ(dk_engine_pump(e), undo ? c.undone : c.redone);
      std::size_t meshes = 0;
      for (const Ev& event : drain()) meshes += event.kind == DK_EVENT_MESH ? 1 : 0;
      EXPECT_LE(meshes, 2u);
    }
  }
}

TEST_F(StepPumpTest, SymbolStepsRebuildWhatTheyReach) {
  std::vector<Id> heights;
  for (int k = 0; k < 3; ++k) {
    doc::Command h(doc::CommandKind::CreateParameter);
    h.name = "h" + std::to_string(k);
    h.expression = std::to_string(4 + k) + " mm";
    heights.push_back(apply(h));
    const Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
    apply(doc::testing::addRectangle(sketch, 20.0 * k, 0, "10", "10"));
    apply(extrudeOf(sketch, h.name));
  }
  doc::Command spare(doc::CommandKind::CreateParameter);
  spare.name = "spare";
  spare.expression = "1 mm";
  const Id unused = apply(spare);
  doc::Command dimension(doc::CommandKind::CreateDimension);
  dimension.expression = "h1 * 2";
  const Id dim = apply(dimension);
  pumpAndCompare("built");

  auto command = [](doc::CommandKind kind, Id subject, const char* name, const char* expression) {
    doc::Command c(kind);
    c.subject = subject;
    c.name = name;
    c.expression = expression;
    return c;
  };
  const std::vector<doc::Command> steps = {
      command(doc::CommandKind::SetParameterExpression, heights[1], "", "9 mm"),
      command(doc::CommandKind::SetParameterExpression, heights[0], "", "h2 + 1 mm"),
      command(doc::CommandKind::RenameParameter, heights[2], "tall", ""),
      command(doc::CommandKind::CreateParameter, kNoId, "fresh", "h1 + 1 mm"),
      command(doc::CommandKind::CreateDimension, kNoId, "", "h0 / 2"),
      command(doc::CommandKind::SetDimensionExpression, dim, "", "3 mm"),
      command(doc::CommandKind::DeleteParameter, unused, "", ""),
      command(doc::CommandKind::DeleteDimension, dim, "", ""),
  };
  for (const doc::Command& c : steps) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    apply(c);
    pumpAndCompare("applied");
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    pumpAndCompare("undone");
    ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
    pumpAndCompare("redone");
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    pumpAndCompare("undone again");
  }
  // A symbol step marks only the pad that uses the symbol.
  apply(command(doc::CommandKind::SetParameterExpression, heights[1], "", "7 mm"));
  dk_engine_pump(e);
  drain();
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  EXPECT_EQ(d().dirtyFeatures.size(), 1u);
}


// A block, a roof above it that a suppressed move can lift, and every kind of feature that reads
// a face of the roof: a midplane, a canvas, a column that stops at its underside, a mate seated
// on its top and a mirror about its underside. `{image}` stands for a stored image.
constexpr const char* kFaceReaders = R"(dcmd 1
sketch on XY -> $s
rect $s at (0, 0) width "40" height "20"
extrude profile ($s, 0) distance "10" -> $b
plane on XY offset "0" "0" "30" rotate "0" "0" "0" -> $pl
sketch on $pl -> $r
rect $r at (0, 0) width "40" height "20"
extrude profile ($r, 0) distance "5" -> $roof
move $roof offset "0" "0" "10" rotate "0" "0" "0" -> $mv
suppress $mv on
part -> $part2 $xy2
activate part $part2
sketch on $xy2 -> $s2
rect $s2 at (0, 0) width "6" height "4"
extrude profile ($s2, 0) distance "2" -> $lid
activate part 4
!pump
plane between XY and face ($roof, facing (0, 0, -1)) -> $mid
canvas asset "{image}" on face ($roof, facing (0, 0, -1)) width "20" -> $cv
sketch on face ($b, facing (0, 0, 1)) -> $t
circle $t at (20, 10) radius "3"
extrude profile ($t, 0) to face ($roof, facing (0, 0, -1)) join $b -> $col
sketch on XY -> $k
circle $k at (60, 10) radius "3"
extrude profile ($k, 0) distance "4" -> $peg
mirror body $peg about face ($roof, facing (0, 0, -1)) -> $mir
mate face ($lid, facing (0, 0, -1)) to face ($roof, facing (0, 0, 1)) -> $m
)";

// Every pump of edits upstream of the face readers, and of their undoing and redoing, leaves what
// a fresh load of the saved document regenerates: the readers follow the roof when it moves and
// fail when it is switched off.
TEST_F(StepPumpTest, FaceReadersFollowTheBodyTheyRead) {
  const std::string bytes = "image bytes";
  char image[65] = {};
  ASSERT_EQ(dk_engine_put_image(e, bytes.data(), bytes.size(), image), DK_STATUS_OK);
  const std::string model = replaced(kFaceReaders, "{image}", image);
  std::int32_t line = 0;
  ASSERT_EQ(dk_engine_run_script(e, model.c_str(), &line), DK_STATUS_OK) << dk_engine_last_error(e) << " at " << line;
  pumpAndCompareWithLoad("built");

  // The lift, the roof, the block and the lid, switched off or on.
  const char* edits[] = {"Move1 off", "Extrude2 on", "Move1 on", "Extrude2 off", "Extrude1 on", "Extrude1 off",
                         "Extrude3 on", "Extrude3 off"};
  auto run = [&](const std::string& edit) {
    const std::size_t space = edit.rfind(' ');
    const doc::Feature* f = featureNamed(edit.substr(0, space));
    ASSERT_NE(f, nullptr) << edit;
    std::string script = "dcmd 1\nsuppress " + std::to_string(f->id) + edit.substr(space) + "\n";
    if (f->part != kDefaultPartId) {
      script = "dcmd 1\nactivate part " + std::to_string(f->part) + "\n" + script.substr(7) + "activate part 4\n";
    }
    ASSERT_EQ(dk_engine_run_script(e, script.c_str(), &line), DK_STATUS_OK) << dk_engine_last_error(e);
  };
  // Each edit alone, undone and redone.
  for (const char* edit : edits) {
    SCOPED_TRACE(edit);
    run(edit);
    pumpAndCompareWithLoad("applied");
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    pumpAndCompareWithLoad("undone");
    ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
    pumpAndCompareWithLoad("redone");
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    pumpAndCompareWithLoad("undone again");
  }
  // Generated sequences of the same edits, undos and redos, each step pumped.
  std::mt19937 random(47);
  for (int step = 0; step < 16; ++step) {
    const std::size_t pick = random() % (std::size(edits) + 2);
    SCOPED_TRACE(step);
    if (pick == std::size(edits)) {
      dk_engine_undo(e);
    } else if (pick == std::size(edits) + 1) {
      dk_engine_redo(e);
    } else {
      run(edits[pick]);
    }
    pumpAndCompareWithLoad(pick < std::size(edits) ? edits[pick] : "undo or redo");
  }
}

// With the roof lifted the column reaches it; with the roof switched off every reader of its
// faces fails, the mate with the others, and the lid is left at its part's own frame.
TEST_F(StepPumpTest, ReadersOfAVanishedFaceFail) {
  const std::string bytes = "image bytes";
  char image[65] = {};
  ASSERT_EQ(dk_engine_put_image(e, bytes.data(), bytes.size(), image), DK_STATUS_OK);
  const std::string model = replaced(kFaceReaders, "{image}", image) + "!pump\nsuppress $mv off\n!pump\n" +
                            "!assert bbox $b ~= (40, 20, 40)\nsuppress $roof on\n!pump\n";
  std::int32_t line = 0;
  ASSERT_EQ(dk_engine_run_script(e, model.c_str(), &line), DK_STATUS_OK) << dk_engine_last_error(e) << " at " << line;
  const char* gone = "the face this sketch was drawn on is gone";
  for (const char* name : {"Plane2", "Canvas1", "Extrude4", "Mirror1"}) {
    const doc::Feature* f = featureNamed(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->state, doc::FeatureState::failed) << name;
  }
  ASSERT_EQ(d().relations.size(), 1u);
  EXPECT_EQ(doc::relationState(d().relations[0]), doc::RelationState::failed);
  EXPECT_EQ(d().relations[0].failure, gone);
  const auto placed = d().partFrame(d().parts[1].id);
  ASSERT_TRUE(placed);
  EXPECT_NEAR(placed->origin[2], 0.0, 1e-9);
}


}  // namespace
}  // namespace dulko::capi::testing
