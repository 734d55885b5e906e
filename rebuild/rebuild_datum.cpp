// Builds of sketches, datum planes and canvases, and the matching of stored face and edge
// references that every single-step build uses to find its face or edge in the live body.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "geom/profile.h"
#include "rebuild/face_query.h"
#include "rebuild/rebuild_walk.h"
#include "sketch/regions.h"
#include "sketch/solve.h"

namespace dulko::rebuild {

namespace {

constexpr const char* kSketchFaceMoved = "the model changed under this sketch; the closest matching face was used";
constexpr const char* kCanvasImageMissing = "the canvas image is missing from this project";

// origin + s u + t v of a frame.
void framePoint(const Frame& frame, double s, double t, double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = frame.origin[i] + s * frame.u[i] + t * frame.v[i];
}

}  // namespace

std::optional<doc::FaceMatch> Walk::matchFaceIn(doc::Feature& feature, const geom::ShapePtr& shape,
                                                const doc::Ref& ref, const Frame* witness, const char* inexact,
                                                std::vector<std::uint32_t>* others) {
  double point[3];
  const bool hasWitness = witness != nullptr && ref.hasFaceWitness;
  if (hasWitness) framePoint(*witness, ref.faceU, ref.faceV, point);
  auto found = matchFace(shape, ref.face, ref.selectorIndex, hasWitness ? point : nullptr, others);
  if (!found) {
    fail(feature, found.error->message);
    return std::nullopt;
  }
  // A reader of sets takes every piece, so a tie among the pieces alone is no guess.
  if (!found->exact && !(others != nullptr && found->onlyPieces) && inexact != nullptr) warn(inexact);
  return *found;
}

std::optional<doc::FaceMatch> Walk::matchEdgeIn(doc::Feature& feature, const geom::ShapePtr& shape,
                                                const doc::Ref& ref, const Frame* witness, const char* inexact,
                                                std::vector<std::uint32_t>* others) {
  double point[3];
  const bool hasWitness = witness != nullptr && ref.edgeWitness != doc::EdgeWitnessSide::none;
  if (hasWitness) framePoint(*witness, ref.edgeU, ref.edgeV, point);
  auto found = matchEdge(shape, ref.edge, ref.selectorIndex, hasWitness ? point : nullptr, others);
  if (!found) {
    const bool chamfer = feature.kind == doc::FeatureKind::chamfer;
    fail(feature, chamfer && *found.error == edgeGone(false) ? edgeGone(true).message : found.error->message);
    return std::nullopt;
  }
  if (!found->exact && !(others != nullptr && found->onlyPieces) && inexact != nullptr) warn(inexact);
  return *found;
}

std::optional<Walk::Matched> Walk::matchFaceRef(doc::Feature& feature, const doc::Ref& ref, const Frame* witness,
                                                const char* inexact) {
  geom::ShapePtr shape = liveBodyShape(feature, ref.anchor);
  if (!shape) {
    markFailed(feature.id);
    return std::nullopt;
  }
  auto found = matchFaceIn(feature, shape, ref, witness, inexact);
  if (!found) return std::nullopt;
  return Matched{std::move(shape), *found};
}

std::optional<Walk::Matched> Walk::matchEdgeRef(doc::Feature& feature, const doc::Ref& ref, const Frame* witness,
                                                const char* inexact) {
  geom::ShapePtr shape = liveBodyShape(feature, ref.anchor);
  if (!shape) {
    markFailed(feature.id);
    return std::nullopt;
  }
  auto found = matchEdgeIn(feature, shape, ref, witness, inexact);
  if (!found) return std::nullopt;
  return Matched{std::move(shape), *found};
}

namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

Result<Done, Error> Walk::solveKeepingMoves(Id id, doc::Sketch& sketch) {
  // The solved values as they are, in the sketch's order; what the solve changes is reported
  // with its old value, by ascending id.
  std::vector<std::pair<double, double>> points;
  std::vector<double> radii;
  points.reserve(sketch.points.size());
  for (const doc::SketchPoint& p : sketch.points) points.emplace_back(p.u, p.v);
  radii.reserve(sketch.circles.size());
  for (const doc::SketchCircle& c : sketch.circles) radii.push_back(c.radiusMm);

  auto solved = sketch::solve(sketch, document.symbols);

  doc::SettledSketch moved{id, {}, {}};
  // A solve changes values only; the lists keep their items and order.
  if (sketch.points.size() == points.size()) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      const doc::SketchPoint& p = sketch.points[i];
      if (!sameBits(p.u, points[i].first) || !sameBits(p.v, points[i].second)) {
        moved.points.push_back({p.id, points[i].first, points[i].second, i});
      }
    }
  }
  if (sketch.circles.size() == radii.size()) {
    for (std::size_t i = 0; i < radii.size(); ++i) {
      if (!sameBits(sketch.circles[i].radiusMm, radii[i])) moved.radii.push_back({sketch.circles[i].id, radii[i], i});
    }
  }
  if (!moved.empty()) {
    std::sort(moved.points.begin(), moved.points.end(),
              [](const doc::SettledPoint& a, const doc::SettledPoint& b) { return a.id < b.id; });
    std::sort(moved.radii.begin(), moved.radii.end(),
              [](const doc::SettledRadius& a, const doc::SettledRadius& b) { return a.circle < b.circle; });
    report_.settled.push_back(std::move(moved));
  }
  return solved;
}

void Walk::buildSketch(doc::Feature& feature) {
  doc::Sketch& sketch = *feature.sketch();
  if (sketch.face.isSet()) {
    // The host face must still be there; which face it is now matters only for the warning.
    std::optional<Frame> witness;
    if (sketch.face.hasFaceWitness) {
      if (auto frame = document.sketchFrame(feature.id)) witness = *frame;
    }
    if (!matchFaceRef(feature, sketch.face, witness ? &*witness : nullptr, kSketchFaceMoved)) {
      forgetSolve(feature);
      return;
    }
  }
  if (auto solved = solveKeepingMoves(feature.id, sketch); !solved) return fail(feature, solved.error->message);
  if (auto fonts = sketch::checkTexts(sketch); !fonts) return fail(feature, fonts.error->message);
  if (!sketch.solveMessage.empty()) warn(sketch.solveMessage);
  // On a plane the sketch's frame is the plane's; asking the plane directly spares the timeline
  // index every sketch lookup builds, which would make a pump over many sketches quadratic.
  auto frame = sketch.face.isSet() ? document.sketchFrame(feature.id) : document.planeFrame(sketch.plane);
  if (!frame) return fail(feature, frame.error->message);

  FeatureOutput output;
  const std::uint64_t regions = sketch::regionCount(sketch);
  output.shapes.reserve(regions);
  for (std::uint64_t i = 0; i < regions; ++i) {
    auto profile = sketch::regionAt(sketch, document.symbols, i);
    if (!profile) return fail(feature, profile.error->message);
    auto face = geom::makePlanarFace(*frame, *profile);
    if (!face) return fail(feature, face.error->message);
    output.shapes.push_back(std::move(*face));
  }
  finish(feature, std::move(output));
}

void Walk::buildPlane(doc::Feature& feature) {
  const auto& plane = std::get<doc::PlanePayload>(feature.payload);
  if (plane.kind == doc::PlaneKind::between) {
    // Sides on faces must still find their face; the frame reads them from their names.
    for (const doc::Ref& side : plane.between) {
      if (side.selector != doc::Selector::faceIndex) continue;
      if (!matchFaceRef(feature, side, nullptr, nullptr)) return;
    }
  }
  auto frame = document.planeFrame(feature.id);
  if (!frame) return fail(feature, frame.error->message);
  finish(feature, FeatureOutput{});
}

void Walk::buildCanvas(doc::Feature& feature) {
  const auto& canvas = std::get<doc::CanvasPayload>(feature.payload);
  if (document.assets == nullptr || !document.assets->has(canvas.image)) return fail(feature, kCanvasImageMissing);
  if (canvas.face.isSet() && !matchFaceRef(feature, canvas.face, nullptr, nullptr)) return;
  auto frame = document.canvasFrame(feature.id);
  if (!frame) return fail(feature, frame.error->message);
  finish(feature, FeatureOutput{});
}

}  // namespace dulko::rebuild
