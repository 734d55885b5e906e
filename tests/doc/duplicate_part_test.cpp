// Duplicate part: every id that belonged to the source part minted anew, references and dimension
// texts pointing into the copy and never back, a failure half-way leaving the document as it was,
// and the walk over every id a feature or reference holds.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "doc/model/id_walk.h"
#include "doc/commands/interpreter.h"
#include "part_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using testing::DocBuilder;
using testing::mustApply;
using testing::onPart;
using testing::PartsDoc;
using testing::refused;
using testing::roundTrip;

Command duplicating(Id part) { return onPart(CommandKind::DuplicatePart, part); }

// Every id the part owns: its planes, its features' own ids, items and dimensions, its frame.
std::unordered_set<Id> ownedIds(const Document& d, Id partId) {
  // The part must exist in d, because the lookup result is dereferenced without a check.
  const Part& p = *d.part(partId);
  std::vector<Id> ids = {p.planeXY, p.planeXZ, p.planeYZ, p.offsetX, p.offsetY,
                         p.offsetZ, p.rotateX, p.rotateY, p.rotateZ};
  for (const Feature& f : d.features) {
    if (f.part != partId) continue;
    // The two calls append to one list: first the ids minted for the feature and its items, then
    // the dimensions it owns. Overlaps do no harm, since the set below folds them.
    collectMinted(f, ids);
    f.collectOwnedDimensions(ids);
  }
  std::unordered_set<Id> set(ids.begin(), ids.end());
  // An id slot left unset holds kNoId. Kept in the set, it would make an equally unset slot in a
  // copy look like a leak from the source part.
  set.erase(kNoId);
  return set;
}

FaceIdentity faceOf(Id maker, FaceRole role, std::vector<Id> entities) {
  FaceIdentity f;
  f.maker = maker;
  f.role = role;
  f.entities = std::move(entities);
  return f;
}

// Part 1 holds, besides its imported body, a sketch of a square, a circle with a driving radius
// r, a distance defined as 2 * r and a text; extrudes of it (one joining its own body, one a body
// of part 0); a fillet and a shell on the extrude; a datum plane and a sketch on it; a frame whose
// second offset is twice its first. A parameter outside the part is used by the extrude.
struct SourcePart {
  // Members initialise in declaration order, and d, b and part all read from t, so t has to stay
  // first. d and b are references into this object's own t.
  PartsDoc t{2};
  Document& d = t.d;
  DocBuilder& b = t.b;
  Id part = t.parts[1];
  Id sketch = 0, circle = 0, radius = 0, twice = 0, text = 0, extrude = 0, joinOwn = 0, joinOther = 0;
  Id fillet = 0, shell = 0, plane = 0, planeSketch = 0, thick = 0;
  std::vector<Id> lines;

  SourcePart() {
    // Created before the part is activated and owned by no part, so a copy of the part must go on
    // using this same parameter instead of minting its own.
    thick = mustApply(d, testing::createParameter("thick", "2 mm")).id;
    mustApply(d, onPart(CommandKind::ActivatePart, part));
    // The frame is set twice because the second offset refers to the first by name, and that name
    // exists only once the first command has made the dimension. The final frame has offsets 1 mm,
    // 2 mm and 0 mm.
    mustApply(d, testing::partFrame(part, {"1 mm", "0 mm", "0 mm", "0 deg", "0 deg", "0 deg"}));
    const std::string offsetX = d.symbols.nameOf(d.part(part)->offsetX);
    mustApply(d, testing::partFrame(part, {"1 mm", offsetX + " * 2", "0 mm", "0 deg", "0 deg", "0 deg"}));

    sketch = b.sketch(d.part(part)->planeXY);
    lines = b.rect(sketch, 0, 0, 10, 10);
    circle = b.circle(sketch, 5, 5, 2);
    Sketch& s = b.sk(sketch);
    radius = *d.symbols.addDimension("2 mm", expr::Unit::Length);
    s.circles.back().radius = radius;
    // A dimension whose text names another dimension of the same part: 2 * 2 mm. Copying the text
    // unchanged would tie the copy to the source's radius.
    twice = *d.symbols.addDimension("2 * " + d.symbols.nameOf(radius), expr::Unit::Length);
    s.distances.push_back({twice, s.points[3].id, s.points[4].id});
    SketchText label;
    label.id = b.mint();
    label.anchor = s.points[3].id;
    label.text = "ab";
    label.glyphs = {b.mint(), b.mint()};
    label.height = *d.symbols.addDimension("5 mm", expr::Unit::Length);
    label.angle = *d.symbols.addDimension("0 deg", expr::Unit::Angle);
    s.texts.push_back(label);
    text = label.id;
    s.constraints.push_back({b.mint(), ConstraintKind::horizontal, lines[0]});
    // Solver results written by hand to values a fresh sketch would not have. The first test can
    // then tell a copy whose results were reset from one that carried them over.
    s.dof = 3;
    s.solveMessage = "solved";
    s.freeEntities = {circle};
    s.freedomSignature = 7;

    const std::string r = d.symbols.nameOf(radius);
    // The distance mixes both kinds of name, the outside parameter and the part's own radius, so 2
    // mm + 2 mm. In a copy only the second name may change.
    extrude = mustApply(d, testing::extrudeCommand({testing::profile(sketch)}, "thick + " + r)).id;
    // The two joins differ in their target: one adds to the extrude of this part, the other to a
    // body of part 0. Duplicating must redirect the first and leave the second alone.
    joinOwn = b.extrude({testing::profile(sketch)}, ExtrudeOp::join, {extrude});
    joinOther = b.extrude({testing::profile(sketch)}, ExtrudeOp::join, {t.bodies[0]});
    // One feature is suppressed and another is failed with a message, because a copy is expected
    // to keep the first property and drop the second.
    d.findFeature(joinOther)->suppressed = true;
    d.findFeature(joinOwn)->state = FeatureState::failed;
    d.findFeature(joinOwn)->failure = "lost";

    BevelPayload bevel;
    Ref edge = wholeFeatureRef(extrude);
    edge.selector = Selector::edgeIndex;
    // The edge is named by the two faces that meet there. Both have the extrude as maker, and the
    // wall also names a sketch line, so ids of the part sit several levels deep inside the
    // reference.
    edge.edge.a = faceOf(extrude, FaceRole::wall, {lines[0]});
    edge.edge.b = faceOf(extrude, FaceRole::endCap, {});
    bevel.edges = {edge};
    bevel.flats = {b.mint()};
    bevel.size = *d.symbols.addDimension("1 mm", expr::Unit::Length);
    fillet = b.feature(FeatureKind::fillet, bevel);

    ShellPayload hollow;
    Ref top = testing::facePick(extrude, 0);
    top.face = faceOf(extrude, FaceRole::endCap, {});
    // The step records that the face passed through the fillet. This puts a feature id inside the
    // face's history, a place that a remap of anchors and makers alone would miss.
    top.face.steps = {{NameStepKind::shell, fillet, 0, 0}};
    hollow.faces = {top};
    hollow.thickness = *d.symbols.addDimension("thick / 2", expr::Unit::Length);
    shell = b.feature(FeatureKind::shell, hollow);

    PlanePayload datum;
    // The datum hangs on one of the part's own planes and the next sketch hangs on the datum,
    // giving a chain of two references that both have to move to the copy.
    datum.parent = d.part(part)->planeXZ;
    datum.offsetZ = *d.symbols.addDimension("3 mm", expr::Unit::Length);
    plane = b.feature(FeatureKind::plane, datum);
    planeSketch = b.sketch(plane);

    // Another part is made active again, so the first test can show that duplicating does not
    // switch the active part to the source or to the copy.
    mustApply(d, onPart(CommandKind::ActivatePart, kDefaultPartId));
  }

  template <class P>
  const P& payload(Id feature) const {
    return std::get<P>(d.feature(feature)->payload);
  }
};

TEST(DuplicatePart, CopiesEveryFeatureIntoANewPart) {
  SourcePart s;
  Document& d = s.d;
  // Everything about the source is captured before the command runs. The features are copied by
  // value because the command adds to the document's feature list.
  const std::unordered_set<Id> owned = ownedIds(d, s.part);
  std::vector<Feature> sources;
  for (const Feature& f : d.features) {
    if (f.part == s.part) sources.push_back(f);
  }
  // Imported body, sketch, three extrudes, fillet, shell, plane and the sketch on it.
  ASSERT_EQ(sources.size(), 9u);
  const NameCounters names = d.counters;

  const CommandRecord record = roundTrip(d, duplicating(s.part));
  const Part& copy = d.parts.back();
  EXPECT_EQ(record.mintedName, "Part 3");
  EXPECT_EQ(copy.name, "Part 3");
  EXPECT_EQ(d.activePart, kDefaultPartId);
  // The minted ids have a fixed layout: the part at 0, its three planes at 1 to 3, then one id per
  // feature in source order, here at 4 to 12. Ids of items and dimensions follow, and the frame's
  // come at the end.
  ASSERT_GE(record.mintedIds.size(), 4 + sources.size());
  EXPECT_EQ(record.mintedIds[0], copy.id);
  EXPECT_EQ((std::vector<Id>{copy.planeXY, copy.planeXZ, copy.planeYZ}),
            std::vector<Id>(record.mintedIds.begin() + 1, record.mintedIds.begin() + 4));
  EXPECT_EQ(record.inverse.kind, InverseKind::RemoveDuplicate);
  EXPECT_EQ(record.inverse.subject, copy.id);
  // Undo has to remove exactly the symbols the command created, so both lists must have the same
  // length.
  EXPECT_EQ(record.inverse.createdSymbols.size(), record.mintedSymbolNames.size());

  // The copies stand at the end, in the source's order, under the next default names.
  ASSERT_EQ(d.features.size(), 2 * sources.size() + 1);  // part 0 holds its imported body
  // Maps each source feature to its copy, so the checks after the loop can follow a reference from
  // one side to the other.
  std::map<Id, Id> twin;
  for (std::size_t j = 0; j < sources.size(); ++j) {
    // Counts back from the end: with 19 features and 9 sources, the first copy is at index 10.
    const Feature& c = d.features[d.features.size() - sources.size() + j];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.id, record.mintedIds[4 + j]);
    EXPECT_EQ(c.kind, sources[j].kind);
    EXPECT_EQ(c.part, copy.id);
    EXPECT_EQ(c.name, record.mintedFeatureNames[j]);
    // The copy of the failed join starts out ok with no message, while the suppressed join stays
    // suppressed.
    EXPECT_EQ(c.state, FeatureState::ok);
    EXPECT_TRUE(c.failure.empty());
    EXPECT_EQ(c.suppressed, sources[j].suppressed);
    twin[sources[j].id] = c.id;
    // Never an id of the source part, in the feature or in its dimensions' texts.
    Feature probe = c;
    forEachId(probe, [&](Id& id) { EXPECT_FALSE(owned.contains(id)) << id; });
    std::vector<Id> dims;
    c.collectOwnedDimensions(dims);
    for (Id dim : dims) {
      ASSERT_NE(d.symbols.find(dim), nullptr);
      // A dimension can be newly minted and still name an old one in its expression, which the
      // walk over the feature's own ids would not show.
      for (Id used : d.symbols.find(dim)->expression.refs) EXPECT_FALSE(owned.contains(used)) << used;
    }
  }
  // Numbering runs on per kind across the whole document. The source part took two sketch names,
  // so its copies become 3 and 4; the three extrudes take 4 to 6.
  EXPECT_EQ(record.mintedFeatureNames,
            (std::vector<std::string>{"Import3", "Sketch3", "Extrude4", "Extrude5", "Extrude6", "Fillet2", "Shell2",
                                      "Plane2", "Sketch4"}));
  EXPECT_EQ(d.counters.part, names.part + 1);

  // References land on the copies, or stay on what lies outside the part.
  const auto& sketchCopy = *d.feature(twin[s.sketch])->sketch();
  EXPECT_EQ(sketchCopy.plane, copy.planeXY);
  // The source held 3, "solved", its circle and 7. Carrying these over would also leave a source
  // id in freeEntities, so the copy goes back to the unsolved values.
  EXPECT_EQ(sketchCopy.dof, -1);
  EXPECT_TRUE(sketchCopy.freeEntities.empty());
  EXPECT_TRUE(sketchCopy.solveMessage.empty());
  EXPECT_EQ(sketchCopy.freedomSignature, 0u);
  EXPECT_EQ(d.feature(twin[s.planeSketch])->sketch()->plane, twin[s.plane]);
  EXPECT_EQ(std::get<PlanePayload>(d.feature(twin[s.plane])->payload).parent, copy.planeXZ);
  const auto& extrudeCopy = std::get<ExtrudePayload>(d.feature(twin[s.extrude])->payload);
  EXPECT_EQ(extrudeCopy.profiles[0].anchor, twin[s.sketch]);
  // The profile must name lines of the copied sketch. An anchor on the right sketch is not enough
  // if the entities inside still belong to the source.
  std::set<Id> copyLines;
  for (const SketchLine& l : sketchCopy.lines) copyLines.insert(l.id);
  for (Id e : extrudeCopy.profiles[0].profileEntities) EXPECT_TRUE(copyLines.contains(e)) << e;
  // The target inside the part moves to the copied extrude; the one in part 0 keeps its original
  // id.
  EXPECT_EQ(std::get<ExtrudePayload>(d.feature(twin[s.joinOwn])->payload).targets[0].anchor, twin[s.extrude]);
  EXPECT_EQ(std::get<ExtrudePayload>(d.feature(twin[s.joinOther])->payload).targets[0].anchor, s.t.bodies[0]);
  const auto& bevelCopy = std::get<BevelPayload>(d.feature(twin[s.fillet])->payload);
  EXPECT_EQ(bevelCopy.edges[0].edge.a.maker, twin[s.extrude]);
  EXPECT_EQ(bevelCopy.edges[0].edge.b.maker, twin[s.extrude]);
  const auto& shellCopy = std::get<ShellPayload>(d.feature(twin[s.shell])->payload);
  EXPECT_EQ(shellCopy.faces[0].anchor, twin[s.extrude]);
  EXPECT_EQ(shellCopy.faces[0].face.steps[0].feature, twin[s.fillet]);

  // Dimension texts name the copies of the part's dimensions and keep naming the parameter.
  const auto text = [&](Id dim) { return d.symbols.renderDefinition(dim); };
  const auto name = [&](Id dim) { return d.symbols.nameOf(dim); };
  const Id radiusCopy = sketchCopy.circles.back().radius;
  EXPECT_EQ(text(radiusCopy), "2 mm");
  EXPECT_EQ(text(sketchCopy.distances[0].dimension), "2 * " + name(radiusCopy));
  EXPECT_EQ(text(extrudeCopy.distance), "thick + " + name(radiusCopy));
  // No name of the part occurs in this text, so it comes out unchanged.
  EXPECT_EQ(text(shellCopy.thickness), "thick / 2");
  EXPECT_EQ(text(copy.offsetY), name(copy.offsetX) + " * 2");
  EXPECT_EQ(text(copy.rotateZ), "0 deg");
  // Zero looks the same in either unit, so the unit is checked separately to show that an angle is
  // not copied as a length.
  EXPECT_EQ(d.symbols.find(copy.rotateZ)->unit, expr::Unit::Angle);
  // The frame's six copies are minted last.
  EXPECT_EQ(std::vector<Id>(record.mintedIds.end() - 6, record.mintedIds.end()),
            (std::vector<Id>{copy.offsetX, copy.offsetY, copy.offsetZ, copy.rotateX, copy.rotateY, copy.rotateZ}));
}

TEST(DuplicatePart, AnEmptyPartAndTheDefaultPart) {
  Document d;
  mustApply(d, Command(CommandKind::CreatePart));
  const std::size_t symbols = d.symbols.size();
  const CommandRecord empty = roundTrip(d, duplicating(d.parts[1].id));
  // One id for the part and three for its planes. With no features and no frame there is no
  // dimension to copy, so the symbol table does not grow.
  EXPECT_EQ(empty.mintedIds.size(), 4u);
  EXPECT_TRUE(empty.inverse.createdSymbols.empty());
  EXPECT_FALSE(d.parts.back().hasFrame());
  EXPECT_EQ(d.symbols.size(), symbols);

  DocBuilder b{d};
  // The default part's planes have fixed ids. Its copy still gets planes of its own, and the
  // sketch must move from the fixed plane to the new one.
  const Id sketch = b.sketch(kOriginPlaneYZ);
  roundTrip(d, duplicating(kDefaultPartId));
  EXPECT_EQ(d.features.back().sketch()->plane, d.parts.back().planeYZ);
  EXPECT_NE(d.features.back().id, sketch);
  EXPECT_TRUE(refused(d, duplicating(999999), Document::notFound("part")));
}

// A dimension missing half-way: the copies made so far go again, names and counters stay, and
// only the drawn ids stay drawn.
TEST(DuplicatePart, AFailureHalfWayLeavesTheDocumentAsItWas) {
  SourcePart s;
  // The plane is the eighth of the nine features, so several with dimensions of their own stand
  // before the broken one.
  std::get<PlanePayload>(s.d.findFeature(s.plane)->payload).offsetX = 999999;
  const Id next = s.d.nextId;
  const std::uint32_t dimensions = s.d.symbols.nextDimensionNumber();
  EXPECT_TRUE(refused(s.d, duplicating(s.part),
                      makeError(ErrorCode::NotFound, "the part names a dimension that does not exist")));
  // Both counters having advanced shows that the command had begun to copy when it failed. A
  // refusal before any work would leave them where they were.
  EXPECT_GT(s.d.nextId, next);
  EXPECT_GT(s.d.symbols.nextDimensionNumber(), dimensions);
}

// Ids of every payload kind set to distinct values, then cleared through the walk: what is left
// must be the payload with no ids at all, so no id member is missed.
TEST(ForEachId, VisitsEveryIdOfEveryPayloadKind) {
  // Starts at 1 because 0 means no id. All the builders below share this counter, so each value
  // occurs in one slot only.
  Id next = 1;
  // Uses 11 ids a call and fills the nested places too: profile entities, face entities and
  // history steps. In the sketch below the plane gets 1, this reference 2 to 12 and the origin 13.
  const auto ref = [&next] {
    Ref r;
    r.anchor = next++;
    r.profileEntities = {next++, next++};
    r.face.maker = next++;
    r.face.entities = {next++};
    r.face.steps = {{NameStepKind::shell, next++, 3, 4}};
    r.edge.a.maker = next++;
    r.edge.a.steps = {{NameStepKind::shell, next++, 0, 0}};
    r.edge.b.maker = next++;
    r.edge.b.entities = {next++, next++};
    return r;
  };
  // The walk overwrites ids but removes no elements, so the lists keep their lengths and the plain
  // numbers 3 and 4 stay as they were.
  const auto cleared = [] {
    Ref r;
    r.profileEntities = {0, 0};
    r.face.entities = {0};
    r.face.steps = {{NameStepKind::shell, 0, 3, 4}};
    r.edge.a.steps = {{NameStepKind::shell, 0, 0, 0}};
    r.edge.b.entities = {0, 0};
    return r;
  };
  const auto id = [&next] { return next++; };

  Sketch sketch;
  sketch.plane = id();
  sketch.face = ref();
  sketch.origin = id();
  sketch.xAxis = id();
  sketch.yAxis = id();
  sketch.points = {{id(), 1, 2, false, false}};
  sketch.lines = {{id(), id(), id(), false, false}};
  sketch.arcs = {{id(), id(), id(), id(), false}};
  sketch.circles = {{id(), id(), id(), 4, false}};
  sketch.cubics = {{id(), id(), id(), id(), id(), false}};
  SketchText text;
  text.id = id();
  text.anchor = id();
  text.height = id();
  text.angle = id();
  text.glyphs = {id(), id()};
  sketch.texts = {text};
  sketch.constraints = {{id(), ConstraintKind::symmetric, id(), id(), id()}};
  sketch.distances = {{id(), id(), id()}};
  sketch.angles = {{id(), id(), id()}};
  Sketch emptySketch;
  emptySketch.face = cleared();
  emptySketch.points = {{0, 1, 2, false, false}};
  emptySketch.lines = {{}};
  emptySketch.arcs = {{}};
  // The 4 is not an id, so it must survive the walk, like the point coordinates above.
  emptySketch.circles = {{0, 0, 0, 4, false}};
  emptySketch.cubics = {{}};
  SketchText emptyText;
  emptyText.glyphs = {0, 0};
  emptySketch.texts = {emptyText};
  emptySketch.constraints = {{0, ConstraintKind::symmetric, 0, 0, 0}};
  emptySketch.distances = {{}};
  emptySketch.angles = {{}};

  // Payloads are filled by position. A new id member has to be added to both the full and the
  // cleared value: left out of both, it would be unset on each side and the comparison could not
  // notice that the walk skips it.
  ExtrudePayload extrude{{ref()},
                         id(),
                         id(),
                         ExtrudeDirection::twoSides,
                         ExtrudeExtent::toObject,
                         ExtrudeExtent::distance,
                         ref(),
                         ref(),
                         true,
                         ExtrudeOp::join,
                         {ref()}};
  ExtrudePayload noExtrude{{cleared()},
                           0,
                           0,
                           ExtrudeDirection::twoSides,
                           ExtrudeExtent::toObject,
                           ExtrudeExtent::distance,
                           cleared(),
                           cleared(),
                           true,
                           ExtrudeOp::join,
                           {cleared()}};
  PlanePayload plane{PlaneKind::alongPath, id(), id(), id(), id(), id(), id(), id(), ref(), true, id(), id(),
                     {ref(), ref()}};
  PlanePayload noPlane{PlaneKind::alongPath, 0, 0, 0, 0, 0, 0, 0, cleared(), true, 0, 0, {cleared(), cleared()}};
  RevolvePayload revolve{{ref()}, ref(), id(), ExtrudeOp::cut, {ref()}};
  RevolvePayload noRevolve{{cleared()}, cleared(), 0, ExtrudeOp::cut, {cleared()}};
  BevelPayload bevel{{ref()}, {id(), id()}, id()};
  BevelPayload noBevel{{cleared()}, {0, 0}, 0};
  CombinePayload combine{ExtrudeOp::cut, {ref(), ref()}};
  CombinePayload noCombine{ExtrudeOp::cut, {cleared(), cleared()}};
  ShellPayload shell{{ref()}, id()};
  ShellPayload noShell{{cleared()}, 0};
  TransformPayload move{{ref()}, id(), id(), id(), id(), id(), id(), {ref()}};
  TransformPayload noMove{{cleared()}, 0, 0, 0, 0, 0, 0, {cleared()}};
  PatternPayload pattern{{ref()}, {ref()}, true, true, id(), id(), id(), id(), id(), id(), id(), id(), ref(), id()};
  PatternPayload noPattern{{cleared()}, {cleared()}, true, true, 0, 0, 0, 0, 0, 0, 0, 0, cleared(), 0};
  ImportPayload imported{"s", "t", "f", {ref()}};
  ImportPayload noImported{"s", "t", "f", {cleared()}};
  SweepPayload sweep{{ref()}, ref(), ExtrudeOp::join, {ref()}};
  SweepPayload noSweep{{cleared()}, cleared(), ExtrudeOp::join, {cleared()}};
  ThreadPayload thread{{ref()}, id(), id(), id(), true, true};
  ThreadPayload noThread{{cleared()}, 0, 0, 0, true, true};
  MirrorPayload mirror{{ref()}, {ref()}, true, true, ref(), ExtrudeOp::join};
  MirrorPayload noMirror{{cleared()}, {cleared()}, true, true, cleared(), ExtrudeOp::join};
  CanvasPayload canvas{"i", "f", id(), ref(), id(), id(), id(), id(), id()};
  CanvasPayload noCanvas{"i", "f", 0, cleared(), 0, 0, 0, 0, 0};
  RemovePayload remove{{ref()}};
  RemovePayload noRemove{{cleared()}};

  const std::pair<Payload, Payload> cases[] = {
      {sketch, emptySketch}, {extrude, noExtrude}, {plane, noPlane},   {revolve, noRevolve}, {bevel, noBevel},
      {combine, noCombine},  {shell, noShell},     {move, noMove},     {pattern, noPattern}, {imported, noImported},
      {sweep, noSweep},      {thread, noThread},   {mirror, noMirror}, {canvas, noCanvas},   {remove, noRemove},
  };
  // Shared by all the cases, since the ids are distinct across payload kinds as well.
  std::set<Id> seen;
  for (const auto& [full, empty] : cases) {
    SCOPED_TRACE(full.index());
    Feature f;
    f.id = id();
    // The owning part is not among the ids the walk visits, so 77 must still be there afterwards.
    f.part = 77;
    f.payload = full;
    forEachId(f, [&seen](Id& v) {
      // Two slots with one id fail here. A slot visited twice already holds kNoId the second time,
      // which adds an extra value and breaks the final count.
      EXPECT_TRUE(seen.insert(v).second) << "visited twice: " << v;
      v = kNoId;
    });
    Feature expected;
    expected.part = 77;
    expected.payload = empty;
    EXPECT_EQ(f, expected);
  }
  // The counter started at 1, so after n ids it stands at n + 1. A smaller set means that the walk
  // skipped a slot.
  EXPECT_EQ(seen.size(), next - 1);  // every id handed out, each once
}

}  // namespace
}  // namespace dulko::doc
