// Profiles to planar faces; extrude and revolve with cap and wall names.
#include "geom/profile.h"

#include <cmath>
#include <optional>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepSweep_Revol.hxx>
#include <Geom_BezierCurve.hxx>
#include <ShapeFix_Face.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include "core/constants.h"
#include "core/length_range.h"
#include "geom/occt_shape.h"

namespace dulko::geom {
namespace detail {
namespace {

// Maps plane coordinates to space as origin + x * u + y * v. With origin (0, 0, 5), u (1, 0, 0)
// and v (0, 1, 0), the point (2, 3) lands at (2, 3, 5). u and v are used at the length they have,
// so a longer axis stretches the profile.
gp_Pnt lay(Frame const& frame, double const* xy) {
  double x = xy[0];
  double y = xy[1];
  return gp_Pnt(frame.origin[0] + x * frame.u[0] + y * frame.v[0], frame.origin[1] + x * frame.u[1] + y * frame.v[1],
                frame.origin[2] + x * frame.u[2] + y * frame.v[2]);
}

// gp_Dir scales its input to unit length and raises on a zero vector, so a frame needs a non-zero
// normal even though finite values are all that makePlanarFace tests itself.
gp_Dir normalOf(Frame const& frame) { return gp_Dir(frame.normal[0], frame.normal[1], frame.normal[2]); }

bool finite2(double const* p) { return finite(p[0]) && finite(p[1]); }

// Tests only the points the segment's kind uses; a line may carry anything in its centre and
// control points.
bool finiteSegment(PathSegment const& s) {
  if (!finite2(s.start) || !finite2(s.end)) return false;
  if (s.kind == PathSegmentKind::arc) return finite2(s.centre);
  if (s.kind == PathSegmentKind::cubic) return finite2(s.control1) && finite2(s.control2);
  return true;
}

Error degenerate(char const* message) { return Error{ErrorCode::SolverDegenerate, message, -1}; }

// Coordinates beyond the working range crash the kernel's face repair; refused here as well as
// where the sketch is solved, for outlines the sketch does not solve (text).
std::optional<Error> beyondRange(double const* values, std::size_t count) {
  // count is in doubles, not points, so one point is 2. The first value out of range ends the scan
  // and is the one named in the message.
  for (std::size_t i = 0; i < count; ++i) {
    if (!positionInRange(values[i])) {
      return Error{ErrorCode::InvalidArgument, positionOutOfRange("a profile's point", values[i]), -1};
    }
  }
  return std::nullopt;
}

// Picks the same points per kind as finiteSegment, which wireFor runs first so that a NaN is
// reported as non-finite and not as out of range.
std::optional<Error> segmentBeyondRange(PathSegment const& s) {
  if (auto far = beyondRange(s.start, 2)) return far;
  if (auto far = beyondRange(s.end, 2)) return far;
  if (s.kind == PathSegmentKind::arc) return beyondRange(s.centre, 2);
  if (s.kind == PathSegmentKind::cubic) {
    if (auto far = beyondRange(s.control1, 2)) return far;
    return beyondRange(s.control2, 2);
  }
  return std::nullopt;
}

}  // namespace

// Builds one edge per segment in loop order. It checks nothing itself: wireFor has tested the
// coordinates by then. Edges are appended to tagged, which may already hold those of earlier
// loops.
TopoDS_Wire pathWire(Frame const& frame, Loop2d const& loop, std::vector<TaggedEdge>& tagged) {
  BRepBuilderAPI_MakeWire wire;
  for (PathSegment const& segment : loop.segments) {
    gp_Pnt s = lay(frame, segment.start);
    gp_Pnt e = lay(frame, segment.end);
    TopoDS_Edge edge;
    switch (segment.kind) {
      case PathSegmentKind::arc: {
        gp_Pnt c = lay(frame, segment.centre);
        gp_Dir axis = normalOf(frame);
        // The kernel runs a circle counter-clockwise about its axis, and the edge goes from s to e
        // in that sense. Turning the axis over selects the other way round: about centre (0, 0),
        // from (1, 0) to (0, 1) is 90 degrees with ccw set and 270 without.
        if (!segment.ccw) axis.Reverse();
        // The radius comes from the start point alone, so the end must lie at the same distance
        // from the centre, within the kernel's tolerance, for the edge to be built.
        gp_Circ circle(gp_Ax2(c, axis), s.Distance(c));
        edge = BRepBuilderAPI_MakeEdge(circle, s, e);
        break;
      }
      case PathSegmentKind::cubic: {
        // The pole array counts from 1. Four poles make a cubic that passes through the first and
        // last and is only drawn towards the middle two.
        TColgp_Array1OfPnt poles(1, 4);
        poles(1) = s;
        poles(2) = lay(frame, segment.control1);
        poles(3) = lay(frame, segment.control2);
        poles(4) = e;
        Handle(Geom_BezierCurve) curve = new Geom_BezierCurve(poles);
        edge = BRepBuilderAPI_MakeEdge(curve);
        break;
      }
      // Every remaining kind is laid as a straight line. Coinciding ends give no edge, and
      // converting the unfinished builder to an edge raises.
      default:
        edge = BRepBuilderAPI_MakeEdge(s, e);
        break;
    }
    wire.Add(edge);
    // Tag the edge the wire holds, not the one just made: Add may replace it with a copy that
    // shares the previous edge's vertex. Sweeps look walls up by edge identity, so tagging the
    // original could leave a wall unnamed.
    tagged.push_back(TaggedEdge{wire.Edge(), segment.entity});
  }
  return wire.Wire();
}

// Checks a loop completely before building any of it, so a loop refused with an error here has
// added nothing to tagged.
Result<TopoDS_Wire> wireFor(Frame const& frame, Loop2d const& loop, std::vector<TaggedEdge>& tagged) {
  switch (loop.kind) {
    case LoopKind::circle: {
      // The comparison is written as a negation like the other size tests; zero and negative radii
      // both end here, before the range check.
      if (!finite(loop.radius) || !(loop.radius > 0)) return degenerate("a circle needs a positive radius");
      if (!finite2(loop.centre)) return degenerate("a profile needs finite coordinates");
      if (!sizeInRange(loop.radius)) {
        return Error{ErrorCode::InvalidArgument, sizeOutOfRange("a circle's radius", loop.radius), -1};
      }
      if (auto far = beyondRange(loop.centre, 2)) return *far;
      gp_Circ circle(gp_Ax2(lay(frame, loop.centre), normalOf(frame)), loop.radius);
      TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(circle);
      TopoDS_Wire wire = BRepBuilderAPI_MakeWire(edge);
      tagged.push_back(TaggedEdge{edge, loop.entity});
      return wire;
    }
    case LoopKind::path: {
      // Two segments can already enclose an area, for example a half-circle arc and its chord.
      if (loop.segments.size() < 2) return degenerate("a path profile needs at least two edges");
      for (auto const& segment : loop.segments) {
        if (!finiteSegment(segment)) return degenerate("a profile needs finite coordinates");
        if (auto far = segmentBeyondRange(segment)) return *far;
      }
      return pathWire(frame, loop, tagged);
    }
    case LoopKind::polygon: {
      std::size_t values = loop.points.size();
      // points holds x and y in turn, so three points are 6 values; an odd count such as 7 would
      // leave an x without its y.
      if (values % 2 != 0 || values < 6) return degenerate("a polygon profile needs at least three points");
      for (double x : loop.points) {
        if (!finite(x)) return degenerate("a profile needs finite coordinates");
      }
      if (auto far = beyondRange(loop.points.data(), values)) return *far;
      std::size_t n = values / 2;
      BRepBuilderAPI_MakeWire wire;
      for (std::size_t i = 0; i < n; ++i) {
        // The last point joins back to the first: with n = 4, i = 3 gives j = 0. The closing point
        // must therefore not be repeated in points, as that would ask for an edge of no length.
        std::size_t j = (i + 1) % n;
        wire.Add(BRepBuilderAPI_MakeEdge(lay(frame, &loop.points[2 * i]), lay(frame, &loop.points[2 * j])));
        // edgeEntities may be shorter than the polygon. Edges past its end get 0, which extrude
        // and revolve read as untagged and leave without a wall name.
        std::uint64_t entity = i < loop.edgeEntities.size() ? loop.edgeEntities[i] : 0;
        tagged.push_back(TaggedEdge{wire.Edge(), entity});
      }
      return wire.Wire();
    }
  }
  return kernelError("unknown loop kind");
}

}  // namespace detail

using namespace detail;

// Lays the outer loop and then the holes into one plane, collecting the edges of all loops in a
// single tagged list that travels with the face for later sweeps.
Result<ShapePtr> makePlanarFace(Frame const& frame, Profile2d const& profile) {
  if (!finiteFrame(frame)) return degenerate("a profile needs a finite plane");
  return kernelGuard("the kernel rejected this profile", [&]() -> Result<ShapePtr> {
    std::vector<TaggedEdge> tagged;
    Result<TopoDS_Wire> outer = wireFor(frame, profile.outer, tagged);
    if (!outer.ok()) return *outer.error;
    // Only the normal and u set the kernel's plane; its second direction is derived from them as
    // normal cross u, so v matters to the laid points but not to the plane.
    gp_Pln plane(gp_Ax3(gp_Pnt(frame.origin[0], frame.origin[1], frame.origin[2]), normalOf(frame),
                        gp_Dir(frame.u[0], frame.u[1], frame.u[2])));
    // The last argument asks for the bounded side of the wire, so an outer loop drawn clockwise
    // does not yield the endless plane around it.
    BRepBuilderAPI_MakeFace builder(plane, *outer, Standard_True);
    for (Loop2d const& hole : profile.holes) {
      Result<TopoDS_Wire> wire = wireFor(frame, hole, tagged);
      if (!wire.ok()) return *wire.error;
      builder.Add(TopoDS::Wire(wire->Reversed()));
    }
    // IsDone must come first, because Face raises on a builder that has not finished.
    if (!builder.IsDone() || builder.Face().IsNull()) return kernelError("could not build a face");
    ShapeFix_Face fix(builder.Face());
    // Reversing each hole above suits only loops wound like the outer one. This step turns wires
    // where needed so that holes cut material away whichever way they were drawn.
    fix.FixOrientation();
    TopoDS_Face face = fix.Face();
    if (face.IsNull()) return kernelError("could not build a face");
    Shape value;
    value.shape = face;
    value.edges = std::move(tagged);
    value.entities = profile.entities;
    return makeShapePtr(std::move(value));
  });
}

// Checks the input, moves the face to its start, sweeps it and names the faces by asking the prism
// what each profile edge became. A negative distance sweeps against the normal: with a unit normal
// along z and a face at z = 0, start 5 and distance -2 put the start cap at z = 5 and the end cap
// at z = 3.
Result<ShapePtr> extrude(ShapePtr const& face, Frame const& frame, double start, double distance,
                         std::uint64_t maker) {
  if (!face) return Error{ErrorCode::LostReference, "nothing to extrude", -1};
  // Non-finite values are as unusable as a zero distance and never reach the kernel.
  if (!finite(distance) || !(std::abs(distance) > 0) || !finite(start) || !finiteFrame(frame)) {
    return degenerate("an extrude needs a non-zero distance");
  }
  // Out of range the prism's faces crash the kernel or lose their shape.
  if (!sizeInRange(distance)) {
    return Error{ErrorCode::InvalidArgument, sizeOutOfRange("an extrude's length", distance), -1};
  }
  if (!positionInRange(start)) {
    return Error{ErrorCode::InvalidArgument, positionOutOfRange("an extrude's start", start), -1};
  }
  return kernelGuard("the kernel could not extrude", [&]() -> Result<ShapePtr> {
    if (auto unsound = unsoundProfile(face->shape)) return *unsound;
    gp_Vec normal(frame.normal[0], frame.normal[1], frame.normal[2]);
    TopLoc_Location shift;
    TopoDS_Shape base = face->shape;
    // Moved changes only the location and still shares the geometry, so the caller's face stays
    // where it is. With start 0 the shift remains the identity.
    if (start != 0) {
      gp_Trsf move;
      move.SetTranslation(normal * start);
      shift = TopLoc_Location(move);
      base = base.Moved(shift);
    }
    // The first flag keeps the base uncopied, so its own edges can be looked up in the prism
    // afterwards; the second has swept surfaces simplified to planes and cylinders where possible.
    BRepPrimAPI_MakePrism prism(base, normal * distance, Standard_False, Standard_True);
    if (!prism.IsDone() || prism.Shape().IsNull()) return kernelError("the kernel could not extrude");
    Shape value;
    value.shape = prism.Shape();
    if (maker != 0) {
      // A cap is identified by all the profile's entities, a wall below by the single entity of
      // its edge.
      pushName(value.names, prism.FirstShape(), FaceIdentity{maker, FaceRole::startCap, face->entities, {}});
      pushName(value.names, prism.LastShape(), FaceIdentity{maker, FaceRole::endCap, face->entities, {}});
      for (TaggedEdge const& tagged : face->edges) {
        if (tagged.entity == 0) continue;
        // The tagged edges belong to the unmoved face, and location is part of a shape's identity.
        // Without the same shift the prism would not recognise them and the walls would go unnamed
        // whenever start is not 0.
        TopoDS_Shape edge = start != 0 ? tagged.edge.Moved(shift) : TopoDS_Shape(tagged.edge);
        FaceIdentity wall{maker, FaceRole::wall, {tagged.entity}, {}};
        TopTools_ListOfShape const& generated = prism.Generated(edge);
        for (TopTools_ListOfShape::Iterator it(generated); it.More(); it.Next()) pushName(value.names, it.Value(), wall);
      }
    }
    return makeShapePtr(std::move(value));
  });
}

// Follows the same course as extrude, but the angle's sign is flipped for the kernel, which turns
// counter-clockwise: 90 degrees is passed as -pi / 2.
Result<ShapePtr> revolve(ShapePtr const& face, Axis3d const& axis, double degrees, std::uint64_t maker) {
  if (!face) return Error{ErrorCode::LostReference, "nothing to revolve", -1};
  if (!finite(degrees) || !(std::abs(degrees) > 0)) return degenerate("a revolve needs a non-zero angle");
  // The limit applies in both directions, so -360 is a full turn, while 400 is refused rather than
  // wrapped to 40.
  if (std::abs(degrees) > 360) return degenerate("a revolve turns at most a full circle");
  if (!finite3(axis.origin) || !finite3(axis.direction)) return degenerate("the axis has no direction");
  double length = std::sqrt(axis.direction[0] * axis.direction[0] + axis.direction[1] * axis.direction[1] +
                            axis.direction[2] * axis.direction[2]);
  // The length serves only to refuse a direction gp_Dir could not normalise; it need not be 1.
  // Components as small as 1e-200 square to zero and are refused too.
  if (!(length > 0)) return degenerate("the axis has no direction");
  return kernelGuard("the kernel could not revolve", [&]() -> Result<ShapePtr> {
    if (auto unsound = unsoundProfile(face->shape)) return *unsound;
    gp_Ax1 line(gp_Pnt(axis.origin[0], axis.origin[1], axis.origin[2]),
                gp_Dir(axis.direction[0], axis.direction[1], axis.direction[2]));
    // On a copy of the profile: turning its edges stores the new walls' parameter curves in them,
    // and the profile's edges are shared with every body made from it. Names are asked of the
    // profile's own edges all the same.
    BRepPrimAPI_MakeRevol revol(face->shape, line, -degrees * kPi / 180.0, Standard_True);
    if (!revol.IsDone() || revol.Shape().IsNull()) return kernelError("the kernel could not revolve");
    Shape value;
    value.shape = revol.Shape();
    if (maker != 0) {
      TopTools_IndexedMapOfShape resultFaces;
      TopExp::MapShapes(value.shape, TopAbs_FACE, resultFaces);
      // A full turn closes on itself, so there is no first or last face on the boundary to name.
      if (std::abs(degrees) < 360) {
        pushName(value.names, revol.FirstShape(), FaceIdentity{maker, FaceRole::startCap, face->entities, {}});
        pushName(value.names, revol.LastShape(), FaceIdentity{maker, FaceRole::endCap, face->entities, {}});
      }
      for (TaggedEdge const& tagged : face->edges) {
        if (tagged.entity == 0) continue;
        FaceIdentity wall{maker, FaceRole::wall, {tagged.entity}, {}};
        TopTools_ListOfShape const& generated = revol.Generated(tagged.edge);
        for (TopTools_ListOfShape::Iterator it(generated); it.More(); it.Next()) pushName(value.names, it.Value(), wall);
        // The sweep is asked only when the history gave nothing, so this fallback cannot name a
        // wall a second time.
        if (generated.IsEmpty()) {
          // On a full turn the kernel's history drops the faces of edges that cross the axis's
          // normal plane (it reports them deleted) though the sweep made them; ask the sweep.
          TopoDS_Shape swept = const_cast<BRepSweep_Revol&>(revol.Revol()).Shape(tagged.edge);
          // An edge lying on the axis sweeps out no face, so an empty history may be correct. Only
          // a face that is really part of the result gets the name.
          if (!swept.IsNull() && resultFaces.Contains(swept)) pushName(value.names, swept, wall);
        }
      }
    }
    return makeShapePtr(std::move(value));
  });
}

}  // namespace dulko::geom
