// Submit with its two locks and the preparation of a pasted body, the events of an applied
// command, command groups, undo and redo.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "capi/engine.h"
#include "core/sha256.h"
#include "geom/exchange.h"
#include "geom/transform.h"

namespace dulko::capi {

namespace {

using doc::CommandKind;

// Carries edits from the C interface into the document and turns each outcome into a status,
// transcript lines and events. A submit meets the agent lock, the rollback lock and the name check
// in that order, then a paste gets its asset, and only then does the document apply the command.
// The first refusal ends the call. Undo and redo pass the same two locks through one shared
// routine. The transcript, the last error and the event list belong to the engine, and every call
// here updates them only after the document has answered or a check has refused.
constexpr const char* kAgentLock =
    "the document is in AI mode: an agent session owns it and manual edits are refused — switch back to manual "
    "mode to edit by hand";
constexpr const char* kControlCharacters = "a name cannot hold control characters";

// A script session is the one way past the lock in AI mode; in other modes this is false whatever
// the session.
bool agentLocked(const DkEngine& engine) {
  return engine.document.mode == doc::DocumentMode::ai && !engine.scriptSession;
}

// A refused command goes into the transcript with its status, so that a replay checks the refusal.
int refuseRecorded(DkEngine& engine, const doc::Command& command, int status) {
  // Writes no error text, so the caller must have set the last error before. The status comes back
  // unchanged, which lets a caller return this call directly.
  if (engine.transcript) engine.transcript->recordCommand(command, dk_status_name(status));
  return status;
}

// Names and file labels end up in files, scripts and reports, where a control byte would break
// the line it sits on.
bool holdsControlCharacters(const doc::Command& command) {
  const std::string* text = nullptr;
  switch (command.kind) {
    case CommandKind::RenamePart:
    case CommandKind::RenameBody:
    case CommandKind::RenameFeature:
    case CommandKind::SetBodyMaterial: text = &command.name; break;
    case CommandKind::CreateImport:
    case CommandKind::CreateCanvas: text = &command.fileName; break;
    // Leaving here for other kinds is what keeps `text` from being null in the loop below.
    default: return false;
  }
  for (char c : *text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would read as -61 and count as below 32. As
    // unsigned it is 195 and passes, so accented names are accepted.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return true;
  }
  return false;
}

// Whether the feature makes a body of its own, one a paste may copy.
bool makesOwnBody(const doc::Feature& feature) {
  // The branch is picked at compile time by payload type. A payload type not named here falls to
  // the last branch and cannot be pasted until it is added.
  return std::visit(
      [&](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, doc::ExtrudePayload> || std::is_same_v<T, doc::RevolvePayload> ||
                      std::is_same_v<T, doc::CombinePayload> || std::is_same_v<T, doc::ImportPayload> ||
                      std::is_same_v<T, doc::SweepPayload>) {
          return true;
        } else if constexpr (std::is_same_v<T, doc::TransformPayload>) {
          // The payload type alone does not decide here: other feature kinds can carry it, and
          // only a copy counts as a new body.
          return feature.kind == doc::FeatureKind::copy;
        } else if constexpr (std::is_same_v<T, doc::PatternPayload> || std::is_same_v<T, doc::MirrorPayload>) {
          // A pattern or mirror counts only when its flag says that it works on whole bodies.
          return payload.bodies;
        } else {
          return false;
        }
      },
      feature.payload);
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The frame that takes world coordinates into the axes of `f`.
Frame inverseOf(const Frame& f) {
  // The rotation's columns are the rows of the frame's rotation.
  const double* rows[3] = {f.u, f.v, f.normal};
  // Holds only for axes that are perpendicular and of unit length, where the transpose of a
  // rotation is its inverse. Take origin (10,0,0), u (0,1,0), v (-1,0,0) and normal (0,0,1): the
  // inverse has origin (0,10,0), u (0,-1,0) and v (1,0,0), so the world point (10,5,0) becomes
  // (5,0,0), five along u.
  Frame inverse;
  for (int i = 0; i < 3; ++i) {
    inverse.u[i] = rows[i][0];
    inverse.v[i] = rows[i][1];
    inverse.normal[i] = rows[i][2];
    // The origin has to be turned into the frame's axes before it is negated; plain -origin would
    // be right only for a frame that is not rotated.
    inverse.origin[i] = -dot(f.origin, rows[i]);
  }
  return inverse;
}

// Stores the pasted body, as the last pump left it and in the active part's own axes, as BREP
// text under its digest, and names that asset in the command. 0, or the status of the refusal.
int preparePaste(DkEngine& engine, doc::Command& command) {
  // Each refusal below sets the last error and returns before the command is touched, so a refused
  // paste is recorded with the asset field it was submitted with.
  const doc::Feature* feature = engine.document.feature(command.subject);
  if (feature == nullptr) return refuse(engine, DK_STATUS_NOT_FOUND, "no such body");
  const std::string& name = feature->displayName();
  if (!makesOwnBody(*feature)) return refuse(engine, DK_STATUS_WRONG_FEATURE_KIND, "'" + name + "' is not a body");
  geom::ShapePtr shape = engine.cache.bodyShape(feature->id);
  if (!shape) {
    return refuse(engine, DK_STATUS_NOT_FOUND,
                  "'" + name + "' has no body as of the last pump — pump first, and paste a body that stands");
  }
  auto frame = engine.document.partFrame(engine.document.activePart);
  if (!frame) return refuse(engine, *frame.error);
  auto moved = geom::transform(shape, inverseOf(*frame), true, nullptr);
  if (!moved) return refuse(engine, *moved.error);
  auto text = geom::writeBrep(*moved);
  if (!text) return refuse(engine, *text.error);
  // The digest must be taken before the text is moved into the asset store on the next line, and
  // it is itself moved into the command only after the store has used it.
  std::string digest = sha256Hex(text->data(), text->size());
  engine.assets.add(digest, std::move(*text));
  command.asset = std::move(digest);
  return DK_STATUS_OK;
}

// The event that tells what kind of change an applied command made, after its applied event.
void pushKindEvents(DkEngine& engine, CommandKind kind, std::uint64_t seq, Id id) {
  // A kind without a case of its own ends in the default and is announced only as a general
  // change. Renaming a body, setting its material, importing and pasting go that way.
  switch (kind) {
    case CommandKind::CreateDimension:
    case CommandKind::SetDimensionExpression:
    case CommandKind::DeleteDimension: return engine.push(DK_EVENT_DIMENSION, seq, id);
    case CommandKind::CreateSketch:
    case CommandKind::CreateExtrude:
    case CommandKind::CreatePlane:
    case CommandKind::CreateRevolve:
    case CommandKind::CreateSketchOnFace:
    case CommandKind::CreateSweep:
    case CommandKind::CreatePlaneAlongPath: return engine.push(DK_EVENT_FEATURE_ADDED, seq, id);
    case CommandKind::DeleteFeature:
      engine.push(DK_EVENT_FEATURE_REMOVED, seq, id);
      // The delete failed the features that referred to it.
      for (const doc::Feature& feature : engine.document.features) {
        // The test is on the state alone, so a feature that had failed before this delete is
        // announced again.
        if (feature.state == doc::FeatureState::failed) engine.push(DK_EVENT_FEATURE_CHANGED, seq, feature.id);
      }
      return;
    case CommandKind::SketchAddPoint:
    case CommandKind::SketchAddLine:
    case CommandKind::SketchAddArc:
    case CommandKind::SketchAddCircle:
    case CommandKind::SketchAddCircleFree:
    case CommandKind::SketchAddRectangle:
    case CommandKind::SketchAddConstraint:
    case CommandKind::SketchAddDimension:
    case CommandKind::SketchSetPositions:
    case CommandKind::SetFeatureSuppressed:
    case CommandKind::SetSketchPlane:
    case CommandKind::SetSketchFace:
    case CommandKind::SketchAddPolygon:
    case CommandKind::SketchAddSlot:
    case CommandKind::SketchAddSlotFree:
    case CommandKind::SketchProject:
    case CommandKind::SketchPatternGrid:
    case CommandKind::SketchPatternRing:
    case CommandKind::SketchOffset:
    case CommandKind::SketchAddCubic:
    case CommandKind::SketchAddText:
    case CommandKind::SketchSetText: return engine.push(DK_EVENT_FEATURE_CHANGED, seq, id);
    case CommandKind::CreatePart:
    case CommandKind::RenamePart:
    case CommandKind::DeletePart:
    case CommandKind::ActivatePart:
    case CommandKind::SetPartFrame: return engine.push(DK_EVENT_PARTS, seq, id);
    case CommandKind::DuplicatePart:
      // Here `id` is the new part. A copy with three features gives three added events and then
      // one parts event, so the features are announced before the part list.
      for (const doc::Feature& feature : engine.document.features) {
        if (feature.part == id) engine.push(DK_EVENT_FEATURE_ADDED, seq, feature.id);
      }
      return engine.push(DK_EVENT_PARTS, seq, id);
    case CommandKind::CreateMate:
    case CommandKind::DeleteRelation:
    case CommandKind::SetRelationSuppressed:
    case CommandKind::SetRelationOffset: return engine.push(DK_EVENT_RELATION, seq, id);
    default: return engine.push(DK_EVENT_CHANGED, seq, id);
  }
}

// Undo and redo share every step but the document's call and the status of an empty stack.
int step(DkEngine* engine, bool forward) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  // Read before the clear and declared outside the try, because the catch block hands it to
  // `told`.
  const std::uint64_t writes = engine->lastError.writes();
  try {
    engine->lastError.clear();
    if (agentLocked(*engine)) return refuse(*engine, DK_STATUS_DOCUMENT_LOCKED, kAgentLock);
    // There is no command to pass, so the exception for activating a part cannot apply. The
    // message is already set when this returns true.
    if (refusedAsRolledBack(*engine, nullptr)) return DK_STATUS_ROLLED_BACK;
    doc::Document& document = engine->document;
    // With a group open the document refuses, with its own words.
    if (!document.groupOpen && (forward ? document.redoDepth() : document.undoDepth()) == 0) {
      return forward ? refuse(*engine, DK_STATUS_NOTHING_TO_REDO,
                              "there is nothing to redo: every step undone has been redone, or an edit since "
                              "dropped them")
                     : refuse(*engine, DK_STATUS_NOTHING_TO_UNDO,
                              "there is nothing to undo: no edit has been made since the document was created or "
                              "loaded");
    }
    auto done = forward ? document.redo() : document.undo();
    if (!done) return refuse(*engine, *done.error);
    // Only a step that succeeded is recorded; a refused undo or redo leaves no line, unlike a
    // refused command.
    if (engine->transcript) {
      if (forward) {
        engine->transcript->recordRedo();
      } else {
        engine->transcript->recordUndo();
      }
    }
    engine->push(DK_EVENT_HISTORY, 0, 0);
    return DK_STATUS_OK;
  } catch (...) {
    return told(*engine, writes, DK_STATUS_INTERNAL, forward ? "dk_engine_redo" : "dk_engine_undo");
  }
}

}  // namespace

// Looks only at the active part's marker. On true it has replaced the last error and the caller
// supplies the status; on false the last error is left alone.
bool refusedAsRolledBack(DkEngine& engine, const doc::Command* command) {
  const doc::Document& document = engine.document;
  const Id marker = document.partRollback(document.activePart);
  if (marker == kNoId) return false;
  // Activating a part stays possible, since otherwise a rolled-back active part would block the
  // switch to another part.
  if (command != nullptr && command->kind == CommandKind::ActivatePart) return false;
  const doc::Part* part = document.part(document.activePart);
  const doc::Feature* feature = document.feature(marker);
  engine.lastError = "part '" + (part != nullptr ? part->name : std::string("?")) + "' is rolled back before '" +
                     (feature != nullptr ? feature->name : std::string("?")) +
                     "' — clear the rollback marker before editing";
  return true;
}

// Searches from the newest event back. The kind has to be tested as well, because one submit
// pushes several events under the same number. The result points into the event itself and is
// valid only while that event is; null means that no applied event has this number.
const std::vector<Id>* allocatedFor(const DkEngine& engine, std::uint64_t seq) noexcept {
  for (auto it = engine.events.rbegin(); it != engine.events.rend(); ++it) {
    if ((*it)->kind == DK_EVENT_APPLIED && (*it)->seq == seq) return &(*it)->allocated;
  }
  return nullptr;
}

}  // namespace dulko::capi

extern "C" {

DkStatus dk_engine_submit(DkEngine* engine, DkCommand* command, DkSubmitResult* out) {
  using namespace dulko::capi;
  // The engine owns the command from here on, whatever happens.
  std::unique_ptr<DkCommand> owned(command);
  if (command == nullptr) {
    return refuseNull(engine, "dk_engine_submit", "a command; build one with a dk_cmd_ constructor");
  }
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    engine->lastError.clear();
    // This refusal alone is returned without a transcript line; the ones below are recorded.
    if (agentLocked(*engine)) return refuse(*engine, DK_STATUS_DOCUMENT_LOCKED, kAgentLock);
    if (refusedAsRolledBack(*engine, command)) return refuseRecorded(*engine, *command, DK_STATUS_ROLLED_BACK);
    if (holdsControlCharacters(*command)) {
      // The inner call runs first, so the message is set and its status is what gets recorded.
      return refuseRecorded(*engine, *command, refuse(*engine, DK_STATUS_INVALID_ARGUMENT, kControlCharacters));
    }
    // Must come before the apply and the recording, because both read the asset digest that this
    // step puts into the command.
    if (command->kind == dulko::doc::CommandKind::PasteBody) {
      if (int status = preparePaste(*engine, *command); status != DK_STATUS_OK) {
        return refuseRecorded(*engine, *command, status);
      }
    }
    auto applied = engine->document.apply(*command);
    if (!applied) return refuseRecorded(*engine, *command, refuse(*engine, *applied.error));
    if (engine->transcript) engine->transcript->recordCommand(*command, std::nullopt);
    dulko::doc::Applied& a = *applied.value;
    // Filled only on success; after a refusal the caller's struct holds what it held before.
    if (out != nullptr) *out = DkSubmitResult{a.seq, a.id};
    // Moves the id list out of the result, and `allocatedFor` later finds it in this event. The
    // number and id stay readable for the pushes that follow.
    engine->push(DK_EVENT_APPLIED, a.seq, a.id, std::move(a.allocated));
    pushKindEvents(*engine, command->kind, a.seq, a.id);
    // Inside a group the history event waits for the group's end: three grouped commands give
    // three applied events and at most one history event.
    if (!engine->document.groupOpen) engine->push(DK_EVENT_HISTORY, a.seq, 0);
    return DK_STATUS_OK;
  } catch (...) {
    return told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_submit");
  }
}

DkStatus dk_engine_begin_group(DkEngine* engine) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    engine->lastError.clear();
    auto begun = engine->document.beginGroup();
    if (!begun) return dulko::capi::refuse(*engine, *begun.error);
    // Written only once the document has agreed, so a refused begin leaves no opening line in the
    // transcript.
    if (engine->transcript) engine->transcript->recordBeginGroup();
    return DK_STATUS_OK;
  } catch (...) {
    return dulko::capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_begin_group");
  }
}

DkStatus dk_engine_end_group(DkEngine* engine) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    engine->lastError.clear();
    auto added = engine->document.endGroup();
    if (!added) return dulko::capi::refuse(*engine, *added.error);
    if (engine->transcript) engine->transcript->recordEndGroup();
    // A group that added nothing gives 0 and sends no history event, though its end is still
    // recorded.
    if (*added.value > 0) engine->push(DK_EVENT_HISTORY, 0, 0);
    return DK_STATUS_OK;
  } catch (...) {
    return dulko::capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_end_group");
  }
}

DkStatus dk_engine_undo(DkEngine* engine) { return dulko::capi::step(engine, false); }

DkStatus dk_engine_redo(DkEngine* engine) { return dulko::capi::step(engine, true); }

// A null engine gives 0, the same as an empty stack, and the last error is not touched.
uint64_t dk_engine_undo_depth(DkEngine* engine) { return engine != nullptr ? engine->document.undoDepth() : 0; }

uint64_t dk_engine_redo_depth(DkEngine* engine) { return engine != nullptr ? engine->document.redoDepth() : 0; }

}  // extern "C"
