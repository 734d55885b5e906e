// Feature-kind queries: the arguments a feature was made with, read back from its payload one
// kind at a time as dimension ids, anchor ids, normalised codes and public references.
#include <algorithm>
#include <initializer_list>
#include <variant>

#include "capi/query.h"

namespace dulko::capi {

namespace {

using doc::FeatureKind;

// Boolean operations, extrude directions and extents leave the document as DK_OP_NEW_BODY,
// DK_DIRECTION_ONE_SIDE and DK_EXTENT_DISTANCE unless known.
std::int32_t opCode(doc::ExtrudeOp op) {
  // The test is on the raw number: 1 to 3 pass through, and 0 or a value such as 7 read from a
  // document becomes DK_OP_NEW_BODY. Callers therefore see known codes only.
  const auto v = static_cast<std::int32_t>(op);
  return v >= 1 && v <= 3 ? v : DK_OP_NEW_BODY;
}
std::int32_t directionCode(doc::ExtrudeDirection d) {
  // Codes 1 and 2 pass; any other number is reported as one side, in line with directionOf in the
  // span query.
  const auto v = static_cast<std::int32_t>(d);
  return v == 1 || v == 2 ? v : DK_DIRECTION_ONE_SIDE;
}
std::int32_t extentCode(doc::ExtrudeExtent x) {
  // dk_engine_extrude_extent relies on this folding: an unknown extent turns into a distance and
  // so reports no target object.
  const auto v = static_cast<std::int32_t>(x);
  return v == 1 || v == 2 ? v : DK_EXTENT_DISTANCE;
}

// The body a list of references acts on: the first one's anchor.
Id firstAnchor(const std::vector<doc::Ref>& refs) { return refs.empty() ? kNoId : refs.front().anchor; }

void putRef(DkRef* out, const doc::Ref& ref) {
  // An unset reference is written as a zeroed DkRef, so the caller's struct does not keep old
  // content; a null `out` means the caller does not want it.
  if (out != nullptr) *out = ref.isSet() ? publicRef(ref) : DkRef{};
}

// Finds the feature and its payload of type P: 2 when there is no such feature, 17 when it is
// of none of `kinds`; then runs `read` on the payload.
// "feature 1046 is not of the kind dk_engine_extrude_info reads; ...".
std::string otherKind(std::uint64_t id, const char* call) {
  return "feature " + std::to_string(id) + " is not of the kind " + call +
         " reads; ask dk_engine_feature_kind first and call the query of its kind";
}

// The shared path of the info queries: look the feature up, check its kind, then hand the typed
// payload to `read`, whose status becomes the result. The default for `call` is evaluated where
// the call is written, so a query that calls this directly gets its own name into the messages
// without passing it.
template <class P, class Read>
int onPayload(DkEngine* engine, std::uint64_t id, std::initializer_list<FeatureKind> kinds, Read&& read,
              const char* call = __builtin_FUNCTION()) noexcept {
  return guardedQuery(
      engine,
      [&](DkEngine& e) {
        const doc::Feature* f = e.document.feature(id);
        if (f == nullptr) {
          return refuse(e, DK_STATUS_NOT_FOUND,
                        noSuch("feature", id, "take feature ids from dk_engine_feature_at or a submit's events"));
        }
        // The kind and the payload type must both fit. Several kinds can share one payload type,
        // as fillet and chamfer share BevelPayload, so the type alone would not tell what the
        // feature is. Either mismatch ends as null and gives the same refusal.
        const P* payload = std::find(kinds.begin(), kinds.end(), f->kind) == kinds.end()
                               ? nullptr
                               : std::get_if<P>(&f->payload);
        if (payload == nullptr) return refuse(e, DK_STATUS_WRONG_FEATURE_KIND, otherKind(id, call));
        return read(*payload, e);
      },
      call);
}

template <class Read>
int onPlane(DkEngine* engine, std::uint64_t id, doc::PlaneKind kind, Read&& read,
            const char* call = __builtin_FUNCTION()) noexcept {
  // All planes share one kind and one payload type, so a second test on PlaneKind is needed:
  // asking for the path of an offset plane is refused as a wrong kind.
  return onPayload<doc::PlanePayload>(
      engine, id, {FeatureKind::plane},
      [&](const doc::PlanePayload& p, DkEngine& e) {
        if (p.kind != kind) return refuse(e, DK_STATUS_WRONG_FEATURE_KIND, otherKind(id, call));
        read(p);
        // A lambda without a stated return type must return one type throughout, so the constant
        // is cast to the int that refuse gives.
        return static_cast<int>(DK_STATUS_OK);
      },
      call);
}

// `out` must have room for six ids. Callers pass the three offsets first and the three rotations
// after them, each in x, y, z order.
void putSix(std::uint64_t* out, Id a, Id b, Id c, Id d, Id e, Id f) {
  if (out == nullptr) return;
  const std::uint64_t ids[6] = {a, b, c, d, e, f};
  std::copy(ids, ids + 6, out);
}

// The element queries' reading: the zero value for anything that does not answer.
template <class T, class Pick>
T element(DkEngine* engine, std::uint64_t id, Pick&& pick) noexcept {
  // Unlike onPayload, this sets no message and gives no status: an unknown feature, a wrong kind
  // and an index past the end all read as T{}. Callers stay within range by taking the count from
  // the matching info query.
  return guardedValue<T>(engine, T{}, [&](DkEngine& e) -> T {
    const doc::Feature* f = e.document.feature(id);
    if (f == nullptr) return T{};
    return pick(*f);
  });
}

// The index-th reference of the list the feature keeps for `kinds` (none: null).
const doc::Ref* at(const std::vector<doc::Ref>* list, std::uint32_t index) {
  // One test covers both a feature without such a list and an index past its end. The pointer
  // leads into the document, so it is used at once and not kept.
  return list != nullptr && index < list->size() ? &(*list)[index] : nullptr;
}

DkRef refAt(const std::vector<doc::Ref>* list, std::uint32_t index) {
  // The result is a copy in public form, so nothing the client holds points into the document.
  const doc::Ref* r = at(list, index);
  return r != nullptr ? publicRef(*r) : DkRef{};
}

Id anchorAt(const std::vector<doc::Ref>* list, std::uint32_t index) {
  const doc::Ref* r = at(list, index);
  // Only the anchor is given, for lists whose entries stand for whole features or bodies; kNoId
  // marks no entry.
  return r != nullptr ? r->anchor : kNoId;
}

template <class P>
const P* payloadOf(const doc::Feature& f, std::initializer_list<FeatureKind> kinds) {
  // The same double test as in onPayload, but a mismatch is an ordinary null here, which lets
  // profilesOf and targetsOf try one payload type after another.
  if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end()) return nullptr;
  return std::get_if<P>(&f.payload);
}

const std::vector<doc::Ref>* profilesOf(const doc::Feature& f) {
  // Each feature has a single kind, so at most one of these lines can match and their order does
  // not matter. A new kind with profiles needs a line here, or its profiles read as empty
  // references.
  if (const auto* x = payloadOf<doc::ExtrudePayload>(f, {FeatureKind::extrude})) return &x->profiles;
  if (const auto* r = payloadOf<doc::RevolvePayload>(f, {FeatureKind::revolve})) return &r->profiles;
  if (const auto* s = payloadOf<doc::SweepPayload>(f, {FeatureKind::sweep})) return &s->profiles;
  return nullptr;
}

// Combine and remove keep their bodies under another name, yet they answer the same target query.
// Kinds not listed, such as mirror or shell, give null and so kNoId for any index.
const std::vector<doc::Ref>* targetsOf(const doc::Feature& f) {
  if (const auto* x = payloadOf<doc::ExtrudePayload>(f, {FeatureKind::extrude})) return &x->targets;
  if (const auto* r = payloadOf<doc::RevolvePayload>(f, {FeatureKind::revolve})) return &r->targets;
  if (const auto* s = payloadOf<doc::SweepPayload>(f, {FeatureKind::sweep})) return &s->targets;
  if (const auto* c = payloadOf<doc::CombinePayload>(f, {FeatureKind::combine})) return &c->bodies;
  if (const auto* m = payloadOf<doc::RemovePayload>(f, {FeatureKind::remove})) return &m->bodies;
  return nullptr;
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

namespace capi = dulko::capi;
namespace doc = dulko::doc;
using capi::put;
using doc::FeatureKind;

DkStatus dk_engine_plane_info(DkEngine* engine, uint64_t feature, uint64_t* parent, uint64_t* placement) {
  // The offset kind alone is read here; planes along a path and between two references have
  // queries of their own below.
  return capi::onPlane(engine, feature, doc::PlaneKind::offset, [&](const doc::PlanePayload& p) {
    // The lambda runs only after the kind checks have passed, so a refused query writes none of
    // its outputs. The ids are dimension ids, whose values have to be asked for separately.
    put(parent, p.parent);
    capi::putSix(placement, p.offsetX, p.offsetY, p.offsetZ, p.rotateX, p.rotateY, p.rotateZ);
  });
}

DkStatus dk_engine_plane_path_info(DkEngine* engine, uint64_t feature, DkRef* path, uint32_t* reversed,
                                   uint64_t* position) {
  return capi::onPlane(engine, feature, doc::PlaneKind::alongPath, [&](const doc::PlanePayload& p) {
    capi::putRef(path, p.path);
    // Flags leave as 1 or 0, never as a C++ bool, so a C client gets a fixed-width number.
    put(reversed, p.reversed ? 1u : 0u);
    put(position, p.position);
  });
}

DkStatus dk_engine_plane_between_info(DkEngine* engine, uint64_t feature, DkRef* a, DkRef* b) {
  // The two references come out in the order the plane stores them, a before b.
  return capi::onPlane(engine, feature, doc::PlaneKind::between, [&](const doc::PlanePayload& p) {
    capi::putRef(a, p.between[0]);
    capi::putRef(b, p.between[1]);
  });
}

DkStatus dk_engine_extrude_info(DkEngine* engine, uint64_t feature, int32_t* profileCount, int32_t* direction,
                                uint64_t* distance, uint64_t* distance2, uint32_t* op, uint32_t* targetCount) {
  return capi::onPayload<doc::ExtrudePayload>(engine, feature, {FeatureKind::extrude},
                                              [&](const doc::ExtrudePayload& x, DkEngine&) {
                                                // The count bounds the index for
                                                // dk_engine_feature_profile_at, as targetCount below
                                                // does for dk_engine_feature_target_at.
                                                put(profileCount, x.profiles.size());
                                                put(direction, capi::directionCode(x.direction));
                                                put(distance, x.distance);
                                                // Written whatever the direction is, so a client
                                                // should read `direction` before it gives the second
                                                // distance a meaning.
                                                put(distance2, x.distance2);
                                                put(op, capi::opCode(x.op));
                                                put(targetCount, x.targets.size());
                                                return static_cast<int>(DK_STATUS_OK);
                                              });
}

DkStatus dk_engine_extrude_extent(DkEngine* engine, uint64_t feature, uint32_t side, int32_t* extent, DkRef* target,
                                  uint32_t* reversed) {
  return capi::onPayload<doc::ExtrudePayload>(
      engine, feature, {FeatureKind::extrude}, [&](const doc::ExtrudePayload& x, DkEngine& e) {
        // Side 1 exists only for two sides, so asking for it on a one-sided or symmetric extrude
        // is refused, as is side 2 or above. The check precedes all writes.
        if (side > 1 || (side == 1 && x.direction != doc::ExtrudeDirection::twoSides)) {
          return capi::refuse(e, DK_STATUS_INVALID_ARGUMENT,
                              "extrude " + std::to_string(feature) + " has no side " + std::to_string(side) +
                                  "; side 0 is the first, and side 1 exists only for an extrude to two sides");
        }
        // The normalised code, not the stored extent, decides below whether a target is reported,
        // so the two outputs always agree.
        const int32_t code = capi::extentCode(side == 0 ? x.extent : x.extent2);
        put(extent, code);
        if (target != nullptr)
          *target = code == DK_EXTENT_TO_OBJECT ? capi::publicRef(side == 0 ? x.to : x.to2) : DkRef{};
        // The flag belongs to the whole extrude, so sides 0 and 1 report the same value.
        put(reversed, x.reversed ? 1u : 0u);
        return static_cast<int>(DK_STATUS_OK);
      });
}

DkStatus dk_engine_revolve_info(DkEngine* engine, uint64_t feature, uint32_t* profileCount, DkRef* axis,
                                uint64_t* angle, int32_t* op, int32_t* targetCount) {
  return capi::onPayload<doc::RevolvePayload>(engine, feature, {FeatureKind::revolve},
                                              [&](const doc::RevolvePayload& r, DkEngine&) {
                                                // The profiles themselves are read one at a time
                                                // through dk_engine_feature_profile_at, which knows
                                                // revolves too.
                                                put(profileCount, r.profiles.size());
                                                // An axis that is not set comes out as a zeroed
                                                // reference, so the client can test for it without
                                                // another call.
                                                capi::putRef(axis, r.axis);
                                                put(angle, r.angle);
                                                put(op, capi::opCode(r.op));
                                                put(targetCount, r.targets.size());
                                                return static_cast<int>(DK_STATUS_OK);
                                              });
}

DkStatus dk_engine_sweep_info(DkEngine* engine, uint64_t feature, int32_t* profileCount, DkRef* path, int32_t* op,
                              int32_t* targetCount) {
  return capi::onPayload<doc::SweepPayload>(engine, feature, {FeatureKind::sweep},
                                            [&](const doc::SweepPayload& s, DkEngine&) {
                                              put(profileCount, s.profiles.size());
                                              // The path is a single reference and is returned
                                              // whole, while profiles and targets are only counted
                                              // here.
                                              capi::putRef(path, s.path);
                                              put(op, capi::opCode(s.op));
                                              put(targetCount, s.targets.size());
                                              return static_cast<int>(DK_STATUS_OK);
                                            });
}

DkStatus dk_engine_bevel_info(DkEngine* engine, uint64_t feature, uint64_t* body, uint64_t* size, int32_t* edgeCount) {
  // Fillet and chamfer share this query because they share a payload; dk_engine_feature_kind tells
  // which of the two it is.
  return capi::onPayload<doc::BevelPayload>(engine, feature, {FeatureKind::fillet, FeatureKind::chamfer},
                                            [&](const doc::BevelPayload& b, DkEngine&) {
                                              // No body is stored for a bevel. It is taken from
                                              // the first edge, whose anchor is the body, and is
                                              // kNoId when the edge list is empty.
                                              put(body, capi::firstAnchor(b.edges));
                                              put(size, b.size);
                                              put(edgeCount, b.edges.size());
                                              return static_cast<int>(DK_STATUS_OK);
                                            });
}

DkStatus dk_engine_shell_info(DkEngine* engine, uint64_t feature, uint64_t* body, uint64_t* thickness,
                              int32_t* faceCount) {
  return capi::onPayload<doc::ShellPayload>(engine, feature, {FeatureKind::shell},
                                            [&](const doc::ShellPayload& s, DkEngine&) {
                                              // The body is derived from the first face to open,
                                              // so a shell without faces reports kNoId.
                                              put(body, capi::firstAnchor(s.faces));
                                              put(thickness, s.thickness);
                                              put(faceCount, s.faces.size());
                                              return static_cast<int>(DK_STATUS_OK);
                                            });
}

DkStatus dk_engine_thread_info(DkEngine* engine, uint64_t feature, uint64_t* body, uint64_t* pitch, uint64_t* length,
                               uint64_t* offset, int32_t* leftHanded, uint32_t* reversed, uint32_t* faceCount) {
  return capi::onPayload<doc::ThreadPayload>(engine, feature, {FeatureKind::thread},
                                             [&](const doc::ThreadPayload& t, DkEngine&) {
                                               // As with a shell, the body is the anchor of the
                                               // first face. The faces are read through
                                               // dk_engine_feature_face_at, with faceCount as the
                                               // bound.
                                               put(body, capi::firstAnchor(t.faces));
                                               put(pitch, t.pitch);
                                               put(length, t.length);
                                               put(offset, t.offset);
                                               // Handedness and direction are separate flags:
                                               // either can be set without the other.
                                               put(leftHanded, t.leftHanded ? 1 : 0);
                                               put(reversed, t.reversed ? 1u : 0u);
                                               put(faceCount, t.faces.size());
                                               return static_cast<int>(DK_STATUS_OK);
                                             });
}

DkStatus dk_engine_transform_info(DkEngine* engine, uint64_t feature, uint64_t* body, uint64_t* placement) {
  return capi::onPayload<doc::TransformPayload>(
      engine, feature, {FeatureKind::move, FeatureKind::copy}, [&](const doc::TransformPayload& t, DkEngine&) {
        // Only the first body is reported, and no count goes with it, though the payload keeps a
        // list.
        put(body, capi::firstAnchor(t.bodies));
        // The same six-slot layout as dk_engine_plane_info, so a client can read both placements
        // with one routine.
        capi::putSix(placement, t.offsetX, t.offsetY, t.offsetZ, t.rotateX, t.rotateY, t.rotateZ);
        return static_cast<int>(DK_STATUS_OK);
      });
}

DkStatus dk_engine_pattern_info(DkEngine* engine, uint64_t feature, uint32_t* seedCount, uint64_t* count,
                                uint64_t* steps, uint64_t* countV, uint64_t* stepsV, DkRef* axis, uint64_t* angle,
                                int32_t* bodies) {
  return capi::onPayload<doc::PatternPayload>(engine, feature, {FeatureKind::pattern},
                                              [&](const doc::PatternPayload& p, DkEngine&) {
                                                // Seeds are read one by one through
                                                // dk_engine_pattern_seed_at, up to this count.
                                                put(seedCount, p.seeds.size());
                                                put(count, p.count);
                                                // `steps` and `stepsV` each need room for three ids,
                                                // in x, y, z order. They are filled slot by slot, so
                                                // each needs its own null test where put would have
                                                // made it.
                                                if (steps != nullptr) {
                                                  steps[0] = p.stepX;
                                                  steps[1] = p.stepY;
                                                  steps[2] = p.stepZ;
                                                }
                                                put(countV, p.countV);
                                                if (stepsV != nullptr) {
                                                  stepsV[0] = p.stepVX;
                                                  stepsV[1] = p.stepVY;
                                                  stepsV[2] = p.stepVZ;
                                                }
                                                // The axis and angle are written for every pattern,
                                                // along with the steps; an unset axis gives a zeroed
                                                // reference.
                                                capi::putRef(axis, p.axis);
                                                put(angle, p.angle);
                                                put(bodies, p.bodies ? 1 : 0);
                                                return static_cast<int>(DK_STATUS_OK);
                                              });
}

DkStatus dk_engine_mirror_info(DkEngine* engine, uint64_t feature, int32_t* seedCount, DkRef* plane, int32_t* bodies,
                               int32_t* op) {
  return capi::onPayload<doc::MirrorPayload>(engine, feature, {FeatureKind::mirror},
                                             [&](const doc::MirrorPayload& m, DkEngine&) {
                                               // Seeds are read through dk_engine_mirror_seed_at.
                                               // The pattern query does not answer for a mirror, as
                                               // each checks its own kind.
                                               put(seedCount, m.seeds.size());
                                               capi::putRef(plane, m.plane);
                                               put(bodies, m.bodies ? 1 : 0);
                                               // Normalised like the operation of an extrude, so an
                                               // unknown stored value reads as a new body.
                                               put(op, capi::opCode(m.op));
                                               return static_cast<int>(DK_STATUS_OK);
                                             });
}

DkStatus dk_engine_combine_info(DkEngine* engine, uint64_t feature, int32_t* op, int32_t* bodyCount) {
  return capi::onPayload<doc::CombinePayload>(engine, feature, {FeatureKind::combine},
                                              [&](const doc::CombinePayload& c, DkEngine&) {
                                                put(op, capi::opCode(c.op));
                                                // The bodies counted here are the ones
                                                // dk_engine_feature_target_at returns for a combine.
                                                put(bodyCount, c.bodies.size());
                                                return static_cast<int>(DK_STATUS_OK);
                                              });
}

DkStatus dk_engine_remove_info(DkEngine* engine, uint64_t feature, int32_t* bodyCount) {
  return capi::onPayload<doc::RemovePayload>(engine, feature, {FeatureKind::remove},
                                             [&](const doc::RemovePayload& r, DkEngine&) {
                                               // The count is all a removal has to report; the
                                               // bodies come from dk_engine_feature_target_at.
                                               put(bodyCount, r.bodies.size());
                                               return static_cast<int>(DK_STATUS_OK);
                                             });
}

DkStatus dk_engine_import_info(DkEngine* engine, uint64_t feature, char* shape, char* source) {
  return capi::onPayload<doc::ImportPayload>(engine, feature, {FeatureKind::import, FeatureKind::paste},
                                             [&](const doc::ImportPayload& i, DkEngine&) {
                                               // copyId gets the bare pointer without a capacity,
                                               // so the caller must provide room for a whole id;
                                               // null skips it.
                                               if (shape != nullptr) capi::copyId(i.shape, shape);
                                               if (source != nullptr) capi::copyId(i.source, source);
                                               return static_cast<int>(DK_STATUS_OK);
                                             });
}

DkStatus dk_engine_canvas_info(DkEngine* engine, uint64_t feature, char* image, uint64_t* plane, DkRef* face,
                               uint64_t* offsetU, uint64_t* offsetV, uint64_t* angle, uint64_t* width,
                               uint64_t* opacity) {
  return capi::onPayload<doc::CanvasPayload>(engine, feature, {FeatureKind::canvas},
                                             [&](const doc::CanvasPayload& c, DkEngine&) {
                                               if (image != nullptr) capi::copyId(c.image, image);
                                               // A canvas lies on a face or on a plane. When a face
                                               // is set it wins and the plane is reported as kNoId,
                                               // so the client never sees two supports at once.
                                               put(plane, c.face.isSet() ? dulko::kNoId : c.plane);
                                               capi::putRef(face, c.face);
                                               put(offsetU, c.offsetU);
                                               put(offsetV, c.offsetV);
                                               put(angle, c.angle);
                                               // Width and opacity are dimension ids here;
                                               // dk_engine_canvas_frame gives their evaluated
                                               // values.
                                               put(width, c.width);
                                               put(opacity, c.opacity);
                                               return static_cast<int>(DK_STATUS_OK);
                                             });
}

DkStatus dk_engine_import_file(DkEngine* engine, uint64_t feature, char* buffer, size_t capacity, size_t* length) {
  return capi::onPayload<doc::ImportPayload>(
      engine, feature, {FeatureKind::import, FeatureKind::paste},
      [&](const doc::ImportPayload& i, DkEngine& e) { return capi::copyOut(e, i.file, buffer, capacity, length); });
}

DkStatus dk_engine_canvas_file(DkEngine* engine, uint64_t feature, char* buffer, size_t capacity, size_t* length) {
  return capi::onPayload<doc::CanvasPayload>(
      engine, feature, {FeatureKind::canvas},
      [&](const doc::CanvasPayload& c, DkEngine& e) { return capi::copyOut(e, c.file, buffer, capacity, length); });
}

DkStatus dk_engine_canvas_frame(DkEngine* engine, uint64_t feature, double* origin, double* u, double* v,
                                double* normal, double* width, double* opacity) {
  return capi::onPayload<doc::CanvasPayload>(engine, feature, {FeatureKind::canvas},
                                             [&](const doc::CanvasPayload& c, DkEngine& e) {
                                               // onPayload has just found this feature in the same
                                               // document, so the second lookup cannot be null. The
                                               // state is tested before any geometry is asked for,
                                               // so each state that shows nothing gets its own
                                               // advice in the message.
                                               switch (e.document.feature(feature)->state) {
                                                 case doc::FeatureState::suppressed:
                                                   return capi::refuse(e, DK_STATUS_NOT_FOUND,
                                                                       "canvas " + std::to_string(feature) +
                                                                           " is suppressed and shows nowhere; "
                                                                           "unsuppress it first");
                                                 case doc::FeatureState::failed:
                                                 case doc::FeatureState::blocked:
                                                   return capi::refuse(e, DK_STATUS_LOST_REFERENCE,
                                                                       "canvas " + std::to_string(feature) +
                                                                           " did not build; mend what its failure "
                                                                           "names and pump");
                                                 case doc::FeatureState::rolledBack:
                                                   return capi::refuse(e, DK_STATUS_ROLLED_BACK,
                                                                       "canvas " + std::to_string(feature) +
                                                                           " lies past its part's rollback; move "
                                                                           "the rollback after it first");
                                                 default:
                                                   break;
                                               }
                                               // The frame, the width and the opacity are all
                                               // resolved before the first output is written, so a
                                               // refusal at any of the three leaves the caller's
                                               // buffers untouched.
                                               auto frame = e.document.canvasFrame(feature);
                                               if (!frame) return capi::refuse(e, *frame.error);
                                               auto w = e.document.symbols.valueOf(c.width);
                                               if (!w) return capi::refuse(e, *w.error);
                                               auto o = e.document.symbols.valueOf(c.opacity);
                                               if (!o) return capi::refuse(e, *o.error);
                                               capi::putFrame(*frame, origin, u, v, normal);
                                               put(width, w->value);
                                               put(opacity, o->value);
                                               return static_cast<int>(DK_STATUS_OK);
                                             });
}

DkRef dk_engine_feature_profile_at(DkEngine* engine, uint64_t feature, uint32_t index) {
  // Answers for extrudes, revolves and sweeps; any other kind has no profile list and gives a
  // zeroed reference.
  return capi::element<DkRef>(engine, feature,
                              [&](const doc::Feature& f) { return capi::refAt(capi::profilesOf(f), index); });
}

DkRef dk_engine_feature_edge_at(DkEngine* engine, uint64_t feature, uint32_t index) {
  return capi::element<DkRef>(engine, feature, [&](const doc::Feature& f) {
    const auto* b = capi::payloadOf<doc::BevelPayload>(f, {FeatureKind::fillet, FeatureKind::chamfer});
    // The null passed for another kind travels through refAt, so a wrong kind and an index past
    // the end look the same to the caller.
    return capi::refAt(b != nullptr ? &b->edges : nullptr, index);
  });
}

DkRef dk_engine_feature_face_at(DkEngine* engine, uint64_t feature, uint32_t index) {
  return capi::element<DkRef>(engine, feature, [&](const doc::Feature& f) {
    // A shell returns from this branch even when the index is past its end, so the thread test
    // below is reached only by other kinds.
    if (const auto* s = capi::payloadOf<doc::ShellPayload>(f, {FeatureKind::shell}))
      return capi::refAt(&s->faces, index);
    const auto* t = capi::payloadOf<doc::ThreadPayload>(f, {FeatureKind::thread});
    return capi::refAt(t != nullptr ? &t->faces : nullptr, index);
  });
}

uint64_t dk_engine_feature_target_at(DkEngine* engine, uint64_t feature, uint32_t index) {
  // Targets are whole bodies, so the anchor id says all there is and no DkRef is needed.
  return capi::element<uint64_t>(engine, feature,
                                 [&](const doc::Feature& f) { return capi::anchorAt(capi::targetsOf(f), index); });
}

uint64_t dk_engine_pattern_seed_at(DkEngine* engine, uint64_t feature, uint32_t index) {
  return capi::element<uint64_t>(engine, feature, [&](const doc::Feature& f) {
    const auto* p = capi::payloadOf<doc::PatternPayload>(f, {FeatureKind::pattern});
    // A seed is given as an id in the same way whether the pattern repeats bodies or features; the
    // `bodies` flag of dk_engine_pattern_info tells which.
    return capi::anchorAt(p != nullptr ? &p->seeds : nullptr, index);
  });
}

uint64_t dk_engine_mirror_seed_at(DkEngine* engine, uint64_t feature, uint32_t index) {
  return capi::element<uint64_t>(engine, feature, [&](const doc::Feature& f) {
    const auto* m = capi::payloadOf<doc::MirrorPayload>(f, {FeatureKind::mirror});
    // For a mirror, too, the meaning of the id depends on the `bodies` flag, which
    // dk_engine_mirror_info reports.
    return capi::anchorAt(m != nullptr ? &m->seeds : nullptr, index);
  });
}

}  // extern "C"
