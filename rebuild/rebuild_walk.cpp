// The walk over the timeline: rollback and scope markers, suppression, reference checks and
// blocking, replay of clean cached features, dispatch of the others to their builds, and the
// hand-over of the live bodies to the cache at the end.
#include <algorithm>
#include <unordered_set>

#include "geom/tessellate.h"
#include "rebuild/face_query.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_walk.h"
#include "sketch/solve.h"

namespace dulko::rebuild {

namespace {

constexpr const char* kUpstreamFailed = "an upstream feature failed";
constexpr const char* kProfileFallback = "the sketch changed under this profile; the closest remaining region was used";

bool isOriginPlane(Id id) { return id == kOriginPlaneXY || id == kOriginPlaneXZ || id == kOriginPlaneYZ; }

}  // namespace

Report run(doc::Document& document, Cache& cache, geom::Deflection deflection) {
  Walk walk(document, cache, deflection);
  return walk.run();
}

Walk::Walk(doc::Document& document, Cache& cache, geom::Deflection deflection)
    : document(document), cache(cache), deflection(deflection) {}

Report Walk::run() {
  indexFeatures();
  dropStaleOutputs();
  placeMarkers();
  for (std::size_t i = 0; i < document.features.size(); ++i) {
    position = i;
    visit(document.features[i]);
  }
  finishWalk();
  return std::move(report_);
}

void Walk::indexFeatures() {
  featureAt_.reserve(document.features.size());
  for (std::size_t i = 0; i < document.features.size(); ++i) featureAt_.emplace(document.features[i].id, i);
  dirty_ = document.dirtyFeatures;
  std::sort(dirty_.begin(), dirty_.end());
}

const doc::Feature* Walk::featureById(Id id) const {
  auto it = featureAt_.find(id);
  return it != featureAt_.end() ? &document.features[it->second] : nullptr;
}

bool Walk::isDirty(Id id) const { return std::binary_search(dirty_.begin(), dirty_.end(), id); }

void Walk::dropStaleOutputs() {
  std::erase_if(cache.outputs, [&](const auto& entry) { return !featureAt_.contains(entry.first); });
}

void Walk::placeMarkers() {
  for (const doc::Part& part : document.parts) {
    if (part.rollback != kNoId) markers_.emplace_back(part.id, part.rollback);
  }
  const doc::Feature* scoped = featureById(document.sketchScope);
  if (document.sketchScope == kNoId || scoped == nullptr) return;
  const Id part = scoped->part;
  if (std::any_of(markers_.begin(), markers_.end(), [&](const auto& m) { return m.first == part; })) return;
  // The scope rolls its part back to just after the sketch: the part's next feature is the marker.
  for (std::size_t i = featureAt_.at(scoped->id) + 1; i < document.features.size(); ++i) {
    if (document.features[i].part == part) {
      markers_.emplace_back(part, document.features[i].id);
      return;
    }
  }
}

bool Walk::rolledBack(const doc::Feature& feature) {
  if (markers_.empty()) return false;
  if (std::find(rolledParts_.begin(), rolledParts_.end(), feature.part) != rolledParts_.end()) return true;
  const bool isMarker = std::any_of(markers_.begin(), markers_.end(), [&](const auto& m) {
    return m.first == feature.part && m.second == feature.id;
  });
  if (isMarker) rolledParts_.push_back(feature.part);
  return isMarker;
}

void Walk::visit(doc::Feature& feature) {
  if (rolledBack(feature)) {
    feature.state = doc::FeatureState::rolledBack;
    feature.failure.clear();
    cache.outputs.erase(feature.id);
    report_.rolledBack.push_back(feature.id);
    return;
  }
  if (feature.suppressed) {
    feature.state = doc::FeatureState::suppressed;
    feature.failure.clear();
    cache.outputs.erase(feature.id);
    report_.suppressed.push_back(feature.id);
    return;
  }
  warning_.clear();
  if (!checkReferences(feature)) return;
  // A clean feature replays what it made last time; its state and text stay as they were.
  if (!isDirty(feature.id)) {
    if (auto cached = cache.outputs.find(feature.id); cached != cache.outputs.end()) {
      applyOutput(cached->second);
      return;
    }
  }
  build(feature);
}

bool Walk::checkReferences(doc::Feature& feature) {
  refs_.clear();
  feature.collectRefs(refs_);
  const bool replays = !isDirty(feature.id) && cache.outputs.contains(feature.id);
  for (const doc::Ref& ref : refs_) {
    // A replayed feature's profile in a sketch that is replayed too matched when both were last
    // built and nothing of either has changed since: the sketch is not decomposed again.
    const bool settled = replays && ref.selector == doc::Selector::profileIndex && !isDirty(ref.anchor) &&
                         cache.outputs.contains(ref.anchor);
    if (settled) continue;
    auto resolved = document.resolve(ref);
    if (!resolved) {
      forgetSolve(feature);
      fail(feature, resolved.error->message);
      return false;
    }
    if (resolved->fallback) warning_ = kProfileFallback;
    const bool namesFeature = ref.anchorKind == doc::AnchorKind::feature ||
                              (ref.anchorKind == doc::AnchorKind::plane && !isOriginPlane(ref.anchor));
    if (!namesFeature) continue;
    // Earlier features hold the state this walk gave them; later ones the previous walk's.
    const doc::Feature* upstream = featureById(ref.anchor);
    if (upstream != nullptr &&
        (upstream->state == doc::FeatureState::failed || upstream->state == doc::FeatureState::blocked)) {
      forgetSolve(feature);
      feature.state = doc::FeatureState::blocked;
      feature.failure = kUpstreamFailed;
      cache.outputs.erase(feature.id);
      report_.blocked.push_back(feature.id);
      return false;
    }
  }
  return true;
}

void Walk::forgetSolve(doc::Feature& feature) {
  if (doc::Sketch* sketch = feature.sketch()) sketch::forgetSolve(*sketch);
}

void Walk::build(doc::Feature& feature) {
  switch (feature.payload.index()) {
    case kPayloadIndex<doc::SketchPayload>: return buildSketch(feature);
    case kPayloadIndex<doc::PlanePayload>: return buildPlane(feature);
    case kPayloadIndex<doc::CanvasPayload>: return buildCanvas(feature);
    case kPayloadIndex<doc::ExtrudePayload>:
    case kPayloadIndex<doc::RevolvePayload>:
    case kPayloadIndex<doc::SweepPayload>: return buildSolid(feature);
    case kPayloadIndex<doc::BevelPayload>: return buildBevel(feature);
    case kPayloadIndex<doc::CombinePayload>: return buildCombine(feature);
    case kPayloadIndex<doc::ShellPayload>: return buildShell(feature);
    case kPayloadIndex<doc::TransformPayload>: return buildTransform(feature);
    case kPayloadIndex<doc::PatternPayload>:
    case kPayloadIndex<doc::MirrorPayload>: return buildInstances(feature);
    case kPayloadIndex<doc::ImportPayload>: return buildImport(feature);
    case kPayloadIndex<doc::ThreadPayload>: return buildThread(feature);
    case kPayloadIndex<doc::RemovePayload>: return buildRemove(feature);
    default:
      // A payload left empty by a failed assignment holds nothing to build from.
      return fail(feature, "'" + feature.name + "' has no parameters to build from");
  }
}

void Walk::finishWalk() {
  meshLiveBodies();
  std::unordered_map<Id, MeshPtr> meshes;
  std::unordered_map<Id, geom::ShapePtr> shapes;
  meshes.reserve(live_.size());
  shapes.reserve(live_.size());
  for (auto& [id, body] : live_) {
    report_.bodies.push_back(id);
    if (body.mesh) {
      auto before = cache.meshes.find(id);
      if (before == cache.meshes.end() || before->second != body.mesh) report_.meshes.push_back({id, body.mesh});
    }
    meshes.emplace(id, body.mesh);
    shapes.emplace(id, body.shape);
  }
  cache.meshes = std::move(meshes);
  cache.shapes = std::move(shapes);
  releaseSupersededStates();
  document.dirtyFeatures.clear();
  document.steppedFeatures.clear();
  document.steppedBodies.clear();
  document.reevaluate = false;
}

// Without this every pump's state of a growing body would keep its own mesh and classifier for
// the engine's life. A handle given out with an event keeps its mesh alive on its own; a state
// that becomes live again by a replay is meshed anew at the end of that walk.
void Walk::releaseSupersededStates() {
  std::unordered_set<const void*> live;
  live.reserve(cache.shapes.size());
  for (const auto& [id, shape] : cache.shapes) live.insert(shape.get());
  for (auto& [feature, output] : cache.outputs) {
    for (BodyOutput& state : output.bodies) {
      if (live.contains(state.shape.get())) continue;
      state.mesh.reset();
      geom::releaseClassifier(state.shape);
    }
  }
}

// --- Helpers shared by the builds ---

geom::ShapePtr Walk::liveBodyShape(doc::Feature& feature, Id body) {
  auto at = std::find_if(live_.begin(), live_.end(), [body](const auto& entry) { return entry.first == body; });
  if (at != live_.end() && at->second.shape) return at->second.shape;
  feature.state = doc::FeatureState::failed;
  feature.failure = bodyWords(body) +
                    " is not here — it was never built, or it failed, was suppressed or rolled back, or an earlier "
                    "feature consumed it";
  return nullptr;
}

void Walk::applyOutput(const FeatureOutput& output) {
  rebuild::applyOutput(live_, output);
  const Id maker = document.features[position].id;
  for (Id gone : output.removed) stateMaker_.erase(gone);
  for (const BodyOutput& body : output.bodies) stateMaker_.insert_or_assign(body.body, maker);
}

// Meshing waits for the end of the walk, so a body changed by many features in one pump is
// meshed once; states a later feature replaced are never meshed. The mesh goes into the cached
// output that made the state, so replaying that output later hands out the same mesh object.
void Walk::meshLiveBodies() {
  std::vector<Id> unshown;
  for (auto& [id, body] : live_) {
    if (body.mesh || !body.shape) continue;
    auto maker = stateMaker_.find(id);
    const Id made = maker != stateMaker_.end() ? maker->second : kNoId;
    auto mesh = geom::tessellate(body.shape, deflection);
    if (!mesh) {
      failMeshing(made, mesh.error->message);
      // The body stays as the last pump showed it; one it never showed is not listed, so no
      // export writes the shape its failed feature left.
      if (auto old = cache.shapes.find(id); old != cache.shapes.end()) {
        body.shape = old->second;
      } else {
        unshown.push_back(id);
      }
      if (auto old = cache.meshes.find(id); old != cache.meshes.end()) body.mesh = old->second;
      continue;
    }
    body.mesh = std::make_shared<MeshData const>(std::move(*mesh));
    auto output = cache.outputs.find(made);
    if (output == cache.outputs.end()) continue;
    auto& bodies = output->second.bodies;
    auto entry = std::find_if(bodies.rbegin(), bodies.rend(), [id = id](const BodyOutput& b) { return b.body == id; });
    if (entry != bodies.rend()) entry->mesh = body.mesh;
  }
  for (Id id : unshown) {
    std::erase_if(live_, [id](const auto& entry) { return entry.first == id; });
  }
}

void Walk::failMeshing(Id made, const std::string& message) {
  doc::Feature* feature = document.findFeature(made);
  if (feature == nullptr) return;
  feature->state = doc::FeatureState::failed;
  feature->failure = message.empty() ? "'" + feature->name + "' could not be meshed" : message;
  cache.outputs.erase(made);
  std::erase(report_.rebuilt, made);
  if (std::find(report_.failed.begin(), report_.failed.end(), made) != report_.failed.end()) return;
  // The failed list stays in timeline order.
  const std::size_t at = featureAt_.at(made);
  auto later = std::find_if(report_.failed.begin(), report_.failed.end(),
                            [&](Id other) { return featureAt_.at(other) > at; });
  report_.failed.insert(later, made);
}

void Walk::markFailed(Id feature) {
  report_.failed.push_back(feature);
  cache.outputs.erase(feature);
}

void Walk::fail(doc::Feature& feature, std::string text) {
  feature.state = doc::FeatureState::failed;
  // A service that failed without words still leaves the feature a reason.
  feature.failure = text.empty() ? "'" + feature.name + "' could not be built" : std::move(text);
  markFailed(feature.id);
}

void Walk::warn(std::string text) {
  if (warning_.empty()) warning_ = std::move(text);
}

void Walk::finish(doc::Feature& feature, FeatureOutput output) {
  applyOutput(output);
  cache.outputs.insert_or_assign(feature.id, std::move(output));
  if (warning_.empty()) {
    feature.state = doc::FeatureState::ok;
    feature.failure.clear();
  } else {
    feature.state = doc::FeatureState::warned;
    feature.failure = warning_;
  }
  report_.rebuilt.push_back(feature.id);
}

}  // namespace dulko::rebuild
