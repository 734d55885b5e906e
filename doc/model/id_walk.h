/*
 * Walks the ids stored in a reference, a list of references or a whole feature and lets a callback
 * rewrite them in place. Small helpers handle single ids, id lists and face identities; the
 * reference overload builds on them, and the feature overload picks a branch by payload type and
 * uses both. An id held in several places is passed once for each place, so the callback must give
 * equal ids equal replacements or the links between them break. The walk does not check whether a
 * field is in use for the current mode, only whether its id is set.
 */
#pragma once
// Visits every id a reference or a feature holds, so that a copy can be given new ids in one
// pass. `f` is called as f(Id&) on each id that is not 0 and may replace it.
#include <type_traits>
#include <variant>
#include <vector>

#include "core/ids.h"
#include "doc/model/feature.h"
#include "doc/records/ref.h"
#include "geom/types.h"

namespace dulko::doc {

namespace id_walk {

template <class F>
void visit(Id& id, const F& f) {
  // Keeps "none" as none: with a callback that adds 100, id 5 becomes 105 while an unset id stays
  // unset instead of turning into a real one.
  if (id != kNoId) f(id);
}

template <class F>
void visitAll(std::vector<Id>& ids, const F& f) {
  // Iterates by reference so that replacements land in the list itself; length and order stay as
  // they were.
  for (Id& id : ids) visit(id, f);
}

template <class F>
void visitFace(FaceIdentity& face, const F& f) {
  visit(face.maker, f);
  visitAll(face.entities, f);
  // A name step is visited only for the feature it names.
  for (NameStep& step : face.steps) visit(step.feature, f);
}

}  // namespace id_walk

// The anchor, the profile entities, and the maker, entities and name-step features of the face
// identity and of both face identities of the edge identity.
template <class F>
void forEachId(Ref& ref, const F& f) {
  // The anchor and the identities can hold the same feature id, and all of them must be rewritten
  // for the reference to stay consistent.
  id_walk::visit(ref.anchor, f);
  id_walk::visitAll(ref.profileEntities, f);
  id_walk::visitFace(ref.face, f);
  id_walk::visitFace(ref.edge.a, f);
  id_walk::visitFace(ref.edge.b, f);
}

template <class F>
void forEachId(std::vector<Ref>& refs, const F& f) {
  // Calls the single-reference overload for each element, so an empty list makes no calls.
  for (Ref& ref : refs) forEachId(ref, f);
}

// The feature's own id and every id of its payload: planes, dimensions, sketch items and what
// they hold, flats, and every reference. The feature's part is not visited, nor the outputs of a
// sketch's last solve.
template <class F>
void forEachId(Feature& feature, const F& f) {
  using id_walk::visit;
  using id_walk::visitAll;
  // Done before the payload check, so a feature with an empty payload still gets its new id.
  visit(feature.id, f);
  // An empty payload holds no ids, and std::visit would throw on it.
  if (feature.payload.valueless_by_exception()) return;
  std::visit(
      [&f](auto& p) {
        using P = std::decay_t<decltype(p)>;
        // The branches are chosen at compile time and there is no final else: a new payload type
        // compiles without one but has none of its ids visited, so it needs a branch here.
        if constexpr (std::is_same_v<P, SketchPayload>) {
          // Both the plane and the face are visited, although collectRefs reports only the one in
          // use.
          visit(p.plane, f);
          forEachId(p.face, f);
          visit(p.origin, f);
          visit(p.xAxis, f);
          visit(p.yAxis, f);
          for (SketchPoint& q : p.points) visit(q.id, f);
          for (SketchLine& l : p.lines) {
            // The list holds pointers because a braced list of ids would hold const copies, and
            // replacements would never reach the line.
            for (Id* id : {&l.id, &l.a, &l.b}) visit(*id, f);
          }
          for (SketchArc& a : p.arcs) {
            for (Id* id : {&a.id, &a.centre, &a.start, &a.end}) visit(*id, f);
          }
          for (SketchCircle& c : p.circles) {
            for (Id* id : {&c.id, &c.centre, &c.radius}) visit(*id, f);
          }
          for (SketchCubic& c : p.cubics) {
            for (Id* id : {&c.id, &c.p0, &c.c0, &c.c1, &c.p1}) visit(*id, f);
          }
          for (SketchText& t : p.texts) {
            for (Id* id : {&t.id, &t.anchor, &t.height, &t.angle}) visit(*id, f);
            // The glyph ids form a list of their own beside the text's four single ids.
            visitAll(t.glyphs, f);
          }
          for (SketchConstraint& c : p.constraints) {
            for (Id* id : {&c.id, &c.entity, &c.entity2, &c.entity3}) visit(*id, f);
          }
          for (SketchDistance& s : p.distances) {
            // The dimension id is rewritten together with the two entities it measures.
            for (Id* id : {&s.dimension, &s.a, &s.b}) visit(*id, f);
          }
          for (SketchAngle& s : p.angles) {
            for (Id* id : {&s.dimension, &s.a, &s.b}) visit(*id, f);
          }
        } else if constexpr (std::is_same_v<P, ExtrudePayload>) {
          forEachId(p.profiles, f);
          visit(p.distance, f);
          visit(p.distance2, f);
          // Visited whatever the extents are, unlike in collectRefs; an unset reference simply
          // yields no calls.
          forEachId(p.to, f);
          forEachId(p.to2, f);
          forEachId(p.targets, f);
        } else if constexpr (std::is_same_v<P, PlanePayload>) {
          // Ids of all three placement kinds are visited without looking at the kind, so values
          // left from another placement are renumbered too.
          for (Id* id : {&p.parent, &p.offsetX, &p.offsetY, &p.offsetZ, &p.rotateX, &p.rotateY, &p.rotateZ, &p.position,
                         &p.pathSketch}) {
            visit(*id, f);
          }
          forEachId(p.path, f);
          for (Ref& side : p.between) forEachId(side, f);
        } else if constexpr (std::is_same_v<P, RevolvePayload>) {
          forEachId(p.profiles, f);
          forEachId(p.axis, f);
          visit(p.angle, f);
          forEachId(p.targets, f);
        } else if constexpr (std::is_same_v<P, BevelPayload>) {
          forEachId(p.edges, f);
          // These name the faces the edges become, one per edge, and are plain ids rather than
          // references.
          visitAll(p.flats, f);
          visit(p.size, f);
        } else if constexpr (std::is_same_v<P, CombinePayload> || std::is_same_v<P, RemovePayload>) {
          forEachId(p.bodies, f);
        } else if constexpr (std::is_same_v<P, ShellPayload>) {
          forEachId(p.faces, f);
          visit(p.thickness, f);
        } else if constexpr (std::is_same_v<P, TransformPayload>) {
          forEachId(p.bodies, f);
          for (Id* id : {&p.offsetX, &p.offsetY, &p.offsetZ, &p.rotateX, &p.rotateY, &p.rotateZ}) visit(*id, f);
          forEachId(p.targets, f);
        } else if constexpr (std::is_same_v<P, PatternPayload>) {
          forEachId(p.seeds, f);
          forEachId(p.targets, f);
          // Covers grid and circular patterns alike; the ids a pattern leaves unset are skipped by
          // visit.
          for (Id* id :
               {&p.count, &p.stepX, &p.stepY, &p.stepZ, &p.countV, &p.stepVX, &p.stepVY, &p.stepVZ, &p.angle}) {
            visit(*id, f);
          }
          forEachId(p.axis, f);
        } else if constexpr (std::is_same_v<P, ImportPayload>) {
          forEachId(p.targets, f);
        } else if constexpr (std::is_same_v<P, SweepPayload>) {
          forEachId(p.profiles, f);
          forEachId(p.path, f);
          forEachId(p.targets, f);
        } else if constexpr (std::is_same_v<P, ThreadPayload>) {
          forEachId(p.faces, f);
          for (Id* id : {&p.pitch, &p.length, &p.offset}) visit(*id, f);
        } else if constexpr (std::is_same_v<P, MirrorPayload>) {
          forEachId(p.seeds, f);
          forEachId(p.targets, f);
          forEachId(p.plane, f);
        } else if constexpr (std::is_same_v<P, CanvasPayload>) {
          // As with a sketch, plane and face are both visited, whichever the image lies on.
          visit(p.plane, f);
          forEachId(p.face, f);
          for (Id* id : {&p.offsetU, &p.offsetV, &p.angle, &p.width, &p.opacity}) visit(*id, f);
        }
      },
      feature.payload);
}

}  // namespace dulko::doc
