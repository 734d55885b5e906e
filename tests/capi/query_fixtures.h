/*
 * Builds one document through the C interface and hands its ids to query tests. build() fills a
 * Model step by step: run() submits a command and returns its subject, minted() collects new ids
 * from the events, and regionWith() turns a curve into the profile index that extrudes take. These
 * helpers share the engine's event queue, and both minted() and pumpAll() empty it, so events
 * still unread when they run are lost. ModelTest keeps one Model for a whole suite and destroys
 * its engine when the suite ends.
 */
#pragma once
// One model built only through the C interface, shared by the query tests: a sketch holding a
// rectangle, a circle driven by a dimension, an arc, a cubic, a text and constraints; extrudes of
// each direction; datum planes of each kind; a revolve; a fillet; a grid and a circular pattern;
// a mirror; an import and a paste; canvases on a plane and on a face; and a mate placing a
// second part.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "capi/dulko.h"
#include "capi/engine.h"
#include "geom/exchange.h"
#include "tests/capi/capi_fixtures.h"

// Both operators sit in the global namespace with DkRef because gtest's templates find them by
// argument-dependent lookup. Put inside dulko::capi::testing, EXPECT_EQ on two refs would not see
// them.
inline bool operator==(const DkRef& a, const DkRef& b) {
  return a.kind == b.kind && a.id == b.id && a.sub == b.sub && a.index == b.index;
}
inline std::ostream& operator<<(std::ostream& os, const DkRef& r) {
  return os << "{" << r.kind << ", " << r.id << ", " << r.sub << ", " << r.index << "}";
}

namespace dulko::capi::testing {

// Holds ids and a bare engine pointer with no destructor. Whoever calls build() must call
// dk_engine_destroy, and a copy shares the same engine.
struct Model {
  DkEngine* e = nullptr;
  std::uint64_t width = 0;  // parameter "w"
  std::uint64_t sketch = 0, rectLine = 0, circle = 0, radius = 0, arc = 0, arcCentre = 0, cubic = 0, text = 0;
  std::uint64_t fixedConstraint = 0;
  // Region indexes within the sketch, not document ids, so 0 is a valid value here.
  std::uint32_t rectRegion = 0, circleRegion = 0;
  std::uint64_t offsetPlane = 0, pathPlane = 0, betweenPlane = 0;
  std::uint64_t oneSide = 0, twoSides = 0, symmetric = 0, revolve = 0, fillet = 0, grid = 0, circular = 0;
  std::uint64_t mirror = 0, import = 0, paste = 0, planeCanvas = 0, faceCanvas = 0;
  std::uint64_t part2 = 0, sketch2 = 0, block = 0, mate = 0;
  std::string solid, source, image;
};

// Submits a command that must apply and gives its subject.
inline std::uint64_t run(DkEngine* e, DkCommand* command) {
  DkSubmitResult result{};
  // EXPECT and not ASSERT, since ASSERT needs a function returning void. A refused command is
  // recorded with the engine's error text and the caller carries on.
  EXPECT_NE(command, nullptr);
  EXPECT_EQ(dk_engine_submit(e, command, &result), DK_STATUS_OK) << dk_engine_last_error(e);
  return result.id;
}

// Submits a sketch command that must apply and gives the ids it minted, in the engine's order.
inline std::vector<std::uint64_t> minted(DkEngine* e, DkCommand* command) {
  // Empties the queue first, so that the ids gathered below come from this command alone.
  DkEvent* event = nullptr;
  while (dk_engine_poll_event(e, &event) == DK_STATUS_OK && event != nullptr) dk_event_free(event);
  run(e, command);
  std::vector<std::uint64_t> ids;
  // An empty queue shows as an OK status with a null event, so both have to be tested to end the
  // loop.
  while (dk_engine_poll_event(e, &event) == DK_STATUS_OK && event != nullptr) {
    if (dk_event_kind(event) == DK_EVENT_APPLIED) {
      for (std::size_t i = 0; i < dk_event_allocated_count(event); ++i) {
        ids.push_back(dk_event_allocated_id(event, static_cast<std::uint32_t>(i)));
      }
    }
    dk_event_free(event);
  }
  return ids;
}

// An empty list gives 0, the id that names nothing.
inline std::uint64_t first(const std::vector<std::uint64_t>& ids) { return ids.empty() ? 0 : ids.front(); }

// Leaves the queue empty, which SettersAreViewsNotEdits relies on when it expects its first poll
// to find no event.
inline void pumpAll(DkEngine* e) {
  dk_engine_pump(e);
  DkEvent* event = nullptr;
  while (dk_engine_poll_event(e, &event) == DK_STATUS_OK && event != nullptr) dk_event_free(event);
}

// The region of the sketch bounded by `entity`; count when none is.
inline std::uint32_t regionWith(DkEngine* e, std::uint64_t sketch, std::uint64_t entity) {
  std::uint32_t regions = 0;
  dk_engine_sketch_region_count(e, sketch, &regions);
  // With three regions the indexes run from 0 to 2, so a result of 3 means that no boundary held
  // the entity.
  for (std::uint32_t r = 0; r < regions; ++r) {
    std::uint32_t n = 0;
    if (dk_engine_sketch_region_entity_count(e, sketch, r, &n) != DK_STATUS_OK) continue;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint64_t id = 0;
      dk_engine_sketch_region_entity_at(e, sketch, r, i, &id);
      if (id == entity) return r;
    }
  }
  return regions;
}

inline std::uint64_t point(DkEngine* e, std::uint64_t sketch, double u, double v) {
  return first(minted(e, dk_cmd_sketch_add_point(sketch, u, v)));
}

// A failed ASSERT returns from build() only, not from its caller, and leaves the later ids at 0.
// The order matters: each step uses ids made by the steps before it.
inline void build(Model& m) {
  ASSERT_EQ(dk_engine_create(&m.e), DK_STATUS_OK);
  DkEngine* e = m.e;
  // Both parameters come before the features that name them: "w" is the rectangle's width and
  // "count" the number of copies in the grid.
  m.width = run(e, dk_cmd_create_parameter("w", "20 mm", DK_UNIT_LENGTH));
  run(e, dk_cmd_create_parameter("count", "2", DK_UNIT_NUMBER));

  m.sketch = run(e, dk_cmd_create_sketch(kOriginPlaneXY));
  run(e, dk_cmd_sketch_add_rectangle(m.sketch, "w", "10", 0, 0));
  run(e, dk_cmd_sketch_add_circle(m.sketch, "3", 40, 5));
  // The rectangle and circle commands make several entities, so the wanted ids are read back by
  // index. Index 0 works because these are the sketch's first line and first circle.
  dk_engine_sketch_line_at(e, m.sketch, 0, &m.rectLine, nullptr, nullptr, nullptr);
  dk_engine_sketch_circle_at(e, m.sketch, 0, &m.circle, nullptr, nullptr, &m.radius, nullptr);
  m.arcCentre = point(e, m.sketch, 60, 0);
  // Start (65, 0) and end (60, 5) both lie 5 from the centre (60, 0), so one radius fits both
  // ends.
  const std::uint64_t start = point(e, m.sketch, 65, 0);
  const std::uint64_t end = point(e, m.sketch, 60, 5);
  m.arc = first(minted(e, dk_cmd_sketch_add_arc(m.sketch, m.arcCentre, start, end)));
  const std::uint64_t p0 = point(e, m.sketch, 80, 0), c0 = point(e, m.sketch, 82, 5);
  const std::uint64_t c1 = point(e, m.sketch, 88, 5), p1 = point(e, m.sketch, 90, 0);
  m.cubic = first(minted(e, dk_cmd_sketch_add_cubic(m.sketch, p0, c0, c1, p1)));
  const std::uint64_t anchor = point(e, m.sketch, 0, 30);
  m.text = first(minted(e, dk_cmd_sketch_add_text(m.sketch, anchor, "A", "nunito", 1, "5", "0", DK_ALIGN_CENTRE)));
  m.fixedConstraint = first(minted(e, dk_cmd_sketch_add_constraint(m.sketch, DK_CONSTRAINT_FIXED, m.arcCentre, 0, 0)));
  // Looked up once the sketch is complete, because a region is known by its index and not by a
  // lasting id.
  m.rectRegion = regionWith(e, m.sketch, m.rectLine);
  m.circleRegion = regionWith(e, m.sketch, m.circle);

  // The third text is the shift along the normal, which puts this plane at z = -3.
  m.offsetPlane = run(e, dk_cmd_create_plane(kOriginPlaneXY, "0", "0", "-3", "0", "0", "0"));
  m.pathPlane = run(e, dk_cmd_create_plane_along_path(1, "0.5", dk_ref_sketch_entity(m.arc)));
  m.betweenPlane = run(e, dk_cmd_create_plane_between(dk_ref_plane(kOriginPlaneXY), dk_ref_plane(m.offsetPlane)));

  const DkRef rect = dk_ref_sketch_profile(m.sketch, m.rectRegion);
  const DkRef round = dk_ref_sketch_profile(m.sketch, m.circleRegion);
  DkExtrudeSide five{DK_EXTENT_DISTANCE, "5", {}};
  m.oneSide =
      run(e, dk_cmd_create_extrude(&rect, 1, DK_DIRECTION_ONE_SIDE, &five, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0));
  DkExtrudeSide four{DK_EXTENT_DISTANCE, "4", {}};
  // This side ends at the offset plane, so it carries a reference and no distance text. The
  // distance sides do the opposite and leave the reference zero.
  DkExtrudeSide toPlane{DK_EXTENT_TO_OBJECT, nullptr, dk_ref_plane(m.offsetPlane)};
  m.twoSides =
      run(e, dk_cmd_create_extrude(&round, 1, DK_DIRECTION_TWO_SIDES, &four, &toPlane, 0, DK_OP_NEW_BODY, nullptr, 0));
  DkExtrudeSide six{DK_EXTENT_DISTANCE, "6", {}};
  m.symmetric =
      run(e, dk_cmd_create_extrude(&round, 1, DK_DIRECTION_SYMMETRIC, &six, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0));
  std::uint64_t yAxis = 0;
  dk_engine_sketch_axis(e, m.sketch, DK_AXIS_VERTICAL, &yAxis);
  m.revolve = run(e, dk_cmd_create_revolve(&round, 1, "90", DK_OP_NEW_BODY, nullptr, 0, dk_ref_sketch_entity(yAxis)));
  // Pumped before the fillet, which names edge 0 of the extruded body by index.
  pumpAll(e);

  const std::uint32_t edge = 0;
  const char* radius = "1";
  m.fillet = run(e, dk_cmd_create_fillet(m.oneSide, &edge, &radius, 1));
  // "count" copies stand 30 apart in the first direction. The second has a count of 1 and zero
  // steps, so the grid is a single row of two.
  m.grid = run(e, dk_cmd_create_pattern_grid(&m.symmetric, 1, 1, "count", "30", "0", "0", "1", "0", "0", "0"));
  m.circular = run(e, dk_cmd_create_pattern_circular(&m.twoSides, 1, 1, "3", "120", dk_ref_sketch_entity(yAxis)));
  m.mirror = run(e, dk_cmd_create_mirror(&m.oneSide, 1, 1, DK_OP_NEW_BODY, dk_ref_plane(kOriginPlaneYZ)));

  auto step = geom::exportStep({box(1, 4, 4, 4)});
  ASSERT_TRUE(step.ok());
  // Ids are 64 characters and a terminator. The import is told there is room for one solid, which
  // matches the single box exported above.
  char ids[65];
  char source[65];
  std::uint32_t solids = 0;
  ASSERT_EQ(dk_engine_import_step(e, step->data(), step->size(), ids, 1, &solids, source), DK_STATUS_OK) << dk_engine_last_error(e);
  m.solid = ids;
  m.source = source;
  m.import = run(e, dk_cmd_create_import(ids, source, "cube.step"));
  // The PNG signature followed by plain text. It is enough for dk_engine_put_image to accept, but
  // holds no picture data.
  const std::string png = "\x89PNG\r\n\x1a\n fixture";
  char image[65];
  ASSERT_EQ(dk_engine_put_image(e, png.data(), png.size(), image), DK_STATUS_OK);
  m.image = image;
  m.planeCanvas = run(e, dk_cmd_create_canvas(image, kOriginPlaneXZ, "1", "2", "15", "80", "0.5", "ref.png"));
  pumpAll(e);
  m.faceCanvas =
      run(e, dk_cmd_create_canvas_on_face(image, m.oneSide, 0, nullptr, nullptr, nullptr, "40", nullptr, "face.png"));
  m.paste = run(e, dk_cmd_paste_body(m.import));

  m.part2 = run(e, dk_cmd_create_part());
  run(e, dk_cmd_activate_part(m.part2));
  // The new part's own XY plane is read straight from the document, because the second sketch must
  // lie on it and not on the first part's plane.
  const doc::Part* second = e->document.part(m.part2);
  ASSERT_NE(second, nullptr);
  m.sketch2 = run(e, dk_cmd_create_sketch(second->planeXY));
  run(e, dk_cmd_sketch_add_rectangle(m.sketch2, "6", "6", 0, 0));
  // The second sketch holds one rectangle, so its profile is region 0.
  const DkRef block = dk_ref_sketch_profile(m.sketch2, 0);
  DkExtrudeSide three{DK_EXTENT_DISTANCE, "3", {}};
  m.block =
      run(e, dk_cmd_create_extrude(&block, 1, DK_DIRECTION_ONE_SIDE, &three, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0));
  pumpAll(e);
  // The moved body and face come first and the fixed ones second, so the block's part is the one
  // that gets placed.
  m.mate = run(e, dk_cmd_create_mate(m.block, 0, nullptr, m.oneSide, 1, nullptr, 0));
  pumpAll(e);
}

// The shared model, built once for the suite and only read by its tests.
class ModelTest : public ::testing::Test {
 protected:
  static Model& model() {
    static Model m;
    return m;
  }
  static void SetUpTestSuite() {
    // Builds only when there is no engine, which is the state the teardown restores.
    if (model().e == nullptr) build(model());
  }
  static void TearDownTestSuite() {
    dk_engine_destroy(model().e);
    // Clears the destroyed engine's pointer, so that a later setup builds afresh and does not
    // reuse it.
    model() = Model{};
  }
  DkEngine* e = nullptr;
  const Model& m = model();
  void SetUp() override {
    // Checked before each test, because a failed ASSERT inside build() does not stop the suite by
    // itself.
    ASSERT_NE(model().e, nullptr);
    e = model().e;
  }
};

}  // namespace dulko::capi::testing
