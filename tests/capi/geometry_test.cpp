// Body geometry queries: bodies the last pump left and those it did not, one face and one edge,
// cylinders, and each function's own array rule as a table of what a call gives and writes.
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "geom/outline.h"
#include "tests/capi/body_fixtures.h"

namespace dulko::capi::testing {
namespace {

// Used only as an input that must be refused. It is not fit as a marker, since NaN compares
// unequal even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUnset = -7;  // what the caller's arrays hold before a call
// What a count holds before a call that must not write it.
constexpr std::uint32_t kUnsetCount = 777;

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class GeometryTest : public BodyTest {};

// A join leaves its result under the first of the joined ids, so three kinds of real id are no
// body afterwards: the consumed body, the combine feature and a sketch. An id that was never given
// out makes the fourth.
TEST_F(GeometryTest, BodiesTheLastPumpDidNotLeaveAreNotFound) {
  Id kept = boxBody(0, 0, 10, 10, 5);
  Id consumed = boxBody(5, 0, 10, 10, 5);
  doc::Command combine(doc::CommandKind::CreateCombine);
  combine.op = doc::ExtrudeOp::join;
  combine.ids = {kept, consumed};
  Id combined = apply(std::move(combine));
  pump();
  ASSERT_EQ(e->lastPumpBodies, std::vector<Id>{kept});
  const Id sketch = d().features.front().id;

  std::uint32_t n = 0;
  // The point lies inside the joined body, 2.5 from its top and bottom, so the lookup with
  // tolerance 3 finds a face on the kept body. It also serves as the point of the section plane,
  // with z as the normal.
  const double v[3] = {5, 5, 2.5}, z[3] = {0, 0, 1};
  double out[3];
  int32_t flag = 0;
  float f[3] = {};
  // One call for each query, all with the same signature so that they can be run over any id.
  // Those that take a count share n, which lets a single check show that a refusal wrote none of
  // them.
  const std::vector<std::function<int(Id)>> queries = {
      [&](Id b) { return dk_engine_body_face_count(e, b, &n); },
      [&](Id b) { return dk_engine_body_edge_count(e, b, &n); },
      [&](Id b) { return dk_engine_body_face_at_point(e, b, v, 3, &n); },
      [&](Id b) { return dk_engine_body_face_at(e, b, 0, &flag, out, out, out, out, &flag); },
      [&](Id b) { return dk_engine_body_face_list(e, b, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
      [&](Id b) { return dk_engine_body_face_cylinder(e, b, 0, out, out, out, out, &flag); },
      [&](Id b) { return dk_engine_body_edge_at(e, b, 0, &flag, out, nullptr, &n, &flag); },
      [&](Id b) { return dk_engine_body_edge_list(e, b, &n, nullptr, nullptr, nullptr, nullptr, &n, nullptr); },
      [&](Id b) { return dk_engine_body_edges(e, b, &n, nullptr, &n, nullptr); },
      [&](Id b) { return dk_engine_body_face_outline(e, b, 0, &n, nullptr, &n, nullptr); },
      [&](Id b) { return dk_engine_body_section(e, b, v, z, &n, nullptr, &n, nullptr); },
      [&](Id b) { return dk_engine_body_section_cap(e, b, v, z, &n, f, &n, nullptr); },
  };
  for (Id body : {consumed, combined, sketch, Id{999999}}) {
    for (std::size_t q = 0; q < queries.size(); ++q) {
      // Set again before each query, so that a count written by one call cannot hide behind the
      // next.
      n = kUnsetCount;
      EXPECT_EQ(queries[q](body), DK_STATUS_NOT_FOUND) << "query " << q << " body " << body;
      EXPECT_EQ(n, kUnsetCount);
      EXPECT_EQ(dk_engine_last_error(e), "there is no body " + std::to_string(body) +
                                             " as the last pump left the document (it left 1 body); pump first, "
                                             "and name a body by an id from dk_engine_body_at");
    }
  }
  // The kept body answers every query (its face 0 is no cylinder).
  for (std::size_t q = 0; q < queries.size(); ++q) {
    // Position 5 in the list is the cylinder query, so the list must keep its order or this index
    // must change with it. It is refused for the kind of face and not for the body.
    EXPECT_EQ(queries[q](kept), q == 5 ? DK_STATUS_INVALID_ARGUMENT : DK_STATUS_OK) << q;
  }
  // Without an engine the refusal is an invalid argument, even though the body id is a good one.
  EXPECT_EQ(dk_engine_body_face_count(nullptr, kept, &n), DK_STATUS_INVALID_ARGUMENT);
}

// Covers the two counts, the data of one face and the lookup by point on a single 10 by 10 by 5
// box.
TEST_F(GeometryTest, CountsAndOneFace) {
  Id box = boxBody(0, 0, 10, 10, 5);
  std::uint32_t faces = 0, edges = 0;
  EXPECT_EQ(dk_engine_body_face_count(e, box, &faces), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_body_edge_count(e, box, &edges), DK_STATUS_OK);
  EXPECT_EQ(faces, 6u);
  EXPECT_EQ(edges, 12u);
  EXPECT_EQ(dk_engine_body_face_count(e, box, nullptr), DK_STATUS_OK);

  // The index is looked up by direction, so the test does not depend on the order in which the
  // faces are numbered.
  const std::uint32_t top = faceFacing(box, 0, 0, 1);
  int32_t planar = -1, named = -1;
  double origin[3], normal[3], centroid[3], area = 0;
  ASSERT_EQ(dk_engine_body_face_at(e, box, top, &planar, origin, normal, centroid, &area, &named), DK_STATUS_OK);
  EXPECT_EQ(planar, 1);
  EXPECT_EQ(named, 1);
  EXPECT_NEAR(origin[2], 5, 1e-9);
  EXPECT_TRUE(near(normal, 0, 0, 1));
  EXPECT_TRUE(near(centroid, 5, 5, 5));
  EXPECT_NEAR(area, 100, 1e-6);
  // Each output is optional, and a call that asks for nothing still succeeds if the face exists.
  EXPECT_EQ(dk_engine_body_face_at(e, box, top, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), DK_STATUS_OK);
  // Faces are numbered from 0, so 6 is the first index past the last face of a box.
  EXPECT_EQ(dk_engine_body_face_at(e, box, 6, &planar, origin, normal, centroid, &area, &named),
            DK_STATUS_NOT_FOUND);

  struct Case {
    double point[3];
    double tolerance;
    int status;
  };
  // The point at z 6 is 1 above the top face: tolerance 2 reaches it and 0.5 does not. A NaN in
  // the point or in the tolerance is an invalid argument, not a lookup that found nothing.
  const Case cases[] = {
      {{5, 5, 5}, 1e-6, DK_STATUS_OK},
      {{5, 5, 6}, 2, DK_STATUS_OK},
      {{5, 5, 6}, 0.5, DK_STATUS_NOT_FOUND},  // no face within the tolerance
      {{5, kNaN, 5}, 1, DK_STATUS_INVALID_ARGUMENT},
      {{5, 5, 5}, kNaN, DK_STATUS_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    std::uint32_t face = kUnsetCount;
    EXPECT_EQ(dk_engine_body_face_at_point(e, box, c.point, c.tolerance, &face), c.status) << c.point[2];
    // A refused lookup leaves the index as the caller set it, so the status must be checked before
    // the index is used.
    EXPECT_EQ(face, c.status == DK_STATUS_OK ? top : kUnsetCount);
  }
  EXPECT_EQ(dk_engine_body_face_at_point(e, box, nullptr, 1, nullptr), DK_STATUS_INVALID_ARGUMENT);
}

TEST_F(GeometryTest, NamedFacesAndEdges) {
  Id box = boxBody(0, 0, 10, 10, 5);
  std::uint32_t count = 6;
  // Starts at 0 so that a 1 can only come from the call.
  int32_t named[6] = {0, 0, 0, 0, 0, 0};
  ASSERT_EQ(dk_engine_body_face_list(e, box, &count, nullptr, nullptr, nullptr, nullptr, nullptr, named),
            DK_STATUS_OK);
  EXPECT_EQ(std::vector<int32_t>(named, named + 6), std::vector<int32_t>(6, 1));

  // A body whose faces carry no maker: no face and no edge of it is named.
  const Id bare = 4242;
  // The shape is put straight into the cache under an id that no feature has, because a body built
  // by features gets named faces. The queries below answer from this entry without a pump.
  e->cache.shapes[bare] = testing::box(kNoId);
  int32_t face = -1, edge = -1;
  ASSERT_EQ(dk_engine_body_face_at(e, bare, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &face), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_body_edge_at(e, bare, 0, nullptr, nullptr, nullptr, nullptr, &edge), DK_STATUS_OK);
  EXPECT_EQ(face, 0);
  EXPECT_EQ(edge, 0);
  // The same query on the feature-built box gives 1, so the 0 above comes from the missing maker
  // and not from edges in general.
  ASSERT_EQ(dk_engine_body_edge_at(e, box, 0, nullptr, nullptr, nullptr, nullptr, &edge), DK_STATUS_OK);
  EXPECT_EQ(edge, 1);
}

// Face list: the count is required; all arrays NULL only counts; otherwise a capacity below the
// face count writes nothing, the count included.
TEST_F(GeometryTest, FaceListArrayRule) {
  Id box = boxBody(0, 0, 10, 10, 5);
  // One bit for each output array, so a row can choose any mix: areas with centroids is 16 + 8 =
  // 24, and all six together are 63.
  enum : unsigned { kPlanar = 1, kOrigins = 2, kNormals = 4, kCentroids = 8, kAreas = 16, kNamed = 32, kAll = 63 };
  struct Case {
    unsigned arrays;
    std::uint32_t capacity;
    int status;
    std::uint32_t countAfter;
  };
  // Without arrays the capacity is not looked at: 99 goes in and 6 comes out. With an array, 5 is
  // one short of the six faces and stays 5, while 9 is enough and is cut to 6.
  const Case cases[] = {
      {0, 0, DK_STATUS_OK, 6},
      {0, 99, DK_STATUS_OK, 6},
      {kPlanar, 5, DK_STATUS_INVALID_ARGUMENT, 5},
      {kNormals, 0, DK_STATUS_INVALID_ARGUMENT, 0},
      {kAll, 6, DK_STATUS_OK, 6},
      {kAreas | kCentroids, 9, DK_STATUS_OK, 6},
  };
  for (const Case& c : cases) {
    // Room for nine faces, the largest capacity given together with arrays, so the entries past
    // the sixth show whether the call writes more than it should.
    std::vector<int32_t> planar(9, -7), named(9, -7);
    std::vector<double> origins(27, kUnset), normals(27, kUnset), centroids(27, kUnset), areas(9, kUnset);
    std::uint32_t count = c.capacity;
    // Gives the array's address if the row chose it and NULL otherwise.
    auto given = [&](unsigned bit, auto& v) { return (c.arrays & bit) != 0 ? v.data() : nullptr; };
    EXPECT_EQ(dk_engine_body_face_list(e, box, &count, given(kPlanar, planar), given(kOrigins, origins),
                                       given(kNormals, normals), given(kCentroids, centroids), given(kAreas, areas),
                                       given(kNamed, named)),
              c.status)
        << c.arrays << " " << c.capacity;
    EXPECT_EQ(count, c.countAfter);
    const bool filled = c.status == DK_STATUS_OK;
    // An entry counts as written once it differs from the marker. With three doubles per face,
    // entries 0 to 17 must change and 18 to 26 must not. This works only while -7 is no value the
    // box itself can give.
    auto check = [&](unsigned bit, const auto& v, std::size_t per, double unset) {
      for (std::size_t i = 0; i < v.size(); ++i) {
        const bool written = filled && (c.arrays & bit) != 0 && i < 6 * per;
        EXPECT_EQ(v[i] != unset, written) << "array " << bit << " entry " << i;
      }
    };
    check(kPlanar, planar, 1, -7);
    check(kOrigins, origins, 3, kUnset);
    check(kNormals, normals, 3, kUnset);
    check(kCentroids, centroids, 3, kUnset);
    check(kAreas, areas, 1, kUnset);
    check(kNamed, named, 1, -7);
  }
  EXPECT_EQ(dk_engine_body_face_list(e, box, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
}

// Reads the outer wall of a round boss, then tries a flat face and an index that does not exist.
TEST_F(GeometryTest, CylinderFace) {
  Id body = boxWithBoss();
  double origin[3], axis[3], radius = 0, length = 0;
  int32_t inner = -1;
  ASSERT_EQ(dk_engine_body_face_cylinder(e, body, cylinderFace(body), origin, axis, &radius, &length, &inner),
            DK_STATUS_OK);
  EXPECT_NEAR(radius, 2, 1e-9);
  EXPECT_NEAR(length, 10, 1e-6);  // the boss stands 10 above the box
  // The axis may point up or down along the boss, so only its size in z is checked. The origin is
  // checked in x and y alone, since it may lie at any height on the axis.
  EXPECT_NEAR(std::fabs(axis[2]), 1, 1e-9);
  EXPECT_NEAR(origin[0], 5, 1e-9);
  EXPECT_NEAR(origin[1], 5, 1e-9);
  // The boss has its material inside the cylinder, so the face is not an inner one as the wall of
  // a hole would be.
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(dk_engine_body_face_cylinder(e, body, cylinderFace(body), nullptr, nullptr, nullptr, nullptr, nullptr),
            DK_STATUS_OK);
  // A flat face exists but is no cylinder, which is an invalid argument; an index without a face
  // is not found.
  EXPECT_EQ(dk_engine_body_face_cylinder(e, body, faceFacing(body, 0, 0, 1, 5), origin, axis, &radius, &length,
                                         &inner),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_body_face_cylinder(e, body, 99, origin, axis, &radius, &length, &inner), DK_STATUS_NOT_FOUND);
}

// Edge at: the scalars first; the points need the count pointer, a NULL array asks for the count,
// and a capacity too small copies nothing.
TEST_F(GeometryTest, EdgeAtPointRule) {
  Id box = boxBody(0, 0, 10, 10, 5);
  // Picked by its midpoint: the top edge from (0, 0, 5) to (10, 0, 5).
  const std::uint32_t edge = edgeAt(box, 5, 0, 5);
  struct Case {
    bool points;
    bool countGiven;
    std::uint32_t capacity;
    int status;
    std::uint32_t countAfter;
    bool copied;
  };
  // Capacity is counted in points. A straight edge has 2, so 1 is refused and stays 1, while 3 is
  // enough and becomes 2. A points array without a count is no error, but nothing is copied into
  // it.
  const Case cases[] = {
      {true, false, 0, DK_STATUS_OK, kUnsetCount, false},
      {false, true, 0, DK_STATUS_OK, 2, false},
      {true, true, 0, DK_STATUS_INVALID_ARGUMENT, 0, false},
      {true, true, 1, DK_STATUS_INVALID_ARGUMENT, 1, false},
      {true, true, 3, DK_STATUS_OK, 2, true},
  };
  for (const Case& c : cases) {
    std::vector<double> points(9, kUnset);
    std::uint32_t count = c.countGiven ? c.capacity : kUnsetCount;
    int32_t straight = -1, named = -1;
    double length = 0;
    EXPECT_EQ(dk_engine_body_edge_at(e, box, edge, &straight, &length, c.points ? points.data() : nullptr,
                                     c.countGiven ? &count : nullptr, &named),
              c.status);
    // These hold in the refused rows too: the scalars are filled before the points are looked at.
    EXPECT_EQ(straight, 1);
    EXPECT_NEAR(length, 10, 1e-9);
    EXPECT_EQ(named, 1);
    EXPECT_EQ(count, c.countAfter);
    if (c.copied) {
      const std::vector<double> ends = {points[0], points[1], points[2], points[3], points[4], points[5]};
      // The edge may run either way, so both orders of its end points are accepted.
      EXPECT_TRUE(ends == (std::vector<double>{0, 0, 5, 10, 0, 5}) || ends == (std::vector<double>{10, 0, 5, 0, 0, 5}));
    }
    // After a copy the first six doubles hold the two points and the rest must be untouched;
    // without one, the whole array must be.
    for (std::size_t i = c.copied ? 6 : 0; i < points.size(); ++i) EXPECT_EQ(points[i], kUnset) << i;
  }
  int32_t straight = -1;
  // A box has edges 0 to 11, so 12 is not found. Here even the scalars stay unwritten, unlike a
  // refusal over the points.
  EXPECT_EQ(dk_engine_body_edge_at(e, box, 12, &straight, nullptr, nullptr, nullptr, nullptr), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(straight, -1);
}

// Edge list: per-edge arrays need the count with room for every edge; the polylines follow the
// polyline rule after them, so a refused polyline part leaves the per-edge arrays filled.
TEST_F(GeometryTest, EdgeListArrayRule) {
  Id box = boxBody(0, 0, 10, 10, 5);  // 12 straight edges of 2 points each
  // The two capacities are separate: one counts edges and the other counts points over all
  // polylines. A row can also withhold either count altogether.
  struct Case {
    bool perEdge;
    bool polylines;
    bool countGiven;
    std::uint32_t capacity;
    bool totalGiven;
    std::uint32_t totalCapacity;
    int status;
    std::uint32_t countAfter, totalAfter;
    bool perEdgeFilled, polylinesFilled;
  };
  // Twelve edges of 2 points make 24. With both groups asked for and room for only 23 points, the
  // per-edge arrays are filled, yet the edge count stays at 13: the counts change only when the
  // whole call succeeds.
  const Case cases[] = {
      {false, false, true, 0, true, 0, DK_STATUS_OK, 12, 24, false, false},  // size query
      {false, false, false, 0, true, 0, DK_STATUS_OK, kUnsetCount, 24, false, false},
      {true, false, false, 0, true, 0, DK_STATUS_INVALID_ARGUMENT, kUnsetCount, 0, false, false},
      {true, false, true, 11, true, 0, DK_STATUS_INVALID_ARGUMENT, 11, 0, false, false},
      {true, false, true, 12, true, 0, DK_STATUS_OK, 12, 24, true, false},
      {true, true, true, 13, true, 23, DK_STATUS_INVALID_ARGUMENT, 13, 23, true, false},
      {true, true, true, 13, false, 0, DK_STATUS_INVALID_ARGUMENT, 13, kUnsetCount, true, false},
      {false, true, true, 11, true, 24, DK_STATUS_INVALID_ARGUMENT, 11, 24, false, false},
      {true, true, true, 13, true, 30, DK_STATUS_OK, 12, 24, true, true},
      {false, true, true, 12, true, 24, DK_STATUS_OK, 12, 24, false, true},
  };
  for (const Case& c : cases) {
    // The distance from the start of the table is the row's index, which names the row in a
    // failure.
    SCOPED_TRACE(&c - cases);
    std::vector<int32_t> straight(13, -7), named(13, -7);
    // Thirteen edge slots leave one past the last edge, and 90 doubles hold the 30 points of the
    // largest capacity given.
    std::vector<double> lengths(13, kUnset), points(90, kUnset);
    std::vector<std::uint32_t> pointCounts(13, kUnsetCount);
    std::uint32_t count = c.countGiven ? c.capacity : kUnsetCount;
    std::uint32_t total = c.totalGiven ? c.totalCapacity : kUnsetCount;
    EXPECT_EQ(dk_engine_body_edge_list(e, box, c.countGiven ? &count : nullptr,
                                       c.perEdge ? straight.data() : nullptr, c.perEdge ? lengths.data() : nullptr,
                                       c.perEdge ? named.data() : nullptr, c.polylines ? pointCounts.data() : nullptr,
                                       c.totalGiven ? &total : nullptr, c.polylines ? points.data() : nullptr),
              c.status);
    EXPECT_EQ(count, c.countAfter);
    EXPECT_EQ(total, c.totalAfter);
    for (std::size_t i = 0; i < 13; ++i) {
      const bool edge = i < 12;
      EXPECT_EQ(straight[i], c.perEdgeFilled && edge ? 1 : -7) << i;
      EXPECT_EQ(named[i], c.perEdgeFilled && edge ? 1 : -7) << i;
      EXPECT_EQ(lengths[i] != kUnset, c.perEdgeFilled && edge) << i;
      EXPECT_EQ(pointCounts[i], c.polylinesFilled && edge ? 2u : kUnsetCount) << i;
    }
    // 24 points of three doubles fill the first 72 entries; the other 18 must keep the marker.
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i] != kUnset, c.polylinesFilled && i < 72) << i;
  }
}

// Polyline results: without both arrays a size query; with them both counts are required and must
// hold every polyline and every point (not every double), or nothing is written.
TEST_F(GeometryTest, PolylineRuleWithAZeroPointSeam) {
  Id body = boxWithBoss();
  // The expected polylines are taken from the body's shape directly, so the call is compared with
  // its geometry and not with numbers written here.
  auto expected = geom::edgePolylines(shape(body));
  ASSERT_TRUE(expected.ok());
  const auto lines = static_cast<std::uint32_t>(expected->size());
  std::uint32_t points = 0, empty = 0;
  for (const auto& polyline : *expected) {
    points += static_cast<std::uint32_t>(polyline.size() / 3);
    empty += polyline.empty() ? 1 : 0;
  }
  std::uint32_t edges = 0;
  ASSERT_EQ(dk_engine_body_edge_count(e, body, &edges), DK_STATUS_OK);
  // An edge without points still has its entry in the list, so polyline i always belongs to edge
  // i.
  ASSERT_EQ(lines, edges);
  ASSERT_EQ(empty, 1u);  // the boss's seam

  struct Case {
    bool arrays;
    bool linesGiven;
    std::uint32_t lineCapacity;
    bool totalGiven;
    std::uint32_t totalCapacity;
    int status;
    std::uint32_t linesAfter, totalAfter;
  };
  // The last row tells points from doubles. With 40 points its capacity is 117, ample for 40
  // points but short of the 120 doubles they take, so a call that counted doubles would refuse it.
  const Case cases[] = {
      {false, true, 0, true, 0, DK_STATUS_OK, lines, points},
      {false, false, 0, true, 0, DK_STATUS_OK, kUnsetCount, points},
      {true, false, 0, true, points, DK_STATUS_INVALID_ARGUMENT, kUnsetCount, points},
      {true, true, lines - 1, true, points, DK_STATUS_INVALID_ARGUMENT, lines - 1, points},
      {true, true, lines, true, points - 1, DK_STATUS_INVALID_ARGUMENT, lines, points - 1},
      {true, true, lines, true, 3 * points - 3, DK_STATUS_OK, lines, points},  // points, not doubles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    // One slot more than there are polylines, and one point more than there are points, to catch a
    // write past the end.
    std::vector<std::uint32_t> counts(lines + 1, kUnsetCount);
    std::vector<double> xyz(3 * points + 3, kUnset);
    std::uint32_t lineCount = c.linesGiven ? c.lineCapacity : kUnsetCount;
    std::uint32_t total = c.totalGiven ? c.totalCapacity : kUnsetCount;
    EXPECT_EQ(dk_engine_body_edges(e, body, c.linesGiven ? &lineCount : nullptr, c.arrays ? counts.data() : nullptr,
                                   c.totalGiven ? &total : nullptr, c.arrays ? xyz.data() : nullptr),
              c.status);
    EXPECT_EQ(lineCount, c.linesAfter);
    EXPECT_EQ(total, c.totalAfter);
    const bool written = c.arrays && c.status == DK_STATUS_OK;
    // The polylines must lie one after another without gaps. The empty one has count 0 and adds
    // nothing, so a reader finds each start by adding up the counts before it.
    std::vector<double> packed;
    for (std::uint32_t i = 0; i < lines; ++i) {
      EXPECT_EQ(counts[i], written ? (*expected)[i].size() / 3 : kUnsetCount) << i;
      packed.insert(packed.end(), (*expected)[i].begin(), (*expected)[i].end());
    }
    EXPECT_EQ(counts[lines], kUnsetCount);
    if (written) {
      EXPECT_EQ(std::vector<double>(xyz.begin(), xyz.begin() + 3 * points), packed);
    }
    EXPECT_EQ(xyz[3 * points], kUnset);
  }
}

TEST_F(GeometryTest, FaceOutline) {
  Id box = boxBody(0, 0, 10, 10, 5);
  // On entry these are capacities: 4 polylines and 12 points, which is why xyz has 36 doubles. The
  // call replaces them with what it wrote.
  std::uint32_t lines = 4, total = 12, counts[4];
  double xyz[36];
  ASSERT_EQ(dk_engine_body_face_outline(e, box, faceFacing(box, 0, 0, 1), &lines, counts, &total, xyz),
            DK_STATUS_OK);
  // The top of a plain box has no hole, so a single polyline bounds it, and the count of that
  // polyline must equal the total.
  ASSERT_EQ(lines, 1u);
  EXPECT_EQ(counts[0], total);
  // A square needs at least its four corners; the exact number of points is left open.
  EXPECT_GE(total, 4u);
  for (std::uint32_t i = 0; i < total; ++i) EXPECT_NEAR(xyz[3 * i + 2], 5, 1e-9) << i;
  EXPECT_EQ(dk_engine_body_face_outline(e, box, 6, &lines, counts, &total, xyz), DK_STATUS_NOT_FOUND);
}

// Runs the section and its cap over the same planes, since both must judge a plane alike and
// report the same refusal.
TEST_F(GeometryTest, SectionsClearTheLastErrorAndStoreTheirRefusals) {
  Id box = boxBody(0, 0, 10, 10, 5);
  const double middle[3] = {5, 5, 2.5}, above[3] = {5, 5, 100}, up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
  const double lost[3] = {5, kNaN, 2.5};
  constexpr const char* kNoDirection = "a section plane needs a direction to face";
  struct Case {
    const double* point;
    const double* normal;
    int status;
    std::uint32_t lines;  // polylines of the section
    bool capped;          // the cap has triangles
    const char* lastError;
  };
  // The plane at z 2.5 cuts the four side walls, which gives 4 polylines. A plane at z 100 misses
  // the box, and that is a success with nothing in it. A zero normal and a NaN in the point are
  // refused, each with its own message.
  const Case cases[] = {
      {middle, up, DK_STATUS_OK, 4, true, ""},
      {above, up, DK_STATUS_OK, 0, false, ""},  // misses the body
      {nullptr, up, DK_STATUS_INVALID_ARGUMENT, kUnsetCount, false, " needs a point of three doubles on the plane"},
      {middle, nullptr, DK_STATUS_INVALID_ARGUMENT, kUnsetCount, false, " needs the plane's normal as three doubles"},
      {middle, none, DK_STATUS_INVALID_ARGUMENT, kUnsetCount, false, kNoDirection},
      {lost, up, DK_STATUS_INVALID_ARGUMENT, kUnsetCount, false, "a section plane needs a finite point"},
  };
  // The whole message, or for a NULL argument the part after the call's name.
  auto told = [&](const std::string& expected) {
    const std::string last = dk_engine_last_error(e);
    if (expected.starts_with(" needs ")) {
      EXPECT_NE(last.find(expected), std::string::npos) << last;
    } else {
      EXPECT_EQ(last, expected);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    // The marker shows that the call itself changes the text: a success must empty it and a
    // refusal must replace it.
    e->lastError = "before";
    std::uint32_t lines = kUnsetCount, total = kUnsetCount;
    EXPECT_EQ(dk_engine_body_section(e, box, c.point, c.normal, &lines, nullptr, &total, nullptr), c.status);
    told(c.lastError);
    EXPECT_EQ(lines, c.lines);
    if (c.status == DK_STATUS_OK) {
      // Sized from the counts of the first call, which was given no arrays; the second call then
      // fills them. For the plane that misses the body both are empty.
      std::vector<std::uint32_t> counts(lines);
      std::vector<double> xyz(3 * total);
      ASSERT_EQ(dk_engine_body_section(e, box, c.point, c.normal, &lines, counts.data(), &total, xyz.data()),
                DK_STATUS_OK);
      for (std::uint32_t i = 0; i < total; ++i) EXPECT_NEAR(xyz[3 * i + 2], 2.5, 1e-9);
    }

    // Set again because the section call has already changed the text, and the cap has to clear or
    // replace it on its own.
    e->lastError = "before";
    std::uint32_t vertices = kUnsetCount, corners = kUnsetCount;
    EXPECT_EQ(dk_engine_body_section_cap(e, box, c.point, c.normal, &vertices, nullptr, &corners, nullptr), c.status);
    told(c.lastError);
    if (c.status != DK_STATUS_OK) {
      EXPECT_EQ(vertices, kUnsetCount);
      EXPECT_EQ(corners, kUnsetCount);
    } else {
      EXPECT_EQ(vertices > 0, c.capped);
      EXPECT_EQ(corners > 0, c.capped);
      // The corners are indices into the vertices, three to a triangle.
      EXPECT_EQ(corners % 3, 0u);
    }
  }
}

// Section cap: a NULL array asks for the counts; otherwise both counts must hold everything.
TEST_F(GeometryTest, SectionCapArrayRule) {
  Id box = boxBody(0, 0, 10, 10, 5);
  const double middle[3] = {5, 5, 2.5}, up[3] = {0, 0, 1};
  std::uint32_t vertices = 0, corners = 0;
  // The sizes are asked for first and the table is built from them, so it does not depend on how
  // the cap is cut into triangles.
  ASSERT_EQ(dk_engine_body_section_cap(e, box, middle, up, &vertices, nullptr, &corners, nullptr), DK_STATUS_OK);
  ASSERT_GE(vertices, 3u);
  ASSERT_GE(corners, 3u);
  struct Case {
    bool vertexGiven;
    std::uint32_t vertexCapacity;
    bool indexGiven;
    std::uint32_t indexCapacity;
    int status;
  };
  // Each refused row has a single fault, either one entry too few or one count missing, with the
  // other side good. So neither count can make up for the other.
  const Case cases[] = {
      {true, vertices - 1, true, corners, DK_STATUS_INVALID_ARGUMENT},
      {true, vertices, true, corners - 1, DK_STATUS_INVALID_ARGUMENT},
      {false, 0, true, corners, DK_STATUS_INVALID_ARGUMENT},
      {true, vertices, false, 0, DK_STATUS_INVALID_ARGUMENT},
      {true, vertices + 1, true, corners + 1, DK_STATUS_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    // One vertex and one index more than needed, so that a write past the end shows even in the
    // row whose capacities allow it.
    std::vector<float> positions(3 * vertices + 3, -7.0f);
    std::vector<std::uint32_t> indices(corners + 1, kUnsetCount);
    std::uint32_t v = c.vertexCapacity, i = c.indexCapacity;
    EXPECT_EQ(dk_engine_body_section_cap(e, box, middle, up, c.vertexGiven ? &v : nullptr, positions.data(),
                                         c.indexGiven ? &i : nullptr, indices.data()),
              c.status);
    const bool ok = c.status == DK_STATUS_OK;
    // Where the count was not passed, the local still holds the row's capacity, so the same check
    // fits those rows.
    EXPECT_EQ(v, ok ? vertices : c.vertexCapacity);
    EXPECT_EQ(i, ok ? corners : c.indexCapacity);
    // Being equal to 2.5 serves as proof of writing, since the marker is -7. The value has an
    // exact float form, so no tolerance is needed.
    for (std::uint32_t k = 0; k < vertices; ++k) EXPECT_EQ(positions[3 * k + 2] == 2.5f, ok) << k;
    // A written index must name one of the vertices. The marker is larger than the small vertex
    // count of this cap, so untouched entries fail the comparison, as the refused rows expect.
    for (std::uint32_t k = 0; k < corners; ++k) EXPECT_EQ(indices[k] < vertices, ok) << k;
    EXPECT_EQ(positions[3 * vertices], -7.0f);
    EXPECT_EQ(indices[corners], kUnsetCount);
  }
}

}  // namespace
}  // namespace dulko::capi::testing
