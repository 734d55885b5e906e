// Builds of sketches, datum planes and canvases: region faces, host faces found again (exactly,
// by a tie-break, or not at all), solver notices, missing images, and the face oracle asked by
// the document's frames in the middle of a walk.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "geom/measure.h"
#include "geom/numbering.h"
#include "geom/transform.h"
#include "tests/rebuild/rebuild_fixtures.h"

namespace dulko::rebuild {
namespace {

using doc::FeatureState;
using testing::bodyOf;
using testing::boxShape;
using testing::brepOf;
using testing::expectSettled;
using testing::World;

// The text expected when a host face was found, but not exactly and without a witness to settle
// the choice.
constexpr const char* kMoved = "the model changed under this sketch; the closest matching face was used";

TEST(SketchBuild, OneFacePerRegionOnTheSketchPlane) {
  World w;
  // The rectangle and the circle lie apart, so the sketch has two separate regions and should give
  // two faces.
  Id onXz = w.b.sketch(kOriginPlaneXZ);
  w.b.rect(onXz, 0, 0, 10, 5);
  w.b.circle(onXz, 30, 0, 2);
  Id empty = w.b.sketch();
  w.dirtyAll();
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.rebuilt, (std::vector<Id>{onXz, empty}));
  // A sketch without curves still builds and still gets an output, only one without shapes.
  // Looking it up with at() would throw if the output were missing.
  EXPECT_TRUE(w.cache.outputs.at(empty).shapes.empty());
  const FeatureOutput& out = w.cache.outputs.at(onXz);
  ASSERT_EQ(out.shapes.size(), 2u);
  EXPECT_TRUE(out.bodies.empty());
  for (const geom::ShapePtr& face : out.shapes) {
    auto box = geom::bounds(face);
    ASSERT_TRUE(box.ok());
    // The bounds hold the three lower limits first and then the three upper ones, so 1 and 4 are
    // the limits in y. Both are zero on the XZ plane.
    EXPECT_NEAR((*box)[1], 0, 1e-6) << "on the XZ plane";
    EXPECT_NEAR((*box)[4], 0, 1e-6);
  }
  // Faces of a sketch are shapes in its output and never count as bodies.
  EXPECT_TRUE(r.bodies.empty());
}

TEST(SketchBuild, SolverNoticesWarnAndSolveFailuresFail) {
  World w;
  // An arc asked to sweep 90 degrees whose end is held by a line settles the other way round.
  Id noticed = w.b.sketch();
  // The end starts at (1, -9), close to (0, -10). From the start at (10, 0) that is a quarter turn
  // in the opposite sense to the one ending at (0, 10).
  Id c = w.b.point(noticed, 0, 0), a = w.b.point(noticed, 10, 0), e = w.b.point(noticed, 1, -9);
  Id arc = w.b.arc(noticed, c, a, e);
  w.b.line(noticed, e, w.b.point(noticed, 5, -20));
  doc::Sketch& s = w.b.sk(noticed);
  // With the centre and the start held in place, the solver can satisfy the sweep only by moving
  // the end.
  s.constraints.push_back({w.b.mint(), doc::ConstraintKind::fixed, c, kNoId, kNoId});
  s.constraints.push_back({w.b.mint(), doc::ConstraintKind::fixed, a, kNoId, kNoId});
  auto sweep = w.d.symbols.addDimension("90 deg", expr::Unit::Angle);
  ASSERT_TRUE(sweep.ok());
  // The angle names the arc and no second entity, which makes the dimension its sweep.
  s.angles.push_back({*sweep, arc, kNoId});

  Id badFont = w.b.sketch();
  doc::SketchText text;
  text.id = w.b.mint();
  text.anchor = w.b.point(badFont, 0, 0);
  text.text = "A";
  text.font = "nosuchfont";
  w.b.sk(badFont).texts.push_back(text);

  w.dirtyAll();
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(w.f(noticed).state, FeatureState::warned);
  // The feature passes on the solver's own message, so the two texts must be the same.
  EXPECT_EQ(w.f(noticed).failure, w.b.sk(noticed).solveMessage);
  EXPECT_NE(w.f(noticed).failure.find("the other way round"), std::string::npos);
  // A warned sketch is not among the failures; only the one with the unknown font is.
  EXPECT_EQ(r.failed, std::vector<Id>{badFont});
  EXPECT_EQ(w.f(badFont).failure, "the font 'nosuchfont' is not bundled in this version of Dulko");
}

// A box read back from its BREP text, so its faces carry imported names, twice over: once where
// the asset has it and once moved 100 mm along x under the same names.
struct HostedSketch : ::testing::Test {
  // The body's output goes straight into the cache and the sketch is the one dirty feature, so a
  // pump in these tests starts at the sketch unless a test marks more.
  World w;
  Id body = kNoId;
  std::uint32_t top = 0;  // the asset's top face, from 0
  Id sketch = kNoId;

  void SetUp() override {
    const std::string brep = brepOf(boxShape(0, 10, 10, 10));
    body = w.importedBody(brep);
    auto faces = geom::faceList(w.cache.outputs.at(body).bodies[0].shape);
    ASSERT_TRUE(faces.ok());
    for (std::uint32_t i = 0; i < faces->size(); ++i) {
      // Picks the flat face that looks up along z. The index is searched for because the order of
      // faces comes from the BREP text.
      if ((*faces)[i].planar && (*faces)[i].normal[2] > 0.5) top = i;
    }
    sketch = w.b.sketch();
    doc::Ref host = doc::wholeFeatureRef(body);
    host.selector = doc::Selector::faceIndex;
    host.selectorIndex = top;
    // Names of imported faces count from 1 while the list counts from 0, hence the one added. The
    // index above and this name have to point at the same face.
    host.face = FaceIdentity{body, FaceRole::imported, {top + 1u}, {}};
    w.b.sk(sketch).face = host;
    // Drawn around the sketch's origin, which makes it easy to see where on the face that origin
    // lands.
    w.b.rect(sketch, -2, -2, 2, 2);
    w.dirty({sketch});
  }

  // Replaces the body's cached output with one shape that holds the box twice. Each face name now
  // fits two faces, so the name alone no longer settles which one hosts the sketch.
  void twin() {
    geom::ShapePtr one = w.cache.outputs.at(body).bodies[0].shape;
    Frame shift;
    shift.origin[0] = 100;
    auto moved = geom::transform(one, shift, false, nullptr);
    auto both = geom::gather({one, *moved});
    ASSERT_TRUE(both.ok());
    w.store(body, FeatureOutput{{}, {bodyOf(body, *both)}, {}});
  }
};

TEST_F(HostedSketch, OnAFaceFoundExactlyTheRegionsLieOnIt) {
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(w.f(sketch).state, FeatureState::ok);
  ASSERT_EQ(w.cache.outputs.at(sketch).shapes.size(), 1u);
  auto box = geom::bounds(w.cache.outputs.at(sketch).shapes[0]);
  // Entry 2 is the lower limit in z, which is 10 for a region on the top of a 10-high box.
  EXPECT_NEAR((*box)[2], 10, 1e-6) << "on the top face";
  // The 4 by 4 square should span x = 3 to 7 on a face running from 0 to 10. Lower and upper
  // limits then add up to 10, twice the middle of the face.
  EXPECT_NEAR((*box)[0] + (*box)[3], 10, 1e-6) << "centred on the face";
}

TEST_F(HostedSketch, TwinFacesAreSettledByTheWitnessElseTheSketchIsWarned) {
  twin();
  doc::Ref& host = w.b.sk(sketch).face;
  host.hasFaceWitness = true;  // at the face frame's origin, on the first box only
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(w.f(sketch).state, FeatureState::ok);

  // Without the witness both faces fit equally well, so one is used and the sketch says so instead
  // of failing.
  host.hasFaceWitness = false;
  w.dirty({sketch});
  r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(w.f(sketch).state, FeatureState::warned);
  EXPECT_EQ(w.f(sketch).failure, kMoved);
  // A warned sketch has an output like any other and is reported as rebuilt.
  EXPECT_EQ(r.rebuilt, std::vector<Id>{sketch});
}

TEST_F(HostedSketch, AGoneBodyOrFaceFailsTheSketch) {
  // The sketch is already dirty from the setup, so suppressing its body is enough for the next
  // build to miss it.
  w.f(body).suppressed = true;
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(w.f(sketch).failure, "body " + std::to_string(body) + " is not here — it was never built, or it failed, was suppressed or rolled back, or an earlier feature consumed it");

  w.f(body).suppressed = false;
  // The body is back, but its faces no longer carry the imported names the sketch asks for. The
  // failure therefore speaks of the face and not of the body.
  w.store(body, FeatureOutput{{}, {bodyOf(body, boxShape(body))}, {}});  // no imported names left
  w.dirty({sketch});
  r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.failed, std::vector<Id>{sketch});
  EXPECT_EQ(w.f(sketch).failure, "the face this sketch was drawn on is gone");
}

// Stands between the document and the cache's oracle and, whenever a frame reads an imported
// face, records what the replay of the cached outputs gives for every body at that moment.
class RecordingOracle : public doc::FaceOracle {
 public:
  // Holds the world by reference, so the world has to outlive this object. The position given here
  // is the one at which the replay is asked for the bodies.
  RecordingOracle(const World& w, std::vector<Id> bodies, std::uint64_t asOf)
      : w_(w), bodies_(std::move(bodies)), asOf_(asOf) {}
  // One entry per frame read, each with one shape per watched body in the order given. It is
  // mutable because the oracle's methods are const.
  mutable std::vector<std::vector<geom::ShapePtr>> seen;

  Result<doc::OracleFace, Error> face(Id b, std::uint64_t a, std::uint32_t f) const override {
    return w_.oracle.face(b, a, f);
  }
  Result<doc::FaceMatch, Error> match(Id b, std::uint64_t a, const FaceIdentity& i, std::uint32_t h,
                                      const double* p) const override {
    return w_.oracle.match(b, a, i, h, p);
  }
  Result<doc::OracleEdge, Error> edge(Id b, std::uint64_t a, std::uint32_t e) const override {
    return w_.oracle.edge(b, a, e);
  }
  Result<doc::FaceMatch, Error> matchEdge(Id b, std::uint64_t a, const EdgeIdentity& i, std::uint32_t h,
                                          const double* p) const override {
    return w_.oracle.matchEdge(b, a, i, h, p);
  }
  Result<doc::OracleOutline, Error> outline(Id b, std::uint64_t a, std::uint32_t f) const override {
    return w_.oracle.outline(b, a, f);
  }
  // This is the one call that records. It replays the cached outputs up to the chosen position
  // before passing the question on, so the entry shows the state in the middle of the walk.
  Result<Frame, Error> assetFaceFrame(const std::string& asset, std::uint32_t ordinal) const override {
    auto& now = seen.emplace_back();
    for (Id b : bodies_) now.push_back(bodyShapeAt(w_.d, w_.cache, asOf_, b));
    return w_.oracle.assetFaceFrame(asset, ordinal);
  }

 private:
  const World& w_;
  std::vector<Id> bodies_;
  std::uint64_t asOf_;
};

TEST_F(HostedSketch, TheOracleSeesMidWalkWhatTheWalkHolds) {
  // Before the sketch: a body changed by a replayed move, a removal that fails now (its output
  // must not count), and a body made after the sketch's position.
  Id other = w.body();
  // Gives the second body a new shape through a later feature. A replay that stopped at the body's
  // own output would return the old one.
  w.change(other, {{}, {bodyOf(other, boxShape(other, 30))}, {}});
  Id removal = w.remove({body});
  // The payload now names a feature that does not exist, so the removal fails in this walk
  // although it was set up to remove the host body.
  w.f(removal).payload = doc::RemovePayload{{doc::wholeFeatureRef(99999)}};
  // Move the sketch to the end, so that all of the above comes before it.
  std::rotate(w.d.features.begin() + 1, w.d.features.begin() + 2, w.d.features.end());
  ASSERT_EQ(w.d.features.back().id, sketch);
  const std::uint64_t position = w.d.features.size() - 1;
  w.b.sk(sketch).face.hasFaceWitness = true;
  RecordingOracle spy(w, {body, other}, position);
  // The document asks its frames through this pointer, so the spy sees each question that the
  // sketch's build raises.
  w.d.faceOracle = &spy;

  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.failed, std::vector<Id>{removal});
  EXPECT_EQ(w.f(sketch).state, FeatureState::ok);
  ASSERT_FALSE(spy.seen.empty()) << "the sketch's frame reads the imported face";
  // The sketch changes no body, so what the walk held when it reached the sketch is its result.
  for (const auto& shapes : spy.seen) {
    // These are pointers, so equality means the replay returned the very shapes that the cache
    // holds and not merely equal geometry.
    EXPECT_EQ(shapes, (std::vector<geom::ShapePtr>{w.cache.bodyShape(body), w.cache.bodyShape(other)}));
  }
  // The host body is still listed because the removal failed; had its old output counted, the body
  // would be gone.
  EXPECT_EQ(r.bodies, (std::vector<Id>{body, other}));
}

TEST(PlaneBuild, FramesAndFaceSides) {
  World w;
  const std::string brep = brepOf(boxShape(0, 10, 10, 10));
  Id body = w.importedBody(brep);
  auto faces = geom::faceList(w.cache.outputs.at(body).bodies[0].shape);
  // A test on the absolute value of the normal's z finds both ends, and the count below makes sure
  // there are exactly two.
  std::vector<std::uint32_t> caps;  // bottom and top
  for (std::uint32_t i = 0; i < faces->size(); ++i) {
    if ((*faces)[i].planar && std::abs((*faces)[i].normal[2]) > 0.5) caps.push_back(i);
  }
  ASSERT_EQ(caps.size(), 2u);
  auto side = [&](std::uint32_t face) {
    doc::Ref r = doc::wholeFeatureRef(body);
    r.selector = doc::Selector::faceIndex;
    r.selectorIndex = face;
    r.face = FaceIdentity{body, FaceRole::imported, {face + 1u}, {}};
    return r;
  };
  doc::PlanePayload between;
  between.kind = doc::PlaneKind::between;
  // The faces at z = 0 and z = 10 are the two sides of the midplane.
  between.between = {side(caps[0]), side(caps[1])};
  Id mid = w.b.feature(doc::FeatureKind::plane, between);
  doc::PlanePayload offset;
  for (Id* length : {&offset.offsetX, &offset.offsetY, &offset.offsetZ}) {
    *length = *w.d.symbols.addDimension("5 mm", expr::Unit::Length);
  }
  for (Id* angle : {&offset.rotateX, &offset.rotateY, &offset.rotateZ}) {
    *angle = *w.d.symbols.addDimension("0 deg", expr::Unit::Angle);
  }
  Id lifted = w.b.feature(doc::FeatureKind::plane, offset);
  doc::PlanePayload unvalued = offset;
  // The other five fields stay valid, so this plane can fail only because of its missing
  // dimension.
  unvalued.offsetX = 99999;  // names no dimension
  Id broken = w.b.feature(doc::FeatureKind::plane, unvalued);
  doc::PlanePayload lost = between;
  // The second side now names an imported face that the box does not have, while its body is still
  // there.
  lost.between[1].face.entities = {777};
  Id gone = w.b.feature(doc::FeatureKind::plane, lost);
  w.dirty({mid, lifted, broken, gone});

  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.rebuilt, (std::vector<Id>{mid, lifted})) << w.f(lifted).failure;
  // A plane is a frame without geometry, so its output holds no shapes even when the build
  // succeeds.
  EXPECT_TRUE(w.cache.outputs.at(mid).shapes.empty());
  EXPECT_EQ(r.failed, (std::vector<Id>{broken, gone}));
  // The build hands on the reason given by the document's own frame, so the two texts have to
  // agree.
  EXPECT_EQ(w.f(broken).failure, w.d.planeFrame(broken).error->message);
  // A plane that loses a face gives the same text as a sketch that loses its host.
  EXPECT_EQ(w.f(gone).failure, "the face this sketch was drawn on is gone");

  w.f(body).suppressed = true;
  w.dirty({mid});
  r = w.pump();
  EXPECT_EQ(w.f(mid).failure, "body " + std::to_string(body) + " is not here — it was never built, or it failed, was suppressed or rolled back, or an earlier feature consumed it");
}

TEST(CanvasBuild, NeedsItsImageAndItsFace) {
  World w;
  Id body = w.body();
  auto dim = [&](const char* text, expr::Unit unit) { return *w.d.symbols.addDimension(text, unit); };
  doc::CanvasPayload canvas;
  canvas.image = "picture";
  canvas.plane = kOriginPlaneXY;
  canvas.offsetU = dim("0 mm", expr::Unit::Length);
  canvas.offsetV = dim("0 mm", expr::Unit::Length);
  canvas.angle = dim("0 deg", expr::Unit::Angle);
  canvas.width = dim("50 mm", expr::Unit::Length);
  canvas.opacity = dim("0.5", expr::Unit::Ratio);
  Id onPlane = w.b.feature(doc::FeatureKind::canvas, canvas);
  doc::CanvasPayload onFaceCanvas = canvas;
  onFaceCanvas.face = doc::wholeFeatureRef(body);
  onFaceCanvas.face.selector = doc::Selector::faceIndex;
  // The name refers to an end cap of the body. In the last part of the test the body is
  // suppressed, so the search ends at the body before any face is compared.
  onFaceCanvas.face.face = FaceIdentity{body, FaceRole::endCap, {100}, {}};
  Id onFace = w.b.feature(doc::FeatureKind::canvas, onFaceCanvas);
  const char* missing = "the canvas image is missing from this project";

  w.dirty({onPlane, onFace});
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  // The image is missing for both canvases, so both fail, whatever they lie on.
  EXPECT_EQ(r.failed, (std::vector<Id>{onPlane, onFace}));
  EXPECT_EQ(w.f(onPlane).failure, missing);

  // A document with no asset store at all gives the same reason as a store without the image.
  w.d.assets = nullptr;
  w.dirty({onPlane});
  r = w.pump();
  EXPECT_EQ(w.f(onPlane).failure, missing);

  w.d.assets = &w.assets;
  w.assets.blobs["picture"] = "image bytes";
  // With the image present, the canvas on the origin plane builds, and the one on the suppressed
  // body gets far enough to fail for its host instead.
  w.f(body).suppressed = true;
  w.dirty({onPlane, onFace});
  r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.rebuilt, std::vector<Id>{onPlane});
  EXPECT_EQ(w.f(onFace).failure, "body " + std::to_string(body) + " is not here — it was never built, or it failed, was suppressed or rolled back, or an earlier feature consumed it");
}

}  // namespace
}  // namespace dulko::rebuild
