/*
 * Pins down where a document places its parts, planes, sketches and canvases. A frame is compared
 * as origin, normal, u and v, with v equal to normal × u, and frames build on one another: a plane
 * stands on its part, parent plane, path curve or two sides, so an error in any of these surfaces
 * in what depends on it. Tests build geometry through the fixture, ask for a frame, then often
 * edit a payload and ask again, relying on the new answer reflecting the edit. Refusals are
 * checked by code and, for most, by exact message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "doc/frames/frames.h"
#include "frame_doc_fixtures.h"

namespace dulko::doc {
namespace {

using test::FrameDoc;
using test::failsWith;
using test::frameNear;
using test::framesNear;

TEST(PlaneFrames, NewDocumentStandsAtTheWorldFrame) {
  FrameDoc t;
  EXPECT_TRUE(framesNear(*t.doc.partFrame(kDefaultPartId), Frame{}));
  EXPECT_TRUE(framesNear(*t.doc.planeFrame(kOriginPlaneXY), Frame{}));
  EXPECT_TRUE(frameNear(*t.doc.planeFrame(kOriginPlaneXZ), {0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}));
  EXPECT_TRUE(frameNear(*t.doc.planeFrame(kOriginPlaneYZ), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  // Checked after the lookups above, so it also shows that asking for frames leaves no entry
  // behind.
  EXPECT_TRUE(t.doc.placingParts.empty());
}

TEST(PlaneFrames, RefusalsOfPartsPlanesSketchesAndCanvases) {
  FrameDoc t;
  const Id sketch = t.b.sketch();
  EXPECT_TRUE(failsWith(t.doc.partFrame(99), ErrorCode::LostReference, "that part does not exist"));
  EXPECT_TRUE(failsWith(t.doc.planeFrame(0), ErrorCode::LostReference, "that plane does not exist"));
  // The sketch's id exists but names no plane, and it gets the same answer as an id that was never
  // handed out.
  EXPECT_TRUE(failsWith(t.doc.planeFrame(sketch), ErrorCode::LostReference, "that plane does not exist"));
  EXPECT_TRUE(failsWith(t.doc.planeFrame(77777), ErrorCode::LostReference, "that plane does not exist"));
  EXPECT_TRUE(failsWith(t.doc.sketchFrame(kOriginPlaneXY), ErrorCode::NotFound, "no such sketch"));
  EXPECT_TRUE(failsWith(t.doc.canvasFrame(sketch), ErrorCode::NotFound, "no such canvas"));
  // The default part's planes are gone with it.
  t.doc.parts.clear();
  EXPECT_TRUE(failsWith(t.doc.planeFrame(kOriginPlaneXZ), ErrorCode::LostReference, "that plane does not exist"));
}

TEST(PlaneFrames, PartFrameFromItsDimensions) {
  FrameDoc t;
  const Id p = t.b.part();
  t.partFrame(p, 10, 20, 30, 0, 0, 90);
  // A quarter turn about z sends x to y and y to -x, so u becomes (0, 1, 0) and v becomes (-1, 0,
  // 0), while the offsets go straight into the origin.
  EXPECT_TRUE(frameNear(*t.doc.partFrame(p), {10, 20, 30}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}));
  // Its origin planes go with it.
  const Id xz = t.doc.part(p)->planeXZ;
  // The XZ plane's normal is -y at rest; the part's quarter turn carries it to +x and its u from x
  // to y.
  EXPECT_TRUE(frameNear(*t.doc.planeFrame(xz), {10, 20, 30}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  // Only offsetX says whether a part has a frame.
  Part& q = *t.doc.findPartRecord(t.b.part());
  // A rotation is set while offsetX stays unset, so the 45 degrees are ignored and the part still
  // stands at the world frame.
  q.rotateZ = t.dim("45", expr::Unit::Angle);
  EXPECT_TRUE(framesNear(*t.doc.partFrame(q.id), Frame{}));
  // A dimension that no longer evaluates is the part's error.
  Part& r = *t.doc.findPartRecord(p);
  r.offsetY = t.brokenDim();
  EXPECT_FALSE(t.doc.partFrame(p));
  EXPECT_EQ(t.doc.partFrame(p).error->code, ErrorCode::ExprDivideByZero);
}

TEST(PlaneFrames, PartLocalPlacementTurnsAboutThePartOrigin) {
  FrameDoc t;
  const Id p = t.b.part();
  t.partFrame(p, 100, 0, 0);
  const double none[3] = {0, 0, 0}, quarter[3] = {0, 0, 90};
  // This turn is about the world origin; partLocalPlacement has to re-express it about the origin
  // of the part.
  const Frame turn = composedFrame(Frame{}, none, quarter);
  auto placed = t.doc.partLocalPlacement(p, turn);
  ASSERT_TRUE(placed);
  EXPECT_TRUE(test::near3("fixed", test::applyPoint(*placed, {100, 0, 0}).data(), {100, 0, 0}, 1e-9));
  // World (101, 0, 0) is (1, 0, 0) in the part; the quarter turn makes it (0, 1, 0), and adding
  // the part's origin gives (100, 1, 0).
  EXPECT_TRUE(test::near3("turned", test::applyPoint(*placed, {101, 0, 0}).data(), {100, 1, 0}, 1e-9));
  // The default part stands at the world frame, so re-expressing the turn changes nothing.
  EXPECT_TRUE(framesNear(*t.doc.partLocalPlacement(kDefaultPartId, turn), turn));
  EXPECT_TRUE(failsWith(t.doc.partLocalPlacement(5, turn), ErrorCode::LostReference, "that part does not exist"));
}

TEST(PlaneFrames, OffsetPlanesComposeOnTheirParents) {
  FrameDoc t;
  const Id up = t.offsetPlane(kOriginPlaneXY, 0, 0, 10);
  EXPECT_TRUE(frameNear(*t.doc.planeFrame(up), {0, 0, 10}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  // On the XZ plane: x along u, y along v (world z), z along its normal (world -y).
  const Id side = t.offsetPlane(kOriginPlaneXZ, 1, 2, 3, 90, 0, 0);
  // The origin is 1 along x, 2 along z and 3 along -y, which is (1, -3, 2). The 90 degrees about u
  // then carry v onto the old normal (0, -1, 0) and the normal onto the reversed v (0, 0, -1).
  EXPECT_TRUE(frameNear(*t.doc.planeFrame(side), {1, -3, 2}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}));
  const Id onTop = t.offsetPlane(up, 5, 0, 0, 0, 0, 90);
  // The 5 is measured along the parent's u, and the height of 10 is inherited from the parent.
  EXPECT_TRUE(frameNear(*t.doc.planeFrame(onTop), {5, 0, 10}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}));
  // Every dimension is evaluated; the parent's failure comes first.
  t.payload<PlanePayload>(onTop).rotateY = t.brokenDim();
  EXPECT_EQ(t.doc.planeFrame(onTop).error->code, ErrorCode::ExprDivideByZero);
  t.payload<PlanePayload>(up).parent = 4242;
  // The rotateY of onTop is still broken here, so getting LostReference proves that the parent is
  // resolved before the plane's own dimensions.
  EXPECT_TRUE(failsWith(t.doc.planeFrame(onTop), ErrorCode::LostReference, "that plane does not exist"));
}

TEST(PlaneFrames, PathPlanesAlongLinesArcsAndCubics) {
  FrameDoc t;
  const Id s = t.b.sketch(kOriginPlaneXY);
  const Id line = t.b.line(s, t.b.point(s, 0, 0), t.b.point(s, 10, 0));
  const Id c = t.b.point(s, 0, 0), a = t.b.point(s, 5, 0);
  // Start and end are the same point, which for an arc means a full turn and not a zero length.
  const Id fullArc = t.b.arc(s, c, a, a);
  const Id quarterArc = t.b.arc(s, c, a, t.b.point(s, 0, 5));
  const Id cubic = t.b.cubic(s, t.b.point(s, 0, 0), t.b.point(s, 0, 3), t.b.point(s, 9, 3), t.b.point(s, 9, 0));
  // The expected normal is the direction of travel, u is the sketch's normal, and v is normal × u.
  // For the line along x that gives x × z = (0, -1, 0).
  struct Case {
    Id curve;
    const char* position;
    bool reversed;
    test::V origin, normal, u, v;
  };
  // The sine and cosine of 45 degrees: halfway along the quarter arc of radius 5 lies at (5h, 5h),
  // about (3.54, 3.54).
  const double h = std::sqrt(0.5);
  // A reversed path is measured from its far end and its normal points backwards, so position 0 on
  // the reversed line is x = 10 and position 1 is x = 0. The cubic's midpoint is (0 + 0 + 27 + 9)
  // / 8 = 4.5 by (0 + 9 + 9 + 0) / 8 = 2.25.
  const Case cases[] = {
      {line, "0", false, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {line, "0", true, {10, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {line, "0.25", false, {2.5, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {line, "1", true, {0, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      // Coincident ends travel a whole circle: halfway is the far side.
      {fullArc, "0.5", false, {-5, 0, 0}, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
      {quarterArc, "0.5", false, {5 * h, 5 * h, 0}, {-h, h, 0}, {0, 0, 1}, {h, h, 0}},
      {quarterArc, "0", true, {0, 5, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {cubic, "0", false, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {cubic, "0.5", false, {4.5, 2.25, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {cubic, "0", true, {9, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  };
  // Inside this loop c is the table row and hides the arc centre's id of the same name.
  for (const Case& c : cases) {
    const Id plane = t.pathPlane(c.curve, c.position, c.reversed);
    auto f = t.doc.planeFrame(plane);
    ASSERT_TRUE(f) << f.error->message;
    EXPECT_TRUE(frameNear(*f, c.origin, c.normal, c.u, c.v)) << "curve " << c.curve << " at " << c.position
                                                             << (c.reversed ? " reversed" : "");
  }
}

TEST(PlaneFrames, PathPlaneRefusals) {
  FrameDoc t;
  const Id s = t.b.sketch(kOriginPlaneXY);
  const Id a = t.b.point(s, 3, 3);
  // Both ends are one point, so the line has no length from which to take a normal.
  const Id dot = t.b.line(s, a, a);
  const Id line = t.b.line(s, t.b.point(s, 0, 0), t.b.point(s, 10, 0));
  const Id circle = t.b.circle(s, 0, 0, 4);
  EXPECT_TRUE(failsWith(t.doc.planeFrame(t.pathPlane(line, "1.5")), ErrorCode::InvalidArgument,
                        "a plane's position along its path is a fraction from 0 to 1"));
  const Id broken = t.pathPlane(line, "0");
  // The position is a plain number, so the broken dimension is made with that unit; its evaluation
  // error is passed on unchanged.
  t.payload<PlanePayload>(broken).position = t.brokenDim(expr::Unit::Number);
  EXPECT_EQ(t.doc.planeFrame(broken).error->code, ErrorCode::ExprDivideByZero);
  EXPECT_TRUE(failsWith(t.doc.planeFrame(t.pathPlane(dot, "0.5")), ErrorCode::SolverDegenerate,
                        "the plane's path has no direction"));
  // The circle is still in the sketch, but it does not count as a path curve, so the answer is the
  // same as for a missing one.
  EXPECT_TRUE(failsWith(t.doc.planeFrame(t.pathPlane(circle, "0.5")), ErrorCode::LostReference,
                        "the plane's path curve is gone"));
  // An arc whose points hold no numbers ends its sweep search and has no direction.
  const Id c = t.b.point(s, 0, 0);
  const Id e = t.b.point(s, NAN, 0);
  const Id nanArc = t.b.arc(s, c, e, e);
  EXPECT_TRUE(failsWith(t.doc.planeFrame(t.pathPlane(nanArc, "0.5")), ErrorCode::SolverDegenerate,
                        "the plane's path has no direction"));
  // A line whose end point was removed.
  t.b.sk(s).points.erase(t.b.sk(s).points.begin() + 4);
  // The erase above goes by list position, so adding or reordering points earlier in this test
  // changes which point is removed.
  EXPECT_TRUE(failsWith(t.doc.planeFrame(t.pathPlane(line, "0.5")), ErrorCode::LostReference,
                        "the plane's path curve is gone"));
}

TEST(PlaneFrames, PathPlaneFollowsItsSketch) {
  FrameDoc t;
  const Id s = t.b.sketch(kOriginPlaneXZ);
  // Sketch coordinates (0, 10) on the XZ plane are world (0, 0, 10), so halfway is (0, 0, 5).
  const Id line = t.b.line(s, t.b.point(s, 0, 0), t.b.point(s, 0, 10));
  // The line runs up world z; the plane's u is the sketch normal.
  EXPECT_TRUE(frameNear(*t.doc.planeFrame(t.pathPlane(line, "0.5")), {0, 0, 5}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}));
}

TEST(PlaneFrames, Midplanes) {
  FrameDoc t;
  const Id up = t.offsetPlane(kOriginPlaneXY, 0, 0, 10);
  const Id mid = t.betweenPlane(planeRef(kOriginPlaneXY), planeRef(up));
  EXPECT_TRUE(frameNear(*t.doc.planeFrame(mid), {0, 0, 5}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  // With identical sides there is no gap to halve, which is an error and not a plane lying on
  // both.
  const Id same = t.betweenPlane(planeRef(kOriginPlaneXY), planeRef(kOriginPlaneXY));
  EXPECT_TRUE(failsWith(t.doc.planeFrame(same), ErrorCode::SolverDegenerate,
                        "the midplane's two sides are the same plane — there is nothing between them"));
  // Called directly on an offset plane, because planeFrame itself would pick the right calculation
  // for that kind.
  EXPECT_TRUE(failsWith(t.doc.betweenPlaneFrameOf(*t.doc.feature(up)), ErrorCode::WrongFeatureKind,
                        "that plane is not a midplane"));
  // The reference has the wrong kind of anchor for a side, so it is refused whatever its id.
  const Id bad = t.betweenPlane(sketchEntityRef(5000), planeRef(up));
  EXPECT_TRUE(failsWith(t.doc.planeFrame(bad), ErrorCode::LostReference,
                        "the midplane's side is not a plane or a face"));
}

TEST(PlaneFrames, CanvasTurnsInItsBasePlane) {
  FrameDoc t;
  CanvasPayload c;
  c.plane = kOriginPlaneXZ;
  c.offsetU = t.dim("3");
  c.offsetV = t.dim("4");
  c.angle = t.dim("90", expr::Unit::Angle);
  const Id canvas = t.b.feature(FeatureKind::canvas, c);
  // The offsets run along the base plane's own axes, 3 along x and 4 along z, and are not turned
  // by the angle. The 90 degrees only swing u onto z and v onto -x; the normal stays.
  EXPECT_TRUE(frameNear(*t.doc.canvasFrame(canvas), {3, 0, 4}, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}));
  t.payload<CanvasPayload>(canvas).offsetV = t.brokenDim();
  EXPECT_EQ(t.doc.canvasFrame(canvas).error->code, ErrorCode::ExprDivideByZero);
}

}  // namespace
}  // namespace dulko::doc
