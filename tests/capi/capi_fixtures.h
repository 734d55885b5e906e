#pragma once
// Fixtures of the C interface tests: an engine per test, commands built as document records and
// handed over as handles, the events drained as plain values, and bodies placed in the
// regeneration cache as if a pump had built them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "capi/dulko.h"
#include "capi/engine.h"
#include "geom/profile.h"
#include "geom/tessellate.h"
#include "tests/doc/doc_fixtures.h"
#include "tests/doc/sketch_cmd_fixtures.h"

namespace dulko::capi::testing {

// The refusal of a manual edit while an agent session owns the document.
inline constexpr const char* kAgentLock =
    "the document is in AI mode: an agent session owns it and manual edits are refused — switch back to manual "
    "mode to edit by hand";

inline DkCommand* wrap(doc::Command command) {
  auto* handle = new DkCommand{};
  static_cast<doc::Command&>(*handle) = std::move(command);
  return handle;
}

// The text a copy-out query gives: its length asked first, then the text into a buffer of that size.
inline std::string copied(const std::function<int(char*, std::size_t, std::size_t*)>& query) {
  std::size_t length = 0;
  EXPECT_EQ(query(nullptr, 0, &length), DK_STATUS_OK);
  std::string out(length + 1, '\0');
  EXPECT_EQ(query(out.data(), out.size(), &length), DK_STATUS_OK);
  out.resize(length);
  return out;
}

struct Ev {
  int kind = 0;
  std::uint64_t seq = 0;
  std::uint64_t subject = 0;

  friend bool operator==(const Ev&, const Ev&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{" << e.kind << ", " << e.seq << ", " << e.subject << "}";
  }
};

// A w x d x h box on the XY plane with its corner at the origin.
inline geom::ShapePtr box(Id maker, double w = 10, double d = 10, double h = 5) {
  geom::Profile2d p;
  p.outer.kind = geom::LoopKind::polygon;
  p.outer.points = {0, 0, w, 0, w, d, 0, d};
  p.outer.edgeEntities = {11, 12, 13, 14};
  p.entities = {100};
  auto face = geom::makePlanarFace(Frame{}, p);
  if (!face) return nullptr;
  auto solid = geom::extrude(*face, Frame{}, 0, h, maker);
  return solid ? *solid : nullptr;
}

class EngineTest : public ::testing::Test {
 protected:
  DkEngine* e = nullptr;

  void SetUp() override { ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK); }
  void TearDown() override { dk_engine_destroy(e); }

  doc::Document& d() { return e->document; }
  doc::testing::DocBuilder builder() { return doc::testing::DocBuilder{e->document}; }

  DkStatus submit(doc::Command command, DkSubmitResult* out = nullptr) {
    return dk_engine_submit(e, wrap(std::move(command)), out);
  }

  // Submits a command that must apply; its subject.
  Id apply(doc::Command command) {
    DkSubmitResult result{};
    EXPECT_EQ(submit(std::move(command), &result), DK_STATUS_OK) << dk_engine_last_error(e);
    return result.id;
  }

  std::vector<Ev> drain() {
    std::vector<Ev> out;
    DkEvent* event = nullptr;
    while (dk_engine_poll_event(e, &event) == DK_STATUS_OK && event != nullptr) {
      out.push_back({dk_event_kind(event), dk_event_seq(event), dk_event_subject(event)});
      dk_event_free(event);
    }
    return out;
  }

  // A sketch on XY (of the default part unless another XY is given) holding a 10 x 10 square;
  // the events it queued are drained.
  Id squareSketch(Id plane = kOriginPlaneXY) {
    Id sketch = apply(doc::testing::sketchOn(plane));
    apply(doc::testing::addRectangle(sketch, 0, 0, "10", "10"));
    drain();
    return sketch;
  }

  static doc::Command extrudeOf(Id sketch, std::string distance = "5") {
    doc::Command c(doc::CommandKind::CreateExtrude);
    doc::Ref profile;
    profile.anchorKind = doc::AnchorKind::feature;
    profile.anchor = sketch;
    profile.selector = doc::Selector::profileIndex;
    c.refs = {profile};
    c.expression = std::move(distance);
    return c;
  }

  // The feature's body as a pump would have left it: cached, clean, with its shape and a mesh,
  // and a re-evaluation pending so that the next pump publishes it.
  rebuild::MeshPtr placeBody(Id feature, geom::ShapePtr shape) {
    auto mesh = geom::tessellate(shape, geom::Deflection{});
    EXPECT_TRUE(mesh.ok());
    auto shared = std::make_shared<MeshData const>(mesh ? std::move(*mesh.value) : MeshData{});
    e->cache.outputs.insert_or_assign(feature, rebuild::FeatureOutput{{}, {{feature, shape, shared}}, {}});
    std::erase(d().dirtyFeatures, feature);
    d().reevaluate = true;
    return shared;
  }
};

}  // namespace dulko::capi::testing
