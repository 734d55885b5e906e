// Feature edits: delete with its dimensions and failed dependents, suppress, labels, body names
// and materials; each undone and redone exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feature_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using testing::FeatureDoc;
using testing::mustApply;
using testing::refused;
using testing::roundTrip;

// Fills in just the kind, subject and name. Commands that also need a flag or a colour have it set
// by the caller afterwards, as the suppress and material tests do.
Command edit(CommandKind kind, Id subject, std::string name = "") {
  Command c(kind);
  c.subject = subject;
  c.name = std::move(name);
  return c;
}

Command deleting(Id feature) { return edit(CommandKind::DeleteFeature, feature); }

TEST(FeatureEdits, RefuseMissingAndForeignFeatures) {
  FeatureDoc t;
  const Id foreign = t.foreignBody();
  const struct {
    CommandKind kind;
    const char* missing;
  } kinds[] = {
      {CommandKind::DeleteFeature, "no such feature"},        {CommandKind::SetFeatureSuppressed, "no such feature"},
      {CommandKind::RenameBody, "no such body"},              {CommandKind::SetBodyMaterial, "no such body"},
      {CommandKind::RenameFeature, "no such feature"},
  };
  // Every kind is tried against an id that no feature has, then against a real feature of another
  // part. The two give different error codes, so an existing feature outside the active part is
  // not reported as missing. The name "x" is passed to all kinds, also those that delete or
  // suppress.
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.missing);
    EXPECT_TRUE(refused(t.d, edit(k.kind, 999999, "x"), ErrorCode::NotFound, k.missing));
    EXPECT_TRUE(refused(t.d, edit(k.kind, foreign, "x"), ErrorCode::InvalidArgument,
                        "'Extrude3' belongs to part 'Part 2' — activate that part first"));
  }
}

TEST(DeleteFeature, RefusedWhileAnotherExpressionUsesItsDimension) {
  FeatureDoc t;
  // The parameter's text is built from the symbol's current name, so "w" becomes "d1 * 2" and
  // holds the reference that blocks the delete.
  const Id boxDistance = std::get<ExtrudePayload>(t.d.feature(t.box)->payload).distance;
  mustApply(t.d, testing::createParameter("w", t.d.symbols.nameOf(boxDistance) + " * 2"));
  EXPECT_TRUE(refused(t.d, deleting(t.box), ErrorCode::StillReferenced, "'d1' is used by another expression"));

  // A sketch's driving dimensions go with it; the first one used from outside decides the message.
  Sketch& s = t.b.sk(t.sketch2);
  const Id free = *t.d.symbols.addDimension("4", expr::Unit::Length);
  // Added after the unreferenced dimension, so the refusal has to name this one and not simply the
  // sketch's first.
  const Id used = *t.d.symbols.addDimension("5", expr::Unit::Length);
  s.distances.push_back({free, s.points[3].id, s.points[4].id});
  s.angles.push_back({used, t.lines2[0], t.lines2[1]});
  // A distance with kNoId has no driving dimension; the delete has to pass over it when it gathers
  // the sketch's symbols.
  s.distances.push_back({kNoId, s.points[3].id, s.points[5].id});
  mustApply(t.d, testing::createDimension(t.d.symbols.nameOf(used) + " + 1 mm"));
  EXPECT_TRUE(refused(t.d, deleting(t.sketch2), ErrorCode::StillReferenced,
                      "'" + t.d.symbols.nameOf(used) + "' is used by another expression"));
}

// Dimensions of the feature that use each other go too, each after its users.
TEST(DeleteFeature, RemovesItsDimensionsUsersFirst) {
  FeatureDoc t;
  // Read before the plane is created, because its first text will take this number. The second
  // text can then refer to the first: if the next number is 7, the texts are "1" and "d7 * 2".
  const std::string first = "d" + std::to_string(t.d.symbols.nextDimensionNumber());
  Command plane = testing::withTexts(CommandKind::CreatePlane, {"1", first + " * 2", "3", "0", "0", "10"});
  plane.plane = kOriginPlaneXY;
  mustApply(t.d, plane);
  // Taken now, since after the delete the last history entry is the delete itself. mintedIds[0] is
  // the plane and its dimensions follow, so the dimension m[k] has the name n[k - 1].
  const CommandRecord created = t.d.history.back().unpack();
  const Id id = created.mintedIds[0];
  const std::size_t index = t.d.featureIndexOf(id);
  // A copy rather than the pointer, because the feature leaves the timeline before the comparison.
  const Feature before = *t.d.feature(id);

  // roundTrip ends with the command applied, so the checks below see the document after the
  // delete.
  const CommandRecord record = roundTrip(t.d, deleting(id));
  const Inverse& inverse = record.inverse;
  EXPECT_EQ(inverse.kind, InverseKind::RestoreFeature);
  EXPECT_EQ(inverse.subject, id);
  ASSERT_TRUE(inverse.feature.has_value());
  EXPECT_EQ(*inverse.feature, before);
  EXPECT_EQ(inverse.index, index);
  EXPECT_TRUE(record.mintedIds.empty());
  const auto& m = created.mintedIds;
  const auto& n = created.mintedSymbolNames;
  // The order matters: m[2] uses m[1], so it is removed and saved first. The other four have no
  // users and keep the order in which they were created.
  const std::vector<SavedSymbol> saved = {
      {m[2], n[1], first + " * 2", expr::Unit::Length, expr::SymbolKind::Dimension},
      {m[1], n[0], "1", expr::Unit::Length, expr::SymbolKind::Dimension},
      {m[3], n[2], "3", expr::Unit::Length, expr::SymbolKind::Dimension},
      {m[4], n[3], "0", expr::Unit::Angle, expr::SymbolKind::Dimension},
      {m[5], n[4], "0", expr::Unit::Angle, expr::SymbolKind::Dimension},
      {m[6], n[5], "10", expr::Unit::Angle, expr::SymbolKind::Dimension},
  };
  EXPECT_EQ(inverse.savedSymbols, saved);
  EXPECT_EQ(t.d.feature(id), nullptr);
  // Starts at m[1] because m[0] is the plane's own id, not a symbol.
  for (Id dimension : std::vector<Id>(m.begin() + 1, m.end())) EXPECT_EQ(t.d.symbols.find(dimension), nullptr);
  EXPECT_TRUE(t.d.reevaluate);
}

// Features built on the deleted one fail with a lost reference; undo gives them their states back.
// A part's rollback and the sketch scope naming it stay as they are.
TEST(DeleteFeature, FailsDependentsAndLeavesMarkersNamingIt) {
  FeatureDoc t;
  Feature& slab = *t.d.findFeature(t.slab);
  // Set by hand to something other than ok, so that undo has to bring back the saved state and
  // message and cannot pass by resetting to a default.
  slab.state = FeatureState::warned;
  slab.failure = "matched by a tie-break";
  ASSERT_TRUE(t.d.setPartRollback(kDefaultPartId, t.sketch2));
  ASSERT_TRUE(t.d.setSketchScope(t.sketch2));
  // The cut takes its profile from the other sketch and targets the slab, which makes it an
  // indirect dependent of sketch2.
  Command cut = testing::extrudeCommand({testing::profile(t.sketch)}, "1", ExtrudeOp::cut, {t.slab});
  const Id cutter = mustApply(t.d, cut).id;

  const CommandRecord record = roundTrip(t.d, deleting(t.sketch2));
  // Holds the slab alone: states are saved for the features whose state the delete changes, and
  // the cut keeps its own.
  EXPECT_EQ(record.inverse.states,
            (std::vector<SavedState>{{t.slab, FeatureState::warned, "matched by a tie-break"}}));
  EXPECT_EQ(t.d.feature(t.slab)->state, FeatureState::failed);
  EXPECT_EQ(t.d.feature(t.slab)->failure, "lost reference");
  EXPECT_EQ(t.d.feature(cutter)->state, FeatureState::ok);  // built on the slab, not on the sketch
  // Both markers still hold the id of a feature that is gone, so code that reads them must cope
  // with a failed lookup.
  EXPECT_EQ(t.d.part(kDefaultPartId)->rollback, t.sketch2);
  EXPECT_EQ(t.d.sketchScope, t.sketch2);
  EXPECT_TRUE(t.d.isDirty(t.slab));

  // One undo is enough, as roundTrip left the delete as the last applied command.
  ASSERT_TRUE(t.d.undo().ok());
  EXPECT_EQ(t.d.feature(t.slab)->state, FeatureState::warned);
  EXPECT_EQ(t.d.feature(t.slab)->failure, "matched by a tie-break");
  EXPECT_EQ(t.d.featureIndexOf(t.sketch2), 1u);
}

TEST(FeatureEdits, SuppressAndLabel) {
  FeatureDoc t;
  const CommandRecord suppressed = roundTrip(t.d, [&] {
    Command c = edit(CommandKind::SetFeatureSuppressed, t.sketch);
    c.flag = true;
    return c;
  }());
  EXPECT_TRUE(t.d.feature(t.sketch)->suppressed);
  EXPECT_EQ(suppressed.inverse.kind, InverseKind::RestoreSuppressed);
  EXPECT_EQ(suppressed.inverse.subject, t.sketch);
  EXPECT_FALSE(suppressed.inverse.flag);
  // The same value again is an edit all the same.
  Command again = edit(CommandKind::SetFeatureSuppressed, t.sketch);
  again.flag = true;
  // The inverse holds the value before this command, already true, so undoing the second edit
  // leaves the sketch suppressed.
  EXPECT_TRUE(roundTrip(t.d, again).inverse.flag);

  const CommandRecord labelled = roundTrip(t.d, edit(CommandKind::RenameFeature, t.box, "Base"));
  EXPECT_EQ(t.d.feature(t.box)->label, "Base");
  EXPECT_EQ(t.d.feature(t.box)->displayName(), "Base");
  EXPECT_EQ(labelled.inverse.kind, InverseKind::RestoreLabel);
  EXPECT_EQ(labelled.inverse.name, "");
  // An empty name removes the label, and displayName() falls back to the feature's own name.
  const CommandRecord cleared = roundTrip(t.d, edit(CommandKind::RenameFeature, t.box, ""));
  EXPECT_EQ(t.d.feature(t.box)->displayName(), "Extrude1");
  EXPECT_EQ(cleared.inverse.name, "Base");
}

TEST(FeatureEdits, BodyNamesOnlyOnBodies) {
  FeatureDoc t;
  // With a label set, the refusal quotes the label. The plane and fillet below have none and are
  // quoted by name.
  t.d.findFeature(t.sketch)->label = "Outline";
  EXPECT_TRUE(refused(t.d, edit(CommandKind::RenameBody, t.sketch, "x"), ErrorCode::WrongFeatureKind,
                      "'Outline' is not a body"));
  const Id plane = [&] {
    Command c = testing::withTexts(CommandKind::CreatePlane, testing::kSixZeros);
    c.plane = kOriginPlaneXY;
    return mustApply(t.d, c).id;
  }();
  // A fillet changes the box's body without being a body itself, so it is refused like the plane.
  const Id fillet = mustApply(t.d, testing::onBody(CommandKind::CreateFillet, t.box, {0}, {"1"})).id;
  for (Id notBody : {plane, fillet}) {
    EXPECT_TRUE(refused(t.d, edit(CommandKind::RenameBody, notBody, "x"), ErrorCode::WrongFeatureKind,
                        "'" + t.d.feature(notBody)->name + "' is not a body"));
  }
  // A combine, unlike the fillet, counts as a body and can carry a name.
  Command combine(CommandKind::CreateCombine);
  combine.op = ExtrudeOp::join;
  combine.ids = {t.box, t.slab};
  const Id combined = mustApply(t.d, combine).id;
  const CommandRecord named = roundTrip(t.d, edit(CommandKind::RenameBody, combined, "Frame"));
  EXPECT_EQ(t.d.feature(combined)->bodyName, "Frame");
  EXPECT_EQ(named.inverse.kind, InverseKind::RestoreBodyName);
  EXPECT_EQ(named.inverse.name, "");
}

TEST(FeatureEdits, Materials) {
  FeatureDoc t;
  // A null refusal marks a row that must be accepted. The rows run in order on the same box, so
  // each starts from the material the previous accepted row left.
  const struct {
    const char* name;
    std::uint32_t rgb;
    const char* refusal;
    const char* storedName;
    std::uint32_t storedRgb;
  } cases[] = {
      {"Steel", 0x1000000, "a material's colour is six hex digits, 000000 to ffffff", "", 0},
      {"Steel", 0xFFFFFF, nullptr, "Steel", 0xFFFFFF},
      {"Brass", 0, nullptr, "Brass", 0},
      {"", 0x1000000, nullptr, "", 0},  // clearing ignores the colour
      {"", 0x123456, nullptr, "", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.name << " " << k.rgb);
    Command c = edit(CommandKind::SetBodyMaterial, t.box, k.name);
    c.rgb = k.rgb;
    if (k.refusal != nullptr) {
      EXPECT_TRUE(refused(t.d, c, ErrorCode::InvalidArgument, k.refusal));
      continue;
    }
    // Read before the command runs, to compare with the inverse. For the "Brass" row these are
    // "Steel" and 0xFFFFFF.
    const std::string oldName = t.d.feature(t.box)->materialName;
    const std::uint32_t oldRgb = t.d.feature(t.box)->materialRgb;
    const CommandRecord record = roundTrip(t.d, c);
    EXPECT_EQ(t.d.feature(t.box)->materialName, k.storedName);
    // With an empty name the stored colour is 0 whatever was sent: 0x123456 is dropped, and
    // 0x1000000, one above the limit, is not refused.
    EXPECT_EQ(t.d.feature(t.box)->materialRgb, k.storedRgb);
    EXPECT_EQ(record.inverse.kind, InverseKind::RestoreMaterial);
    EXPECT_EQ(record.inverse.name, oldName);
    EXPECT_EQ(record.inverse.rgb, oldRgb);
  }
  EXPECT_TRUE(refused(t.d, edit(CommandKind::SetBodyMaterial, t.sketch, "Steel"), ErrorCode::WrongFeatureKind,
                      "'Sketch1' is not a body"));
}

}  // namespace
}  // namespace dulko::doc
