#pragma once
// Built bodies for the geometry, measurement, preview and extrude tests: boxes extruded from
// rectangles on XY and pumped through the engine, a boss joined onto a box, and faces and edges
// found by where they lie rather than by their numbers.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "geom/numbering.h"
#include "tests/capi/capi_fixtures.h"

namespace dulko::capi::testing {

class BodyTest : public EngineTest {
 protected:
  // A sketch on XY holding a w x d rectangle with its corner at (x, y).
  Id rectSketch(double x, double y, double w, double d) {
    Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
    apply(doc::testing::addRectangle(sketch, x, y, number(w), number(d)));
    return sketch;
  }

  // A new box body, x..x+w by y..y+d by 0..h, built by a pump.
  Id boxBody(double x, double y, double w, double d, double h) {
    Id extrude = apply(extrudeOf(rectSketch(x, y, w, d), number(h)));
    pump();
    return extrude;
  }

  // A 10 x 10 x 5 box with a round boss of radius 2 at its centre, up to z = 15, joined to it.
  Id boxWithBoss() {
    Id box = boxBody(0, 0, 10, 10, 5);
    Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
    apply(doc::testing::addCircle(sketch, 5, 5, "2"));
    doc::Command join = extrudeOf(sketch, "15");
    join.op = doc::ExtrudeOp::join;
    join.ids = {box};
    apply(std::move(join));
    pump();
    return box;
  }

  void pump() {
    dk_engine_pump(e);
    drain();
  }

  static std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
  }

  geom::ShapePtr shape(Id body) { return e->cache.bodyShape(body); }

  // The face whose outward normal is n, and whose centroid has the given height when one is given.
  std::uint32_t faceFacing(Id body, double nx, double ny, double nz, double z = NAN) {
    auto faces = geom::faceList(shape(body));
    EXPECT_TRUE(faces.ok());
    for (std::uint32_t i = 0; faces && i < faces->size(); ++i) {
      const geom::FaceInfo& f = (*faces)[i];
      if (f.planar && near(f.normal, nx, ny, nz) && (std::isnan(z) || std::fabs(f.centroid[2] - z) < 1e-6)) {
        return i;
      }
    }
    ADD_FAILURE() << "no face facing " << nx << " " << ny << " " << nz;
    return 0;
  }

  std::uint32_t cylinderFace(Id body) {
    auto faces = geom::faceList(shape(body));
    for (std::uint32_t i = 0; faces && i < faces->size(); ++i) {
      if (!(*faces)[i].planar) return i;
    }
    ADD_FAILURE() << "no curved face";
    return 0;
  }

  // The edge whose display midpoint is (x, y, z).
  std::uint32_t edgeAt(Id body, double x, double y, double z) {
    auto edges = geom::edgeList(shape(body));
    EXPECT_TRUE(edges.ok());
    for (std::uint32_t i = 0; edges && i < edges->size(); ++i) {
      if (near((*edges)[i].midpoint, x, y, z)) return i;
    }
    ADD_FAILURE() << "no edge through " << x << " " << y << " " << z;
    return 0;
  }

  static bool near(const double* v, double x, double y, double z) {
    return std::fabs(v[0] - x) < 1e-6 && std::fabs(v[1] - y) < 1e-6 && std::fabs(v[2] - z) < 1e-6;
  }
};

}  // namespace dulko::capi::testing
