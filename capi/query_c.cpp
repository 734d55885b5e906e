// Expression and document queries: symbols, features, bodies, parts, relations, frames and
// references, read without changing anything; and the two view setters (part rollback, sketch
// scope), which change what the next pump builds but are not commands.
#include <algorithm>
#include <string>

#include "capi/query.h"

namespace dulko::capi {

namespace {

// Answers C callers' questions about the document: each call runs a small lambda under
// guardedQuery or guardedValue. Calls that return a status look the object up first, refuse an
// unknown id with a message that says where good ids come from, and hand results back through put,
// putFrame or copyOut. Lists are read with a count call and an at call, where an index past the
// end gives 0. Parameters are listed from a cache kept in the engine, and bodies from what the
// last pump stored. The two setters clear the last error, let the document decide, and add to the
// transcript only on success.
const doc::Feature* featureOf(const DkEngine& engine, std::uint64_t id) { return engine.document.feature(id); }

// These hints are the last argument of noSuch and notFound, so a not-found message also names the
// calls that hand out usable ids.
constexpr const char* kFeatureIds = "take feature ids from dk_engine_feature_at or a submit's events";
constexpr const char* kSymbolIds = "take parameter ids from dk_engine_parameter_at or dk_engine_find";
constexpr const char* kPartIds = "take part ids from dk_engine_part_at";
constexpr const char* kRelationIds = "take relation ids from dk_engine_relation_at";
constexpr const char* kPlaneIds =
    "take a part's origin planes from dk_engine_part_info, datum planes from dk_engine_feature_at";
constexpr const char* kSketchIds = "take sketch ids from dk_engine_feature_at or a submit's events";

// Builds an Error instead of returning a status, because the lookups passed to frameQuery return a
// Result; frameQuery turns the error into a status afterwards.
dulko::Error notFound(const char* what, std::uint64_t id, const char* wayOut) {
  return dulko::makeError(dulko::ErrorCode::NotFound, noSuch(what, id, wayOut));
}

// The parameter ids, walked again only when the symbols may have changed.
const std::vector<Id>& parameterIds(DkEngine& engine) {
  const doc::Document& document = engine.document;
  const expr::SymbolTable& symbols = document.symbols;
  ParameterList& list = engine.parameters;
  // The stored list is reused only when all five stamps still match. Code that adds, removes or
  // replaces symbols must move at least one of them (generation, nextSerial, historyCursor, table
  // size or nextId), or callers go on reading the old ids.
  if (!list.filled || list.generation != engine.generation || list.serial != document.nextSerial ||
      list.cursor != document.historyCursor || list.symbols != symbols.size() || list.nextId != document.nextId) {
    list.ids.clear();
    for (std::uint64_t id : symbols.ids()) {
      const expr::Symbol* symbol = symbols.find(id);
      // The table also holds symbols of other kinds, so the list can be shorter than the table.
      if (symbol != nullptr && symbol->kind == expr::SymbolKind::Parameter) list.ids.push_back(id);
    }
    // The stamps are written after the walk, so a walk cut short by an exception leaves stamps
    // that still differ from the document, and the next call walks again.
    list.filled = true;
    list.generation = engine.generation;
    list.serial = document.nextSerial;
    list.cursor = document.historyCursor;
    // This is the size of the whole table, not of the filtered list, so that adding a symbol of
    // another kind also triggers a new walk.
    list.symbols = symbols.size();
    list.nextId = document.nextId;
  }
  // The reference points into the engine, and a later call may refill the same vector; read it at
  // once rather than keeping it.
  return list.ids;
}

expr::Unit unitFor(std::uint32_t unit) {
  // A unit number above DK_UNIT_ANGLE is taken as a length instead of being refused, so the cast
  // only sees numbers up to that bound.
  return unit <= DK_UNIT_ANGLE ? static_cast<expr::Unit>(unit) : expr::Unit::Length;
}

// A text member of a feature, copied out.
template <class Member>
int featureText(DkEngine* engine, std::uint64_t id, char* buffer, std::size_t capacity, std::size_t* length,
                Member member, const char* what, const char* call = __builtin_FUNCTION()) noexcept {
  // A default argument is evaluated where the call is written, so `call` holds the name of the dk_
  // function that used this helper, and guardedQuery gets that name rather than featureText.
  return guardedQuery(
      engine,
      [&](DkEngine& e) {
        const doc::Feature* f = featureOf(e, id);
        // `what` is only the noun of the message. A body query passes "body", yet its id is looked
        // up among the features like the others.
        if (f == nullptr) return refuse(e, DK_STATUS_NOT_FOUND, noSuch(what, id, kFeatureIds));
        return copyOut(e, f->*member, buffer, capacity, length);
      },
      call);
}

// Shared path of the part, plane and sketch frame calls. The lookup receives the document and
// returns either a frame or an error, so each caller decides which ids count as not found and
// which errors come from computing the frame.
template <class Lookup>
int frameQuery(DkEngine* engine, double* origin, double* u, double* v, double* normal, Lookup&& lookup,
               const char* call = __builtin_FUNCTION()) noexcept {
  return guardedQuery(
      engine,
      [&](DkEngine& e) {
        Result<Frame, Error> frame = lookup(e.document);
        // A refusal returns before putFrame, so the caller's four arrays keep what they held.
        if (!frame) return refuse(e, *frame.error);
        putFrame(*frame, origin, u, v, normal);
        return static_cast<int>(DK_STATUS_OK);
      },
      call);
}

// A setter of the view: clears the last error, stores a refusal's message.
int viewSetting(DkEngine& engine, const Result<Done, Error>& done) {
  if (done) return DK_STATUS_OK;
  // The message is stored before the status goes back, so a caller that sees a failure finds the
  // text of this refusal in lastError.
  engine.lastError = done.error->message;
  return statusFor(*done.error);
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

namespace capi = dulko::capi;
namespace doc = dulko::doc;
using capi::guardedQuery;
using capi::guardedValue;
using capi::put;

// --- Expressions and parameters ---

DkStatus dk_engine_expression_text(DkEngine* engine, uint64_t symbol, char* buffer, size_t capacity, size_t* length) {
  return guardedQuery(engine, [&](DkEngine& e) {
    // The id is checked before the definition is rendered, so an unknown one gets a message with a
    // way out. Dimensions are accepted here as well as parameters.
    if (e.document.symbols.find(symbol) == nullptr) {
      return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("parameter or dimension", symbol, capi::kSymbolIds));
    }
    return capi::copyOut(e, e.document.symbols.renderDefinition(symbol), buffer, capacity, length);
  });
}

DkStatus dk_engine_name(DkEngine* engine, uint64_t symbol, char* buffer, size_t capacity, size_t* length) {
  return guardedQuery(engine, [&](DkEngine& e) {
    if (e.document.symbols.find(symbol) == nullptr) {
      return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("parameter or dimension", symbol, capi::kSymbolIds));
    }
    return capi::copyOut(e, e.document.symbols.nameOf(symbol), buffer, capacity, length);
  });
}

DkStatus dk_engine_value(DkEngine* engine, uint64_t symbol, double* value, uint32_t* unit) {
  return guardedQuery(engine, [&](DkEngine& e) {
    if (e.document.symbols.find(symbol) == nullptr) {
      // An unknown id answers DK_STATUS_EXPR_UNKNOWN_NAME here, while the text and name calls
      // answer DK_STATUS_NOT_FOUND for the same case; callers that branch on the status need to
      // know both.
      return capi::refuse(e, DK_STATUS_EXPR_UNKNOWN_NAME,
                          capi::noSuch("parameter or dimension", symbol, capi::kSymbolIds));
    }
    auto quantity = e.document.symbols.valueOf(symbol);
    // A known symbol can still fail to evaluate. The evaluation's own error is then returned, and
    // neither value nor unit is written.
    if (!quantity) return capi::refuse(e, *quantity.error);
    const dulko::expr::Symbol* s = e.document.symbols.find(symbol);
    const auto declared = s != nullptr ? static_cast<std::uint32_t>(s->unit) : std::uint32_t{DK_UNIT_LENGTH};
    put(value, quantity->value);
    // A stored unit above DK_UNIT_ANGLE is reported as a length, matching how unitFor reads such a
    // number on the way in.
    put(unit, declared <= DK_UNIT_ANGLE ? declared : std::uint32_t{DK_UNIT_LENGTH});
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_evaluate(DkEngine* engine, const char* expression, uint32_t unit, double* value) {
  return guardedQuery(engine, [&](DkEngine& e) {
    if (expression == nullptr) {
      return capi::refuse(e, DK_STATUS_INVALID_ARGUMENT, capi::missing("dk_engine_evaluate", "an expression text"));
    }
    // The unit goes through unitFor, so an unknown unit number evaluates the text as a length and
    // is not an error.
    auto quantity = e.document.symbols.evaluateText(expression, capi::unitFor(unit));
    if (!quantity) return capi::refuse(e, *quantity.error);
    put(value, quantity->value);
    return static_cast<int>(DK_STATUS_OK);
  });
}

uint64_t dk_engine_find(DkEngine* engine, const char* name) {
  // A null name and an unknown name both give 0, the value that stands for no symbol throughout
  // these calls.
  if (name == nullptr) return 0;
  return guardedValue<uint64_t>(engine, 0, [&](DkEngine& e) {
    // The kind of the symbol is not tested, so the id may belong to something other than a
    // parameter; ScriptBuilder checks it with isParameter before using it as one.
    const dulko::expr::Symbol* s = e.document.symbols.findByName(name);
    return s != nullptr ? s->id : 0;
  });
}

uint32_t dk_engine_parameter_count(DkEngine* engine) {
  // Count and at share the cached list, so a loop over all parameters walks the symbol table at
  // most once as long as nothing changes in between.
  return guardedValue<uint32_t>(engine, 0,
                                [](DkEngine& e) { return static_cast<uint32_t>(capi::parameterIds(e).size()); });
}

uint64_t dk_engine_parameter_at(DkEngine* engine, uint32_t index) {
  return guardedValue<uint64_t>(engine, 0, [&](DkEngine& e) -> uint64_t {
    const auto& ids = capi::parameterIds(e);
    return index < ids.size() ? ids[index] : 0;
  });
}

// --- Features and bodies ---

uint32_t dk_engine_feature_count(DkEngine* engine) {
  return guardedValue<uint32_t>(engine, 0,
                                [](DkEngine& e) { return static_cast<uint32_t>(e.document.features.size()); });
}

uint64_t dk_engine_feature_at(DkEngine* engine, uint32_t index) {
  return guardedValue<uint64_t>(engine, 0, [&](DkEngine& e) -> uint64_t {
    // The index is only a position in the list as it stands now; the id is what the other calls
    // take.
    return index < e.document.features.size() ? e.document.features[index].id : 0;
  });
}

DkStatus dk_engine_feature_kind(DkEngine* engine, uint64_t feature, int32_t* kind) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Feature* f = capi::featureOf(e, feature);
    if (f == nullptr) return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("feature", feature, capi::kFeatureIds));
    // Public kinds are numbered one higher than the internal enum: internal 0 is reported as 1,
    // internal 4 as 5. The DK_FEATURE_ constants that callers compare with must keep that offset
    // when a kind is added.
    put(kind, static_cast<int32_t>(f->kind) + 1);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_feature_state(DkEngine* engine, uint64_t feature, int32_t* state) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Feature* f = capi::featureOf(e, feature);
    if (f == nullptr) return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("feature", feature, capi::kFeatureIds));
    const auto s = static_cast<int32_t>(f->state);
    // States are passed on without an offset, unlike kinds. One at or beyond kFeatureStateCount is
    // reported as DK_FEATURE_STATE_OK.
    put(state, s < doc::kFeatureStateCount ? s : DK_FEATURE_STATE_OK);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_feature_failure(DkEngine* engine, uint64_t feature, char* buffer, size_t capacity, size_t* length) {
  return capi::featureText(engine, feature, buffer, capacity, length, &doc::Feature::failure, "feature");
}

DkStatus dk_engine_feature_name(DkEngine* engine, uint64_t feature, char* buffer, size_t capacity, size_t* length) {
  return capi::featureText(engine, feature, buffer, capacity, length, &doc::Feature::label, "feature");
}

DkStatus dk_engine_feature_part(DkEngine* engine, uint64_t feature, uint64_t* part) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Feature* f = capi::featureOf(e, feature);
    if (f == nullptr) return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("feature", feature, capi::kFeatureIds));
    put(part, f->part);
    return static_cast<int>(DK_STATUS_OK);
  });
}

uint32_t dk_engine_body_count(DkEngine* engine) {
  // Bodies are counted from the engine's lastPumpBodies and not from the document's features, so
  // the answer can lag behind edits the document already holds.
  return guardedValue<uint32_t>(engine, 0, [](DkEngine& e) { return static_cast<uint32_t>(e.lastPumpBodies.size()); });
}

uint64_t dk_engine_body_at(DkEngine* engine, uint32_t index) {
  return guardedValue<uint64_t>(engine, 0, [&](DkEngine& e) -> uint64_t {
    return index < e.lastPumpBodies.size() ? e.lastPumpBodies[index] : 0;
  });
}

DkStatus dk_engine_body_name(DkEngine* engine, uint64_t body, char* buffer, size_t capacity, size_t* length) {
  // A body is addressed by a feature id. Any feature in the document answers here, whether or not
  // dk_engine_body_at lists it.
  return capi::featureText(engine, body, buffer, capacity, length, &doc::Feature::bodyName, "body");
}

DkStatus dk_engine_body_material(DkEngine* engine, uint64_t body, uint32_t* rgb, char* buffer, size_t capacity,
                                 size_t* length) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Feature* f = capi::featureOf(e, body);
    if (f == nullptr) return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("body", body, capi::kFeatureIds));
    // The colour is written before the name is copied, so it is delivered whatever status the copy
    // ends with.
    put(rgb, f->materialRgb);
    return capi::copyOut(e, f->materialName, buffer, capacity, length);
  });
}

// --- Parts ---

uint32_t dk_engine_part_count(DkEngine* engine) {
  return guardedValue<uint32_t>(engine, 0, [](DkEngine& e) { return static_cast<uint32_t>(e.document.parts.size()); });
}

uint64_t dk_engine_part_at(DkEngine* engine, uint32_t index) {
  return guardedValue<uint64_t>(engine, 0, [&](DkEngine& e) -> uint64_t {
    return index < e.document.parts.size() ? e.document.parts[index].id : 0;
  });
}

uint64_t dk_engine_active_part(DkEngine* engine) {
  return guardedValue<uint64_t>(engine, 0, [](DkEngine& e) { return e.document.activePart; });
}

DkStatus dk_engine_part_info(DkEngine* engine, uint64_t part, int32_t* active, uint64_t* planes, uint64_t* frame) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Part* p = e.document.part(part);
    if (p == nullptr) return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("part", part, capi::kPartIds));
    put(active, p->id == e.document.activePart ? 1 : 0);
    // A caller may pass null for either array it does not want. Otherwise `planes` must have room
    // for three ids, in the order XY, XZ, YZ.
    if (planes != nullptr) {
      planes[0] = p->planeXY;
      planes[1] = p->planeXZ;
      planes[2] = p->planeYZ;
    }
    if (frame != nullptr) {
      // `frame` must have room for six ids: the offsets along X, Y and Z first, then the rotations
      // about X, Y and Z.
      const uint64_t ids[6] = {p->offsetX, p->offsetY, p->offsetZ, p->rotateX, p->rotateY, p->rotateZ};
      std::copy(ids, ids + 6, frame);
    }
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_part_name(DkEngine* engine, uint64_t part, char* buffer, size_t capacity, size_t* length) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Part* p = e.document.part(part);
    if (p == nullptr) return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("part", part, capi::kPartIds));
    return capi::copyOut(e, p->name, buffer, capacity, length);
  });
}

DkStatus dk_engine_part_frame(DkEngine* engine, uint64_t part, double* origin, double* u, double* v, double* normal) {
  // An unknown part is not found rather than a lost reference.
  return capi::frameQuery(engine, origin, u, v, normal,
                          [&](const doc::Document& d) -> dulko::Result<dulko::Frame, dulko::Error> {
                            if (d.part(part) == nullptr) return capi::notFound("part", part, capi::kPartIds);
                            // A part that exists can still fail to yield a frame; partFrame's own
                            // error is then passed on by frameQuery.
                            return d.partFrame(part);
                          });
}

uint64_t dk_engine_part_relation(DkEngine* engine, uint64_t part) {
  return guardedValue<uint64_t>(engine, 0, [&](DkEngine& e) -> uint64_t {
    // A part that no relation places gives 0, the same answer as for an unknown part.
    const doc::Relation* r = e.document.relationPlacing(part);
    return r != nullptr ? r->id : 0;
  });
}

DkStatus dk_engine_part_rollback(DkEngine* engine, uint64_t part, uint64_t* feature) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Part* p = e.document.part(part);
    if (p == nullptr) return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("part", part, capi::kPartIds));
    // The stored id is returned as it is; 0 is the value that dk_engine_set_part_rollback takes
    // for rolling nothing back.
    put(feature, p->rollback);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_set_part_rollback(DkEngine* engine, uint64_t part, uint64_t feature) {
  return guardedQuery(engine, [&](DkEngine& e) {
    // The old error is cleared before any check, so after a success no message from an earlier
    // call remains.
    e.lastError.clear();
    if (e.document.part(part) == nullptr) {
      return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("part", part, capi::kPartIds));
    }
    // 0 skips the lookup because it means "roll nothing back". For other ids only existence is
    // tested here, and setPartRollback may still refuse the pair.
    if (feature != 0 && e.document.feature(feature) == nullptr) {
      return capi::refuse(e, DK_STATUS_NOT_FOUND,
                          capi::noSuch("feature", feature,
                                       "take feature ids from dk_engine_feature_at, or pass 0 to roll nothing back"));
    }
    const int status = capi::viewSetting(e, e.document.setPartRollback(part, feature));
    // Recorded only after the document accepted the change and only when a transcript is being
    // kept, so a refused rollback leaves no entry.
    if (status == DK_STATUS_OK && e.transcript) e.transcript->recordRollback(part, feature);
    return status;
  });
}

// --- Relations ---

uint32_t dk_engine_relation_count(DkEngine* engine) {
  return guardedValue<uint32_t>(engine, 0,
                                [](DkEngine& e) { return static_cast<uint32_t>(e.document.relations.size()); });
}

uint64_t dk_engine_relation_at(DkEngine* engine, uint32_t index) {
  return guardedValue<uint64_t>(engine, 0, [&](DkEngine& e) -> uint64_t {
    return index < e.document.relations.size() ? e.document.relations[index].id : 0;
  });
}

DkStatus dk_engine_relation_info(DkEngine* engine, uint64_t relation, uint64_t* movedBody, uint32_t* movedFace,
                                 uint64_t* fixedBody, uint32_t* fixedFace, uint64_t* movedPart, uint64_t* fixedPart,
                                 int32_t* flipped, uint64_t* offset) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Relation* r = e.document.relation(relation);
    if (r == nullptr) {
      return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("relation", relation, capi::kRelationIds));
    }
    // The parts are worked out from the two anchored faces at the time of the call, while the
    // bodies and face indices are read straight from the relation.
    const uint64_t moved = e.document.partOfAnchor(r->moved);
    const uint64_t fixed = e.document.partOfAnchor(r->fixed);
    put(movedBody, r->moved.anchor);
    put(movedFace, r->moved.selectorIndex);
    put(fixedBody, r->fixed.anchor);
    put(fixedFace, r->fixed.selectorIndex);
    put(movedPart, moved);
    put(fixedPart, fixed);
    put(flipped, r->flipped ? 1 : 0);
    put(offset, r->offset);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_relation_state(DkEngine* engine, uint64_t relation, int32_t* state) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Relation* r = e.document.relation(relation);
    if (r == nullptr) {
      return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("relation", relation, capi::kRelationIds));
    }
    // Suppressed is tested first: a relation that is both suppressed and failed reports
    // suppressed.
    put(state, r->suppressed ? DK_RELATION_STATE_SUPPRESSED
                              : (r->failed ? DK_RELATION_STATE_FAILED : DK_RELATION_STATE_OK));
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_relation_failure(DkEngine* engine, uint64_t relation, char* buffer, size_t capacity,
                                    size_t* length) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Relation* r = e.document.relation(relation);
    if (r == nullptr) {
      return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("relation", relation, capi::kRelationIds));
    }
    // The text is copied without looking at the state, so read dk_engine_relation_state to learn
    // whether the relation is failed at present.
    return capi::copyOut(e, r->failure, buffer, capacity, length);
  });
}

// --- Frames, hosts, references and scope ---

DkStatus dk_engine_plane_frame(DkEngine* engine, uint64_t plane, double* origin, double* u, double* v, double* normal) {
  // A plane that is neither an origin plane nor a datum plane is not found rather than lost.
  return capi::frameQuery(
      engine, origin, u, v, normal, [&](const doc::Document& d) -> dulko::Result<dulko::Frame, dulko::Error> {
        const doc::Feature* f = d.feature(plane);
        // An origin plane passes because a part owns it, even where `f` is null; a datum plane
        // passes by its feature kind. Both tests have to fail before the id is refused.
        if (d.partOwningPlane(plane) == nullptr && (f == nullptr || f->kind != doc::FeatureKind::plane)) {
          return capi::notFound("plane", plane, capi::kPlaneIds);
        }
        return d.planeFrame(plane);
      });
}

DkStatus dk_engine_sketch_frame(DkEngine* engine, uint64_t sketch, double* origin, double* u, double* v,
                                double* normal) {
  return capi::frameQuery(engine, origin, u, v, normal,
                          [&](const doc::Document& d) -> dulko::Result<dulko::Frame, dulko::Error> {
                            const doc::Feature* f = d.feature(sketch);
                            // A feature that exists but carries no sketch is answered like an
                            // unknown id, so sketchFrame is only asked about real sketches.
                            if (f == nullptr || f->sketch() == nullptr) {
                              return capi::notFound("sketch", sketch, capi::kSketchIds);
                            }
                            return d.sketchFrame(sketch);
                          });
}

DkStatus dk_engine_sketch_face(DkEngine* engine, uint64_t sketch, uint64_t* body, uint32_t* face) {
  return guardedQuery(engine, [&](DkEngine& e) {
    const doc::Feature* f = capi::featureOf(e, sketch);
    const doc::Sketch* s = f != nullptr ? f->sketch() : nullptr;
    if (s == nullptr) return capi::refuse(e, DK_STATUS_NOT_FOUND, capi::noSuch("sketch", sketch, capi::kFeatureIds));
    // A sketch that is not on a face is no error: body and face both come back as 0. Face 0 can
    // also be a real index, so test the body to tell the two cases apart.
    const bool onFace = s->face.isSet();
    put(body, onFace ? s->face.anchor : 0);
    put(face, onFace ? s->face.selectorIndex : 0u);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_resolve(DkEngine* engine, DkRef ref, uint64_t* id) {
  return guardedQuery(engine, [&](DkEngine& e) {
    // The range is checked before refFor converts the reference. The test relies on the kinds
    // lying between DK_REF_PLANE and DK_REF_SKETCH_ENTITY, so a new kind outside those bounds is
    // refused here until they move.
    if (ref.kind < DK_REF_PLANE || ref.kind > DK_REF_SKETCH_ENTITY) {
      return capi::refuse(e, DK_STATUS_LOST_REFERENCE,
                          "reference kind " + std::to_string(ref.kind) +
                              " is none — make the reference with dk_ref_plane, dk_ref_sketch_profile, "
                              "dk_ref_sketch_entity, dk_ref_body_face or dk_ref_body_edge");
    }
    auto resolved = e.document.resolve(capi::refFor(ref));
    if (!resolved) return capi::refuse(e, *resolved.error);
    put(id, resolved->id);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_set_sketch_scope(DkEngine* engine, uint64_t sketch) {
  return guardedQuery(engine, [&](DkEngine& e) {
    e.lastError.clear();
    // 0 leaves the scope and needs no lookup. For other ids this tests only that the feature
    // exists, not that it is a sketch, before setSketchScope decides.
    if (sketch != 0 && e.document.feature(sketch) == nullptr) {
      return capi::refuse(
          e, DK_STATUS_NOT_FOUND,
          capi::noSuch("sketch", sketch,
                       "take sketch ids from dk_engine_feature_at or a submit's events, or pass 0 to leave the scope"));
    }
    const int status = capi::viewSetting(e, e.document.setSketchScope(sketch));
    // As with the rollback, only an accepted scope reaches the transcript.
    if (status == DK_STATUS_OK && e.transcript) e.transcript->recordSketchScope(sketch);
    return status;
  });
}

DkStatus dk_engine_sketch_scope(DkEngine* engine, uint64_t* sketch) {
  return guardedQuery(engine, [&](DkEngine& e) {
    put(sketch, e.document.sketchScope);
    return static_cast<int>(DK_STATUS_OK);
  });
}

}  // extern "C"
