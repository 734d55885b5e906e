// The builds that make bodies from a tool solid (extrude, revolve, sweep; import and paste; the
// combine of bodies into one) and the body operation they share, the fold that gathers apart
// shapes and fuses touching ones, and the removal of bodies.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/length_range.h"
#include "geom/boolean.h"
#include "geom/exchange.h"
#include "geom/measure.h"
#include "geom/transform.h"
#include "rebuild/rebuild_walk.h"
#include "rebuild/tool_solid.h"

namespace dulko::rebuild {

namespace {

constexpr const char* kAssetMissing = "the imported geometry is missing from this project";

// The feature's failure without the report: the caller calls markFailed.
bool setFailed(doc::Feature& feature, const std::string& text) {
  feature.state = doc::FeatureState::failed;
  feature.failure = text.empty() ? "'" + feature.name + "' could not be built" : text;
  return false;
}

}  // namespace

bool Walk::applyBodyOperation(doc::Feature& feature, const geom::ShapePtr& tool,
                              const doc::Feature::BodyOperation& op, FeatureOutput& output) {
  static const std::vector<doc::Ref> kNone;
  const std::vector<doc::Ref>& targets = op.targets != nullptr ? *op.targets : kNone;
  if (op.op == doc::ExtrudeOp::newBody) {
    output.bodies.push_back({feature.id, tool, nullptr});
    return true;
  }
  if (op.op != doc::ExtrudeOp::join && op.op != doc::ExtrudeOp::cut && op.op != doc::ExtrudeOp::intersect) return true;
  // Commands and files never give these an empty target list; a damaged record is refused
  // rather than read past its end.
  if (targets.empty()) return setFailed(feature, "'" + feature.name + "' names no body to work on");
  if (op.op == doc::ExtrudeOp::join) {
    geom::ShapePtr joined = tool;
    for (const doc::Ref& target : targets) {
      geom::ShapePtr shape = liveBodyShape(feature, target.anchor);
      if (!shape) return false;
      auto fused = geom::fuse(joined, shape);
      if (!fused) return setFailed(feature, fused.error->message);
      joined = std::move(*fused);
    }
    output.bodies.push_back({targets.front().anchor, std::move(joined), nullptr});
    for (std::size_t i = 1; i < targets.size(); ++i) output.removed.push_back(targets[i].anchor);
    return true;
  }
  for (const doc::Ref& target : targets) {
    geom::ShapePtr shape = liveBodyShape(feature, target.anchor);
    if (!shape) return false;
    auto result = op.op == doc::ExtrudeOp::cut ? geom::cut(shape, tool) : geom::common(shape, tool);
    if (!result) return setFailed(feature, result.error->message);
    output.bodies.push_back({target.anchor, std::move(*result), nullptr});
  }
  return true;
}

bool Walk::foldShape(doc::Feature& feature, geom::ShapePtr& accumulator, const geom::ShapePtr& shape) {
  if (!accumulator) {
    accumulator = shape;
    return true;
  }
  auto meet = geom::lumpsMeet(accumulator, shape);
  if (!meet) return setFailed(feature, meet.error->message);
  auto folded = *meet ? geom::fuse(accumulator, shape) : geom::gather({accumulator, shape});
  if (!folded) return setFailed(feature, folded.error->message);
  accumulator = std::move(*folded);
  return true;
}

// --- Extrude, revolve, sweep: tool solid and body operation ---
void Walk::buildSolid(doc::Feature& feature) {
  if (const auto* extrude = std::get_if<doc::ExtrudePayload>(&feature.payload)) {
    // A face the extrude stops at must still be there; its plane is read from its name.
    const bool twoSides = extrude->direction == doc::ExtrudeDirection::twoSides;
    const std::pair<doc::ExtrudeExtent, const doc::Ref*> sides[] = {
        {extrude->extent, &extrude->to}, {twoSides ? extrude->extent2 : doc::ExtrudeExtent::distance, &extrude->to2}};
    for (const auto& [extent, object] : sides) {
      if (extent != doc::ExtrudeExtent::toObject || object->selector != doc::Selector::faceIndex) continue;
      if (!matchFaceRef(feature, *object, nullptr, nullptr)) return;
    }
  }
  auto tool = sweepToolShape(document, cache, feature);
  if (!tool) return fail(feature, tool.error->message);
  if (!*tool) return fail(feature, "'" + feature.name + "' has no profile");
  FeatureOutput output;
  if (!applyBodyOperation(feature, *tool, *feature.bodyOperation(), output)) return markFailed(feature.id);
  finish(feature, std::move(output));
}

// --- Combine: the other bodies fused into one tool, applied to the first ---
void Walk::buildCombine(doc::Feature& feature) {
  const auto& combine = std::get<doc::CombinePayload>(feature.payload);
  if (combine.bodies.size() < 2) return fail(feature, "a combine takes a body and at least one more");
  geom::ShapePtr tool = liveBodyShape(feature, combine.bodies[1].anchor);
  if (!tool) return markFailed(feature.id);
  for (std::size_t i = 2; i < combine.bodies.size(); ++i) {
    geom::ShapePtr more = liveBodyShape(feature, combine.bodies[i].anchor);
    if (!more) return markFailed(feature.id);
    auto fused = geom::fuse(tool, more);
    if (!fused) return fail(feature, fused.error->message);
    tool = std::move(*fused);
  }
  const std::vector<doc::Ref> first{combine.bodies.front()};
  FeatureOutput output;
  if (!applyBodyOperation(feature, tool, {combine.op, &first}, output)) return markFailed(feature.id);
  for (std::size_t i = 1; i < combine.bodies.size(); ++i) output.removed.push_back(combine.bodies[i].anchor);
  finish(feature, std::move(output));
}

// --- Import, paste: a stored shape placed in the part's frame, as a new body ---
namespace {

// An imported solid is held to the working range as drawn ones are: no point of it beyond the
// range, and not smaller than its smallest size.
std::optional<std::string> outOfRange(const geom::ShapePtr& shape) {
  auto box = geom::bounds(shape);
  if (!box) return box.error->message;
  double extent = 0;
  for (int k = 0; k < 3; ++k) {
    for (double at : {(*box)[k], (*box)[k + 3]}) {
      if (!positionInRange(at)) return positionOutOfRange("an imported body", at);
    }
    extent = std::max(extent, (*box)[k + 3] - (*box)[k]);
  }
  if (!sizeInRange(extent)) return sizeOutOfRange("an imported body's size", extent);
  return std::nullopt;
}

}  // namespace

void Walk::buildImport(doc::Feature& feature) {
  const auto& import = std::get<doc::ImportPayload>(feature.payload);
  const std::string* bytes = document.assets != nullptr ? document.assets->bytes(import.shape) : nullptr;
  if (bytes == nullptr) return fail(feature, kAssetMissing);
  // The bytes are outside input: the layer reads them apart from this process.
  auto stored = geom::readBrep(*bytes, feature.id);
  if (!stored) return fail(feature, stored.error->message);
  if (auto refused = outOfRange(*stored)) return fail(feature, std::move(*refused));
  auto frame = document.partFrame(feature.part);
  if (!frame) return fail(feature, frame.error->message);
  auto placed = geom::transform(*stored, *frame, false, nullptr);
  if (!placed) return fail(feature, placed.error->message);
  FeatureOutput output;
  if (!applyBodyOperation(feature, *placed, {doc::ExtrudeOp::newBody, nullptr}, output)) return markFailed(feature.id);
  finish(feature, std::move(output));
}

// --- Remove: the listed live bodies leave the body list ---
void Walk::buildRemove(doc::Feature& feature) {
  const auto& remove = std::get<doc::RemovePayload>(feature.payload);
  FeatureOutput output;
  for (const doc::Ref& body : remove.bodies) {
    if (!liveBodyShape(feature, body.anchor)) return markFailed(feature.id);
    output.removed.push_back(body.anchor);
  }
  finish(feature, std::move(output));
}

}  // namespace dulko::rebuild
