// Feature creation: the course every kind shares, then extrude, revolve, sweep, thread and the
// datum planes with their refusals in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "feature_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using expr::Unit;
using testing::assetCommand;
using testing::extrudeCommand;
using testing::FeatureDoc;
using testing::kCanvasTexts;
using testing::kShape;
using testing::kSixZeros;
using testing::moveCommand;
using testing::mustApply;
using testing::onBody;
using testing::profile;
using testing::refused;
using testing::roundTrip;
using testing::seedsCommand;
using testing::withTexts;

// Single letters keep the unit lists in the table below readable as dimension sequences: {L, L, L,
// A, A, A} is three offsets followed by three rotations.
constexpr Unit L = Unit::Length, A = Unit::Angle, N = Unit::Number;

// One row of the table: how to build a command, and what its history record and feature must then
// look like. The command is a function of the fixture rather than a ready value because ids such
// as t.box exist only once a FeatureDoc has been built, and each row runs on its own. The lambdas
// in the table must stay captureless to convert to this plain function pointer.
struct Creation {
  const char* what;
  Command (*command)(const FeatureDoc&);
  FeatureKind kind;
  // The full name with its counter. The fixture already applied two extrudes, so a third is
  // "Extrude3", while the other kinds start at 1.
  const char* name;
  std::vector<Unit> units;  // of the dimensions, in creation order
  // Nonzero for fillets and chamfers in this table. The fillet picks two edges and has one
  // dimension, so its record holds 1 + 1 + 2 = 4 ids.
  std::size_t extraIds = 0;  // ids minted after the dimensions
};

// The texts are in the order offset X, Y, Z, then rotation X, Y, Z. Their number is not checked
// here, so a test can pass none or five to provoke a refusal.
Command planeCommand(Id parent, std::vector<std::string> texts = kSixZeros) {
  Command c = withTexts(CommandKind::CreatePlane, std::move(texts));
  c.plane = parent;
  return c;
}

// The position is a plain number, not a length, and travels in `expression`. A caller that wants
// the plane reversed sets `flag` afterwards.
Command pathPlaneCommand(const Ref& path, std::string position) {
  Command c(CommandKind::CreatePlaneAlongPath);
  c.path = path;
  c.expression = std::move(position);
  return c;
}

// Takes a list rather than two arguments so that tests can also hand in one side or three.
Command betweenCommand(std::vector<Ref> sides) {
  Command c(CommandKind::CreatePlaneBetween);
  c.refs = std::move(sides);
  return c;
}

// Leaves the operation and the targets at the command's defaults. A test that wants a cut sets
// `op` and `ids` on the result.
Command revolveCommand(std::vector<Ref> profiles, const Ref& axis, std::string angle) {
  Command c(CommandKind::CreateRevolve);
  c.refs = std::move(profiles);
  c.axis = axis;
  c.expression = std::move(angle);
  return c;
}

// Carries no text, since a sweep has no dimension. The operation stays at its default, which is a
// new body: adding targets without changing `op` is refused as "a new-body sweep takes no
// targets".
Command sweepCommand(std::vector<Ref> profiles, const Ref& path) {
  Command c(CommandKind::CreateSweep);
  c.refs = std::move(profiles);
  c.path = path;
  return c;
}

// The expected names assume a fresh FeatureDoc for each row. Both extrude rows therefore expect
// "Extrude3", and all three plane rows "Plane1". A new kind of feature gets its common checks by
// adding a row here.
const std::vector<Creation>& creations() {
  static const std::vector<Creation> table = {
      {"extrude", [](const FeatureDoc& t) { return extrudeCommand({profile(t.sketch)}, "10"); },
       FeatureKind::extrude, "Extrude3", {L}},
      {"two-sided extrude",
       [](const FeatureDoc& t) {
         // A join needs a body to merge into, hence the box as target. Both sides stop at a
         // distance, so the texts "5" and "7" make two length dimensions, side 1 first.
         Command c = extrudeCommand({profile(t.sketch)}, "5", ExtrudeOp::join, {t.box});
         c.direction = ExtrudeDirection::twoSides;
         c.expression2 = "7";
         return c;
       },
       FeatureKind::extrude, "Extrude3", {L, L}},
      {"revolve",
       [](const FeatureDoc& t) { return revolveCommand({profile(t.sketch)}, sketchEntityRef(t.lines[0]), "90"); },
       FeatureKind::revolve, "Revolve1", {A}},
      {"sweep", [](const FeatureDoc& t) { return sweepCommand({profile(t.sketch)}, sketchEntityRef(t.pathLine)); },
       FeatureKind::sweep, "Sweep1", {}},
      {"thread", [](const FeatureDoc& t) { return onBody(CommandKind::CreateThread, t.box, {2}, {"1.5", "8", "0.1"}); },
       FeatureKind::thread, "Thread1", {L, L, L}},
      {"plane", [](const FeatureDoc&) { return planeCommand(kOriginPlaneXY, {"1", "2", "3", "10", "20", "30"}); },
       FeatureKind::plane, "Plane1", {L, L, L, A, A, A}},
      {"plane along a path",
       [](const FeatureDoc& t) { return pathPlaneCommand(sketchEntityRef(t.pathLine), "0.5"); }, FeatureKind::plane,
       "Plane1", {N}},
      {"midplane",
       [](const FeatureDoc&) { return betweenCommand({planeRef(kOriginPlaneXY), planeRef(kOriginPlaneXZ)}); },
       FeatureKind::plane, "Plane1", {}},
      {"fillet", [](const FeatureDoc& t) { return onBody(CommandKind::CreateFillet, t.box, {0, 1}, {"1", "1"}); },
       FeatureKind::fillet, "Fillet1", {L}, 2},
      {"chamfer", [](const FeatureDoc& t) { return onBody(CommandKind::CreateChamfer, t.box, {2}, {"0.5"}); },
       FeatureKind::chamfer, "Chamfer1", {L}, 1},
      {"shell", [](const FeatureDoc& t) { return onBody(CommandKind::CreateShell, t.box, {0, 1}, {"1"}); },
       FeatureKind::shell, "Shell1", {L}},
      {"combine",
       [](const FeatureDoc& t) {
         Command c(CommandKind::CreateCombine);
         c.op = ExtrudeOp::join;
         c.ids = {t.box, t.slab};
         return c;
       },
       FeatureKind::combine, "Combine1", {}},
      {"move", [](const FeatureDoc& t) { return moveCommand(CommandKind::CreateMove, {t.box}); }, FeatureKind::move,
       "Move1", {L, L, L, A, A, A}},
      {"copy", [](const FeatureDoc& t) { return moveCommand(CommandKind::CreateCopy, {t.box}); }, FeatureKind::copy,
       "Copy1", {L, L, L, A, A, A}},
      {"remove",
       [](const FeatureDoc& t) {
         Command c(CommandKind::CreateRemove);
         c.ids = {t.slab};
         return c;
       },
       FeatureKind::remove, "Remove1", {}},
      {"grid pattern",
       [](const FeatureDoc& t) {
         // Two groups of four texts, a plain number followed by three lengths: "2" with 20, 0, 0
         // and "3" with 0, 20, 0. That gives the units N, L, L, L twice.
         return seedsCommand(CommandKind::CreatePatternGrid, {t.box}, false, {"2", "20", "0", "0", "3", "0", "20", "0"});
       },
       FeatureKind::pattern, "Pattern1", {N, L, L, L, N, L, L, L}},
      {"circular pattern",
       [](const FeatureDoc& t) {
         // Passes the box with the bodies flag set, where the grid row passes the same id without
         // it, so both settings of the flag run through the common course.
         Command c = seedsCommand(CommandKind::CreatePatternCircular, {t.box}, true, {"3", "120"});
         c.axis = sketchEntityRef(t.lines[0]);
         return c;
       },
       FeatureKind::pattern, "Pattern1", {N, A}},
      {"mirror",
       [](const FeatureDoc& t) {
         // The mirror plane travels in `refs`, not in `plane` as for a datum plane or a canvas.
         Command c = seedsCommand(CommandKind::CreateMirror, {t.box}, false);
         c.refs = {planeRef(kOriginPlaneYZ)};
         return c;
       },
       FeatureKind::mirror, "Mirror1", {}},
      {"import", [](const FeatureDoc&) { return assetCommand(CommandKind::CreateImport, kShape, "part.step"); },
       FeatureKind::import, "Import1", {}},
      {"paste",
       [](const FeatureDoc& t) {
         Command c = assetCommand(CommandKind::PasteBody, kShape);
         c.subject = t.box;
         return c;
       },
       FeatureKind::paste, "Paste1", {}},
      {"canvas",
       [](const FeatureDoc&) {
         // assetCommand fills in the five canvas texts for this kind; they become the dimensions
         // L, L, A, L, N in that order.
         Command c = assetCommand(CommandKind::CreateCanvas, testing::kImage, "photo.png");
         c.plane = kOriginPlaneXZ;
         return c;
       },
       FeatureKind::canvas, "Canvas1", {L, L, A, L, N}},
  };
  return table;
}

// Every kind: the feature's id first among the minted ids though drawn after its dimensions, the
// dimensions with their units and names, the name from the kind's counter, the undo record that
// removes the feature and its dimensions latest first, and an exact undo and redo.
TEST(FeatureCreation, EveryKindTakesTheCommonCourse) {
  for (const Creation& k : creations()) {
    SCOPED_TRACE(k.what);
    // A new document per row keeps the name counters and dimension numbers at the fixture's
    // starting point, whatever earlier rows created.
    FeatureDoc t;
    const std::size_t count = t.d.features.size();
    // Has to be read before the command runs, because the expected dimension names are counted
    // from it.
    const std::uint32_t firstDimension = t.d.symbols.nextDimensionNumber();
    // roundTrip ends with a redo, so the checks below look at the feature as redone, while the
    // record is the one taken right after the first apply.
    const CommandRecord record = roundTrip(t.d, k.command(t));
    // An assertion rather than an expectation, because the code below indexes and slices this list
    // by the same counts. A plane has 1 + 6 + 0 = 7 ids.
    ASSERT_EQ(record.mintedIds.size(), 1 + k.units.size() + k.extraIds);
    const Id id = record.mintedIds[0];
    ASSERT_EQ(t.d.features.size(), count + 1);
    const Feature& f = t.d.features.back();
    EXPECT_EQ(f.id, id);
    EXPECT_EQ(f.kind, k.kind);
    EXPECT_EQ(f.name, k.name);
    EXPECT_EQ(record.mintedName, k.name);
    EXPECT_EQ(f.part, t.d.activePart);
    EXPECT_TRUE(f.label.empty());
    EXPECT_EQ(f.state, FeatureState::ok);
    EXPECT_TRUE(t.d.isDirty(id));

    // Cuts the dimensions out of the minted ids: they start behind the feature's id and end before
    // any extra ids. For the fillet this is the single id at index 1.
    const std::vector<Id> dimensions(record.mintedIds.begin() + 1, record.mintedIds.begin() + 1 + k.units.size());
    ASSERT_EQ(record.mintedSymbolNames.size(), k.units.size());
    for (std::size_t i = 0; i < k.units.size(); ++i) {
      const expr::Symbol* s = t.d.symbols.find(dimensions[i]);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->kind, expr::SymbolKind::Dimension);
      EXPECT_EQ(s->unit, k.units[i]) << i;
      // Numbers run on without gaps in creation order. If the counter stood at 3, the six
      // dimensions of a plane would be d3 to d8.
      EXPECT_EQ(s->name, "d" + std::to_string(firstDimension + i));
      EXPECT_EQ(record.mintedSymbolNames[i], s->name);
      // Shows the order of drawing: ids grow, so a smaller id means the dimension was made before
      // the feature, although the record lists the feature first.
      EXPECT_LT(dimensions[i], id);
    }
    // The payload must own exactly the dimensions that were minted; one it failed to report would
    // make the lists differ. Both sides are sorted because the order in which a payload lists its
    // dimensions is not part of the rule.
    std::vector<Id> owned;
    f.collectOwnedDimensions(owned);
    std::vector<Id> sorted = dimensions;
    std::sort(owned.begin(), owned.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(owned, sorted);
    // The extra ids are larger than the feature's id, which completes the order: dimensions,
    // feature, extras.
    for (std::size_t i = 1 + k.units.size(); i < record.mintedIds.size(); ++i) EXPECT_GT(record.mintedIds[i], id);

    EXPECT_EQ(record.inverse.kind, InverseKind::RemoveFeature);
    EXPECT_EQ(record.inverse.subject, id);
    // Reverse creation order matters because a later dimension may be written in terms of an
    // earlier one, so the user has to go before what it uses.
    EXPECT_EQ(record.inverse.createdSymbols, std::vector<Id>(dimensions.rbegin(), dimensions.rend()));
    // A blank inverse given just the three fields checked above. If creation filled in anything
    // else, the full comparison with the record would fail.
    Inverse bare;
    bare.kind = record.inverse.kind;
    bare.subject = record.inverse.subject;
    bare.createdSymbols = record.inverse.createdSymbols;
    EXPECT_EQ(record.inverse, bare);  // nothing else set
    EXPECT_TRUE(record.mintedFeatureNames.empty());
  }
}

// New features land in the active part, whichever it is.
TEST(FeatureCreation, NewFeaturesBelongToTheActivePart) {
  FeatureDoc t;
  // The fixture's bodies stay behind in the first part. An import refers to no body, so the rule
  // against using another part's bodies does not get in the way.
  t.d.activePart = t.b.part();
  const Id id = mustApply(t.d, assetCommand(CommandKind::CreateImport, kShape)).id;
  EXPECT_EQ(t.d.feature(id)->part, t.d.activePart);
}

// --- Extrude ---

struct SideRule {
  ExtrudeDirection direction;
  ExtrudeExtent extent;
  // An empty text means that no distance was given for the side, which is different from "0": that
  // is a distance, and is accepted.
  const char* expression;
  ExtrudeExtent extent2;
  const char* expression2;
  bool reversed;
  ExtrudeOp op;
  const char* refusal;  // null: accepted
  // The number of distances that become dimensions in an accepted row; the record then holds one
  // id more, the feature's own. Refused rows leave it at 0 and it is not read.
  std::size_t dimensions = 0;
};

// Runs combinations of direction, extents, texts, reversal and operation. Several rows break more
// than one rule and so pin down which message wins: a reversed symmetric join through all bodies
// gets the symmetric message, not the reversal one, and a reversed one-sided new body through all
// gets the body operation message.
TEST(Extrude, SideRules) {
  using D = ExtrudeDirection;
  using E = ExtrudeExtent;
  using O = ExtrudeOp;
  // Applies to either side: one row gives "5" to a first side that stops at an object, another
  // gives "3" to a second side that runs through all.
  const char* noDistance = "a side that stops at an object or sweeps through all has no distance to give";
  const char* reversal =
      "only a one-sided extrude through all bodies can be reversed — a distance carries its sign and an object its "
      "side";
  const char* throughAll = "an extrude through all bodies joins or cuts them — pick a body operation";
  const char* symmetric =
      "a symmetric extrude sweeps one distance each way — pick One Side or Two Sides to stop at an object or sweep "
      "through all";
  // Accepted rows end in nullptr and a dimension count. A two-sided extrude of "5" and "-2" makes
  // two dimensions, so a negative distance passes; with side 1 through all and "5" on side 2 there
  // is one.
  const SideRule rules[] = {
      {D::oneSide, E::distance, "", E::distance, "", false, O::newBody, "an extrude needs a distance"},
      {D::twoSides, E::distance, "", E::distance, "5", false, O::newBody, "side 1 needs a distance"},
      {D::oneSide, E::toObject, "5", E::distance, "", false, O::newBody, noDistance},
      {D::oneSide, E::all, "5", E::distance, "", false, O::join, noDistance},
      {D::twoSides, E::distance, "5", E::distance, "", false, O::newBody,
       "a two-sided extrude needs a distance for each side"},
      {D::twoSides, E::distance, "5", E::all, "3", false, O::join, noDistance},
      {D::twoSides, E::distance, "5", E::distance, "5", true, O::newBody, reversal},
      {D::twoSides, E::distance, "5", E::all, "", false, O::newBody, throughAll},
      {D::twoSides, E::all, "", E::distance, "5", false, O::newBody, throughAll},
      {D::twoSides, E::all, "", E::distance, "5", false, O::join, nullptr, 1},
      {D::twoSides, E::distance, "5", E::toObject, "", false, O::newBody, nullptr, 1},
      {D::twoSides, E::distance, "5", E::distance, "-2", false, O::newBody, nullptr, 2},
      {D::oneSide, E::distance, "5", E::distance, "3", false, O::newBody, "only a two-sided extrude has a second distance"},
      {D::oneSide, E::distance, "5", E::toObject, "", false, O::newBody, "only a two-sided extrude has a second side"},
      {D::symmetric, E::distance, "5", E::all, "", false, O::newBody, "only a two-sided extrude has a second side"},
      {D::symmetric, E::toObject, "", E::distance, "", false, O::newBody, symmetric},
      {D::symmetric, E::all, "", E::distance, "", true, O::join, symmetric},
      {D::symmetric, E::distance, "5", E::distance, "", true, O::newBody, reversal},
      {D::symmetric, E::distance, "5", E::distance, "", false, O::newBody, nullptr, 1},
      {D::oneSide, E::distance, "5", E::distance, "", true, O::newBody, reversal},
      {D::oneSide, E::toObject, "", E::distance, "", true, O::newBody, reversal},
      {D::oneSide, E::all, "", E::distance, "", true, O::newBody, throughAll},
      {D::oneSide, E::all, "", E::distance, "", false, O::newBody, throughAll},
      {D::oneSide, E::all, "", E::distance, "", true, O::join, nullptr, 0},
      {D::oneSide, E::all, "", E::distance, "", false, O::cut, nullptr, 0},
      {D::oneSide, E::toObject, "", E::distance, "", false, O::newBody, nullptr, 0},
      {D::oneSide, E::distance, "0", E::distance, "", false, O::newBody, nullptr, 1},  // the regeneration judges
  };
  for (const SideRule& r : rules) {
    SCOPED_TRACE(::testing::Message() << "direction " << static_cast<int>(r.direction) << ", extents "
                                      << static_cast<int>(r.extent) << "/" << static_cast<int>(r.extent2) << ", '"
                                      << r.expression << "'/'" << r.expression2 << "', reversed " << r.reversed
                                      << ", op " << static_cast<int>(r.op));
    FeatureDoc t;
    Command c = extrudeCommand({profile(t.sketch)}, r.expression, r.op);
    // Targets are checked before the sides, so a join or cut without one would be refused for that
    // and never reach the rule the row is about.
    if (r.op != ExtrudeOp::newBody) c.ids = {t.slab};
    c.direction = r.direction;
    c.extent = r.extent;
    c.extent2 = r.extent2;
    c.expression2 = r.expression2;
    c.reversed = r.reversed;
    // Objects are given only where a side stops at one, as the C interface does.
    if (r.extent == ExtrudeExtent::toObject) c.to = planeRef(kOriginPlaneXZ);
    // Without the direction check, the one-sided row whose second extent is an object would also
    // carry that object. The row is about the extent alone.
    if (r.extent2 == ExtrudeExtent::toObject && r.direction == ExtrudeDirection::twoSides) {
      c.to2 = planeRef(kOriginPlaneYZ);
    }
    if (r.refusal != nullptr) {
      EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument, r.refusal));
      continue;
    }
    const CommandRecord record = roundTrip(t.d, c);
    EXPECT_EQ(record.mintedIds.size(), 1 + r.dimensions);
    const auto& p = t.payload<ExtrudePayload>(record.mintedIds[0]);
    EXPECT_EQ(p.direction, r.direction);
    EXPECT_EQ(p.extent, r.extent);
    // A one-sided or symmetric extrude has no second side, and its payload keeps the plain
    // distance extent there.
    EXPECT_EQ(p.extent2, r.direction == ExtrudeDirection::twoSides ? r.extent2 : ExtrudeExtent::distance);
    EXPECT_EQ(p.reversed, r.reversed);
    EXPECT_EQ(p.op, r.op);
    // The first distance exists exactly when side 1 stops at one; a side through all or up to an
    // object leaves the id empty.
    EXPECT_EQ(p.distance != kNoId, r.extent == ExtrudeExtent::distance);
    EXPECT_EQ(p.to, r.extent == ExtrudeExtent::toObject ? planeRef(kOriginPlaneXZ) : Ref{});
  }
}

// Side 1 cuts 4 mm and side 2 stops at the top of the box, so one payload shows a stamped profile,
// a dimension, a stamped face and two targets together.
TEST(Extrude, PayloadStampsProfilesAndKeepsWhatTheChecksReturn) {
  FeatureDoc t;
  Command c = extrudeCommand({profile(t.sketch)}, "4", ExtrudeOp::cut, {t.slab, t.box});
  c.direction = ExtrudeDirection::twoSides;
  c.extent2 = ExtrudeExtent::toObject;
  c.to2 = testing::facePick(t.box, 0);
  // Stamped before the command runs, with the current feature count as position, which is where
  // the new feature will go. Afterwards the count would be one higher.
  auto top = t.d.stampFace(t.box, t.d.features.size(), 0, true);
  ASSERT_TRUE(top) << top.error->message;
  const CommandRecord record = roundTrip(t.d, c);
  const auto& p = t.payload<ExtrudePayload>(record.mintedIds[0]);
  // The payload lists the profile's lines sorted by id, while the fixture keeps them in the order
  // they were drawn, so a sorted copy is compared.
  std::vector<Id> entities = t.lines;
  std::sort(entities.begin(), entities.end());
  ASSERT_EQ(p.profiles.size(), 1u);
  EXPECT_EQ(p.profiles[0].profileEntities, entities);
  EXPECT_EQ(p.profiles[0].anchor, t.sketch);
  EXPECT_EQ(p.distance, record.mintedIds[1]);
  // Side 2 stops at a face, so it has no distance. The one minted dimension belongs to side 1.
  EXPECT_EQ(p.distance2, kNoId);
  EXPECT_EQ(p.to, Ref{});
  // The command named the face just by its ordinal; the payload holds the full stamped reference,
  // witness included.
  EXPECT_EQ(p.to2, *top);
  EXPECT_TRUE(p.to2.hasFaceWitness);
  // Slab before box, as in the command: the targets keep the order in which they were given.
  EXPECT_EQ(p.targets, testing::DocBuilder::wholeBodies({t.slab, t.box}));
}

TEST(Extrude, RefusalsInOrder) {
  // One document and one command serve the whole test, since a refusal leaves the model as it was.
  // The command starts with no profile, no target and no distance, and each repair uncovers the
  // next message.
  FeatureDoc t;
  // Profiles before targets before the sides.
  Command c = extrudeCommand({}, "", ExtrudeOp::join);
  EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument, "an extrude needs a profile"));
  c.refs = {profile(t.sketch)};
  EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument, "a join needs at least one body to merge into"));
  c.ids = {t.slab};
  EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument, "an extrude needs a distance"));
  // The objects are checked after every side rule, side 1 first.
  c.extent = ExtrudeExtent::toObject;
  // Both objects are now wrong: side 1 names a sketch, side 2 names nothing. The message about the
  // sketch shows that side 1 is looked at first.
  c.to = planeRef(t.sketch);
  c.direction = ExtrudeDirection::twoSides;
  c.extent2 = ExtrudeExtent::toObject;
  EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidPlane,
                      "an extrude stops at origin planes, datum planes and planar faces"));
  // With side 1 repaired, the empty object of side 2 is reached and gets the message for a missing
  // pick.
  c.to = planeRef(kOriginPlaneXZ);
  EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument,
                      "an extrude stops at a plane or a planar face — pick a plane or a flat face"));
}

// The "5" of side 1 compiles and has its dimension before side 2 fails. The refusal has to take
// that dimension away again for the model to compare equal.
TEST(Extrude, FailingSecondDistanceTakesTheFirstWithIt) {
  FeatureDoc t;
  Command c = extrudeCommand({profile(t.sketch)}, "5");
  c.direction = ExtrudeDirection::twoSides;
  c.expression2 = "5 +";
  EXPECT_TRUE(refused(t.d, c, testing::expressionError("5 +", Unit::Length)));
  c.expression2 = "30 deg";
  // A unit mismatch names the dimension, so its number must be right: side 1 takes the next number
  // and side 2 the one after, d4 if the next is d3. It is read here, after the first refusal,
  // because `refused` does not check that this number stayed put.
  const std::uint32_t second = t.d.symbols.nextDimensionNumber() + 1;
  EXPECT_TRUE(refused(t.d, c, testing::expressionError("30 deg", Unit::Length, second)));
}

// Side 2's text may use side 1's fresh dimension; undo removes the user first, so nothing stays.
TEST(Extrude, UndoRemovesASecondDistanceThatUsesTheFirst) {
  FeatureDoc t;
  Command c = extrudeCommand({profile(t.sketch)}, "5");
  c.direction = ExtrudeDirection::twoSides;
  // With the next number at 3 this text is "d3 * 2", which compiles only if side 1's dimension
  // already exists by then.
  c.expression2 = "d" + std::to_string(t.d.symbols.nextDimensionNumber()) + " * 2";
  const CommandRecord record = roundTrip(t.d, c);
  // Index 1 is side 1's dimension and index 2 side 2's, so the inverse lists the dependent one
  // first.
  EXPECT_EQ(record.inverse.createdSymbols, (std::vector<Id>{record.mintedIds[2], record.mintedIds[1]}));
}

// The failed attempt must not use up a name: the next success is "Extrude3", not "Extrude4".
TEST(Extrude, CounterAdvancesOnlyOnSuccess) {
  FeatureDoc t;
  EXPECT_TRUE(refused(t.d, extrudeCommand({profile(t.sketch)}, "1 +"), testing::expressionError("1 +", L)));
  mustApply(t.d, extrudeCommand({profile(t.sketch)}, "1"));
  EXPECT_EQ(t.d.features.back().name, "Extrude3");
}

// --- Revolve, sweep, thread ---

TEST(Revolve, AxisIsALineOfTheProfilesSketch) {
  FeatureDoc t;
  const char* notALine = "a revolve's axis is a line in a sketch";
  const Id arcCentre = t.b.point(t.sketch2, 50, 50);
  // The arc lies in the second sketch, not the profile's, yet is expected to be refused as not a
  // line: what the axis is gets checked before which sketch it is in.
  const Id arc = t.b.arc(t.sketch2, arcCentre, t.b.point(t.sketch2, 55, 50), t.b.point(t.sketch2, 50, 55));
  // The right line id in the wrong sort of reference, one to a whole feature, which does not count
  // as a sketch line.
  Ref lineAsFeature = wholeFeatureRef(t.lines[0]);
  const struct {
    Ref axis;
    const char* message;
  } axes[] = {
      {Ref{}, notALine},
      {sketchEntityRef(t.b.sk(t.sketch).origin), notALine},
      {sketchEntityRef(arc), notALine},
      {planeRef(kOriginPlaneXY), notALine},
      {lineAsFeature, notALine},
      {sketchEntityRef(t.lines2[0]), "a revolve's axis must be a line in the profile's own sketch"},
      {sketchEntityRef(t.pathLine), "a revolve's axis must be a line in the profile's own sketch"},
  };
  for (const auto& a : axes) {
    SCOPED_TRACE(a.message);
    EXPECT_TRUE(refused(t.d, revolveCommand({profile(t.sketch)}, a.axis, "90"), ErrorCode::InvalidArgument,
                        a.message));
  }
  // Profiles come first, targets after the axis.
  EXPECT_TRUE(refused(t.d, revolveCommand({}, Ref{}, "90"), ErrorCode::InvalidArgument, "a revolve needs a profile"));
  // Two faults at once, a line of another sketch and a cut without targets. The axis is reported
  // first.
  Command c = revolveCommand({profile(t.sketch)}, sketchEntityRef(t.lines2[0]), "90");
  c.op = ExtrudeOp::cut;
  EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument, "a revolve's axis must be a line in the profile's own sketch"));
  // The sketch's own X axis passes as an axis line, which leaves the missing target as the fault.
  c.axis = sketchEntityRef(t.b.sk(t.sketch).xAxis);
  EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument, "a cut needs at least one body to cut"));
  // An empty angle meets the expression compiler.
  EXPECT_TRUE(refused(t.d, revolveCommand({profile(t.sketch)}, c.axis, ""), testing::expressionError("", A)));

  // The target was the last thing missing, so the same command now goes through.
  c.ids = {t.box};
  const CommandRecord record = roundTrip(t.d, c);
  const auto& p = t.payload<RevolvePayload>(record.mintedIds[0]);
  EXPECT_EQ(p.axis, c.axis);
  EXPECT_EQ(p.angle, record.mintedIds[1]);
  EXPECT_EQ(p.op, ExtrudeOp::cut);
  EXPECT_EQ(p.targets, testing::DocBuilder::wholeBodies({t.box}));
  EXPECT_FALSE(p.profiles[0].profileEntities.empty());
  // None of the refusals above moved the revolve counter.
  EXPECT_EQ(t.d.features.back().name, "Revolve1");
}

TEST(Sweep, ChecksProfilesPathThenTargets) {
  FeatureDoc t;
  EXPECT_TRUE(refused(t.d, sweepCommand({}, sketchEntityRef(t.pathLine)), ErrorCode::InvalidArgument,
                      "a sweep needs a profile"));
  // The path is a side of the profile's own square, so the sketches are the same.
  EXPECT_TRUE(refused(t.d, sweepCommand({profile(t.sketch)}, sketchEntityRef(t.lines[0])), ErrorCode::InvalidArgument,
                      "a sweep's path must be in a different sketch from its profile — a path in the profile's own "
                      "plane sweeps no volume"));
  Command c = sweepCommand({profile(t.sketch)}, sketchEntityRef(t.pathLine));
  // The path is good now, but the operation is still the default new body, so the target is what
  // gets refused. Switching to a join makes the same command valid.
  c.ids = {t.box};
  EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument, "a new-body sweep takes no targets"));
  c.op = ExtrudeOp::join;
  const CommandRecord record = roundTrip(t.d, c);
  // The feature's id alone: a sweep draws no dimension, so the record has no symbol names and undo
  // no symbols to remove.
  EXPECT_EQ(record.mintedIds.size(), 1u);
  EXPECT_TRUE(record.mintedSymbolNames.empty());
  EXPECT_TRUE(record.inverse.createdSymbols.empty());
  const auto& p = t.payload<SweepPayload>(record.mintedIds[0]);
  EXPECT_EQ(p.path, sketchEntityRef(t.pathLine));
  EXPECT_EQ(p.op, ExtrudeOp::join);
  EXPECT_EQ(p.targets, testing::DocBuilder::wholeBodies({t.box}));
}

TEST(Thread, RefusalsInOrder) {
  FeatureDoc t;
  const Id foreign = t.foreignBody();
  // The label is there to show that messages use the feature's name: the expected text says
  // 'Sketch1', not "Outline".
  t.d.findFeature(t.sketch)->label = "Outline";
  const std::vector<std::string> sizes = {"1.5", "8", "0.1"};
  // Most cases carry a later fault too, which fixes the order: no faces, no such body, not a body,
  // wrong part, repeated face, wrong number of sizes. The foreign body, for instance, comes with
  // face 2 twice and no sizes, and is still refused for its part.
  const struct {
    Command command;
    Error error;
  } cases[] = {
      {onBody(CommandKind::CreateThread, 999999, {}, sizes),
       makeError(ErrorCode::InvalidArgument, "a thread needs at least one face")},
      {onBody(CommandKind::CreateThread, 999999, {2}, sizes), makeError(ErrorCode::NotFound, "no such body")},
      {onBody(CommandKind::CreateThread, t.sketch, {2}, sizes),
       makeError(ErrorCode::WrongFeatureKind, "'Sketch1' is not a body")},
      {onBody(CommandKind::CreateThread, foreign, {2, 2}, {}),
       makeError(ErrorCode::InvalidArgument, "'Extrude3' belongs to part 'Part 2' — activate that part first")},
      {onBody(CommandKind::CreateThread, t.box, {2, 0, 2}, {}),
       makeError(ErrorCode::InvalidArgument, "that face is picked twice")},
      {onBody(CommandKind::CreateThread, t.box, {2}, {"1", "2"}),
       makeError(ErrorCode::InvalidArgument, "a thread takes a pitch, a length and a clearance")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.error.message);
    EXPECT_TRUE(refused(t.d, k.command, k.error));
  }
  EXPECT_EQ(t.oracle.calls, 0);  // nothing so far needed a face
  // Face 2 exists and 9 does not, as the oracle knows faces 0 to 3, so one bad pick refuses the
  // whole command.
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateThread, t.box, {2, 9}, sizes), ErrorCode::NotFound,
                      "no such face"));
  // Face 3 is there but the oracle gives it an empty identity, so a later regeneration would have
  // nothing to find it by.
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateThread, t.box, {3}, sizes), ErrorCode::InvalidArgument,
                      "that face has no stable identity to remove"));
  // An ordinal no 32-bit face number holds names no face: it is not wrapped onto another one.
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateThread, t.box, {(Id{1} << 32) + 2}, sizes), ErrorCode::NotFound,
                      "no such face"));
  // Faces and number of sizes are fine, so the third text reaches the compiler. The first two have
  // compiled by then and must leave nothing behind.
  EXPECT_TRUE(refused(t.d, onBody(CommandKind::CreateThread, t.box, {2}, {"1.5", "8", ""}),
                      testing::expressionError("", L)));
}

TEST(Thread, PayloadKeepsFacesSizesAndHand) {
  FeatureDoc t;
  // The faces are picked out of numeric order on purpose, so the checks below can tell that the
  // payload keeps the order of picking.
  Command c = onBody(CommandKind::CreateThread, t.box, {2, 1}, {"1.5", "8", "0.1"});
  c.leftHanded = true;
  // The general flag of the command becomes `reversed` in the payload.
  c.flag = true;
  auto curved = t.d.stampFace(t.box, t.d.features.size(), 2, false);
  ASSERT_TRUE(curved);
  const CommandRecord record = roundTrip(t.d, c);
  const auto& p = t.payload<ThreadPayload>(record.mintedIds[0]);
  ASSERT_EQ(p.faces.size(), 2u);
  EXPECT_EQ(p.faces[0], *curved);
  EXPECT_EQ(p.faces[1].face, t.front);
  EXPECT_EQ(p.pitch, record.mintedIds[1]);
  EXPECT_EQ(p.length, record.mintedIds[2]);
  EXPECT_EQ(p.offset, record.mintedIds[3]);
  EXPECT_TRUE(p.leftHanded);
  EXPECT_TRUE(p.reversed);
  // Reads the definition back as text to show that the second size, not just some dimension, ended
  // up as the length.
  EXPECT_EQ(t.d.symbols.renderDefinition(p.length), "8");
}

// --- Datum planes ---

TEST(Planes, PlacedFromAnOriginOrDatumPlaneOfTheActivePart) {
  FeatureDoc t;
  const Id parameter = mustApply(t.d, testing::createParameter("w", "1 mm")).id;
  const char* notAPlane = "a plane is placed from an origin plane or another datum plane";
  // No id, a sketch, a body, a parameter and an unknown id all get the same message. The texts are
  // left empty, so this also shows that the parent is checked before the number of expressions.
  for (Id parent : {kNoId, t.sketch, t.box, parameter, Id{999999}}) {
    SCOPED_TRACE(parent);
    EXPECT_TRUE(refused(t.d, planeCommand(parent, {}), ErrorCode::InvalidPlane, notAPlane));
  }
  // The new part is not made active, so its own XZ plane is a proper plane in the wrong part.
  const Id other = t.b.part();
  EXPECT_TRUE(refused(t.d, planeCommand(t.d.part(other)->planeXZ, {}), ErrorCode::InvalidArgument,
                      "that plane belongs to part 'Part 2' — activate that part first"));
  EXPECT_TRUE(refused(t.d, planeCommand(kOriginPlaneYZ, {"0", "0", "0", "0", "0"}), ErrorCode::InvalidArgument,
                      "a plane takes six placement expressions"));
  // The fourth text is the rotation about X, so it is compiled as an angle, after three lengths
  // that succeed.
  EXPECT_TRUE(refused(t.d, planeCommand(kOriginPlaneYZ, {"1", "2", "3", "4 +", "5", "6"}),
                      testing::expressionError("4 +", A)));
  // Five dimensions come before the failing sixth, so the message names the next number plus 5: d8
  // if the next is d3. The number is read before the command runs.
  EXPECT_TRUE(refused(t.d, planeCommand(kOriginPlaneYZ, {"1", "2", "3", "4", "5", "6 mm"}),
                      testing::expressionError("6 mm", A, t.d.symbols.nextDimensionNumber() + 5)));

  const CommandRecord first = roundTrip(t.d, planeCommand(kOriginPlaneYZ, {"1", "2", "3", "4", "5", "6"}));
  const auto& p = t.payload<PlanePayload>(first.mintedIds[0]);
  EXPECT_EQ(p.kind, PlaneKind::offset);
  EXPECT_EQ(p.parent, kOriginPlaneYZ);
  // The ids follow the order of the texts, offsets first, then rotations.
  EXPECT_EQ((std::vector<Id>{p.offsetX, p.offsetY, p.offsetZ, p.rotateX, p.rotateY, p.rotateZ}),
            std::vector<Id>(first.mintedIds.begin() + 1, first.mintedIds.end()));
  EXPECT_EQ(t.d.symbols.renderDefinition(p.rotateX), "4");
  // A datum plane is a parent too.
  const CommandRecord second = roundTrip(t.d, planeCommand(first.mintedIds[0]));
  EXPECT_EQ(t.payload<PlanePayload>(second.mintedIds[0]).parent, first.mintedIds[0]);
}

TEST(Planes, AlongAPath) {
  FeatureDoc t;
  // The origin of the path sketch is a sketch entity but a point, so there is nothing to ride
  // along.
  EXPECT_TRUE(refused(t.d, pathPlaneCommand(sketchEntityRef(t.b.sk(t.pathSketch).origin), "0.5"),
                      ErrorCode::InvalidArgument, "a plane along a path rides a line or an arc in a sketch"));
  EXPECT_TRUE(refused(t.d, pathPlaneCommand(sketchEntityRef(t.pathLine), ""), testing::expressionError("", N)));
  Command c = pathPlaneCommand(sketchEntityRef(t.pathLine), "1.5");  // the regeneration judges the range
  c.flag = true;
  const CommandRecord record = roundTrip(t.d, c);
  const auto& p = t.payload<PlanePayload>(record.mintedIds[0]);
  EXPECT_EQ(p.kind, PlaneKind::alongPath);
  // A plane along a path has no parent to choose, yet its payload holds the XY origin plane here,
  // unlike a midplane, which has none.
  EXPECT_EQ(p.parent, kOriginPlaneXY);
  EXPECT_EQ(p.path, sketchEntityRef(t.pathLine));
  EXPECT_TRUE(p.reversed);
  EXPECT_EQ(p.position, record.mintedIds[1]);
  // The payload also records the sketch of the path, which the command did not give separately.
  EXPECT_EQ(p.pathSketch, t.pathSketch);
  EXPECT_EQ(p.offsetX, kNoId);
}

TEST(Planes, BetweenTwoSides) {
  FeatureDoc t;
  EXPECT_TRUE(refused(t.d, betweenCommand({planeRef(kOriginPlaneXY)}), ErrorCode::InvalidArgument,
                      "a midplane stands between exactly two things"));
  EXPECT_TRUE(refused(t.d,
                      betweenCommand({planeRef(kOriginPlaneXY), planeRef(kOriginPlaneXZ), planeRef(kOriginPlaneYZ)}),
                      ErrorCode::InvalidArgument, "a midplane stands between exactly two things"));
  // The same face with another witness is still the same reference.
  Ref witnessed = testing::facePick(t.box, 0);
  // Changes the witness data but not the body or ordinal, so the two references differ as values
  // and still mean one face.
  witnessed.hasFaceWitness = true;
  witnessed.faceU = 3;
  EXPECT_TRUE(refused(t.d, betweenCommand({testing::facePick(t.box, 0), witnessed}), ErrorCode::InvalidArgument,
                      "the same reference is on both sides of the midplane"));
  // A sketch is refused as a side with the invalid plane code, where the faults above count as
  // invalid arguments.
  EXPECT_TRUE(refused(t.d, betweenCommand({planeRef(kOriginPlaneXY), planeRef(t.sketch)}), ErrorCode::InvalidPlane,
                      "a midplane stands between origin planes, datum planes and planar faces"));

  // Taken before the command, at the position the midplane will have, to compare with what the
  // payload stores.
  auto top = t.d.stampFace(t.box, t.d.features.size(), 0, true);
  ASSERT_TRUE(top);
  const CommandRecord record = roundTrip(t.d, betweenCommand({testing::facePick(t.box, 0), planeRef(kOriginPlaneXY)}));
  const auto& p = t.payload<PlanePayload>(record.mintedIds[0]);
  EXPECT_EQ(p.kind, PlaneKind::between);
  EXPECT_EQ(p.parent, kNoId);
  // The face side is stored stamped and the plane side as given, in the order of the command.
  EXPECT_EQ(p.between[0], *top);
  EXPECT_EQ(p.between[1], planeRef(kOriginPlaneXY));
}

// Three different commands make features of one kind, so they draw from the same name counter. The
// last three features must be numbered in the order applied.
TEST(Planes, ShareOneCounter) {
  FeatureDoc t;
  mustApply(t.d, planeCommand(kOriginPlaneXY));
  mustApply(t.d, betweenCommand({planeRef(kOriginPlaneXY), planeRef(kOriginPlaneXZ)}));
  mustApply(t.d, pathPlaneCommand(sketchEntityRef(t.pathLine), "0"));
  const std::size_t n = t.d.features.size();
  EXPECT_EQ(t.d.features[n - 3].name, "Plane1");
  EXPECT_EQ(t.d.features[n - 2].name, "Plane2");
  EXPECT_EQ(t.d.features[n - 1].name, "Plane3");
}

}  // namespace
}  // namespace dulko::doc
