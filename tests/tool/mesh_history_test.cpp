// A display mesh depends only on the body and the deflection: a model meshed edit after edit,
// each pump keeping the triangulations of the faces it did not change, gives exactly the meshes
// of the same document loaded into a fresh engine, and every mesh closes up.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tool_fixtures.h"

namespace dulko::harness::testing {
namespace {

// An owned copy of a mesh's buffers, so it can be compared after the mesh is released or the
// engine that made it is destroyed. The defaulted equality goes element by element with no
// tolerance: the order of vertices and triangles counts as much as their values.
struct Arrays {
  std::vector<float> positions, normals;
  std::vector<std::uint32_t> indices, lines;
  bool operator==(const Arrays&) const = default;
};

// A null pointer gives an empty vector whatever the count, so no range is ever formed from null.
template <typename T>
std::vector<T> span(const T* at, std::size_t count) {
  return at == nullptr ? std::vector<T>{} : std::vector<T>(at, at + count);
}

Arrays arraysOf(const DkMesh* mesh) {
  const DkMeshView v = dk_mesh_view(mesh);
  // The counts are widened to size_t before they are multiplied, so a large mesh cannot wrap a
  // 32-bit product. Vertices and triangles take three entries each, line segments two.
  return {span(v.positions, 3 * std::size_t{v.vertexCount}), span(v.normals, 3 * std::size_t{v.vertexCount}),
          span(v.indices, 3 * std::size_t{v.triangleCount}), span(v.lines, 2 * std::size_t{v.lineCount})};
}

// The saved document loaded into an engine of its own and pumped once: every mesh made afresh.
std::map<std::uint64_t, Arrays> freshMeshes(DkEngine* engine) {
  std::size_t length = 0;
  // With no buffer the call only reports the length. The second call gets one byte more for the
  // terminator, and the resize then drops it.
  EXPECT_EQ(dk_engine_save(engine, nullptr, 0, &length), DK_STATUS_OK);
  std::string text(length + 1, '\0');
  EXPECT_EQ(dk_engine_save(engine, text.data(), text.size(), &length), DK_STATUS_OK);
  text.resize(length);
  std::map<std::uint64_t, Arrays> meshes;
  DkEngine* fresh = nullptr;
  // The empty map returned here trips the caller's check that there is something to compare.
  if (dk_engine_create(&fresh) != DK_STATUS_OK) return meshes;
  EXPECT_EQ(dk_engine_load(fresh, text.c_str()), DK_STATUS_OK);
  dk_engine_pump(fresh);
  DkEvent* event = nullptr;
  // Drains the queue until it hands back a null event or a status other than OK. Events that carry
  // no mesh are just freed.
  while (dk_engine_poll_event(fresh, &event) == DK_STATUS_OK && event != nullptr) {
    if (DkMesh* mesh = dk_event_take_mesh(event)) {
      // The copy must come before the release, since the view points into the mesh. A later mesh
      // for the same feature replaces the earlier one, so the map ends with the newest for each.
      meshes[dk_mesh_feature(mesh)] = arraysOf(mesh);
      dk_mesh_release(mesh);
    }
    dk_event_free(event);
  }
  dk_engine_destroy(fresh);
  return meshes;
}

// Welded by exact position, every edge of every triangle meets the same edge run the other way
// exactly once: two faces that share an edge have the same points along it.
int unmatchedEdges(const Arrays& m) {
  // Corners at the same position can have different indices, for instance where two faces meet
  // with different normals, so edges are matched by position rather than by index.
  std::map<std::array<float, 3>, std::uint32_t> weld;
  auto id = [&](std::uint32_t v) {
    std::array<float, 3> p{m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]};
    // A new point gets the map's size before insertion as its id, giving 0, 1, 2 and so on; a
    // point already seen keeps its first id.
    return weld.emplace(p, static_cast<std::uint32_t>(weld.size())).first->second;
  };
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  // Written as t + 2 < size so that an empty mesh does not underflow the unsigned size. Such a
  // mesh yields 0 bad edges, which is why the test checks for emptiness separately.
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const std::uint32_t c[3] = {id(m.indices[t]), id(m.indices[t + 1]), id(m.indices[t + 2])};
    for (int k = 0; k < 3; ++k) {
      // An edge whose ends weld to one point has no direction to match and is skipped. Triangles
      // (0, 1, 2) and (0, 2, 3) run their shared edge as 2 to 0 and 0 to 2, which cancel; their
      // four outer edges stay unmatched.
      if (c[k] != c[(k + 1) % 3]) ++directed[{c[k], c[(k + 1) % 3]}];
    }
  }
  int bad = 0;
  for (const auto& [edge, count] : directed) {
    auto back = directed.find({edge.second, edge.first});
    // Each direction is judged on its own. An edge run twice one way and once the other counts as
    // two bad entries, one for each direction, while a plain open edge counts as one.
    if (count != 1 || back == directed.end() || back->second != 1) ++bad;
  }
  return bad;
}

struct History {
  const char* name;
  // The steps run in order on one engine, so a later step can use the $names and parameters that
  // an earlier one bound.
  std::vector<std::string> steps;  // each ends in a pump
  // The kernel leaves a thread's flanks open along their helical edges, meshed fresh or not,
  // for display and export alike.
  bool closes = true;
};

// Pads of growing size, squares and discs in turn, each covering the top of the one below.
History chain() {
  // $last is declared in the first step but used only by the fifth pad, so the closing edits of it
  // change the top of the stack and leave the pads below alone.
  History h{"chain", {"param last = \"5 mm\" -> $last\nsketch on XY -> $s\n"
                      "rect $s at (-5, -5) width \"10\" height \"10\"\n"
                      "extrude profile ($s, 0) distance \"5\" -> $b\n!pump\n"}};
  // Each size just clears the corners or sides below: radius 8 covers the 10 square (half diagonal
  // 7.07), side 18 covers that disc (half side 9), radius 13 covers 12.73, side 28 covers 13 and
  // radius 20 covers 19.80. A smaller value would leave part of the lower top exposed.
  const int sizes[] = {8, 18, 13, 28, 20};  // disc radii and square sides in turn
  for (int i = 1; i < 6; ++i) {
    const std::string size = std::to_string(sizes[i - 1]), corner = std::to_string(-sizes[i - 1] / 2.0);
    const std::string outline = i % 2 == 1 ? "circle $s at (0, 0) radius \"" + size + "\"\n"
                                           : "rect $s at (" + corner + ", " + corner + ") width \"" + size +
                                                 "\" height \"" + size + "\"\n";
    // Because each pad hides the top below it, the newest top is the one face that points up, and
    // the pick by direction finds it.
    h.steps.push_back("sketch on face ($b, facing (0, 0, 1)) -> $s\n" + outline +
                      "extrude profile ($s, 0) distance \"" + (i == 5 ? "last" : "5") + "\" join $b\n!pump\n");
  }
  // The height goes to 7 mm and back to 5 mm, so the last step must reproduce the shape of the
  // fifth pad after a detour.
  h.steps.push_back("set param $last = \"7 mm\"\n!pump\n");
  h.steps.push_back("set param $last = \"5 mm\"\n!pump\n");
  return h;
}

// Most of the models declare parameters up front and set them later, so faces are rebuilt under
// commands already in place. Numbered picks must agree with the geometry: in the plate, a 4 by 3
// pattern gives 12 circles, cut as profiles 0 to 11.
const History kHistories[] = {
    chain(),
    {"plate",
     {"param hole = \"8 mm\" -> $hole\nparam corner = \"2 mm\" -> $corner\nparam bevel = \"1 mm\" -> $bevel\n"
      "sketch on XY -> $base\nrect $base at (-60, -40) width \"120\" height \"80\"\n"
      "extrude profile ($base, 0) distance \"10\" -> $plate\n!pump\n",
      "fillet edge ($plate, 0) radius \"corner\" edge ($plate, 1) radius \"corner\" edge ($plate, 4) radius "
      "\"corner\" edge ($plate, 7) radius \"corner\"\n!pump\n",
      "sketch on XY -> $grid\ncircle $grid at (-37.5, -25) radius \"hole / 2\" -> $centre $h\n"
      "pattern $grid grid 4 step (25, 0) by 3 step (0, 25) $h\n"
      "extrude profile ($grid, 0) profile ($grid, 1) profile ($grid, 2) profile ($grid, 3) profile ($grid, 4) "
      "profile ($grid, 5) profile ($grid, 6) profile ($grid, 7) profile ($grid, 8) profile ($grid, 9) "
      "profile ($grid, 10) profile ($grid, 11) all cut $plate\n!pump\n",
      "sketch on face ($plate, facing (0, 0, 1)) -> $top\ncircle $top at (0, 0) radius \"15\"\n"
      "extrude profile ($top, 0) distance \"20\" join $plate\n!pump\n",
      "chamfer edge ($plate, 6) distance \"bevel\"\n!pump\n", "set param $bevel = \"1.5 mm\"\n!pump\n",
      "set param $corner = \"3 mm\"\n!pump\n", "set param $hole = \"6 mm\"\n!pump\n"}},
    {"fillets",
     {"param r = \"2 mm\" -> $r\nsketch on XY -> $s\nrect $s at (0, 0) width \"40\" height \"30\"\n"
      "extrude profile ($s, 0) distance \"20\" -> $b\n!pump\n",
      "fillet edge ($b, 0) radius \"r\" edge ($b, 3) radius \"r\" edge ($b, 1) radius \"r\"\n!pump\n",
      "set param $r = \"3.5 mm\"\n!pump\n", "chamfer edge ($b, 9) distance \"1\"\n!pump\n"}},
    {"shell",
     {"param t = \"1 mm\" -> $t\nsketch on XY -> $s\nrect $s at (0, 0) width \"30\" height \"20\"\n"
      "extrude profile ($s, 0) distance \"15\" -> $b\n!pump\n",
      "shell face ($b, facing (0, 0, 1)) thickness \"t\"\n!pump\n", "set param $t = \"2 mm\"\n!pump\n",
      "sketch on XY -> $p\ncircle $p at (15, 10) radius \"3\"\nextrude profile ($p, 0) distance \"8\" join $b\n"
      "!pump\n"}},
    {"pattern",
     {"param r = \"4 mm\" -> $r\nsketch on XY -> $s\nrect $s at (0, 0) width \"80\" height \"20\"\n"
      "extrude profile ($s, 0) distance \"5\" -> $b\n!pump\n",
      "sketch on face ($b, facing (0, 0, 1)) -> $t\ncircle $t at (-30, 0) radius \"r\"\n"
      "extrude profile ($t, 0) distance \"6\" join $b -> $boss\n!pump\n",
      "pattern linear count \"3\" step \"20\" \"0\" \"0\" $boss\n!pump\n", "set param $r = \"5 mm\"\n!pump\n",
      "pattern grid count \"2\" step \"0\" \"30\" \"0\" body $b\n!pump\n"}},
    {"thread",
     {"param pitch = \"1.5 mm\" -> $pitch\nsketch on XY -> $s\ncircle $s at (0, 0) radius \"5\"\n"
      "extrude profile ($s, 0) distance \"20\" -> $b\n!pump\n",
      "thread face ($b, 0) pitch \"pitch\" length \"10\" offset \"2\"\n!pump\n",
      "set param $pitch = \"2 mm\"\n!pump\n",
      "sketch on XY -> $t\nrect $t at (-2, -2) width \"4\" height \"4\"\n"
      "extrude profile ($t, 0) distance \"25\" join $b\n!pump\n"},
     false},
};

class MeshHistory : public ::testing::TestWithParam<History> {};

TEST_P(MeshHistory, MeshesMadeEditAfterEditEqualFreshOnesAndCloseUp) {
  const History& history = GetParam();
  // One replay lives through all the steps, while the meshes to compare with come from a new
  // engine at each step.
  auto replay = makeReplay();
  for (std::size_t step = 0; step < history.steps.size(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // A failed step ends the test, since the later ones build on its names and geometry.
    ASSERT_TRUE(play(*replay, history.steps[step])) << replay->error;
    const std::map<std::uint64_t, Arrays> fresh = freshMeshes(replay->engine);
    // Without this an empty map would skip the loop below and pass with nothing compared.
    ASSERT_FALSE(fresh.empty());
    for (const auto& [body, arrays] : fresh) {
      auto kept = replay->meshes.find(body);
      ASSERT_NE(kept, replay->meshes.end()) << "body " << body;
      const Arrays incremental = arraysOf(kept->second);
      EXPECT_FALSE(incremental.indices.empty());
      // Compared as a bool so that a failure prints triangle counts instead of whole arrays.
      EXPECT_TRUE(incremental == arrays) << "body " << body << ": " << incremental.indices.size() / 3
                                         << " triangles edit after edit, " << arrays.indices.size() / 3
                                         << " fresh";
      if (history.closes) {
        EXPECT_EQ(unmatchedEdges(incremental), 0) << "body " << body;
      }
    }
  }
}

// The history's name becomes part of the test's name, so it must be unique in the table and hold
// only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Histories, MeshHistory, ::testing::ValuesIn(kHistories),
                         [](const ::testing::TestParamInfo<History>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dulko::harness::testing
