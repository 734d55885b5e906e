/*
 * Checks the document's validators against a small two-part model, pinning error codes, exact
 * message text and the order in which competing rules fire. The fixture builds the model through a
 * builder and leaves Part 1 active, so ids from the second part stand for foreign input. Tests
 * pass ids, refs or features to one check at a time, often with two rules broken at once to show
 * which is reported. Messages quote minted names such as 'Sketch2', so the order in which the
 * fixture creates features is part of what the tests rely on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd_fixtures.h"
#include "doc/model/document.h"
#include "doc_fixtures.h"

namespace dulko::doc {
namespace {

using testing::DocBuilder;
using testing::expectError;

// Names an edge by the two faces that meet there: a wall made by `makerA` and an end cap made by
// `makerB`. The makers may be different features, which lets a test put a seeded feature on either
// side of the edge.
Ref edgePick(Id body, Id makerA, Id makerB) {
  Ref r = wholeFeatureRef(body);
  r.selector = Selector::edgeIndex;
  r.edge.a.maker = makerA;
  r.edge.a.role = FaceRole::wall;
  r.edge.b.maker = makerB;
  r.edge.b.role = FaceRole::endCap;
  return r;
}

// The message is streamed only when the expectation fails, so `r.error` is not dereferenced for a
// passing result.
void expectOk(const Result<Done, Error>& r) { EXPECT_TRUE(r.ok()) << r.error->message; }

// Part 1 (active): a sketch with a square, a line, an arc, a cubic and a circle; a body "Boss";
// an extrude that joins it; two fillets; a revolve; a combine; a copy; a datum plane; a second
// sketch. Part 2 "Lid": a sketch, a body "Cap" and a datum plane.
class Validators : public ::testing::Test {
 protected:
  // Must stay above the builder, which is initialised from it: members are constructed in
  // declaration order.
  Document d;
  DocBuilder b{d};
  Id s1, boss, joiner, filletOnBoss, filletElsewhere, revolve, combine, copy, plane, s2;
  Id lid, s3, cap, lidPlane;
  Id line, arc, cubic, circle, s2Line, s3Line;

  // GoogleTest makes a new fixture for each test, so a test may relabel features, add some or
  // switch the active part without affecting the others. Inserting a sketch, extrude or fillet
  // earlier in this sequence would shift the minted names the messages expect.
  void SetUp() override {
    s1 = b.sketch();
    b.rect(s1, 0, 0, 10, 10);
    Id p0 = b.point(s1, 20, 0), p1 = b.point(s1, 30, 0), p2 = b.point(s1, 20, 10), p3 = b.point(s1, 30, 10);
    line = b.line(s1, p0, p1);
    arc = b.arc(s1, p0, p1, p2);
    cubic = b.cubic(s1, p0, p1, p2, p3);
    circle = b.circle(s1, 50, 0, 2);
    boss = b.extrude({DocBuilder::profile(s1, 0)});
    // A label replaces the minted name in some messages and not in others: the same feature
    // appears as 'Boss' in the part and body checks but as 'Extrude1' in the timeline and pattern
    // checks.
    d.findFeature(boss)->label = "Boss";
    joiner = b.extrude({DocBuilder::profile(s1, 0)}, ExtrudeOp::join, {boss});
    // Both edges lie between a face of the boss and a face of the joiner, with the makers swapped
    // in the second, so a match must be found on either side.
    filletOnBoss = b.feature(FeatureKind::fillet, BevelPayload{{edgePick(boss, boss, joiner), edgePick(boss, joiner, boss)}, {}, 0});
    // The first edge belongs wholly to the boss, while the second names makers 7777 and 7778,
    // which no test seeds. Seeding the boss therefore covers one edge and leaves the other
    // uncovered.
    filletElsewhere = b.feature(FeatureKind::fillet, BevelPayload{{edgePick(boss, boss, boss), edgePick(boss, 7777, 7778)}, {}, 0});
    revolve = b.feature(FeatureKind::revolve, RevolvePayload{{DocBuilder::profile(s1, 0)}, sketchEntityRef(line), 0, ExtrudeOp::newBody, {}});
    combine = b.feature(FeatureKind::combine, CombinePayload{ExtrudeOp::join, {wholeFeatureRef(boss), wholeFeatureRef(revolve)}});
    copy = b.feature(FeatureKind::copy, TransformPayload{{wholeFeatureRef(boss)}, 0, 0, 0, 0, 0, 0, {}});
    plane = b.feature(FeatureKind::plane, PlanePayload{});
    // A sketch apart from `s1`, so its line can serve as a sweep path for a profile taken from
    // `s1`.
    s2 = b.sketch(kOriginPlaneXZ);
    s2Line = b.line(s2, b.point(s2, 0, 0), b.point(s2, 0, 40));

    lid = b.part("Lid");
    // What is built from here until the switch back belongs to Lid. Sketch numbering runs on
    // across parts, which is why the sketch made next is 'Sketch3'.
    d.activePart = lid;
    s3 = b.sketch(d.part(lid)->planeXY);
    s3Line = b.line(s3, b.point(s3, 0, 0), b.point(s3, 5, 0));
    b.rect(s3, 0, 0, 4, 4);
    cap = b.extrude({DocBuilder::profile(s3, 0)});
    d.findFeature(cap)->label = "Cap";
    lidPlane = b.feature(FeatureKind::plane, PlanePayload{});
    // Without this the tests would start with Lid active, and the boss rather than the cap would
    // count as foreign.
    d.activePart = kDefaultPartId;
  }

  // The id must exist, since the pointer is dereferenced without a test.
  const Feature& f(Id id) const { return *d.feature(id); }
};

TEST_F(Validators, FeatureInActivePart) {
  expectOk(d.checkFeatureInActivePart(f(boss)));
  // Never added to the document, so the check has to work from the feature's own `part` field
  // rather than look the feature up.
  Feature loose;
  loose.name = "Loose1";
  expectOk(d.checkFeatureInActivePart(loose));  // part 0 passes
  expectError(d.checkFeatureInActivePart(f(cap)), ErrorCode::InvalidArgument,
              "'Cap' belongs to part 'Lid' — activate that part first");
  // A part id that matches no part is still refused, with '?' standing in for the missing part
  // name.
  loose.part = 999;
  expectError(d.checkFeatureInActivePart(loose), ErrorCode::InvalidArgument,
              "'Loose1' belongs to part '?' — activate that part first");
  // The rule is relative to the active part: the boss that passed above is now the foreign one.
  d.activePart = lid;
  expectError(d.checkFeatureInActivePart(f(boss)), ErrorCode::InvalidArgument,
              "'Boss' belongs to part 'Part 1' — activate that part first");
}

TEST_F(Validators, PlaneInActivePart) {
  // A pass does not prove that the id is a plane. Zero, an id that no feature has and an extrude
  // all get through; what is refused is a plane known to belong to another part.
  for (Id ok : {Id{1}, Id{3}, plane, Id{0}, Id{99999}, boss}) expectOk(d.checkPlaneInActivePart(ok, "that plane"));
  // Covers the planes that Lid carries from its creation as well as the datum plane added to it
  // later. The caller's phrase opens the message.
  for (Id other : {d.part(lid)->planeXY, d.part(lid)->planeYZ, lidPlane}) {
    expectError(d.checkPlaneInActivePart(other, "that plane"), ErrorCode::InvalidArgument,
                "that plane belongs to part 'Lid' — activate that part first");
  }
}

TEST_F(Validators, HostPrecedes) {
  expectOk(d.checkHostPrecedes(f(boss), f(s2)));
  // The second sketch was created after the first, so it cannot host it. The order has to be
  // strict, as the next case shows by giving one feature as both host and sketch.
  expectError(d.checkHostPrecedes(f(s2), f(s1)), ErrorCode::InvalidArgument,
              "'Sketch2' comes after 'Sketch1' in the timeline — a sketch can only sit on something built before it");
  // The sketch itself, by its minted name.
  expectError(d.checkHostPrecedes(f(boss), f(boss)), ErrorCode::InvalidArgument,
              "'Extrude1' comes after 'Extrude1' in the timeline — a sketch can only sit on something built before it");
  // A host that is not in the timeline has no place before the sketch and is refused. Just the
  // failure is pinned here, not its code or text.
  Feature absent;
  absent.id = 99999;
  absent.name = "Ghost";
  EXPECT_FALSE(d.checkHostPrecedes(absent, f(s2)).ok());
}

TEST_F(Validators, Profiles) {
  // The caller's word goes into the message and the article follows it: "an extrude" but "a
  // revolve".
  for (auto [what, message] : {std::pair{"extrude", "an extrude needs a profile"}, std::pair{"revolve", "a revolve needs a profile"},
                               std::pair{"sweep", "a sweep needs a profile"}}) {
    expectError(d.checkProfiles({}, what), ErrorCode::InvalidArgument, message);
  }
  const Ref square = DocBuilder::profile(s1, 0);
  expectOk(d.checkProfiles({square}, "extrude"));
  // The first profile's sketch is checked for the part before anything resolves.
  expectError(d.checkProfiles({DocBuilder::profile(s3, 9)}, "extrude"), ErrorCode::InvalidArgument,
              "'Sketch3' belongs to part 'Lid' — activate that part first");
  // An anchor that no longer exists and one that exists but is not a sketch give different codes:
  // 99999 is a lost reference, the boss a wrong kind.
  expectError(d.checkProfiles({DocBuilder::profile(99999, 0)}, "extrude"), ErrorCode::LostReference,
              "the referenced feature is gone");
  expectError(d.checkProfiles({DocBuilder::profile(boss, 0)}, "revolve"), ErrorCode::WrongFeatureKind,
              "a profile must come from a sketch");
  // Each profile resolves before it is compared with the first.
  expectError(d.checkProfiles({square, DocBuilder::profile(99999, 0)}, "sweep"), ErrorCode::LostReference,
              "the referenced feature is gone");
  // Lid is not the active part, yet the error below is about different sketches and not about the
  // part. The part rule is thus applied to the first profile, and later ones are compared with its
  // sketch.
  Ref s2Region = DocBuilder::profile(s1, 0);
  s2Region.anchor = s3;  // resolves (a sketch with a region) but is another sketch
  expectError(d.checkProfiles({square, s2Region}, "sweep"), ErrorCode::InvalidArgument,
              "every profile of one sweep must come from the same sketch");
  // The two refs are built separately, so a repeat is recognised by its content.
  expectError(d.checkProfiles({square, DocBuilder::profile(s1, 0)}, "extrude"), ErrorCode::InvalidArgument,
              "the same profile is listed twice");
  // Only a region of a sketch is a profile: a plane, a whole sketch, a face or a curve is refused,
  // first or later in the list, before anything resolves.
  Ref face = DocBuilder::profile(boss, 0);
  // With the region selector this same anchor gave WrongFeatureKind above; with a face selector it
  // gives InvalidArgument, because the selector is looked at before the anchor.
  face.selector = Selector::faceIndex;
  for (const Ref& notRegion : {planeRef(1), planeRef(99999), wholeFeatureRef(s1), face, sketchEntityRef(line)}) {
    expectError(d.checkProfiles({notRegion}, "extrude"), ErrorCode::InvalidArgument, "a profile must name a sketch region");
    expectError(d.checkProfiles({square, notRegion}, "sweep"), ErrorCode::InvalidArgument,
                "a profile must name a sketch region");
  }
}

TEST_F(Validators, SweepPath) {
  const std::vector<Ref> profiles = {DocBuilder::profile(s1, 0)};
  expectOk(d.checkSweepPath(profiles, sketchEntityRef(s2Line)));
  // With no profiles there is no sketch to compare, so an arc in the first sketch passes.
  expectOk(d.checkSweepPath({}, sketchEntityRef(arc)));
  const char* notAPath = "a sweep's path is a line or an arc in a sketch";
  for (Ref path : {sketchEntityRef(circle), planeRef(1), wholeFeatureRef(s2), sketchEntityRef(0), Ref{}}) {
    expectError(d.checkSweepPath(profiles, path), ErrorCode::InvalidArgument, notAPath);
  }
  // Carries the id of a valid line, but as a whole-feature ref. The kind of the ref has to match
  // as well as the id.
  Ref lineAsFeature = wholeFeatureRef(s2Line);
  expectError(d.checkSweepPath(profiles, lineAsFeature), ErrorCode::InvalidArgument, notAPath);
  expectError(d.checkSweepPath(profiles, sketchEntityRef(s3Line)), ErrorCode::InvalidArgument,
              "'Sketch3' belongs to part 'Lid' — activate that part first");
  // An axis has a refusal of its own. It sits in the second sketch and the profile in the first,
  // so the different-sketch rule plays no part here.
  expectError(d.checkSweepPath(profiles, sketchEntityRef(f(s2).sketch()->yAxis)), ErrorCode::InvalidArgument,
              "a sketch's axis is not a path to sweep along");
  // A cubic counts as a path although the wording speaks of a line or an arc: it gets past the
  // kind rule and fails because it shares `s1` with the profile.
  expectError(d.checkSweepPath(profiles, sketchEntityRef(cubic)), ErrorCode::InvalidArgument,
              "a sweep's path must be in a different sketch from its profile — a path in the profile's own plane sweeps "
              "no volume");
  // Only the first profile is compared.
  expectOk(d.checkSweepPath({DocBuilder::profile(s2, 0), DocBuilder::profile(s1, 0)}, sketchEntityRef(cubic)));
  // The sweep check runs the profiles first.
  expectError(d.checkSweep({}, Ref{}), ErrorCode::InvalidArgument, "a sweep needs a profile");
  // Once the profiles pass, the path is judged by the same rules and with the same message as in
  // the separate path check.
  expectError(d.checkSweep(profiles, Ref{}), ErrorCode::InvalidArgument, notAPath);
  expectOk(d.checkSweep(profiles, sketchEntityRef(s2Line)));
}

TEST_F(Validators, PlanePath) {
  // The sketch's axis is accepted here, unlike in a sweep path.
  for (Id curve : {line, arc, cubic, f(s1).sketch()->xAxis}) {
    auto r = d.checkPlanePath(sketchEntityRef(curve));
    ASSERT_TRUE(r.ok());
    // Success hands back the document's own feature for the sketch that holds the curve, compared
    // here by pointer.
    EXPECT_EQ(*r, d.feature(s1));
  }
  for (Ref path : {sketchEntityRef(circle), wholeFeatureRef(line), planeRef(1), Ref{}}) {
    auto r = d.checkPlanePath(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(*r.error, makeError(ErrorCode::InvalidArgument, "a plane along a path rides a line or an arc in a sketch"));
  }
  auto other = d.checkPlanePath(sketchEntityRef(s3Line));
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error->message, "'Sketch3' belongs to part 'Lid' — activate that part first");
}

TEST_F(Validators, PatternAxis) {
  expectOk(d.checkPatternAxis(sketchEntityRef(line)));
  expectOk(d.checkPatternAxis(sketchEntityRef(f(s2).sketch()->xAxis)));  // a datum axis is a line
  const char* notAnAxis = "a circular pattern's axis is a line in a sketch";
  // The arc and the cubic can carry a plane but cannot be an axis, which must be straight.
  // `planeRef(line)` has a line's id under the wrong kind of ref and is refused too.
  for (Ref axis : {sketchEntityRef(arc), sketchEntityRef(cubic), sketchEntityRef(circle), wholeFeatureRef(line),
                   planeRef(line), sketchEntityRef(0), Ref{}}) {
    expectError(d.checkPatternAxis(axis), ErrorCode::InvalidArgument, notAnAxis);
  }
  expectError(d.checkPatternAxis(sketchEntityRef(s3Line)), ErrorCode::InvalidArgument,
              "'Sketch3' belongs to part 'Lid' — activate that part first");
}

TEST_F(Validators, PatternSeedsRuleOrder) {
  // The flag selects the mode: false repeats features, true repeats bodies. An empty list is
  // refused in both.
  expectError(d.checkPatternSeeds({}, false, "pattern"), ErrorCode::InvalidArgument, "a pattern needs a feature to repeat");
  expectError(d.checkPatternSeeds({}, true, "mirror"), ErrorCode::InvalidArgument, "a mirror needs a feature to repeat");
  // Repeats are named by the minted name, not the label.
  expectError(d.checkPatternSeeds({boss, revolve, boss}, false, "pattern"), ErrorCode::InvalidArgument,
              "'Extrude1' is listed twice");
  expectError(d.checkPatternSeeds({boss, 99999}, false, "pattern"), ErrorCode::NotFound, "no such feature");
  // The second entry is also a repeat, but the first already fails because it does not exist.
  expectError(d.checkPatternSeeds({99999, 99999}, false, "pattern"), ErrorCode::NotFound, "no such feature");
  // Another part's feature is refused for its part before its kind is looked at.
  expectError(d.checkPatternSeeds({s3}, false, "pattern"), ErrorCode::InvalidArgument,
              "'Sketch3' belongs to part 'Lid' — activate that part first");
}

TEST_F(Validators, PatternSeedsOfFeatures) {
  expectOk(d.checkPatternSeeds({boss, joiner, revolve}, false, "pattern"));
  expectOk(d.checkPatternSeeds({boss, filletOnBoss, joiner}, false, "pattern"));
  // An edge between two faces of a seeded feature and an unseeded one still counts.
  expectOk(d.checkPatternSeeds({filletOnBoss, joiner}, false, "mirror"));
  // One uncovered edge is enough to refuse a fillet: its boss edge is repeated, the edge made by
  // 7777 and 7778 is not.
  expectError(d.checkPatternSeeds({boss, filletElsewhere}, false, "mirror"), ErrorCode::WrongFeatureKind,
              "'Fillet2' rounds an edge this mirror does not repeat");
  // A bevel with no edges at all is refused as well, so an empty edge list does not pass by
  // default.
  Id bare = b.feature(FeatureKind::chamfer, BevelPayload{});
  expectError(d.checkPatternSeeds({boss, bare}, false, "pattern"), ErrorCode::WrongFeatureKind,
              "'Chamfer1' rounds an edge this pattern does not repeat");
  for (Id other : {s1, combine, copy, plane}) {
    expectError(d.checkPatternSeeds({other}, false, "pattern"), ErrorCode::WrongFeatureKind,
                "'" + f(other).name + "' is not an extrude, a revolve or a sweep, so there is nothing to repeat");
  }
}

TEST_F(Validators, PatternSeedsOfBodies) {
  // The copy is accepted as a body although it was refused as a feature to repeat; the joiner is
  // the reverse case.
  expectOk(d.checkPatternSeeds({boss, revolve, copy}, true, "pattern"));
  // A join and a combine change bodies but make none.
  for (Id notBody : {joiner, combine, s1, filletOnBoss}) {
    expectError(d.checkPatternSeeds({notBody}, true, "mirror"), ErrorCode::WrongFeatureKind,
                "'" + f(notBody).name + "' is not a body");
  }
}

TEST_F(Validators, BodyList) {
  // An empty list is fine at this level. The minimum counts come from the checks for targets and
  // for combines.
  expectOk(d.checkBodyList({}));
  expectOk(d.checkBodyList({boss, joiner, combine, copy}));  // the operation does not matter here
  expectError(d.checkBodyList({boss, 99999}), ErrorCode::NotFound, "no such target body");
  d.findFeature(s1)->label = "Outline";
  expectError(d.checkBodyList({s1}), ErrorCode::WrongFeatureKind, "'Outline' is not a body");
  // Another part's feature: not a body first, the part only for a body.
  expectError(d.checkBodyList({s3}), ErrorCode::WrongFeatureKind, "'Sketch3' is not a body");
  expectError(d.checkBodyList({cap}), ErrorCode::InvalidArgument, "'Cap' belongs to part 'Lid' — activate that part first");
  // A repeat is reported by the display name, after the repeated entry passed its other rules.
  expectError(d.checkBodyList({boss, revolve, boss}), ErrorCode::InvalidArgument, "'Boss' is listed twice");
  // With Lid active the cap passes and the first 'Boss' fails on its part, so the repeat after it
  // is never reached.
  d.activePart = lid;
  expectError(d.checkBodyList({cap, boss, boss}), ErrorCode::InvalidArgument,
              "'Boss' belongs to part 'Part 1' — activate that part first");
}

TEST_F(Validators, BodyTargets) {
  // Each row breaks a rule of the operation or of the list. A new body given target 99999 is
  // refused for having a target, before the id is looked up, and an intersect without targets
  // borrows the wording of a cut.
  const struct {
    ExtrudeOp op;
    std::vector<Id> targets;
    // Not compared when `message` is null, so passing rows leave it value-initialised.
    ErrorCode code;
    const char* message;  // null: passes
  } table[] = {
      {ExtrudeOp::newBody, {}, {}, nullptr},
      {ExtrudeOp::newBody, {boss}, ErrorCode::InvalidArgument, "a new-body revolve takes no targets"},
      {ExtrudeOp::newBody, {99999}, ErrorCode::InvalidArgument, "a new-body revolve takes no targets"},
      {ExtrudeOp::join, {}, ErrorCode::InvalidArgument, "a join needs at least one body to merge into"},
      {ExtrudeOp::cut, {}, ErrorCode::InvalidArgument, "a cut needs at least one body to cut"},
      {ExtrudeOp::intersect, {}, ErrorCode::InvalidArgument, "a cut needs at least one body to cut"},
      {ExtrudeOp::join, {boss, revolve}, {}, nullptr},
      {ExtrudeOp::cut, {s2}, ErrorCode::WrongFeatureKind, "'Sketch2' is not a body"},
      {ExtrudeOp::intersect, {boss, boss}, ErrorCode::InvalidArgument, "'Boss' is listed twice"},
  };
  for (const auto& c : table) {
    auto r = d.checkBodyTargets(c.op, c.targets, "revolve");
    if (c.message == nullptr) {
      expectOk(r);
    } else {
      expectError(r, c.code, c.message);
    }
  }
}

TEST_F(Validators, CombineBodies) {
  // The empty list is also too short, but the operation is judged first.
  expectError(d.checkCombineBodies(ExtrudeOp::newBody, {}), ErrorCode::InvalidArgument,
              "a combine folds bodies together; it cannot make a new one");
  expectError(d.checkCombineBodies(ExtrudeOp::join, {boss}), ErrorCode::InvalidArgument,
              "a combine takes a body and at least one more");
  expectError(d.checkCombineBodies(ExtrudeOp::cut, {}), ErrorCode::InvalidArgument,
              "a combine takes a body and at least one more");
  expectOk(d.checkCombineBodies(ExtrudeOp::join, {boss, joiner}));  // a join counts as a combine body
  // The list is long enough, so the failure comes from the rule that each entry must be a body.
  expectError(d.checkCombineBodies(ExtrudeOp::intersect, {boss, s1}), ErrorCode::WrongFeatureKind, "'Sketch1' is not a body");
}

TEST_F(Validators, OutsideIdsAreRefusedNotTrusted) {
  // The id with every bit set. These cases ask for a refusal without a crash, and leave the code
  // and message open.
  const Id huge = ~Id{0};
  EXPECT_FALSE(d.checkBodyList({huge}).ok());
  EXPECT_FALSE(d.checkPatternSeeds({huge}, true, "pattern").ok());
  EXPECT_FALSE(d.checkPatternAxis(sketchEntityRef(huge)).ok());
  EXPECT_FALSE(d.checkSweepPath({}, sketchEntityRef(huge)).ok());
  // Combines an extreme region index with an anchor kind cast from a raw number, so either oddity
  // may be what causes the refusal.
  Ref weird = DocBuilder::profile(s1, 0xFFFFFFFFu);
  weird.anchorKind = static_cast<AnchorKind>(200);
  EXPECT_FALSE(d.checkProfiles({weird}, "extrude").ok());
}

}  // namespace
}  // namespace dulko::doc
