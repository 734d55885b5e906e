// Rounding the sharp corner of two sketch lines: the legs are cut back to their tangent points,
// a tangent arc joins them, and the old corner stays as a construction point held on both legs
// so that the rounded corner still follows the virtual sharp one. Extrudes and face sketches
// that named the corner's region are stamped again so that they keep finding it.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "doc/model/sketch_items.h"
#include "doc/commands/sketch_tool_kinds.h"
#include "sketch/solve.h"
#include "sketch/uv.h"

namespace dulko::doc::sketch_kinds {

namespace {

using sketch::Uv;

Error invalid(const char* message) { return makeError(ErrorCode::InvalidArgument, message); }

Uv at(const SketchPoint& p) { return {p.u, p.v}; }

// Both legs must be named: a region that touches just one of them does not contain this corner.
bool names(const std::vector<Id>& entities, Id a, Id b) {
  return std::find(entities.begin(), entities.end(), a) != entities.end() &&
         std::find(entities.begin(), entities.end(), b) != entities.end();
}

// The pointer leads into the feature's payload, so changes through it take effect in place; other
// kinds of feature give null.
std::vector<Ref>* profilesOf(Feature& f) {
  if (auto* p = std::get_if<ExtrudePayload>(&f.payload)) return &p->profiles;
  if (auto* p = std::get_if<RevolvePayload>(&f.payload)) return &p->profiles;
  if (auto* p = std::get_if<SweepPayload>(&f.payload)) return &p->profiles;
  return nullptr;
}

// Profile references and cap-hosted sketches that named both legs follow the corner into its
// new region; each one changed is saved as it was.
void restampCorner(Document& d, Id sketchId, Id leg0, Id leg1, Id arc, std::vector<SavedProfileRef>& saved) {
  for (Feature& f : d.features) {
    std::vector<Ref>* profiles = profilesOf(f);
    if (profiles == nullptr) continue;
    for (std::size_t i = 0; i < profiles->size(); ++i) {
      Ref& ref = (*profiles)[i];
      if (ref.selector != Selector::profileIndex || ref.anchor != sketchId) continue;
      if (!names(ref.profileEntities, leg0, leg1)) continue;
      // Resolved while the reference still holds its old names, against the sketch that already
      // has the arc. The old names are cleared after that, so that the new stamp does not mix with
      // them.
      auto resolved = d.resolve(ref);
      if (!resolved) continue;  // left as it was; the regeneration reports it
      saved.push_back({f.id, i, ref});
      ref.selectorIndex = resolved->index;
      ref.profileEntities.clear();
      d.stampProfile(ref);
    }
  }
  for (Feature& f : d.features) {
    Sketch* hosted = f.sketch();
    if (hosted == nullptr || hosted->face.anchor == kNoId) continue;
    FaceIdentity& face = hosted->face.face;
    if (face.role != FaceRole::startCap && face.role != FaceRole::endCap) continue;
    if (!names(face.entities, leg0, leg1)) continue;
    saved.push_back({f.id, 0, hosted->face});
    // The entity list is kept sorted, which the binary search relies on: adding arc 12 to {4, 7}
    // gives {4, 7, 12}. An arc already listed is not added twice.
    auto place = std::lower_bound(face.entities.begin(), face.entities.end(), arc);
    if (place == face.entities.end() || *place != arc) face.entities.insert(place, arc);
  }
}

}  // namespace

Result<Done, Error> fillet(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  // This kind takes its radius from an expression and keeps it as a dimension; otherwise the
  // radius is the command's plain number and no dimension is made.
  const bool driven = c.kind == CommandKind::SketchFillet;

  const SketchPoint* corner = findItem(s.points, c.entity);
  if (corner == nullptr) return Document::notFound("point — a fillet rounds a drawn corner");
  if (corner->datum) return invalid("the sketch frame is not a corner to round");
  const Id p = corner->id;

  const SketchLine* legs[2] = {nullptr, nullptr};
  int count = 0;
  // Counting goes on past two, so that a point where three lines meet is refused instead of
  // rounding the first two. Construction lines do not count.
  for (const SketchLine& l : s.lines) {
    if (l.construction || (l.a != p && l.b != p)) continue;
    if (count < 2) legs[count] = &l;
    ++count;
  }
  if (count != 2) return invalid("a fillet needs a corner where exactly two lines meet");

  double r = c.number;
  if (driven) {
    // Evaluated without making a dimension, so the checks on the geometry below can still refuse
    // with nothing to clean up.
    auto value = d.symbols.evaluateText(c.expression, expr::Unit::Length);
    if (!value) return *value.error;
    r = value->value;
  }
  if (!(r > 0)) return invalid("a fillet radius must be positive");

  const SketchPoint* far[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    far[k] = findItem(s.points, legs[k]->a == p ? legs[k]->b : legs[k]->a);
    if (far[k] == nullptr) return Document::notFound("point — a leg's far end");
  }
  const Uv pos = at(*corner);
  const Uv d0 = at(*far[0]) - pos, d1 = at(*far[1]) - pos;
  const double len0 = norm(d0), len1 = norm(d1);
  if (!(len0 > 0 && len1 > 0)) return makeError(ErrorCode::SolverDegenerate, "a leg has no length");
  const Uv e0 = (1 / len0) * d0, e1 = (1 / len1) * d1;
  // Rounding can push the product of two unit vectors just past 1, where acos would give NaN.
  const double cosine = std::max(std::min(dot(e0, e1), 1.0), -1.0);
  if (cosine > 0.999999999 || cosine < -0.999999999) return invalid("the corner is straight — nothing to round");
  const double half = std::acos(cosine) / 2;
  // The tangent points lie r / tan(half) from the corner. For a right angle and r = 2, half is 45
  // degrees and the setback is 2.
  const double setback = r / std::tan(half);
  // An infinite radius fails here too: its setback is never inside a leg.
  if (!(setback < len0 && setback < len1)) return invalid("the fillet radius is too large for the corner");
  const Uv bisector = e0 + e1;
  if (!(norm(bisector) > 0)) return invalid("the corner is straight — nothing to round");

  const Uv t0 = pos + setback * e0, t1 = pos + setback * e1;
  // The centre lies r / sin(half) along the bisector, which is not of unit length and so is
  // divided by its norm. With legs along +u and +v from (0, 0) and r = 2 that puts it at (2, 2).
  const Uv centre = pos + (r / std::sin(half) / norm(bisector)) * bisector;
  // Arcs run counter-clockwise from start to end, so the sign picks the order that gives the short
  // way round. In the example T0 is (2, 0), T1 is (0, 2) and the product is -4, so the arc starts
  // at T1.
  const bool fromT0 = cross(t0 - centre, t1 - centre) > 0;

  // T0, T1, C, the arc, two coincident and two tangent constraints; then the radius.
  Id ids[8] = {};
  for (Id& id : ids) {
    auto minted = d.mintNext(out);
    if (!minted) return *minted.error;
    id = *minted;
  }
  const auto [i0, i1, iCentre, iArc, onLeg0, onLeg1, tangent0, tangent1] = ids;
  Id radius = kNoId;
  if (driven) {
    auto made = d.mintDimension(c.expression, expr::Unit::Length, out);
    if (!made) return *made.error;
    radius = *made;
  }

  Inverse& inverse = out.inverse;
  inverse.kind = InverseKind::UnfilletCorner;
  inverse.subject = c.subject;
  inverse.createdItems.assign(std::begin(ids), std::end(ids));
  if (driven) inverse.createdSymbols = {radius};
  inverse.cornerPoint = p;
  inverse.cornerConstruction = corner->construction;
  // Whole copies of both legs, taken before their ends move, so undo can put the old ends back.
  inverse.cornerLines = {*legs[0], *legs[1]};
  // The ids are copied because the leg pointers lead into the sketch that is replaced further
  // down.
  const Id leg0 = legs[0]->id, leg1 = legs[1]->id;

  Sketch work = s;
  findItem(work.points, p)->construction = true;
  const Id tangentPoint[2] = {i0, i1};
  for (int k = 0; k < 2; ++k) {
    // Whichever end was the corner moves to the tangent point; the far end and the line's id stay,
    // so what refers to the leg still finds it.
    SketchLine& l = *findItem(work.lines, k == 0 ? leg0 : leg1);
    (l.a == p ? l.a : l.b) = tangentPoint[k];
  }
  work.points.push_back({i0, t0.u, t0.v, false, false});
  work.points.push_back({i1, t1.u, t1.v, false, false});
  work.points.push_back({iCentre, centre.u, centre.v, false, false});
  const Id start = fromT0 ? i0 : i1;
  work.arcs.push_back({iArc, iCentre, start, fromT0 ? i1 : i0, false});
  work.constraints.push_back({onLeg0, ConstraintKind::coincident, p, leg0, kNoId});
  work.constraints.push_back({onLeg1, ConstraintKind::coincident, p, leg1, kNoId});
  work.constraints.push_back({tangent0, ConstraintKind::tangent, leg0, iArc, kNoId});
  work.constraints.push_back({tangent1, ConstraintKind::tangent, leg1, iArc, kNoId});
  // An arc has no radius field, so the dimension drives the distance from its centre to its start.
  if (driven) work.distances.push_back({radius, iCentre, start});
  // The real sketch is still untouched here, so dropping the dimension and the half-filled inverse
  // is enough.
  if (auto solved = sketch::solve(work, d.symbols); !solved) {
    if (driven) (void)d.symbols.remove(radius);
    out.inverse = Inverse{};
    return solved;
  }
  Document::keepMoved(s, work, inverse);
  s = std::move(work);
  out.subject = c.subject;
  // Runs after the sketch is replaced, because resolving the references has to see the rounded
  // corner.
  restampCorner(d, c.subject, leg0, leg1, iArc, inverse.profileRefs);
  return Done{};
}

}  // namespace dulko::doc::sketch_kinds
