// The builds that change one body in a step: fillets and chamfers of its edges, shells and
// threads on its faces, and moves and copies of the whole body. Every reference of a list is
// found again in the body its first reference names, as the features before this one left it.
#include <algorithm>

#include "geom/bevel.h"
#include "geom/shell.h"
#include "geom/thread.h"
#include "geom/transform.h"
#include "rebuild/rebuild_walk.h"

namespace dulko::rebuild {

namespace {

std::string needsPositive(const doc::Feature& feature, const char* what) {
  return "'" + feature.name + "' needs a " + what + " greater than zero";
}

// Builds with `make` over the matched faces (edges) and the other pieces of them; when the
// kernel cannot take the pieces, over the matched ones alone, and the feature is warned with
// `partial`, so that a piece left as it was never passes for done.
template <class Make>
auto withPieces(Walk& walk, const std::vector<std::uint32_t>& matched, const std::vector<std::uint32_t>& others,
                const char* partial, Make&& make) -> decltype(make(matched)) {
  if (others.empty()) return make(matched);
  std::vector<std::uint32_t> all = matched;
  all.insert(all.end(), others.begin(), others.end());
  auto made = make(all);
  if (made) return made;
  auto fewer = make(matched);
  if (fewer) walk.warn(partial);
  return fewer;
}

}  // namespace

// --- Fillet, chamfer ---
void Walk::buildBevel(doc::Feature& feature) {
  const auto& bevel = std::get<doc::BevelPayload>(feature.payload);
  const bool chamfer = feature.kind == doc::FeatureKind::chamfer;
  if (bevel.edges.empty()) {
    return fail(feature, chamfer ? "a chamfer bevels at least one edge" : "a fillet rounds at least one edge");
  }
  const Id body = bevel.edges.front().anchor;
  geom::ShapePtr shape = liveBodyShape(feature, body);
  if (!shape) return markFailed(feature.id);
  auto size = document.symbols.valueOf(bevel.size);
  if (!size) return fail(feature, size.error->message);

  const char* inexact = chamfer ? "the model changed under this chamfer; the closest matching edges were used"
                                : "the model changed under this fillet; the closest matching edges were used";
  const bool flats = bevel.flats.size() == bevel.edges.size();
  std::vector<std::uint32_t> edges;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> slotOf;  // edge -> the slot its faces are named by
  std::vector<std::uint32_t> others;
  edges.reserve(bevel.edges.size());
  for (std::size_t k = 0; k < bevel.edges.size(); ++k) {
    const doc::Ref& ref = bevel.edges[k];
    std::optional<Frame> witness;
    if (ref.edgeWitness != doc::EdgeWitnessSide::none) {
      if (auto frame = document.edgeWitnessFrame(ref, position)) witness = *frame;
    }
    std::vector<std::uint32_t> pieces;
    auto found = matchEdgeIn(feature, shape, ref, witness ? &*witness : nullptr, inexact, &pieces);
    if (!found) return;
    const std::uint64_t slot = flats ? bevel.flats[k] : 0;
    edges.push_back(found->index);
    slotOf.emplace_back(found->index, slot);
    // The pieces of one edge share its slot, so their faces share a name as split faces do.
    for (std::uint32_t piece : pieces) {
      if (std::find(others.begin(), others.end(), piece) != others.end()) continue;
      others.push_back(piece);
      slotOf.emplace_back(piece, slot);
    }
  }
  // A piece that another pick found itself is that pick's edge.
  std::erase_if(others, [&](std::uint32_t e) { return std::find(edges.begin(), edges.end(), e) != edges.end(); });
  auto made = withPieces(*this, edges, others,
                         chamfer ? "not every piece of a split edge could be bevelled; only the pieces the picks found were"
                                 : "not every piece of a split edge could be rounded; only the pieces the picks found were",
                         [&](const std::vector<std::uint32_t>& taken) {
                           std::vector<double> sizes(taken.size(), size->value);
                           std::vector<std::uint64_t> slots;
                           slots.reserve(taken.size());
                           for (std::uint32_t e : taken) {
                             auto it = std::find_if(slotOf.begin(), slotOf.end(), [&](const auto& s) { return s.first == e; });
                             slots.push_back(it != slotOf.end() ? it->second : 0);
                           }
                           const std::uint64_t* named = flats ? slots.data() : nullptr;
                           return chamfer ? geom::chamfer(shape, taken.data(), sizes.data(), taken.size(), feature.id,
                                                          named, nullptr)
                                          : geom::fillet(shape, taken.data(), sizes.data(), taken.size(), feature.id,
                                                         named, nullptr);
                         });
  if (!made) return fail(feature, made.error->message);
  finish(feature, FeatureOutput{{}, {{body, std::move(*made), nullptr}}, {}});
}

std::optional<std::vector<std::uint32_t>> Walk::matchFaceList(doc::Feature& feature, const geom::ShapePtr& shape,
                                                              const std::vector<doc::Ref>& refs, const char* inexact,
                                                              std::vector<std::uint32_t>& others) {
  std::vector<std::uint32_t> faces;
  std::vector<std::uint32_t> pieces;
  faces.reserve(refs.size());
  for (const doc::Ref& ref : refs) {
    std::optional<Frame> witness;
    if (ref.hasFaceWitness) {
      if (auto frame = document.faceWitnessFrame(ref, position)) witness = *frame;
    }
    auto found = matchFaceIn(feature, shape, ref, witness ? &*witness : nullptr, inexact, &pieces);
    if (!found) return std::nullopt;
    faces.push_back(found->index);
  }
  for (std::uint32_t piece : pieces) {
    if (std::find(faces.begin(), faces.end(), piece) != faces.end()) continue;
    if (std::find(others.begin(), others.end(), piece) != others.end()) continue;
    others.push_back(piece);
  }
  return faces;
}

// --- Shell ---
void Walk::buildShell(doc::Feature& feature) {
  const auto& shell = std::get<doc::ShellPayload>(feature.payload);
  if (shell.faces.empty()) return fail(feature, "a shell removes at least one face");
  const Id body = shell.faces.front().anchor;
  geom::ShapePtr shape = liveBodyShape(feature, body);
  if (!shape) return markFailed(feature.id);
  auto thickness = document.symbols.valueOf(shell.thickness);
  if (!thickness) return fail(feature, thickness.error->message);
  if (!(thickness->value > 0)) return fail(feature, needsPositive(feature, "thickness"));
  std::vector<std::uint32_t> others;
  auto faces = matchFaceList(feature, shape, shell.faces,
                             "the model changed under this shell; the closest matching faces were used", others);
  if (!faces) return;
  auto made = withPieces(*this, *faces, others, "not every piece of a split face could be opened; only the pieces the picks found were",
                         [&](const std::vector<std::uint32_t>& open) {
                           return geom::shell(shape, open.data(), open.size(), thickness->value, feature.id);
                         });
  if (!made) return fail(feature, made.error->message);
  finish(feature, FeatureOutput{{}, {{body, std::move(*made), nullptr}}, {}});
}

// --- Thread ---
void Walk::buildThread(doc::Feature& feature) {
  const auto& thread = std::get<doc::ThreadPayload>(feature.payload);
  if (thread.faces.empty()) return fail(feature, "a thread rides at least one face");
  const Id body = thread.faces.front().anchor;
  geom::ShapePtr shape = liveBodyShape(feature, body);
  if (!shape) return markFailed(feature.id);
  double values[3];
  const Id dimensions[3] = {thread.pitch, thread.length, thread.offset};
  for (int i = 0; i < 3; ++i) {
    auto value = document.symbols.valueOf(dimensions[i]);
    if (!value) return fail(feature, value.error->message);
    values[i] = value->value;
  }
  if (!(values[0] > 0)) return fail(feature, needsPositive(feature, "pitch"));
  if (!(values[1] > 0)) return fail(feature, needsPositive(feature, "length"));
  std::vector<std::uint32_t> others;
  auto faces = matchFaceList(feature, shape, thread.faces,
                             "the model changed under this thread; the closest matching faces were used", others);
  if (!faces) return;
  // The thread's offset is the clearance between its flanks and the mating part.
  auto made = withPieces(*this, *faces, others, "not every piece of a split face could be threaded; only the pieces the picks found were",
                         [&](const std::vector<std::uint32_t>& wrapped) {
                           return geom::thread(shape, wrapped.data(), wrapped.size(), values[0], values[1], values[2],
                                               thread.leftHanded, thread.reversed);
                         });
  if (!made) return fail(feature, made.error->message);
  finish(feature, FeatureOutput{{}, {{body, std::move(*made), nullptr}}, {}});
}

// --- Move, copy ---
void Walk::buildTransform(doc::Feature& feature) {
  const auto& move = std::get<doc::TransformPayload>(feature.payload);
  const bool copy = feature.kind == doc::FeatureKind::copy;
  if (move.bodies.empty()) return fail(feature, copy ? "a copy takes one body" : "a move takes one body");
  const Id body = move.bodies.front().anchor;
  geom::ShapePtr shape = liveBodyShape(feature, body);
  if (!shape) return markFailed(feature.id);
  auto placement = document.transformPlacement(move, feature.part);
  if (!placement) return fail(feature, placement.error->message);
  const NameStep step{NameStepKind::copy, feature.id, 0, 0};
  auto made = geom::transform(shape, *placement, copy, copy ? &step : nullptr);
  if (!made) return fail(feature, made.error->message);
  finish(feature, FeatureOutput{{}, {{copy ? feature.id : body, std::move(*made), nullptr}}, {}});
}

}  // namespace dulko::rebuild
