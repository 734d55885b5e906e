// Faces found by direction answer exactly as the whole-body face list did. On a table of bodies,
// every direction that matters (each planar face's own normal and its reverse, the axes, and
// directions just inside and just outside the tolerance) picks the same faces, with the same
// outward normals bit for bit, and the script builder gives the same face or the same refusal as
// a lookup over dk_engine_body_face_list, kept here as the oracle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "capi/body_faces.h"
#include "capi/script_builder.h"
#include "tests/common/script_clauses.h"
#include "tests/capi/capi_fixtures.h"

namespace dulko::capi {
namespace {

using facade::kFacingCosine;
using facade::ScriptBuilder;
using testing::EngineTest;

// The name labels failures and also selects, by its text, the models that must show ambiguous
// directions, so renaming one can switch that check off.
struct Model {
  const char* name;
  const char* script;
};

// The models differ in what one direction can pick. In the pattern, three bosses joined to a plate
// give four faces that look up, so that direction is ambiguous. The ring's small boss, centred at
// 7.5 with radius 1, stands between the radii 5 and 10. The fillet, holes and round bosses add
// faces that are not planar.
const Model kModels[] = {
    {"boxes",
     "dcmd 1\n"
     "sketch on XY -> $s\n"
     "rect $s at (0, 0) width \"10\" height \"20\"\n"
     "rect $s at (30, 0) width \"5\" height \"5\"\n"
     "extrude profile ($s, 0) profile ($s, 1) distance \"5\" -> $b\n"
     "sketch on XY -> $u\n"
     "rect $u at (0, -30) width \"8\" height \"8\"\n"
     "extrude profile ($u, 0) distance \"3\" -> $c\n"
     "!pump\n"},
    {"plate with a boss",
     "dcmd 1\n"
     "sketch on XY -> $s\n"
     "rect $s at (-30, -20) width \"60\" height \"40\"\n"
     "extrude profile ($s, 0) distance \"6\" -> $b\n"
     "!pump\n"
     "fillet edge ($b, 0) radius \"2\" edge ($b, 1) radius \"2\"\n"
     "sketch on XY -> $h\n"
     "circle $h at (-20, -10) radius \"3\"\n"
     "extrude profile ($h, 0) all cut $b\n"
     "!pump\n"
     "sketch on face ($b, facing (0, 0, 1)) -> $t\n"
     "circle $t at (5, 5) radius \"8\"\n"
     "extrude profile ($t, 0) distance \"10\" join $b\n"
     "!pump\n"},
    {"rings",
     "dcmd 1\n"
     "sketch on XY -> $s\n"
     "circle $s at (0, 0) radius \"10\"\n"
     "extrude profile ($s, 0) distance \"4\" -> $b\n"
     "!pump\n"
     "sketch on XY -> $h\n"
     "circle $h at (0, 0) radius \"5\"\n"
     "extrude profile ($h, 0) all cut $b\n"
     "!pump\n"
     "sketch on face ($b, facing (0, 0, 1)) -> $t\n"
     "circle $t at (7.5, 0) radius \"1\"\n"
     "extrude profile ($t, 0) distance \"3\" join $b\n"
     "!pump\n"},
    {"shelled part",
     "dcmd 1\n"
     "sketch on XY -> $s\n"
     "rect $s at (0, 0) width \"20\" height \"12\"\n"
     "extrude profile ($s, 0) distance \"8\" -> $b\n"
     "!pump\n"
     "shell face ($b, facing (0, 0, 1)) thickness \"1\"\n"
     "!pump\n"},
    {"pattern",
     "dcmd 1\n"
     "sketch on XY -> $s\n"
     "rect $s at (-30, -20) width \"60\" height \"40\"\n"
     "extrude profile ($s, 0) distance \"5\" -> $b\n"
     "!pump\n"
     "sketch on face ($b, facing (0, 0, 1)) -> $t\n"
     "circle $t at (-20, 0) radius \"3\" -> $c $r\n"
     "pattern $t grid 3 step (20, 0) by 1 step (0, 10) $r\n"
     "extrude profile ($t, 0) profile ($t, 1) profile ($t, 2) distance \"6\" join $b\n"
     "!pump\n"},
};

// Scales a direction to length 1, so that its dot product with a unit normal is the cosine of the
// angle between them. A zero vector would divide by zero and must not be passed.
std::array<double, 3> unit(const std::array<double, 3>& d) {
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return {d[0] / length, d[1] / length, d[2] / length};
}

// The fixture supplies the two halves of the comparison: the whole-body list that serves as the
// oracle, and the directions derived from that list.
class FacesAlong : public EngineTest {
 protected:
  // One planar flag for each face and three doubles of normal, so the normal of face i starts at
  // index 3 * i.
  struct Listed {
    std::vector<std::int32_t> planar;
    std::vector<double> normals;
  };

  // Asks twice: without arrays to learn the face count, then with arrays of just that size. The
  // checks are EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
  Listed listAll(std::uint64_t body) {
    Listed out;
    std::uint32_t count = 0;
    EXPECT_EQ(dk_engine_body_face_list(e, body, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              DK_STATUS_OK);
    out.planar.assign(count, 0);
    out.normals.assign(std::size_t{3} * count, 0.0);
    EXPECT_EQ(dk_engine_body_face_list(e, body, &count, out.planar.data(), nullptr, out.normals.data(), nullptr,
                                       nullptr, nullptr),
              DK_STATUS_OK);
    return out;
  }

  // The directions worth asking: each planar face's normal and its reverse, the axes, and for
  // each of these one direction just inside the tolerance and one just outside it.
  static std::vector<std::array<double, 3>> directionsFor(const Listed& listed) {
    // A body with six planar faces gives 6 axes and 12 normals, 18 in all. Each is then asked
    // plain and with two tilts, which makes 54 directions; repeats are kept.
    std::vector<std::array<double, 3>> base = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::size_t i = 0; i < listed.planar.size(); ++i) {
      // Faces that are not planar add no direction of their own, and the oracle in the test leaves
      // them out too.
      if (listed.planar[i] == 0) continue;
      const double* n = &listed.normals[3 * i];
      base.push_back({n[0], n[1], n[2]});
      base.push_back({-n[0], -n[1], -n[2]});
    }
    std::vector<std::array<double, 3>> out;
    // The nudge must point away from d, since one along d would vanish when the direction is
    // scaled to length 1. It goes along x unless d is already mostly x, and then along y.
    for (const auto& d : base) {
      out.push_back(d);
      // A sideways nudge of 0.001 stays within the tolerance; 0.01 leaves it.
      const std::array<double, 3> side = std::fabs(d[0]) < 0.9 ? std::array<double, 3>{1, 0, 0}
                                                                : std::array<double, 3>{0, 1, 0};
      for (double tilt : {0.001, 0.01}) {
        // The tilted vector is left slightly longer than 1. The test scales it for the direct
        // lookup but hands it to the script clause as it is, so the builder also has to cope with
        // a direction that is not of unit length.
        out.push_back({d[0] + tilt * side[0], d[1] + tilt * side[1], d[2] + tilt * side[2]});
      }
    }
    return out;
  }
};

TEST_F(FacesAlong, MatchTheWholeBodyListOnEveryModel) {
  for (const Model& model : kModels) {
    SCOPED_TRACE(model.name);
    std::int32_t line = -1;
    ASSERT_EQ(dk_engine_run_script(e, model.script, &line), DK_STATUS_OK) << dk_engine_last_error(e) << " " << line;
    const std::uint32_t bodies = dk_engine_body_count(e);
    ASSERT_GT(bodies, 0u);
    // These counters show that the comparison was not empty: without them a model where no
    // direction picked a face would still pass.
    std::size_t picked = 0, ambiguous = 0;
    for (std::uint32_t k = 0; k < bodies; ++k) {
      const std::uint64_t body = dk_engine_body_at(e, k);
      const Listed listed = listAll(body);
      ScriptBuilder builder(e);
      // The clause built below refers to its body by the symbol b, so the name must be bound
      // before a face is resolved.
      builder.names["b"] = body;
      for (const auto& asked : directionsFor(listed)) {
        const std::array<double, 3> d = unit(asked);
        std::vector<std::uint32_t> wanted;
        for (std::uint32_t i = 0; i < listed.planar.size(); ++i) {
          const double* n = &listed.normals[3 * i];
          // The oracle: a planar face is wanted when the cosine between its normal and the
          // direction reaches the tolerance. Faces are visited in index order, so the wanted list
          // ascends.
          if (listed.planar[i] != 0 && n[0] * d[0] + n[1] * d[1] + n[2] * d[2] >= kFacingCosine) wanted.push_back(i);
        }
        std::vector<geom::FacingFace> along;
        ASSERT_EQ(bodyFacesAlong(e, body, d.data(), kFacingCosine, along), DK_STATUS_OK);
        std::vector<std::uint32_t> got;
        for (const geom::FacingFace& f : along) {
          // Stops the test before an index out of range is used to read the oracle's arrays.
          ASSERT_LT(f.face, listed.planar.size());
          EXPECT_NE(listed.planar[f.face], 0);
          const double* n = &listed.normals[3 * f.face];
          EXPECT_EQ(f.normal[0], n[0]);
          EXPECT_EQ(f.normal[1], n[1]);
          EXPECT_EQ(f.normal[2], n[2]);
          // The same cosine test is applied to what the lookup returned, so it may hand back
          // candidates just outside the tolerance. It may not miss a face or change the order,
          // because the two lists are compared entry by entry.
          if (n[0] * d[0] + n[1] * d[1] + n[2] * d[2] >= kFacingCosine) got.push_back(f.face);
        }
        EXPECT_EQ(got, wanted) << asked[0] << " " << asked[1] << " " << asked[2];

        const serial::ProfileClause clause = test_support::facing(serial::SymbolRef{"b", 0}, asked[0], asked[1], asked[2]);
        // A marker the refusal branch looks for again: when no face or several match, the output
        // must not be touched.
        std::uint32_t face = 12345;
        // One builder serves all directions of a body. Without clearing, the text of an earlier
        // refusal could satisfy the search for the expected message.
        builder.error.clear();
        const bool found = builder.resolveFace(clause, body, face);
        EXPECT_EQ(found, wanted.size() == 1) << builder.error;
        if (wanted.size() == 1) {
          EXPECT_EQ(face, wanted.front());
          ++picked;
        } else {
          EXPECT_EQ(face, 12345u);
          const std::string count = wanted.empty() ? " has no face " : " has " + std::to_string(wanted.size()) + " faces ";
          EXPECT_NE(builder.error.find(count), std::string::npos) << builder.error;
          if (!wanted.empty()) ++ambiguous;
        }
      }
    }
    // Every model has faces a direction picks alone.
    EXPECT_GT(picked, 0u);
    if (std::string(model.name) == "pattern" || std::string(model.name) == "boxes") {
      EXPECT_GT(ambiguous, 0u);
    }
    // Each model starts in a new engine, so its body count holds nothing of the previous model.
    // The loop ends as it began, with a live engine in e.
    dk_engine_destroy(e);
    ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK);
  }
}

}  // namespace
}  // namespace dulko::capi
