// The builds of patterns and mirrors: copies of bodies, or of what seed features did, placed at
// every instance. Copies of one seed are folded with a ToolFold, so apart instances cost no
// Boolean; a repeated fillet or chamfer rounds every instance in one kernel call.
//
// The steps of a build run on the walk's live bodies, so a later seed sees what the earlier ones
// did; the list is put back before the build ends, and a successful build's output is applied
// whole, as a replay of it would be. A failed build leaves the bodies as the features before it
// left them.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/length_range.h"
#include "doc/frames/frames.h"
#include "geom/bevel.h"
#include "geom/boolean.h"
#include "geom/measure.h"
#include "geom/numbering.h"
#include "geom/transform.h"
#include "rebuild/face_query.h"
#include "rebuild/rebuild_walk.h"
#include "rebuild/tool_solid.h"

namespace dulko::rebuild {

namespace {

struct Instance {
  std::uint32_t i = 0;  // slot: the first direction
  std::uint32_t j = 0;  // slotV: the second direction
};

// Row by row; instance (0, 0) is the seed itself.
std::vector<Instance> instancesOf(std::uint32_t countU, std::uint32_t countV) {
  std::vector<Instance> out;
  out.reserve(static_cast<std::size_t>(countU) * countV);
  for (std::uint32_t j = 0; j < countV; ++j) {
    for (std::uint32_t i = j == 0 ? 1 : 0; i < countU; ++i) out.push_back({i, j});
  }
  return out;
}

// What one seed feature repeats: its body operation, or the fillet or chamfer it made.
struct Seed {
  const doc::Feature* feature = nullptr;
  std::optional<doc::Feature::BodyOperation> operation;
  const doc::BevelPayload* bevel = nullptr;

  bool makesBody() const { return operation && operation->op == doc::ExtrudeOp::newBody; }
};

class InstanceBuild {
 public:
  InstanceBuild(Walk& walk, doc::Feature& feature)
      : walk_(walk),
        document_(walk.document),
        feature_(feature),
        pattern_(std::get_if<doc::PatternPayload>(&feature.payload)),
        mirror_(std::get_if<doc::MirrorPayload>(&feature.payload)) {}

  // False when the feature has failed (state and text set).
  bool run(FeatureOutput& output) {
    output_ = &output;
    if (!setUp()) return false;
    const bool bodies = pattern_ != nullptr ? pattern_->bodies : mirror_->bodies;
    if (bodies ? !ofBodies() : !ofFeatures()) return false;
    if (copies_) {
      FeatureOutput made;
      if (!walk_.applyBodyOperation(feature_, copies_, {doc::ExtrudeOp::newBody, nullptr}, made)) return false;
      take(made);
    }
    return true;
  }

 private:
  const std::vector<doc::Ref>& seedRefs() const { return pattern_ != nullptr ? pattern_->seeds : mirror_->seeds; }
  const char* word() const { return pattern_ != nullptr ? "pattern" : "mirror"; }

  bool fail(std::string text) {
    feature_.state = doc::FeatureState::failed;
    feature_.failure = text.empty() ? "'" + feature_.name + "' could not be built" : std::move(text);
    return false;
  }

  bool setUp() {
    if (pattern_ != nullptr) {
      auto counts = doc::patternCounts(*pattern_, document_.symbols);
      if (!counts) return fail(counts.error->message);
      instances_ = instancesOf(counts->first, counts->second);
      placements_.resize(instances_.size());
      return true;
    }
    instances_ = instancesOf(2, 1);
    const doc::Ref& plane = mirror_->plane;
    if (plane.selector == doc::Selector::faceIndex) {
      // A face picked on a body must still be there, or the mirror has nothing to stand on.
      geom::ShapePtr body = walk_.liveBodyShape(feature_, plane.anchor);
      if (!body) return false;
      auto found = matchFace(body, plane.face, plane.selectorIndex, nullptr);
      if (!found) return fail(found.error->message);
    }
    auto reflection = document_.mirrorPlacement(*mirror_, walk_.position);
    if (!reflection) return fail(reflection.error->message);
    placements_.assign(1, *reflection);
    joinOwn_ = mirror_->bodies && mirror_->op == doc::ExtrudeOp::join;
    return true;
  }

  NameStep stepOf(const Instance& at) const {
    return {pattern_ != nullptr ? NameStepKind::pattern : NameStepKind::mirror, feature_.id, at.i, at.j};
  }

  // The placement of instance k: the pattern's for its slots, or the one reflection. Made once.
  const Frame* placement(std::size_t k) {
    if (mirror_ != nullptr) return &*placements_.front();
    if (!placements_[k]) {
      auto p = document_.patternPlacement(*pattern_, feature_.part, instances_[k].i, instances_[k].j);
      if (!p) {
        fail(p.error->message);
        return nullptr;
      }
      placements_[k] = *p;
    }
    return &*placements_[k];
  }

  Result<geom::ShapePtr> place(const geom::ShapePtr& shape, const Frame& motion, const NameStep& step) const {
    if (auto refused = tooSmallAMove(shape, motion)) return *refused;
    return mirror_ != nullptr ? geom::mirror(shape, motion, &step) : geom::transform(shape, motion, true, &step);
  }

  // A copy moved by less than the smallest size lies on its original within no tolerance the
  // kernel keeps apart: the union loses bodies or leaves slivers. The farthest move of the
  // shape's box corners bounds the move of every point of it.
  std::optional<Error> tooSmallAMove(const geom::ShapePtr& shape, const Frame& motion) const {
    auto box = geom::bounds(shape);
    if (!box) return *box.error;
    double farthest = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const double p[3] = {(*box)[(corner & 1) ? 3 : 0], (*box)[(corner & 2) ? 4 : 1], (*box)[(corner & 4) ? 5 : 2]};
      double by[3];
      for (int k = 0; k < 3; ++k) {
        // The move itself, (R - I) p + t: exact for a shift, however small.
        by[k] = motion.origin[k] + (motion.u[k] - (k == 0)) * p[0] + (motion.v[k] - (k == 1)) * p[1] +
                (motion.normal[k] - (k == 2)) * p[2];
      }
      farthest = std::max(farthest, std::hypot(by[0], by[1], by[2]));
    }
    if (farthest == 0 || farthest >= kMinLength) return std::nullopt;
    return makeError(ErrorCode::InvalidArgument,
                     sizeOutOfRange(mirror_ != nullptr ? "a mirror's move of its copy" : "a pattern's move of its copy",
                                    farthest,
                                    mirror_ != nullptr ? "move the plane away, or onto the body's plane of symmetry"
                                                       : "use a larger step or angle, or 0 to stack the copies"));
  }

  // A step's output: applied to the live bodies at once, so later steps see it.
  void take(const FeatureOutput& step) {
    walk_.applyOutput(step);
    output_->bodies.insert(output_->bodies.end(), step.bodies.begin(), step.bodies.end());
    output_->removed.insert(output_->removed.end(), step.removed.begin(), step.removed.end());
  }

  std::string nameOf(Id feature) const {
    const doc::Feature* f = document_.feature(feature);
    return f != nullptr ? f->name : std::string("that body");
  }

  // --- Of bodies ---
  bool ofBodies() {
    for (const doc::Ref& seed : seedRefs()) {
      geom::ShapePtr shape = walk_.liveBodyShape(feature_, seed.anchor);
      if (!shape) return false;
      geom::ShapePtr own;
      geom::ShapePtr& into = joinOwn_ ? own : copies_;
      for (std::size_t k = 0; k < instances_.size(); ++k) {
        const Frame* at = placement(k);
        if (at == nullptr) return false;
        auto copy = place(shape, *at, stepOf(instances_[k]));
        if (!copy) return fail(copy.error->message);
        if (!walk_.foldShape(feature_, into, *copy)) return false;
      }
      if (!joinOwn_) continue;
      const std::size_t before = geom::solidCount(shape);
      const std::vector<doc::Ref> target{seed};
      FeatureOutput joined;
      if (!walk_.applyBodyOperation(feature_, own, {doc::ExtrudeOp::join, &target}, joined)) return false;
      if (!joined.bodies.empty() && geom::solidCount(joined.bodies.front().shape) > before) {
        walk_.warn("the mirrored copy of '" + nameOf(seed.anchor) + "' does not touch it");
      }
      take(joined);
    }
    return true;
  }

  // --- Of features ---
  bool ofFeatures() {
    for (const doc::Ref& ref : seedRefs()) {
      const doc::Feature* f = document_.feature(ref.anchor);
      if (f == nullptr) return fail("a patterned feature is gone");
      if (f->suppressed) return fail("'" + f->name + "' is suppressed, so there is nothing to repeat");
      if (const auto* bevel = std::get_if<doc::BevelPayload>(&f->payload)) {
        if (bevel->edges.empty()) return fail("'" + f->name + "' names no edge to repeat");
        seeds_.push_back({f, std::nullopt, bevel});
        continue;
      }
      auto operation = f->bodyOperation();
      if (!operation) return fail("'" + f->name + "' makes no solid to repeat");
      seeds_.push_back({f, operation, nullptr});
    }
    // What a seed repeats depends on what came before it in the timeline, not in the list.
    std::stable_sort(seeds_.begin(), seeds_.end(), [&](const Seed& a, const Seed& b) {
      return document_.featureIndexOf(a.feature->id) < document_.featureIndexOf(b.feature->id);
    });

    for (const Seed& seed : seeds_) {
      if (!seed.makesBody()) continue;
      geom::ShapePtr c = seedCopies(*seed.feature);
      if (!c) return false;
      if (!walk_.foldShape(feature_, copies_, c)) return false;
    }
    for (const Seed& seed : seeds_) {
      if (seed.bevel != nullptr) {
        if (!repeatBevel(*seed.feature, *seed.bevel)) return false;
      } else if (!seed.makesBody() && !repeatOperation(seed)) {
        return false;
      }
    }
    return true;
  }

  bool isBodySeed(Id id) const {
    return std::any_of(seeds_.begin(), seeds_.end(), [id](const Seed& s) { return s.makesBody() && s.feature->id == id; });
  }

  // A join, cut or intersect seed: its copies go through its own operation, on the pattern's
  // copies where a target is a body another seed makes, and on the other targets as they are.
  bool repeatOperation(const Seed& seed) {
    const doc::ExtrudeOp op = seed.operation->op;
    if (op != doc::ExtrudeOp::join && op != doc::ExtrudeOp::cut && op != doc::ExtrudeOp::intersect) return true;
    geom::ShapePtr c = seedCopies(*seed.feature);
    if (!c) return false;
    bool onCopies = false;
    std::vector<doc::Ref> outside;
    if (seed.operation->targets != nullptr) {
      for (const doc::Ref& target : *seed.operation->targets) {
        if (isBodySeed(target.anchor)) {
          onCopies = true;
        } else {
          outside.push_back(target);
        }
      }
    }
    if (onCopies) {
      if (!copies_) return fail("the pattern's copies are gone");
      auto changed = op == doc::ExtrudeOp::join  ? geom::fuse(copies_, c)
                     : op == doc::ExtrudeOp::cut ? geom::cut(copies_, c)
                                                 : geom::common(copies_, c);
      if (!changed) return fail(changed.error->message);
      copies_ = std::move(*changed);
    }
    if (outside.empty()) return true;
    FeatureOutput step;
    if (!walk_.applyBodyOperation(feature_, c, {op, &outside}, step)) return false;
    take(step);
    return true;
  }

  // The seed's tool solid, carried to where its bodies stand now and placed at every instance,
  // folded. Null when the feature has failed.
  geom::ShapePtr seedCopies(const doc::Feature& seed) {
    auto tool = sweepToolShape(document_, walk_.cache, seed);
    if (!tool) {
      fail(tool.error->message);
      return nullptr;
    }
    if (!*tool) {
      fail("'" + seed.name + "' has no profile");
      return nullptr;
    }
    auto carry = document_.patternSeedCarry(seed, walk_.position);
    if (!carry) {
      fail(carry.error->message);
      return nullptr;
    }
    ToolFold fold;
    for (std::size_t k = 0; k < instances_.size(); ++k) {
      const Frame* at = placement(k);
      if (at == nullptr) return nullptr;
      auto copy = place(*tool, doc::placedFrame(*at, *carry), stepOf(instances_[k]));
      if (!copy) {
        fail(copy.error->message);
        return nullptr;
      }
      if (auto added = fold.add(std::move(*copy)); !added) {
        fail(added.error->message);
        return nullptr;
      }
    }
    auto folded = fold.finish();
    if (!folded) {
      fail(folded.error->message);
      return nullptr;
    }
    if (!*folded) fail("'" + seed.name + "' has no profile");
    return *folded;
  }

  // The seed's fillet or chamfer again on the matching edges of every instance, in one call: on
  // the pattern's copies when a seed makes the body its edges lie on, else on that live body.
  bool repeatBevel(const doc::Feature& seed, const doc::BevelPayload& bevel) {
    const bool chamfer = seed.kind == doc::FeatureKind::chamfer;
    const Id body = bevel.edges.front().anchor;
    const bool onCopies = isBodySeed(body);
    geom::ShapePtr shape;
    if (onCopies) {
      if (!copies_) return fail("the pattern's copies are gone");
      shape = copies_;
    } else {
      shape = walk_.liveBodyShape(feature_, body);
      if (!shape) return false;
    }
    auto size = bevelSize(document_, bevel, chamfer);
    if (!size) return fail(size.error->message);

    // One list of edge names serves every instance: the shape is the same for all of them.
    auto names = geom::edgeNameList(shape);
    if (!names) return fail(names.error->message);
    const double* point = nullptr;
    const detail::Probe hits = [&](std::uint32_t i) {
      auto on = geom::edgeContainsPoint(shape, i, point);
      return on && *on;
    };
    const detail::Measure length = [&](std::uint32_t i) {
      auto measured = geom::edgeLength(shape, i);
      return measured ? *measured : 0.0;
    };
    const detail::Joined onCurve = [&](std::uint32_t a, std::uint32_t b) {
      auto on = geom::edgeOnCurveOf(shape, a, b);
      return on && *on;
    };

    const std::size_t count = instances_.size() * bevel.edges.size();
    std::vector<std::uint32_t> edges;
    std::vector<double> sizes;
    std::vector<std::uint64_t> slots;
    std::vector<NameStep> steps;
    std::vector<std::uint32_t> pieces;
    std::vector<std::uint64_t> pieceSlots;
    std::vector<NameStep> pieceSteps;
    edges.reserve(count);
    sizes.reserve(count);
    slots.reserve(count);
    steps.reserve(count);
    const bool flats = bevel.flats.size() == bevel.edges.size();
    auto fromSeed = [&](const FaceIdentity& face) {
      return std::any_of(seeds_.begin(), seeds_.end(), [&](const Seed& s) { return s.feature->id == face.maker; });
    };
    for (const Instance& at : instances_) {
      const NameStep step = stepOf(at);
      for (std::size_t k = 0; k < bevel.edges.size(); ++k) {
        doc::Ref ref = bevel.edges[k];
        if (fromSeed(ref.edge.a)) ref.edge.a.steps.push_back(step);
        if (fromSeed(ref.edge.b)) ref.edge.b.steps.push_back(step);
        if (ref.edge.b < ref.edge.a) {
          // The witness and flips belong to their faces, so they change sides with them.
          std::swap(ref.edge.a, ref.edge.b);
          std::swap(ref.edgeFlippedA, ref.edgeFlippedB);
          if (ref.edgeWitness != doc::EdgeWitnessSide::none) {
            ref.edgeWitness =
                ref.edgeWitness == doc::EdgeWitnessSide::a ? doc::EdgeWitnessSide::b : doc::EdgeWitnessSide::a;
          }
        }
        std::optional<std::array<double, 3>> witness;
        if (ref.edgeWitness != doc::EdgeWitnessSide::none) {
          if (auto f = document_.edgeWitnessFrame(ref, walk_.position)) {
            witness.emplace();
            for (int c = 0; c < 3; ++c) (*witness)[c] = f->origin[c] + ref.edgeU * f->u[c] + ref.edgeV * f->v[c];
          }
        }
        point = witness ? witness->data() : nullptr;
        auto m = detail::chooseEdge(*names, ref.edge, ref.selectorIndex, point != nullptr ? &hits : nullptr, length);
        if (!m) {
          return fail("'" + seed.name + "' has no edge to " + (chamfer ? "bevel" : "round") + " on instance (" +
                      std::to_string(at.i) + ", " + std::to_string(at.j) + ")");
        }
        // The other pieces of a split edge, named as their edge's faces; a tie among them alone
        // is no guess, as every one is taken.
        const std::vector<std::uint32_t> others = detail::otherPieces(*names, m->index, onCurve);
        if (!m->exact && !detail::onlyPieces(*names, ref.edge, m->index, others.size())) {
          walk_.warn(std::string("the model changed under this ") + word() +
                     "; the closest matching edges were used for '" + seed.name + "'");
        }
        edges.push_back(m->index);
        sizes.push_back(*size);
        slots.push_back(flats ? bevel.flats[k] : 0);
        steps.push_back(step);
        for (std::uint32_t piece : others) {
          pieces.push_back(piece);
          pieceSlots.push_back(slots.back());
          pieceSteps.push_back(step);
        }
      }
    }
    const std::size_t matched = edges.size();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (std::find(edges.begin(), edges.end(), pieces[i]) != edges.end()) continue;
      edges.push_back(pieces[i]);
      sizes.push_back(*size);
      slots.push_back(pieceSlots[i]);
      steps.push_back(pieceSteps[i]);
    }
    auto made = walk_.withPieces(matched, edges.size(),
                                 std::string("not every piece of a split edge could be ") +
                                     (chamfer ? "bevelled" : "rounded") + " on the instances of '" + seed.name +
                                     "'; only the pieces picked were",
                                 [&](std::size_t n) {
                                   return chamfer ? geom::chamfer(shape, edges.data(), sizes.data(), n, seed.id,
                                                                  slots.data(), steps.data())
                                                  : geom::fillet(shape, edges.data(), sizes.data(), n, seed.id,
                                                                 slots.data(), steps.data());
                                 });
    if (!made) return fail(made.error->message);
    if (onCopies) {
      copies_ = std::move(*made);
      return true;
    }
    take(FeatureOutput{{}, {{body, std::move(*made), nullptr}}, {}});
    return true;
  }

  Walk& walk_;
  const doc::Document& document_;
  doc::Feature& feature_;
  const doc::PatternPayload* pattern_;
  const doc::MirrorPayload* mirror_;
  FeatureOutput* output_ = nullptr;
  std::vector<Instance> instances_;
  std::vector<std::optional<Frame>> placements_;
  std::vector<Seed> seeds_;
  geom::ShapePtr copies_;  // every copy that ends as the feature's own new body
  bool joinOwn_ = false;   // a mirror of bodies joining each body with its image
};

}  // namespace

// --- Pattern, mirror ---
void Walk::buildInstances(doc::Feature& feature) {
  const BodyList before = live_;
  const auto makersBefore = stateMaker_;
  FeatureOutput output;
  const bool built = InstanceBuild(*this, feature).run(output);
  live_ = before;
  stateMaker_ = makersBefore;
  if (!built) return markFailed(feature.id);
  finish(feature, std::move(output));
}

}  // namespace dulko::rebuild
