// Fillet, chamfer, shell, combine, move, copy and remove; patterns and mirror with the bodies
// their copies land in; import, paste and canvas with and without an asset library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/commands/interpreter.h"
#include "feature_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using expr::Unit;
using testing::assetCommand;
using testing::DocBuilder;
using testing::extrudeCommand;
using testing::FeatureDoc;
using testing::kImage;
using testing::kShape;
using testing::kSixZeros;
using testing::moveCommand;
using testing::mustApply;
using testing::onBody;
using testing::profile;
using testing::refused;
using testing::roundTrip;
using testing::seedsCommand;

// Gives the names of the newest features, oldest of them first. last must not exceed the number of
// features, because the unsigned subtraction would wrap round.
std::vector<std::string> names(const Document& d, std::size_t last) {
  std::vector<std::string> out;
  for (std::size_t i = d.features.size() - last; i < d.features.size(); ++i) out.push_back(d.features[i].name);
  return out;
}

// --- Fillet, chamfer, shell ---

Command withPlane() {
  // A datum plane on XY with all six placement texts zero. It serves as a feature that exists but
  // is not a body.
  Command c = testing::withTexts(CommandKind::CreatePlane, kSixZeros);
  c.plane = kOriginPlaneXY;
  return c;
}

// Most rows carry a second fault behind the expected one, so the error that comes back shows which
// check runs first. The first row, for instance, has both an unknown body and no edges, and the
// missing edges win.
TEST(Bevel, RefusalsInOrder) {
  for (CommandKind kind : {CommandKind::CreateFillet, CommandKind::CreateChamfer}) {
    const bool fillet = kind == CommandKind::CreateFillet;
    SCOPED_TRACE(fillet ? "fillet" : "chamfer");
    FeatureDoc t;
    // Makes Extrude3 in 'Part 2'. The row that uses it also picks edge 0 twice, which shows that
    // the part is checked before the picks.
    const Id foreign = t.foreignBody();
    t.d.findFeature(t.sketch)->label = "Outline";  // the minted name is quoted all the same
    const Id plane = mustApply(t.d, withPlane()).id;
    const struct {
      Command command;
      Error error;
    } cases[] = {
        {onBody(kind, 999999, {}, {"1"}),
         makeError(ErrorCode::InvalidArgument,
                   fillet ? "a fillet rounds at least one edge" : "a chamfer bevels at least one edge")},
        {onBody(kind, 999999, {0}, {"1"}), makeError(ErrorCode::NotFound, "no such body")},
        {onBody(kind, t.sketch, {0}, {"1"}), makeError(ErrorCode::WrongFeatureKind, "'Sketch1' is not a body")},
        {onBody(kind, plane, {0}, {"1"}), makeError(ErrorCode::WrongFeatureKind, "'Plane1' is not a body")},
        {onBody(kind, foreign, {0, 0}, {"1"}),
         makeError(ErrorCode::InvalidArgument, "'Extrude3' belongs to part 'Part 2' — activate that part first")},
        {onBody(kind, t.box, {0, 1, 0}, {"1", "2"}), makeError(ErrorCode::InvalidArgument, "that edge is picked twice")},
        // Texts are compared as written, not by value.
        {onBody(kind, t.box, {0, 1, 2}, {"2", "2", "2 "}),
         makeError(ErrorCode::InvalidArgument, fillet ? "every edge of a fillet takes the same radius"
                                                      : "every edge of a chamfer takes the same distance")},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(k.error.message);
      EXPECT_TRUE(refused(t.d, k.command, k.error));
    }
    // The rows above were all settled from the command and the document, without asking for
    // geometry. The picks that follow do need the oracle.
    EXPECT_EQ(t.oracle.calls, 0);
    // Edge 0 is fine and edge 3 exists without a lasting name, so the refusal comes from the
    // second pick.
    EXPECT_TRUE(refused(t.d, onBody(kind, t.box, {0, 3}, {"1", "1"}), ErrorCode::InvalidArgument,
                        fillet ? "that edge has no stable identity to round"
                               : "that edge has no stable identity to bevel"));
    // Cut down to 32 bits, 1 << 40 would become 0 and land on the first edge. It has to be refused
    // as a number that no edge has.
    EXPECT_TRUE(refused(t.d, onBody(kind, t.box, {0, Id{1} << 40}, {"1", "1"}), ErrorCode::NotFound, "no such edge"));
    // An empty size meets the compiler only after every edge was picked.
    const int asked = t.oracle.calls;
    EXPECT_TRUE(refused(t.d, onBody(kind, t.box, {0, 1}, {"", ""}), testing::expressionError("", Unit::Length)));
    // The count has to grow: it proves that the edges were looked up before the empty text was
    // refused.
    EXPECT_GT(t.oracle.calls, asked);
  }
}

TEST(Bevel, FlatsAreMintedAfterTheSizeAndReplayed) {
  FeatureDoc t;
  // Picked out of order on purpose, so the checks can tell whether the stored edges follow the
  // picks or get sorted.
  Command c = onBody(CommandKind::CreateFillet, t.box, {2, 0, 1}, {"2", "2", "2"});
  const CommandRecord record = roundTrip(t.d, c);
  // Five ids: the fillet, its size and one flat for each of the three edges, in that order. Replay
  // depends on it, since the ids are handed out again from this list.
  ASSERT_EQ(record.mintedIds.size(), 5u);
  const auto& p = t.payload<BevelPayload>(record.mintedIds[0]);
  EXPECT_EQ(p.size, record.mintedIds[1]);
  EXPECT_EQ(p.flats, std::vector<Id>(record.mintedIds.begin() + 2, record.mintedIds.end()));
  // The first flat follows directly on the fillet's id although the size stands between them in
  // the list, so the size does not use up a number of the features' sequence.
  EXPECT_EQ(record.mintedIds[2], record.mintedIds[0] + 1);
  ASSERT_EQ(p.edges.size(), 3u);
  // The first pick was edge 2, so it stays in front, and the curved face belongs to it. The flats
  // are matched to edges by place, so sorting the edges would give the flats to the wrong ones.
  EXPECT_EQ(p.edges[0].selectorIndex, 2u);
  EXPECT_EQ(p.edges[0].edge.a, t.curved);
  EXPECT_EQ(p.edges[1].edge.b, t.top);
  // Undo has one symbol to take away, the size; the flats are not symbols and do not appear here.
  EXPECT_EQ(record.inverse.createdSymbols, std::vector<Id>{p.size});
  std::vector<Id> minted;
  // Lists the ids that live in the feature itself: its own and its flats. The size is left out
  // because it belongs to the symbol table.
  collectMinted(t.d.features.back(), minted);
  EXPECT_EQ(minted, (std::vector<Id>{record.mintedIds[0], p.flats[0], p.flats[1], p.flats[2]}));
  // Without per-edge texts the one size text serves.
  Command one = onBody(CommandKind::CreateChamfer, t.box, {0}, {});
  one.expression = "1";
  roundTrip(t.d, one);
}

TEST(Bevel, FilletAndChamferCountSeparately) {
  FeatureDoc t;
  mustApply(t.d, onBody(CommandKind::CreateFillet, t.box, {0}, {"1"}));
  mustApply(t.d, onBody(CommandKind::CreateChamfer, t.box, {0}, {"1"}));
  mustApply(t.d, onBody(CommandKind::CreateFillet, t.box, {1}, {"1"}));
  // The chamfer in between does not raise the fillets' number, so the third feature is Fillet2 and
  // not Fillet3.
  EXPECT_EQ(names(t.d, 3), (std::vector<std::string>{"Fillet1", "Chamfer1", "Fillet2"}));
}

TEST(Shell, RefusalsInOrderAndCurvedFaces) {
  FeatureDoc t;
  const Id foreign = t.foreignBody();
  // Neither the body nor the list of faces is any good here; the empty list is reported first, as
  // with the bevels.
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateShell, 999999, {}, {"1"}), ErrorCode::InvalidArgument,
                      "a shell removes at least one face"));
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateShell, 999999, {0}, {"1"}), ErrorCode::NotFound, "no such body"));
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateShell, t.pathSketch, {0}, {"1"}), ErrorCode::WrongFeatureKind,
                      "'Sketch3' is not a body"));
  // Face 0 is picked twice as well, but the body's part is judged before the picks.
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateShell, foreign, {0, 0}, {"1"}), ErrorCode::InvalidArgument,
                      "'Extrude3' belongs to part 'Part 2' — activate that part first"));
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateShell, t.box, {1, 0, 1}, {"1"}), ErrorCode::InvalidArgument,
                      "that face is picked twice"));
  EXPECT_EQ(t.oracle.calls, 0);
  // The first face passes, so the refusal comes from face 3, which the oracle knows but which has
  // no name that would survive a change.
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateShell, t.box, {0, 3}, {"1"}), ErrorCode::InvalidArgument,
                      "that face has no stable identity to remove"));
  // The thickness is compiled after the faces, here with a text that breaks off after the plus
  // sign.
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateShell, t.box, {0}, {"1 +"}),
                      testing::expressionError("1 +", Unit::Length)));

  const CommandRecord record = roundTrip(t.d, onBody(CommandKind::CreateShell, t.box, {2, 0}, {"1.5"}));
  const auto& p = t.payload<ShellPayload>(record.mintedIds[0]);
  // The faces keep the order of the picks: 2, the curved one, before 0, the top.
  ASSERT_EQ(p.faces.size(), 2u);
  EXPECT_EQ(p.faces[0].face, t.curved);  // a curved face may be removed
  EXPECT_EQ(p.faces[1].face, t.top);
  // The minted list starts with the shell and goes on with its thickness.
  EXPECT_EQ(p.thickness, record.mintedIds[1]);
}

// --- Combine, move, copy, remove ---

TEST(Bodies, CombineAndRemove) {
  FeatureDoc t;
  Command combine(CommandKind::CreateCombine);
  combine.ids = {t.slab, t.box};
  // The command's operation has not been set yet, and its default is the one that makes a new
  // body. A caller has to choose another before a combine is accepted.
  EXPECT_TRUE(refused(t.d, combine, ErrorCode::InvalidArgument, "a combine folds bodies together; it cannot make a new one"));
  combine.op = ExtrudeOp::cut;
  const CommandRecord record = roundTrip(t.d, combine);
  // A combine has no dimensions, so the feature's own id is all that gets minted and no symbol
  // name is recorded.
  EXPECT_EQ(record.mintedIds.size(), 1u);
  EXPECT_TRUE(record.mintedSymbolNames.empty());
  // The slab is listed first although the box is older: the order of the command is kept, not the
  // order of the features.
  EXPECT_EQ(t.payload<CombinePayload>(record.mintedIds[0]).bodies, DocBuilder::wholeBodies({t.slab, t.box}));
  EXPECT_EQ(t.payload<CombinePayload>(record.mintedIds[0]).op, ExtrudeOp::cut);

  Command remove(CommandKind::CreateRemove);
  EXPECT_TRUE(refused(t.d, remove, ErrorCode::InvalidArgument, "a remove names the bodies it takes away"));
  // The repeated body is quoted by name. The box stands at both ends of the list, so comparing
  // neighbours would not find it.
  remove.ids = {t.box, t.slab, t.box};
  EXPECT_TRUE(refused(t.d, remove, ErrorCode::InvalidArgument, "'Extrude1' is listed twice"));
  remove.ids = {t.slab, t.sketch};
  EXPECT_TRUE(refused(t.d, remove, ErrorCode::WrongFeatureKind, "'Sketch1' is not a body"));
  remove.ids = {t.slab, t.box};
  const CommandRecord removed = roundTrip(t.d, remove);
  EXPECT_EQ(t.payload<RemovePayload>(removed.mintedIds[0]).bodies, DocBuilder::wholeBodies({t.slab, t.box}));
}

TEST(Bodies, MoveAndCopy) {
  for (CommandKind kind : {CommandKind::CreateMove, CommandKind::CreateCopy}) {
    // The two commands share their checks and differ in this word, so one loop covers both.
    const std::string word = kind == CommandKind::CreateMove ? "move" : "copy";
    SCOPED_TRACE(word);
    FeatureDoc t;
    const Id foreign = t.foreignBody();
    // The interpreter's guard comes first, whatever else is wrong.
    EXPECT_TRUE(refused(t.d, moveCommand(kind, {foreign}, {}), ErrorCode::InvalidArgument,
                        "'Extrude3' belongs to part 'Part 2' — activate that part first"));
    // Neither no body nor two bodies will do; the count is checked before the bodies are looked
    // up.
    EXPECT_TRUE(refused(t.d, moveCommand(kind, {}), ErrorCode::InvalidArgument, "a " + word + " takes one body"));
    EXPECT_TRUE(refused(t.d, moveCommand(kind, {t.box, t.slab}), ErrorCode::InvalidArgument, "a " + word + " takes one body"));
    EXPECT_TRUE(refused(t.d, moveCommand(kind, {999999}), ErrorCode::NotFound, "no such target body"));
    EXPECT_TRUE(refused(t.d, moveCommand(kind, {t.sketch}), ErrorCode::WrongFeatureKind, "'Sketch1' is not a body"));
    // Five texts are one too few: three offsets and three rotations are needed, and a missing one
    // is not filled in with zero.
    EXPECT_TRUE(refused(t.d, moveCommand(kind, {t.box}, {"0", "0", "0", "0", "0"}), ErrorCode::InvalidArgument,
                        "a " + word + " takes six placement expressions"));
    // The first five texts are sound and the sixth is broken. The error speaks of an angle,
    // because the last three texts are rotations while the first three are lengths.
    EXPECT_TRUE(refused(t.d, moveCommand(kind, {t.box}, {"1", "2", "3", "4", "5", "6 +"}),
                        testing::expressionError("6 +", Unit::Angle)));

    const CommandRecord record = roundTrip(t.d, moveCommand(kind, {t.box}, {"1", "2", "3", "10", "20", "30"}));
    const auto& p = t.payload<TransformPayload>(record.mintedIds[0]);
    EXPECT_EQ(p.bodies, DocBuilder::wholeBodies({t.box}));
    // The symbols are minted in the order of the texts, offsets x, y, z and then rotations x, y,
    // z, straight after the feature. Changing that order would give recorded ids to other
    // dimensions on replay.
    EXPECT_EQ((std::vector<Id>{p.offsetX, p.offsetY, p.offsetZ, p.rotateX, p.rotateY, p.rotateZ}),
              std::vector<Id>(record.mintedIds.begin() + 1, record.mintedIds.end()));
    EXPECT_TRUE(p.targets.empty());
    // Ids alone would not show a mix-up of the texts; the sixth text, 30, has to be found in the
    // rotation about z.
    EXPECT_EQ(t.d.symbols.renderDefinition(p.rotateZ), "30");
  }
}

TEST(Bodies, MoveAndCopyCountSeparately) {
  FeatureDoc t;
  mustApply(t.d, moveCommand(CommandKind::CreateMove, {t.box}));
  mustApply(t.d, moveCommand(CommandKind::CreateCopy, {t.box}));
  mustApply(t.d, moveCommand(CommandKind::CreateMove, {t.slab}));
  // Move and copy share a payload type but not a counter, so the copy in the middle leaves the
  // next move at 2.
  EXPECT_EQ(names(t.d, 3), (std::vector<std::string>{"Move1", "Copy1", "Move2"}));
}

// --- Patterns and mirror ---

// Box and slab are new bodies; `joined` joins the box, `cut` cuts box and slab; `rounded` is a
// fillet on the box's edge between faces the box made, `own` one whose edge lies between faces
// it made itself.
struct Seeds : FeatureDoc {
  // The order of these members is the order of the features, and the expected names rest on it:
  // the box and slab are Extrude1 and Extrude2, so this one is Extrude3.
  Id joined = b.extrude({profile(sketch)}, ExtrudeOp::join, {box});
  Id cut = b.extrude({profile(sketch2)}, ExtrudeOp::cut, {box, slab});
  Id rounded = bevelOn(box, box);
  Id own = bevelOn(slab, kNoId);

  // maker says which feature made the two faces beside the edge; kNoId stands for the fillet
  // itself.
  Id bevelOn(Id body, Id maker) {
    BevelPayload p;
    Ref edge = wholeFeatureRef(body);
    edge.selector = Selector::edgeIndex;
    p.edges = {edge};
    const Id id = b.feature(FeatureKind::fillet, p);
    // The faces are filled in after the feature is made, because a fillet that names itself needs
    // an id that does not exist before then. The change goes into the document's stored payload,
    // not into the local copy.
    Ref& stored = std::get<BevelPayload>(d.findFeature(id)->payload).edges[0];
    stored.edge.a = identity(maker != kNoId ? maker : id, FaceRole::wall, {});
    stored.edge.b = identity(maker != kNoId ? maker : id, FaceRole::bevel, {});
    return id;
  }
};

Command gridOf(std::vector<Id> seeds, bool bodies) {
  // Two copies 10 apart along x, and a count of 1 with no step in the second direction, so the
  // grid is really a single row.
  return seedsCommand(CommandKind::CreatePatternGrid, std::move(seeds), bodies, {"2", "10", "0", "0", "1", "0", "0", "0"});
}

// A pattern has to say where its copies go: into existing bodies, listed as targets, or into a
// body of their own. This follows from the seeds. The join gives the box and the cut gives box and
// slab, which together make {box, slab} with the box named once.
TEST(Patterns, TargetsAndNewBodies) {
  Seeds t;
  const struct {
    const char* what;
    std::vector<Id> seeds;
    bool bodies;
    std::vector<Id> targets;
    bool mintsBody;
  } cases[] = {
      {"joins and cuts land in their bodies, each once", {t.joined, t.cut}, false, {t.box, t.slab}, false},
      {"a new body makes a new body", {t.box}, false, {}, true},
      {"a fillet of a repeated new body adds nothing", {t.box, t.rounded}, false, {}, true},
      {"a fillet alone lands in its body", {t.own}, false, {t.slab}, false},
      {"a fillet and a cut of its body", {t.cut, t.own}, false, {t.box, t.slab}, false},
      {"bodies make new bodies", {t.slab, t.box}, true, {}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // In the third row the fillet's edge lies between faces of the box, which is repeated too, so
    // the fillet goes with the copy and adds no target. `own` has no such maker among the seeds
    // and falls back to its body, the slab.
    const CommandRecord record = roundTrip(t.d, gridOf(k.seeds, k.bodies));
    const auto& p = t.payload<PatternPayload>(record.mintedIds[0]);
    EXPECT_EQ(p.seeds, DocBuilder::wholeBodies(k.seeds));
    EXPECT_EQ(p.targets, DocBuilder::wholeBodies(k.targets));
    EXPECT_EQ(p.mintsBody, k.mintsBody);
    EXPECT_EQ(p.bodies, k.bodies);
    // Takes the pattern away again, so that the next row starts from the same features.
    ASSERT_TRUE(t.d.undo().ok());
  }
}

TEST(Patterns, GridAndCircularChecksAndDimensions) {
  Seeds t;
  EXPECT_TRUE(refused(t.d, gridOf({}, false), ErrorCode::InvalidArgument, "a pattern needs a feature to repeat"));
  // The first seed is sound, so the list has to be checked to its end.
  EXPECT_TRUE(refused(t.d, gridOf({t.box, 999999}, false), ErrorCode::NotFound, "no such feature"));
  EXPECT_TRUE(refused(t.d, seedsCommand(CommandKind::CreatePatternGrid, {t.box}, false, {"2", "10"}),
                      ErrorCode::InvalidArgument, "a grid pattern takes two counts and two step vectors"));
  // Seven texts compile and the last does not. It is the z part of the second step, hence an error
  // about a length.
  EXPECT_TRUE(refused(t.d,
                      seedsCommand(CommandKind::CreatePatternGrid, {t.box}, false,
                                   {"2", "10", "0", "0", "1", "0", "0", "x"}),
                      testing::expressionError("x", Unit::Length)));

  // Starts with three texts instead of two, so that the axis and the count of texts are both wrong
  // and the order of the two checks shows.
  Command ring = seedsCommand(CommandKind::CreatePatternCircular, {t.box}, false, {"3", "120", "0"});
  // The sketch's origin is a point. It exists, but it gives no direction to turn about.
  ring.axis = sketchEntityRef(t.b.sk(t.sketch).origin);
  EXPECT_TRUE(refused(t.d, ring, ErrorCode::InvalidArgument, "a circular pattern's axis is a line in a sketch"));
  ring.axis = sketchEntityRef(t.b.sk(t.sketch).yAxis);
  EXPECT_TRUE(refused(t.d, ring, ErrorCode::InvalidArgument, "a circular pattern takes a count and an angle"));
  ring.expressions = {"3", "120 +"};
  EXPECT_TRUE(refused(t.d, ring, testing::expressionError("120 +", Unit::Angle)));

  // The two directions get different numbers, 2 and 10 against 3 and 7, so exchanged fields would
  // be noticed.
  const CommandRecord grid = roundTrip(t.d, seedsCommand(CommandKind::CreatePatternGrid, {t.joined}, false,
                                                         {"2", "10", "0", "0", "3", "0", "7", "0"}));
  const auto& g = t.payload<PatternPayload>(grid.mintedIds[0]);
  EXPECT_EQ((std::vector<Id>{g.count, g.stepX, g.stepY, g.stepZ, g.countV, g.stepVX, g.stepVY, g.stepVZ}),
            std::vector<Id>(grid.mintedIds.begin() + 1, grid.mintedIds.end()));
  // A grid leaves the axis and angle unset, just as the circular pattern below leaves its steps
  // unset. Both kinds share one payload, so unused fields must stay empty.
  EXPECT_EQ(g.axis, Ref{});
  EXPECT_EQ(g.angle, kNoId);
  EXPECT_EQ(t.d.symbols.renderDefinition(g.stepVY), "7");

  ring.expressions = {"3", "120"};
  const CommandRecord circular = roundTrip(t.d, ring);
  const auto& c = t.payload<PatternPayload>(circular.mintedIds[0]);
  EXPECT_EQ(c.count, circular.mintedIds[1]);
  EXPECT_EQ(c.angle, circular.mintedIds[2]);
  EXPECT_EQ(c.axis, ring.axis);
  EXPECT_EQ(c.stepX, kNoId);
  EXPECT_EQ(names(t.d, 2), (std::vector<std::string>{"Pattern1", "Pattern2"}));  // one counter
}

// The plane travels in refs as a list, which lets a test pass none or two and reach the check for
// exactly one.
Command mirrorOf(std::vector<Id> seeds, bool bodies, ExtrudeOp op, std::vector<Ref> planes) {
  Command c = seedsCommand(CommandKind::CreateMirror, std::move(seeds), bodies);
  c.op = op;
  c.refs = std::move(planes);
  return c;
}

TEST(Mirror, RefusalsInOrder) {
  Seeds t;
  const std::vector<Ref> yz = {planeRef(kOriginPlaneYZ)};
  // Three things are wrong here: no seeds, an operation that is not allowed and no plane. The
  // missing seeds are reported first.
  EXPECT_TRUE(refused(t.d, mirrorOf({}, true, ExtrudeOp::cut, {}), ErrorCode::InvalidArgument,
                      "a mirror needs a feature to repeat"));
  // With bodies set, the seeds have to be bodies themselves. This extrude joins the box, so it has
  // no body of its own and is refused, though it would do as a feature to repeat.
  EXPECT_TRUE(refused(t.d, mirrorOf({t.joined}, true, ExtrudeOp::newBody, yz), ErrorCode::WrongFeatureKind,
                      "'Extrude3' is not a body"));
  // The count of planes comes before the operation and the plane itself.
  EXPECT_TRUE(refused(t.d, mirrorOf({t.box}, true, ExtrudeOp::cut, {}), ErrorCode::InvalidArgument,
                      "a mirror stands about exactly one plane or face"));
  EXPECT_TRUE(refused(t.d, mirrorOf({t.box}, true, ExtrudeOp::cut, {planeRef(t.sketch), planeRef(t.sketch)}),
                      ErrorCode::InvalidArgument, "a mirror stands about exactly one plane or face"));
  const char* noCut = "a body mirror makes a new body or joins each copy to its body — it cannot cut or intersect";
  // The sketch is no plane to mirror about either, but the operation is judged before it.
  EXPECT_TRUE(refused(t.d, mirrorOf({t.box}, true, ExtrudeOp::cut, {planeRef(t.sketch)}), ErrorCode::InvalidArgument, noCut));
  EXPECT_TRUE(refused(t.d, mirrorOf({t.box}, true, ExtrudeOp::intersect, yz), ErrorCode::InvalidArgument, noCut));
  // Join is allowed, so the check now reaches the plane and refuses the sketch's id.
  EXPECT_TRUE(refused(t.d, mirrorOf({t.box}, true, ExtrudeOp::join, {planeRef(t.sketch)}), ErrorCode::InvalidPlane,
                      "a mirror stands about origin planes, datum planes and planar faces"));
}

TEST(Mirror, TargetsAndOperation) {
  Seeds t;
  // Works out the stored form of face 0 before a mirror exists. The rows undo their mirror, so the
  // document is back in this state each time and the comparison below holds for them all.
  auto top = t.d.stampFace(t.box, t.d.features.size(), 0, true);
  ASSERT_TRUE(top);
  const struct {
    const char* what;
    std::vector<Id> seeds;
    bool bodies;
    ExtrudeOp op;
    std::vector<Id> targets;
    bool mintsBody;
    ExtrudeOp stored;
  } cases[] = {
      {"bodies joined to themselves", {t.box, t.slab}, true, ExtrudeOp::join, {t.box, t.slab}, false, ExtrudeOp::join},
      {"bodies as new bodies", {t.box, t.slab}, true, ExtrudeOp::newBody, {}, true, ExtrudeOp::newBody},
      {"features land as their operations say", {t.cut, t.joined}, false, ExtrudeOp::join, {t.box, t.slab}, false,
       ExtrudeOp::newBody},
      {"a fillet alone lands in its body", {t.own}, false, ExtrudeOp::cut, {t.slab}, false, ExtrudeOp::newBody},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The command carries a mere pick, a body and a face number; the check on the plane below
    // proves that it is stored as the stamped reference.
    const CommandRecord record = roundTrip(t.d, mirrorOf(k.seeds, k.bodies, k.op, {testing::facePick(t.box, 0)}));
    EXPECT_EQ(record.mintedIds.size(), 1u);
    const auto& p = t.payload<MirrorPayload>(record.mintedIds[0]);
    EXPECT_EQ(p.seeds, DocBuilder::wholeBodies(k.seeds));
    EXPECT_EQ(p.targets, DocBuilder::wholeBodies(k.targets));
    EXPECT_EQ(p.mintsBody, k.mintsBody);
    EXPECT_EQ(p.bodies, k.bodies);
    // The operation is kept for body mirrors. For features each seed already says how it lands, so
    // the command's join or cut is accepted but stored as newBody.
    EXPECT_EQ(p.op, k.stored);
    EXPECT_EQ(p.plane, *top);
    ASSERT_TRUE(t.d.undo().ok());
  }
}

// --- Import, paste, canvas ---

TEST(Import, ChecksDigestsAssetsAndFileName) {
  FeatureDoc t;
  std::string upper = kShape;
  // Digests are compared as text, so a capital letter is refused instead of being taken for the
  // same digest.
  upper[0] = 'A';
  const struct {
    std::string asset, source, file;
    Error error;
  } cases[] = {
      {upper, "", "", makeError(ErrorCode::InvalidArgument, "an import names its geometry by a content digest")},
      {kShape + "0", "", "", makeError(ErrorCode::InvalidArgument, "an import names its geometry by a content digest")},
      {kShape, "abc", "", makeError(ErrorCode::InvalidArgument, "an import names its source by a content digest")},
      {kImage + "", std::string(64, 'f'), "x/y", makeError(ErrorCode::InvalidArgument, "an import's file name is a name, not a path")},
      {std::string(64, '0'), "", "/etc", makeError(ErrorCode::NotFound, "that geometry is not in this engine's assets")},
      {kShape, "", "C:\\part.step", makeError(ErrorCode::InvalidArgument, "an import's file name is a name, not a path")},
      {kShape, "", std::string(256, 'n'),
       makeError(ErrorCode::InvalidArgument, "an import's file name is longer than 255 characters")},
  };
  // The row with an unknown digest and the file "/etc" gets NotFound: the asset is looked up
  // before the file name is judged. A backslash counts as a path sign as well as a slash, and 256
  // characters are one too many.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.error.message);
    EXPECT_TRUE(refused(t.d, [&] {
      Command c = assetCommand(CommandKind::CreateImport, k.asset, k.file);
      c.source = k.source;
      return c;
    }(), k.error));
  }
  // Digests are judged before the library is asked.
  t.library.asked = 0;
  EXPECT_TRUE(refused(t.d, assetCommand(CommandKind::CreateImport, upper), ErrorCode::InvalidArgument,
                      "an import names its geometry by a content digest"));
  EXPECT_EQ(t.library.asked, 0);

  // The source need not be stored; 255 bytes of name are fine.
  Command c = assetCommand(CommandKind::CreateImport, kShape, std::string(255, 'n'));
  // The source's digest has to be well formed, but the library need not hold it, so it can be
  // recorded even if the file was not kept.
  c.source = testing::kSource;
  const CommandRecord record = roundTrip(t.d, c);
  const auto& p = t.payload<ImportPayload>(record.mintedIds[0]);
  EXPECT_EQ(p.shape, kShape);
  EXPECT_EQ(p.source, testing::kSource);
  EXPECT_EQ(p.file, std::string(255, 'n'));
  EXPECT_TRUE(p.targets.empty());
  // An import has no dimensions, so undo has no symbols to remove.
  EXPECT_TRUE(record.inverse.createdSymbols.empty());
}

TEST(Import, NothingIsStoredWithoutALibrary) {
  FeatureDoc t;
  // A document may have no library at all. That has to end in the same refusal as an asset that is
  // not found, before the missing pointer is used.
  t.d.assets = nullptr;
  EXPECT_TRUE(refused(t.d, assetCommand(CommandKind::CreateImport, kShape), ErrorCode::NotFound,
                      "that geometry is not in this engine's assets"));
  Command paste = assetCommand(CommandKind::PasteBody, kShape);
  // The subject is a sound body, so the missing library is the one thing left to refuse.
  paste.subject = t.box;
  EXPECT_TRUE(refused(t.d, paste, ErrorCode::NotFound, "that geometry is not in this engine's assets"));
  Command canvas = assetCommand(CommandKind::CreateCanvas, kImage);
  canvas.plane = kOriginPlaneXY;
  EXPECT_TRUE(refused(t.d, canvas, ErrorCode::NotFound, "that image is not in this engine's assets"));
}

TEST(Paste, TakesOverTheSourceBodysNameAndMaterial) {
  FeatureDoc t;
  // The values are set through the document's own feature, since the paste reads them from there
  // when it is applied.
  Feature& box = *t.d.findFeature(t.box);
  box.bodyName = "Housing";
  box.materialName = "Steel";
  box.materialRgb = 0x778899;
  t.d.findFeature(t.sketch)->label = "Outline";
  Command c = assetCommand(CommandKind::PasteBody, kShape);
  c.subject = 999999;
  EXPECT_TRUE(refused(t.d, c, ErrorCode::NotFound, "no such body"));
  c.subject = t.sketch;
  // The label is quoted here, unlike in the bevel and canvas refusals, which give the minted name
  // 'Sketch1' for a labelled sketch.
  EXPECT_TRUE(refused(t.d, c, ErrorCode::WrongFeatureKind, "'Outline' is not a body"));
  c.subject = t.box;
  c.asset = "";
  EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument,
                      "a paste names its geometry by a content digest — submit it through the façade, which snapshots "
                      "the body"));
  c.asset = kImage + "";
  // Still a well-formed digest, but one that the library does not hold, so the refusal moves on
  // from the form to the lookup.
  c.asset.back() = 'c';
  EXPECT_TRUE(refused(t.d, c, ErrorCode::NotFound, "that geometry is not in this engine's assets"));

  c.asset = kShape;
  // A paste has no file of its own. The payload check below expects the shape alone, so this name
  // must not be stored.
  c.fileName = "ignored.step";
  const CommandRecord record = roundTrip(t.d, c);
  // Read before more features are added; the checks after the second paste look the features up by
  // id instead.
  const Feature& pasted = t.d.features.back();
  EXPECT_EQ(pasted.kind, FeatureKind::paste);
  EXPECT_EQ(pasted.bodyName, "Housing");
  EXPECT_EQ(pasted.materialName, "Steel");
  EXPECT_EQ(pasted.materialRgb, 0x778899u);
  EXPECT_EQ(t.payload<ImportPayload>(record.mintedIds[0]), (ImportPayload{kShape, "", "", {}}));

  // A body of another part may be pasted into the active one.
  c.subject = t.foreignBody();
  const CommandRecord foreign = roundTrip(t.d, c);
  // The source lies in 'Part 2', but the new feature belongs to the part that is active when the
  // command is applied. Other commands refuse a body from another part.
  EXPECT_EQ(t.d.feature(foreign.mintedIds[0])->part, t.d.activePart);
  EXPECT_EQ(t.d.feature(record.mintedIds[0])->name, "Paste1");
  EXPECT_EQ(t.d.feature(foreign.mintedIds[0])->name, "Paste2");
}

TEST(Import, ImportAndPasteCountSeparately) {
  FeatureDoc t;
  Command paste = assetCommand(CommandKind::PasteBody, kShape);
  paste.subject = t.box;
  mustApply(t.d, assetCommand(CommandKind::CreateImport, kShape));
  mustApply(t.d, paste);
  mustApply(t.d, assetCommand(CommandKind::CreateImport, kShape));
  // Import and paste store the same payload type but count apart, so the paste does not take
  // number 2 from the imports.
  EXPECT_EQ(names(t.d, 3), (std::vector<std::string>{"Import1", "Paste1", "Import2"}));
}

TEST(Canvas, ChecksInOrder) {
  FeatureDoc t;
  // Gives the document a second part without activating it, so that its XY plane can be offered as
  // one that belongs elsewhere.
  const Id other = t.b.part();
  t.d.findFeature(t.sketch)->label = "Outline";
  // Takes the parts of a canvas command in the order the rows vary them, so that a row can spoil
  // several at once.
  auto canvas = [](std::string asset, std::string file, std::vector<std::string> texts, Id plane,
                   std::vector<Ref> refs) {
    Command c = assetCommand(CommandKind::CreateCanvas, std::move(asset), std::move(file));
    c.expressions = std::move(texts);
    c.plane = plane;
    c.refs = std::move(refs);
    return c;
  };
  // Five sound placement texts, for the rows whose fault lies elsewhere.
  const std::vector<std::string> five = testing::kCanvasTexts;
  const std::vector<Ref> none;
  const struct {
    Command command;
    Error error;
  } cases[] = {
      {canvas(kImage.substr(1), "", five, kOriginPlaneXY, none),
       makeError(ErrorCode::InvalidArgument, "a canvas names its image by a content digest")},
      {canvas(testing::kSource, "/x", {}, 0, none), makeError(ErrorCode::NotFound, "that image is not in this engine's assets")},
      {canvas(kImage, "a\\b.png", {}, 0, none),
       makeError(ErrorCode::InvalidArgument, "a canvas's file name is a name, not a path")},
      {canvas(kImage, std::string(256, 'p'), {}, 0, none),
       makeError(ErrorCode::InvalidArgument, "a canvas's file name is longer than 255 characters")},
      {canvas(kImage, "", {"0", "0", "0", "100"}, kOriginPlaneXY, none),
       makeError(ErrorCode::InvalidArgument, "a canvas takes five placement expressions")},
      {canvas(kImage, "", five, kOriginPlaneXY, {testing::facePick(t.box, 0), testing::facePick(t.box, 1)}),
       makeError(ErrorCode::InvalidArgument, "a canvas sits on one face")},
      {canvas(kImage, "", five, kOriginPlaneXY, {wholeFeatureRef(t.box)}),
       makeError(ErrorCode::InvalidArgument, "a canvas sits on one face")},
      {canvas(kImage, "", five, 0, {testing::facePick(999999, 0)}), makeError(ErrorCode::NotFound, "no such body")},
      {canvas(kImage, "", five, 0, {testing::facePick(t.sketch, 0)}),
       makeError(ErrorCode::WrongFeatureKind, "'Sketch1' is not a body")},
      {canvas(kImage, "", five, 0, {testing::facePick(t.box, 2)}),
       makeError(ErrorCode::InvalidArgument, "a sketch needs a planar face — that one is curved")},
      {canvas(kImage, "", five, kNoId, none),
       makeError(ErrorCode::InvalidPlane, "a canvas attaches to a datum plane or a flat face")},
      {canvas(kImage, "", five, t.sketch, none),
       makeError(ErrorCode::InvalidPlane, "a canvas attaches to a datum plane or a flat face")},
      {canvas(kImage, "", five, t.d.part(other)->planeXY, none),
       makeError(ErrorCode::InvalidArgument, "that plane belongs to part 'Part 2' — activate that part first")},
      {canvas(kImage, "", {"0", "0", "0", "100", "1 +"}, kOriginPlaneXY, none),
       testing::expressionError("1 +", Unit::Number)},
  };
  // The rows follow the order of the checks: digest, library, file name, number of texts, face or
  // plane, and finally the texts themselves. A row with an unknown image, a path as file name and
  // no texts is thus refused for the image.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.error.message);
    EXPECT_TRUE(refused(t.d, k.command, k.error));
  }
}

TEST(Canvas, OnAPlaneOrOnAFace) {
  FeatureDoc t;
  Command c = assetCommand(CommandKind::CreateCanvas, kImage, "photo.png");
  // Offsets along u and v, angle, width and opacity. All five differ, so a text that reached the
  // wrong symbol could be told apart.
  c.expressions = {"1", "2", "15", "80", "0.5"};
  c.plane = kOriginPlaneXZ;
  const CommandRecord onPlane = roundTrip(t.d, c);
  const auto& p = t.payload<CanvasPayload>(onPlane.mintedIds[0]);
  EXPECT_EQ(p.image, kImage);
  EXPECT_EQ(p.file, "photo.png");
  EXPECT_EQ(p.plane, kOriginPlaneXZ);
  EXPECT_EQ(p.face, Ref{});
  // The symbols follow the feature's id in the order of the texts, which replay relies on to give
  // them the same ids.
  EXPECT_EQ((std::vector<Id>{p.offsetU, p.offsetV, p.angle, p.width, p.opacity}),
            std::vector<Id>(onPlane.mintedIds.begin() + 1, onPlane.mintedIds.end()));
  EXPECT_EQ(t.d.symbols.renderDefinition(p.width), "80");

  // With a face the plane id is ignored.
  auto top = t.d.stampFace(t.box, t.d.features.size(), 0, true);
  ASSERT_TRUE(top);
  // c still holds the XZ plane from the first canvas. The face takes precedence, and the stored
  // plane has to be kNoId so that the canvas has one host and not two.
  c.refs = {testing::facePick(t.box, 0)};
  const CommandRecord onFace = roundTrip(t.d, c);
  const auto& q = t.payload<CanvasPayload>(onFace.mintedIds[0]);
  EXPECT_EQ(q.plane, kNoId);
  EXPECT_EQ(q.face, *top);
  EXPECT_EQ(t.d.features.back().name, "Canvas2");
}

}  // namespace
}  // namespace dulko::doc
