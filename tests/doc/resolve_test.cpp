/*
 * Builds a small document for each test and asks Document::resolve what a reference points at,
 * then compares the whole result or the whole error. The fixture's ids feed two tables, one of
 * references that resolve and one of references that are refused, and both run through the same
 * call. The later tests turn to sketch profiles, where a stored entity list, a stored ordinal and
 * the current regions of the sketch can disagree. Where a profile is refused, the expected error
 * is taken from sketch::matchRegion called with the same arguments, so the tests don't depend on
 * its wording.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/model/document.h"
#include "doc_fixtures.h"
#include "sketch/regions.h"

namespace dulko::doc {
namespace {

using testing::DocBuilder;

// Works on its own copy of the reference, so it can wrap another builder inside a table row. The
// anchor kind and id stay as they came in.
Ref selecting(Ref r, Selector selector, std::uint32_t index) {
  r.selector = selector;
  r.selectorIndex = index;
  return r;
}

// A sketch with a square and a separate circle (two regions), an extrude of the square, a datum
// plane, a fillet, and a second, inactive part.
class Resolve : public ::testing::Test {
 protected:
  // Must stay above b, because members are initialised in declaration order and b is built from d.
  Document d;
  DocBuilder b{d};
  Id sketch, extrude, plane, fillet, part2;
  std::vector<Id> square;
  Id circle;
  std::uint32_t squareRegion = 0, circleRegion = 0;

  // The order matters: both shapes have to be in the sketch before its regions are counted, and
  // the extrude has to exist before the fillet can name one of its edges. A failed ASSERT here
  // makes gtest skip the test body.
  void SetUp() override {
    sketch = b.sketch();
    square = b.rect(sketch, 0, 0, 10, 10);
    circle = b.circle(sketch, 30, 0, 3);
    const Sketch& s = b.sk(sketch);
    ASSERT_EQ(sketch::regionCount(s), 2u);
    // The order of the regions is not assumed. The one bounded by the circle alone is the
    // circle's, and the other index is taken as the square's.
    for (std::uint32_t i = 0; i < 2; ++i) {
      auto entities = sketch::regionEntities(s, i);
      if (entities == std::vector<Id>{circle}) circleRegion = i;
      else squareRegion = i;
    }
    ASSERT_NE(squareRegion, circleRegion);
    extrude = b.extrude({DocBuilder::profile(sketch, squareRegion, sketch::regionEntities(s, squareRegion))});
    plane = b.feature(FeatureKind::plane, PlanePayload{});
    fillet = b.feature(FeatureKind::fillet, BevelPayload{{selecting(wholeFeatureRef(extrude), Selector::edgeIndex, 0)}, {}, 0});
    part2 = b.part();
  }

  // Computed from the document at the moment of the call. After the sketch is edited it describes
  // the edited region, so a test that needs the old key must take it first.
  std::vector<Id> squareKey() const { return sketch::regionEntities(*d.feature(sketch)->sketch(), squareRegion); }
};

TEST_F(Resolve, EveryAnchorKindAndSelector) {
  const Id lost = 99999;
  Ref odd = wholeFeatureRef(fillet);
  odd.selector = static_cast<Selector>(9);
  odd.selectorIndex = 4;
  // Expected values list kind, id, index and fallback; members left out keep their defaults. The
  // index is handed on without a look at the geometry: 3 survives on a whole sketch and 0xFFFFFFFF
  // on a face. Plane references differ, since edge ordinal 5 comes back as 0.
  const struct {
    const char* name;
    Ref ref;
    ResolvedRef expected;
  } resolved[] = {
      {"origin plane", planeRef(kOriginPlaneXY), {ResolvedKind::plane, 1, 0, false}},
      {"plane of an inactive part", planeRef(d.part(part2)->planeXZ), {ResolvedKind::plane, d.part(part2)->planeXZ}},
      {"datum plane", planeRef(plane), {ResolvedKind::plane, plane}},
      {"plane selector is not looked at", selecting(planeRef(2), Selector::edgeIndex, 5), {ResolvedKind::plane, 2}},
      {"whole sketch", selecting(wholeFeatureRef(sketch), Selector::whole, 3), {ResolvedKind::feature, sketch, 3}},
      {"whole plane", wholeFeatureRef(plane), {ResolvedKind::feature, plane}},
      {"whole fillet", wholeFeatureRef(fillet), {ResolvedKind::feature, fillet}},
      {"unknown selector reads as whole", odd, {ResolvedKind::feature, fillet, 4}},
      {"face of a body", selecting(wholeFeatureRef(extrude), Selector::faceIndex, 3), {ResolvedKind::feature, extrude, 3}},
      {"face ordinal out of any range", selecting(wholeFeatureRef(extrude), Selector::faceIndex, 0xFFFFFFFFu),
       {ResolvedKind::feature, extrude, 0xFFFFFFFFu}},
      {"edge of a body", selecting(wholeFeatureRef(extrude), Selector::edgeIndex, 11), {ResolvedKind::feature, extrude, 11}},
      {"sketch line", sketchEntityRef(square[2]), {ResolvedKind::sketchCurve, square[2]}},
      {"sketch axis", sketchEntityRef(d.feature(sketch)->sketch()->xAxis),
       {ResolvedKind::sketchCurve, d.feature(sketch)->sketch()->xAxis}},
  };
  for (const auto& c : resolved) {
    SCOPED_TRACE(c.name);
    auto r = d.resolve(c.ref);
    ASSERT_TRUE(r.ok()) << r.error->message;
    EXPECT_EQ(*r, c.expected);
  }

  Ref nowhere = wholeFeatureRef(extrude);
  // For feature references, a missing anchor gives LostReference and an existing one of the wrong
  // kind gives WrongFeatureKind. Plane and sketch curve references give LostReference in both
  // cases. The face of a gone feature reports the missing feature, so existence is checked before
  // the selector.
  const struct {
    const char* name;
    Ref ref;
    ErrorCode code;
    const char* message;
  } refused[] = {
      {"plane anchored on an extrude", planeRef(extrude), ErrorCode::LostReference, "that plane does not exist"},
      {"plane anchor 0", planeRef(0), ErrorCode::LostReference, "that plane does not exist"},
      {"plane that names nothing", planeRef(lost), ErrorCode::LostReference, "that plane does not exist"},
      {"plane id out of every range", planeRef(~Id{0}), ErrorCode::LostReference, "that plane does not exist"},
      {"feature that is gone", wholeFeatureRef(lost), ErrorCode::LostReference, "the referenced feature is gone"},
      {"face of a gone feature", selecting(wholeFeatureRef(lost), Selector::faceIndex, 0), ErrorCode::LostReference,
       "the referenced feature is gone"},
      {"face of a sketch", selecting(wholeFeatureRef(sketch), Selector::faceIndex, 0), ErrorCode::WrongFeatureKind,
       "a sketch's host face must belong to a body"},
      {"edge of a sketch", selecting(wholeFeatureRef(sketch), Selector::edgeIndex, 0), ErrorCode::WrongFeatureKind,
       "a fillet's edge must belong to a body"},
      {"face of a fillet", selecting(wholeFeatureRef(fillet), Selector::faceIndex, 0), ErrorCode::WrongFeatureKind,
       "a sketch's host face must belong to a body"},
      {"profile of an extrude", DocBuilder::profile(extrude, 0), ErrorCode::WrongFeatureKind,
       "a profile must come from a sketch"},
      {"sketch circle", sketchEntityRef(circle), ErrorCode::LostReference, "that sketch curve does not exist"},
      {"sketch point", sketchEntityRef(d.feature(sketch)->sketch()->origin), ErrorCode::LostReference,
       "that sketch curve does not exist"},
      {"sketch entity anchored on a feature", sketchEntityRef(extrude), ErrorCode::LostReference,
       "that sketch curve does not exist"},
      {"sketch entity 0", sketchEntityRef(0), ErrorCode::LostReference, "that sketch curve does not exist"},
      {"anchor kind none", Ref{}, ErrorCode::LostReference, "reference points nowhere"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = d.resolve(c.ref);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(*r.error, makeError(c.code, c.message));
  }
  // The reference still carries the id of a live extrude, so the anchor kind alone causes these
  // refusals.
  for (int kind : {0, 4, 5, 6, 255}) {
    nowhere.anchorKind = static_cast<AnchorKind>(kind);
    auto r = d.resolve(nowhere);
    ASSERT_FALSE(r.ok()) << kind;
    EXPECT_EQ(*r.error, makeError(ErrorCode::LostReference, "reference points nowhere"));
  }
}

// The fixture's datum plane has the same payload under the plane kind and does resolve; the kind
// is the one difference here.
TEST_F(Resolve, PlaneAsksTheFeatureKind) {
  // A plane payload under another kind is no plane; the kind decides here.
  Id odd = b.feature(FeatureKind::sketch, PlanePayload{});
  EXPECT_FALSE(d.resolve(planeRef(odd)).ok());
}

TEST_F(Resolve, ProfileExactByItsEntitiesNotItsOrdinal) {
  // The stored ordinal is only a hint: the entities decide.
  auto r = d.resolve(DocBuilder::profile(sketch, circleRegion, squareKey()));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (ResolvedRef{ResolvedKind::feature, sketch, squareRegion, false}));
  // Ordinal 7 lies beyond the two regions and still does no harm, because the entity list finds
  // the circle.
  r = d.resolve(DocBuilder::profile(sketch, 7, {circle}));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (ResolvedRef{ResolvedKind::feature, sketch, circleRegion, false}));
}

// With no stored entities the ordinal is all there is to go by. Two regions make 0 and 1 valid, so
// 2 is the first value refused.
TEST_F(Resolve, UnstampedProfileTakesItsOrdinal) {
  auto r = d.resolve(DocBuilder::profile(sketch, circleRegion));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (ResolvedRef{ResolvedKind::feature, sketch, circleRegion, false}));
  // Out of range: the region matcher's own refusal, unchanged.
  auto beyond = d.resolve(DocBuilder::profile(sketch, 2));
  ASSERT_FALSE(beyond.ok());
  auto matcher = sketch::matchRegion(*d.feature(sketch)->sketch(), {}, 2);
  ASSERT_FALSE(matcher.ok());
  EXPECT_EQ(*beyond.error, *matcher.error);
  EXPECT_FALSE(d.resolve(DocBuilder::profile(sketch, 0xFFFFFFFFu)).ok());
}

TEST_F(Resolve, ProfileAfterAnEditFallsBackToTheClosestRegion) {
  // Taken before the edit; afterwards squareKey() would no longer return the four original lines.
  const std::vector<Id> stored = squareKey();
  // Split the square's bottom edge in two at a new midpoint: the region keeps three of its
  // four old entities.
  Sketch& s = b.sk(sketch);
  // A copy, because the erase below shifts the later lines down and a reference would then read a
  // different line.
  SketchLine bottom = s.lines[2];  // after the two datum axes
  ASSERT_EQ(bottom.id, square[0]);
  s.lines.erase(s.lines.begin() + 2);
  Id mid = b.point(sketch, 5, 0);
  b.line(sketch, bottom.a, mid);
  b.line(sketch, mid, bottom.b);
  // The ordinal deliberately points at the circle, which shares none of the stored entities, while
  // the split square still shares three of four.
  auto r = d.resolve(DocBuilder::profile(sketch, circleRegion, stored));
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_TRUE(r->fallback);
  // Three untouched sides plus the two halves of the bottom edge make five.
  EXPECT_EQ(sketch::regionEntities(*d.feature(sketch)->sketch(), r->index).size(), 5u);
  EXPECT_EQ(r->kind, ResolvedKind::feature);
  EXPECT_EQ(r->id, sketch);
}

TEST_F(Resolve, ProfileThatSharesNothingIsLost) {
  // The ordinal is valid, but a stored entity list that matches nothing is not rescued by it.
  auto r = d.resolve(DocBuilder::profile(sketch, squareRegion, {99998}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::LostReference);
  auto matcher = sketch::matchRegion(*d.feature(sketch)->sketch(), {99998}, squareRegion);
  EXPECT_EQ(*r.error, *matcher.error);
}

}  // namespace
}  // namespace dulko::doc
