// Placements of moves, copies, pattern instances and mirrors, and how bodies were carried along
// the timeline.
#include <algorithm>
#include <cmath>

#include "core/length_range.h"
#include "doc/model/document.h"
#include "doc/frames/frame_session.h"
#include "doc/frames/frames.h"
#include "doc/model/vec3.h"

namespace dulko::doc {

namespace {

// Compares component by component with an absolute tolerance of 1e-6. The negated tests make a NaN
// count as disagreement.
bool framesAgree(const Frame& a, const Frame& b) {
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(a.origin[i] - b.origin[i]) <= 1e-6) || !(std::fabs(a.normal[i] - b.normal[i]) <= 1e-6) ||
        !(std::fabs(a.u[i] - b.u[i]) <= 1e-6) || !(std::fabs(a.v[i] - b.v[i]) <= 1e-6)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<Frame> Document::transformPlacement(const TransformPayload& move, Id partId) const {
  SessionScope scope(*this);
  // The order matters: dimensionFrame takes offsets first and angles after, and unset ids count as
  // 0.
  const Id ids[6] = {move.offsetX, move.offsetY, move.offsetZ, move.rotateX, move.rotateY, move.rotateZ};
  auto t = dimensionFrame(*this, Frame{}, ids, false, "a move's offset");
  if (!t) return t;
  return partLocalPlacement(partId, *t);
}

namespace {

// What the moves in [from, limit) of the timeline did to a body, following it into merges.
Result<Frame> forwardSteps(const Document& doc, FrameSession& s, Id body, std::uint64_t from, std::uint64_t limit) {
  // Starts as the identity, so a body that nothing moved is carried nowhere.
  Frame acc;
  Id tracked = body;
  // Only moves and merges can change what happens to a body; the session lists them.
  const auto& movers = s.movers();
  // The list is ascending, so the search skips straight to the first mover at or after from. With
  // movers 2, 5 and 9, from 3 and limit 9, only 5 is visited.
  for (auto it = std::lower_bound(movers.begin(), movers.end(), from); it != movers.end() && *it < limit; ++it) {
    const Feature& f = doc.features[*it];
    if (f.suppressed) continue;
    if (f.kind == FeatureKind::move) {
      const TransformPayload* move = payloadOf<TransformPayload>(f);
      // A move is matched by its first body alone.
      if (!move || move->bodies.empty() || move->bodies.front().anchor != tracked) continue;
      auto t = doc.transformPlacement(*move, f.part);
      if (!t) return t;
      // The later move goes on the outside, because it acts on the body where earlier moves left
      // it. Swapping the arguments would apply the moves in reverse.
      acc = placedFrame(*t, acc);
      continue;
    }
    auto op = f.bodyOperation();
    if (!op || op->op == ExtrudeOp::newBody || !op->targets || op->targets->size() < 2) continue;
    const std::vector<Ref>& targets = *op->targets;
    // The first target survives the merge under its own id, so a body already tracked by that id
    // needs no change.
    if (targets.front().anchor == tracked) continue;
    // Merged into the first target: that body's later moves carry this one too.
    if (std::any_of(targets.begin() + 1, targets.end(), [&](const Ref& t) { return t.anchor == tracked; })) {
      // The merge itself adds no placement; it only changes whose moves are looked for from here
      // on.
      tracked = targets.front().anchor;
    }
  }
  return acc;
}

}  // namespace

Result<Frame> Document::forwardPlacement(Id body, std::uint64_t from, std::uint64_t asOf) const {
  SessionScope scope(*this);
  FrameSession& s = scope.session();
  // Clamped before the key is built, so that every asOf past the end shares one remembered answer.
  const std::uint64_t limit = std::min<std::uint64_t>(asOf, features.size());
  if (from >= limit) return Frame{};
  // Not counted towards the chain bound, yet still marked busy while it runs, so a placement that
  // leads back to itself is refused. The frame is copied out before the scope can close the
  // session.
  return remembered(s, findSlot(*this, s, FrameOp::forward, body, from, limit), false, [&](Entry& e) {
    e.frame = forwardSteps(*this, s, body, from, limit);
  }).frame;
}

Result<Frame> Document::patternSeedCarry(const Feature& seed, std::uint64_t asOf) const {
  SessionScope scope(*this);
  auto op = seed.bodyOperation();
  if (!op) return makeError(ErrorCode::WrongFeatureKind, "'" + seed.name + "' makes no solid to repeat");
  const std::uint64_t k = scope.session().position(seed.id);
  // The body carries the seed's own id. Starting at k + 1 leaves out the seed itself and takes in
  // only what happened after it.
  if (op->op == ExtrudeOp::newBody) return forwardPlacement(seed.id, k + 1, asOf);
  if (!op->targets || op->targets->empty()) return Frame{};
  std::vector<Frame> carried;
  for (const Ref& target : *op->targets) {
    auto f = forwardPlacement(target.anchor, k + 1, asOf);
    if (!f) return f;
    carried.push_back(*f);
  }
  for (const Frame& f : carried) {
    // One placement has to serve every copy, so all shaped bodies must have been carried alike. If
    // one target moved by 10 and another stayed, the seed is refused.
    if (!framesAgree(f, carried.front())) {
      return invalidArgument("'" + seed.name +
                             "' shaped bodies that have since moved apart, so its copies have nowhere to stand");
    }
  }
  return carried.front();
}

Result<Frame> Document::patternPlacement(const PatternPayload& pattern, Id partId, std::uint32_t i,
                                         std::uint32_t j) const {
  SessionScope scope(*this);
  // Instance (0, 0) is the seed where it stands, so no dimension is evaluated for it.
  if (i == 0 && j == 0) return Frame{};
  if (pattern.axis.anchor != kNoId) {
    auto axis = patternAxisWorld(pattern.axis);
    if (!axis) return *axis.error;
    auto angle = dimensionValue(*this, pattern.angle);
    if (!angle) return *angle.error;
    // Circular patterns use i alone: at 30 degrees a step, instance 3 is turned by 90.
    return axisPlacement(axis->point, axis->direction, i * *angle);
  }
  // Interleaved by axis: even places hold the step for i, odd places the step for j, which the sum
  // below depends on.
  const Id ids[6] = {pattern.stepX, pattern.stepVX, pattern.stepY, pattern.stepVY, pattern.stepZ, pattern.stepVZ};
  double steps[6] = {0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 6; ++k) {
    if (ids[k] == kNoId) continue;
    auto v = offsetValue(*this, ids[k], "a pattern's step");
    if (!v) return *v.error;
    steps[k] = *v;
  }
  Frame shift;
  for (int k = 0; k < 3; ++k) {
    shift.origin[k] = i * steps[2 * k] + j * steps[2 * k + 1];
    // Checked again because steps within range can still multiply out of it.
    if (!positionInRange(shift.origin[k])) {
      return invalidArgument(positionOutOfRange("a pattern's copy", shift.origin[k]));
    }
  }
  return partLocalPlacement(partId, shift);
}

Result<Document::WorldAxis> Document::patternAxisWorld(const Ref& axis) const {
  SessionScope scope(*this);
  const Error gone = lostReference("the pattern's axis line is gone");
  if (axis.anchor == kNoId) return gone;
  const Feature* owner = sketchOwningLine(axis.anchor);
  const Sketch* sketch = owner ? sketchOf(*owner) : nullptr;
  const SketchLine* line = sketch ? sketchLine(*sketch, axis.anchor) : nullptr;
  const SketchPoint* a = line ? sketchPoint(*sketch, line->a) : nullptr;
  const SketchPoint* b = line ? sketchPoint(*sketch, line->b) : nullptr;
  if (!a || !b) return gone;
  // The line's ends are in sketch coordinates, so the sketch's frame is needed to take them to
  // world.
  auto sf = sketchFrame(owner->id);
  if (!sf) return *sf.error;
  WorldAxis r;
  store(planePoint(*sf, a->u, a->v), r.point);
  // Runs from a to b, so exchanging the line's ends would reverse the sense of the turn.
  store(planePoint(*sf, b->u, b->v) - vec(r.point), r.direction);
  // Happens when both ends fall on the same point.
  if (!normalize3(r.direction)) return degenerate("the pattern's axis has no direction");
  return r;
}

// Reflects by p - 2 (p.n) n plus a shift, which needs a unit normal. For the plane z = 5 the
// normal column is (0, 0, -1) and the origin (0, 0, 10), so a point at z = 2 lands at 8. The
// resulting axes are left-handed, so this is no rotation.
Result<Frame> Document::mirrorPlacement(const MirrorPayload& mirror, std::uint64_t asOf) const {
  SessionScope scope(*this);
  auto p = planeSideFrame(mirror.plane, asOf, PlaneSideUse::MirrorPlane);
  if (!p) return p;
  const double nx = p->normal[0], ny = p->normal[1], nz = p->normal[2];
  Frame r;
  store({1 - 2 * nx * nx, -2 * nx * ny, -2 * nx * nz}, r.u);
  store({-2 * nx * ny, 1 - 2 * ny * ny, -2 * ny * nz}, r.v);
  store({-2 * nx * nz, -2 * ny * nz, 1 - 2 * nz * nz}, r.normal);
  const Vec3 n = vec(p->normal);
  store((2 * dot(vec(p->origin), n)) * n, r.origin);
  return r;
}

Result<PatternCounts> patternCounts(const PatternPayload& pattern, const expr::SymbolTable& symbols) {
  auto c = symbols.valueOf(pattern.count);
  if (!c) return *c.error;
  // With an axis set, or no second count, countV is never evaluated and can't cause a failure.
  if (pattern.axis.anchor != kNoId || pattern.countV == kNoId) return patternCountsFrom(c->value, 1);
  auto r = symbols.valueOf(pattern.countV);
  if (!r) return *r.error;
  return patternCountsFrom(c->value, r->value);
}

}  // namespace dulko::doc
