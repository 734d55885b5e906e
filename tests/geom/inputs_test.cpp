// Every operation of the layer leaves the bodies it was handed as they were: a body is shared by
// every later state that holds its faces, edges and vertices, so a tolerance raised, a parameter
// curve added or a continuity encoded in one of them would change earlier bodies behind their
// backs (and with them their STEP and the features built on them).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <BRepTools.hxx>

#include "core_fixtures.h"
#include "geom/bevel.h"
#include "geom/boolean.h"
#include "geom/exchange.h"
#include "geom/measure.h"
#include "geom/numbering.h"
#include "geom/outline.h"
#include "geom/shell.h"
#include "geom/sweep.h"
#include "geom/tessellate.h"
#include "geom/thread.h"
#include "geom/transform.h"

namespace dulko::geom {
namespace {

using namespace testing;

// Everything the kernel keeps of a shape but its meshes: geometry, tolerances, parameter curves,
// continuities and flags of every sub-shape. All but one flag: a shape put into another (a solid
// into a gathered compound, a face into the shell of a later body) is marked not free, which is
// how the kernel shares sub-shapes; nothing written or asked reads it.
std::string record(ShapePtr const& s) {
  std::ostringstream out;
  BRepTools::Write(s->shape, out, Standard_False, Standard_False, TopTools_FormatVersion_VERSION_1);
  std::string text = out.str();
  // Flags lines are seven digits: free, modified, checked, orientable, closed, infinite, convex.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start == 7 && text.find_first_not_of("01", start) >= end) text[start] = '0';
    start = end + 1;
  }
  return text;
}

// Bodies as a model holds them: a block with a hole cut through it and the solids it came from,
// a round boss, a profile face. The block's hole wall, top and edges are shared with the tool
// and the plain block; the tests below hand the bodies to one operation each.
struct Bodies {
  ShapePtr profile = face(profileOf(rectangle(0, 0, 40, 20, 11), {}, {100}));
  ShapePtr plain = *extrude(profile, Frame{}, 0, 10, 7);
  ShapePtr drill = *extrude(face(profileOf(circle(8, 8, 3, 21), {}, {200})), Frame{}, 10, -30, 8);
  ShapePtr block = *cut(plain, drill);
  ShapePtr boss = cylinder(5, 12, 9);

  std::vector<ShapePtr> all() const { return {profile, plain, drill, block, boss}; }
};

// The number of the first face (curved or not) of `s`, or of its first curved one.
unsigned int firstCurvedFace(ShapePtr const& s) {
  auto faces = faceList(s);
  for (std::size_t i = 0; i < faces->size(); ++i) {
    if (!(*faces)[i].planar) return static_cast<unsigned int>(i);
  }
  ADD_FAILURE() << "no curved face";
  return 0;
}

// The drill copied along x, as a pattern repeats a hole: one copy lies on the hole already cut.
ShapePtr drills(Bodies const& b) {
  std::vector<ShapePtr> copies;
  for (int i = 0; i < 3; ++i) copies.push_back(*transform(b.drill, shifted(7.0 * i, 0, 0), true, nullptr));
  return *gather(copies);
}

PathSegment segment(double sx, double sy, double ex, double ey) {
  PathSegment s;
  s.kind = PathSegmentKind::line;
  s.start[0] = sx, s.start[1] = sy, s.end[0] = ex, s.end[1] = ey;
  return s;
}

// Whether the call succeeded; a refusal is reported with its message.
template <class T>
bool ok(Result<T> const& result) {
  if (!result.ok()) ADD_FAILURE() << result.error->message;
  return result.ok();
}

struct Operation {
  char const* name;
  std::function<bool(Bodies const&)> run;  // true when the operation itself succeeded
};

TEST(Inputs, EveryOperationLeavesTheBodiesItIsHandedAsTheyWere) {
  double const up[3] = {0, 0, 1};
  double const middle[3] = {20, 10, 5};
  double const across[3] = {1, 0, 0};
  double const onHole[3] = {8, 8, 5};
  std::uint32_t const edges[2] = {0, 2};
  double const sizes[2] = {1, 1};
  std::uint32_t const top[1] = {5};
  Frame mirrorYZ;
  mirrorYZ.u[0] = -1;
  std::vector<Operation> const operations = {
      {"fuse", [](Bodies const& b) { return ok(fuse(b.block, b.boss)); }},
      {"cut by a pattern of the hole", [](Bodies const& b) { return ok(cut(b.block, drills(b))); }},
      {"common", [](Bodies const& b) { return ok(common(b.block, b.boss)); }},
      {"overlaps", [](Bodies const& b) { return ok(overlaps(b.block, drills(b))); }},
      {"fillet", [&](Bodies const& b) { return ok(fillet(b.block, edges, sizes, 2, 0, nullptr, nullptr)); }},
      {"chamfer", [&](Bodies const& b) { return ok(chamfer(b.block, edges, sizes, 2, 0, nullptr, nullptr)); }},
      {"shell", [&](Bodies const& b) { return ok(shell(b.block, top, 1, 1, 40)); }},
      {"thread a boss",
       [](Bodies const& b) {
         std::uint32_t const wall = firstCurvedFace(b.boss);
         return ok(thread(b.boss, &wall, 1, 1.5, 8, 0.1, false, false));
       }},
      {"thread a hole",
       [](Bodies const& b) {
         std::uint32_t const wall = firstCurvedFace(b.block);
         return ok(thread(b.block, &wall, 1, 1.5, 8, 0.1, false, false));
       }},
      {"sweep",
       [](Bodies const& b) {
         Frame upright;  // x across, z up: the path rises from the profile
         upright.v[1] = 0, upright.v[2] = 1;
         upright.normal[1] = -1, upright.normal[2] = 0;
         return ok(sweep(b.profile, upright, {segment(0, 0, 0, 30)}, 41));
       }},
      {"extrude", [](Bodies const& b) { return ok(extrude(b.profile, Frame{}, 2, 5, 42)); }},
      {"revolve",
       [](Bodies const& b) {
         Axis3d axis;
         axis.origin[1] = -1;
         axis.direction[0] = 1;
         axis.direction[2] = 0;
         return ok(revolve(b.profile, axis, 90, 43));
       }},
      {"move, copy, mirror, gather",
       [&](Bodies const& b) {
         NameStep step{NameStepKind::shell, 44, 1, 0};
         return ok(transform(b.block, shifted(1, 2, 3), false, nullptr)) &&
                ok(transform(b.block, shifted(1, 2, 3), true, &step)) && ok(mirror(b.block, mirrorYZ, &step)) &&
                ok(gather({b.block, b.boss}));
       }},
      {"section and cap",
       [&](Bodies const& b) {
         return ok(section(b.block, onHole, across)) && ok(sectionCap(b.block, onHole, across, 0.1));
       }},
      {"measures",
       [&](Bodies const& b) {
         return ok(faceArea(b.block, 0)) && ok(edgeLength(b.block, 0)) && ok(faceDistance(b.block, 0, b.boss, 0)) &&
                ok(edgeDistance(b.block, 0, b.boss, 0)) && ok(faceAngle(b.block, 0, b.block, 1)) &&
                ok(edgeAngle(b.block, 0, b.block, 2)) && ok(faceContainsPoint(b.block, 0, middle)) &&
                ok(edgeContainsPoint(b.block, 0, middle)) && ok(faceAtPoint(b.block, middle, 100)) &&
                ok(bounds(b.block)) && ok(reachAlong(b.block, middle, up)) && ok(lumpsMeet(b.block, b.boss));
       }},
      {"descriptions",
       [&](Bodies const& b) {
         return ok(faceList(b.block)) && ok(edgeList(b.block)) && ok(planarFacesAlong(b.block, up, 0.9)) &&
                ok(planarFaceFrame(b.block, 5)) && ok(faceOutline(b.block, 5)) && ok(edgePolylines(b.block)) &&
                ok(faceCylinder(b.block, firstCurvedFace(b.block)));
       }},
      {"display and export meshes",
       [](Bodies const& b) {
         return ok(tessellate(b.block, Deflection{})) && ok(tessellate(b.boss, Deflection{0.01, false})) &&
                ok(tessellateForExport(b.block, 0.05));
       }},
      {"written out", [](Bodies const& b) { return ok(writeBrep(b.block)) && ok(exportStep({b.block, b.boss})); }},
  };
  for (Operation const& operation : operations) {
    SCOPED_TRACE(operation.name);
    Bodies const bodies;
    std::vector<std::string> before;
    for (ShapePtr const& body : bodies.all()) before.push_back(record(body));
    EXPECT_TRUE(operation.run(bodies));
    std::vector<ShapePtr> const all = bodies.all();
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(record(all[i]) == before[i]) << "body " << i;
  }
}

}  // namespace
}  // namespace dulko::geom
