// The builds that change one body in a step: fillets and chamfers of its edges, shells and
// threads on its faces, and moves and copies of the whole body. Every reference of a list is
// found again in the body its first reference names, as the features before this one left it.
#include <algorithm>

#include "core/length_range.h"
#include "geom/bevel.h"
#include "geom/shell.h"
#include "geom/thread.h"
#include "geom/transform.h"
#include "rebuild/rebuild_walk.h"

namespace dulko::rebuild {

namespace {

// Reads, for a feature named Shell1 and the word thickness: 'Shell1' needs a thickness greater
// than zero.
std::string needsPositive(const doc::Feature& feature, const char* what) {
  return "'" + feature.name + "' needs a " + what + " greater than zero";
}

}  // namespace

// --- Fillet, chamfer ---
Result<double, Error> bevelSize(const doc::Document& document, const doc::BevelPayload& bevel, bool chamfer) {
  // An expression that cannot be evaluated passes its own error on, so the caller reports that
  // text unchanged.
  auto size = document.symbols.valueOf(bevel.size);
  if (!size) return *size.error;
  // Only a positive size can be refused here. Zero or a negative value is returned as it is, so a
  // caller must not take a successful result as proof of a positive size.
  if (size->value > 0 && !sizeInRange(size->value)) {
    return makeError(ErrorCode::InvalidArgument,
                     sizeOutOfRange(chamfer ? "a chamfer's distance" : "a fillet's radius", size->value));
  }
  return size->value;
}

// Matches each picked edge in turn, gathers the other pieces of split edges behind the picks, then
// bevels them all in one kernel call with one common size. The lists edges, slots and sizes run in
// parallel, so an entry added to one needs its partner in the others.
void Walk::buildBevel(doc::Feature& feature) {
  const auto& bevel = std::get<doc::BevelPayload>(feature.payload);
  const bool chamfer = feature.kind == doc::FeatureKind::chamfer;
  if (bevel.edges.empty()) {
    return fail(feature, chamfer ? "a chamfer bevels at least one edge" : "a fillet rounds at least one edge");
  }
  // The first reference alone decides the body; the anchors of the later ones are not compared
  // with it here.
  const Id body = bevel.edges.front().anchor;
  geom::ShapePtr shape = liveBodyShape(feature, body);
  // The failure text is already set when the shape comes back null, so the feature is only marked
  // and no second message replaces the first.
  if (!shape) return markFailed(feature.id);
  auto size = bevelSize(document, bevel, chamfer);
  if (!size) return fail(feature, size.error->message);

  const char* inexact = chamfer ? "the model changed under this chamfer; the closest matching edges were used"
                                : "the model changed under this fillet; the closest matching edges were used";
  // The flats count only when there is one for each edge. Otherwise every slot is 0 and the kernel
  // gets a null name list instead of the zeros.
  const bool flats = bevel.flats.size() == bevel.edges.size();
  // The edges the picks found, then the other pieces of split ones; each piece is named by its
  // edge's slot, so that its faces share a name as the pieces of a split face do.
  std::vector<std::uint32_t> edges;
  std::vector<std::uint64_t> slots;
  std::vector<std::uint32_t> pieces;
  std::vector<std::uint64_t> pieceSlots;
  edges.reserve(bevel.edges.size());
  for (std::size_t k = 0; k < bevel.edges.size(); ++k) {
    const doc::Ref& ref = bevel.edges[k];
    std::optional<Frame> witness;
    if (ref.edgeWitness != doc::EdgeWitnessSide::none) {
      // A witness frame that cannot be found is not a failure: the edge is then matched without a
      // point to tell candidates apart.
      if (auto frame = document.edgeWitnessFrame(ref, position)) witness = *frame;
    }
    auto found = matchEdgeIn(feature, shape, ref, witness ? &*witness : nullptr, inexact, &pieces);
    // matchEdgeIn has already failed the feature with its text.
    if (!found) return;
    edges.push_back(found->index);
    slots.push_back(flats ? bevel.flats[k] : 0);
    // The pieces list grows across the loop, and resize fills only the new entries, so each piece
    // keeps the slot of the pick that found it. If a pick with slot 5 adds two pieces and the next
    // with slot 7 adds one, the slots are 5, 5, 7.
    pieceSlots.resize(pieces.size(), slots.back());
  }
  // Taken before the pieces are appended: the first matched entries are the picks, and the lambda
  // below passes on the first n entries, so the picks must stay in front.
  const std::size_t matched = edges.size();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The search covers the pieces appended so far as well as the picks. Picks 4 and 9 with pieces
    // 9, 12 and 12 give 4, 9, 12.
    if (std::find(edges.begin(), edges.end(), pieces[i]) != edges.end()) continue;
    edges.push_back(pieces[i]);
    slots.push_back(pieceSlots[i]);
  }
  // Built after the pieces are in, so that each of them has a size too.
  const std::vector<double> sizes(edges.size(), *size);
  const std::uint64_t* named = flats ? slots.data() : nullptr;
  auto made = withPieces(matched, edges.size(),
                         chamfer ? "not every piece of a split edge could be bevelled; only the pieces picked were"
                                 : "not every piece of a split edge could be rounded; only the pieces picked were",
                         [&](std::size_t n) {
                           const std::uint32_t* e = edges.data();
                           return chamfer ? geom::chamfer(shape, e, sizes.data(), n, feature.id, named, nullptr)
                                          : geom::fillet(shape, e, sizes.data(), n, feature.id, named, nullptr);
                         });
  if (!made) return fail(feature, made.error->message);
  // The result goes out under the body's own id, as a new state of that body and not as a second
  // one.
  finish(feature, FeatureOutput{{}, {{body, std::move(*made), nullptr}}, {}});
}

// The face counterpart of the loop in buildBevel, shared by shells and threads. It returns the
// picks in reference order, then the other pieces without repeats, and sets matched to the number
// of picks. On nullopt the feature has already failed and matched is left as it was.
std::optional<std::vector<std::uint32_t>> Walk::matchFaceList(doc::Feature& feature, const geom::ShapePtr& shape,
                                                              const std::vector<doc::Ref>& refs, const char* inexact,
                                                              std::size_t& matched) {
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
  matched = faces.size();
  for (std::uint32_t piece : pieces) {
    if (std::find(faces.begin(), faces.end(), piece) == faces.end()) faces.push_back(piece);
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
  // Written as a negation so that a NaN is refused as well. Testing this before the range gives
  // zero and negative values the plainer message.
  if (!(thickness->value > 0)) return fail(feature, needsPositive(feature, "thickness"));
  if (!sizeInRange(thickness->value)) return fail(feature, sizeOutOfRange("a shell's thickness", thickness->value));
  std::size_t matched = 0;
  auto faces = matchFaceList(feature, shape, shell.faces,
                             "the model changed under this shell; the closest matching faces were used", matched);
  if (!faces) return;
  auto made = withPieces(matched, faces->size(),
                         "not every piece of a split face could be opened; only the pieces picked were",
                         [&](std::size_t n) {
                           return geom::shell(shape, faces->data(), n, thickness->value, feature.id);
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
  // The order here fixes the indexes used below: 0 is the pitch, 1 the length, 2 the offset.
  const Id dimensions[3] = {thread.pitch, thread.length, thread.offset};
  for (int i = 0; i < 3; ++i) {
    auto value = document.symbols.valueOf(dimensions[i]);
    if (!value) return fail(feature, value.error->message);
    values[i] = value->value;
  }
  if (!(values[0] > 0)) return fail(feature, needsPositive(feature, "pitch"));
  if (!(values[1] > 0)) return fail(feature, needsPositive(feature, "length"));
  if (!sizeInRange(values[0])) return fail(feature, sizeOutOfRange("a thread's pitch", values[0]));
  if (!sizeInRange(values[1])) return fail(feature, sizeOutOfRange("a thread's length", values[1]));
  // The clearance may be 0; any other value is a size.
  if (values[2] != 0 && !sizeInRange(values[2])) return fail(feature, sizeOutOfRange("a thread's offset", values[2]));
  std::size_t matched = 0;
  auto faces = matchFaceList(feature, shape, thread.faces,
                             "the model changed under this thread; the closest matching faces were used", matched);
  if (!faces) return;
  // The thread's offset is the clearance between its flanks and the mating part.
  auto made = withPieces(matched, faces->size(),
                         "not every piece of a split face could be threaded; only the pieces picked were",
                         [&](std::size_t n) {
                           return geom::thread(shape, faces->data(), n, values[0], values[1], values[2],
                                               thread.leftHanded, thread.reversed);
                         });
  if (!made) return fail(feature, made.error->message);
  finish(feature, FeatureOutput{{}, {{body, std::move(*made), nullptr}}, {}});
}

// --- Move, copy ---
void Walk::buildTransform(doc::Feature& feature) {
  // A move and a copy share the same placement and kernel call; they differ in the name step and
  // in the id the result is stored under.
  const auto& move = std::get<doc::TransformPayload>(feature.payload);
  const bool copy = feature.kind == doc::FeatureKind::copy;
  if (move.bodies.empty()) return fail(feature, copy ? "a copy takes one body" : "a move takes one body");
  const Id body = move.bodies.front().anchor;
  geom::ShapePtr shape = liveBodyShape(feature, body);
  if (!shape) return markFailed(feature.id);
  auto placement = document.transformPlacement(move, feature.part);
  if (!placement) return fail(feature, placement.error->message);
  // Handed over only for a copy, whose faces need names apart from those of the original; a move
  // passes null.
  const NameStep step{NameStepKind::copy, feature.id, 0, 0};
  auto made = geom::transform(shape, *placement, copy, copy ? &step : nullptr);
  if (!made) return fail(feature, made.error->message);
  // A move puts its result back under the body's id. A copy stores it under the feature's id and
  // lists nothing as removed, so the original body stays beside it.
  finish(feature, FeatureOutput{{}, {{copy ? feature.id : body, std::move(*made), nullptr}}, {}});
}

}  // namespace dulko::rebuild
