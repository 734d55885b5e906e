#pragma once
// The state and toolkit of one reading of a document file: the first refusal, member readers with
// fixed messages, the kind of every id, the ids of the sketch being read, the claims on dimensions,
// the planes a feature may stand on, and the numbers behind minted names. Every test returns true
// when it passes and false after recording its refusal; callers stop at the first false.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "doc/model/document.h"
#include "doc/records/ref.h"
#include "geom/types.h"
#include "serial/document/document_json.h"
#include "serial/document/json.h"

namespace dulko::serial {

// The kind of object an id names; each id of a document has exactly one.
enum class Slot : std::uint8_t {
  parameter = 0,
  dimension = 1,
  feature = 2,
  sketchPoint = 3,
  sketchLine = 4,
  sketchArc = 5,
  sketchCircle = 6,
  constraint = 7,
  part = 8,
  sketchCubic = 9,
  originPlane = 10,  // an origin plane of a part other than the default part's 1 to 3
  relation = 11,
  sketchText = 12,
  glyph = 13,
};

// "a parameter", "a sketch line", ...; "an object" for a value outside the kinds.
const char* slotName(Slot slot);

// The number behind `prefix` in a minted name ("Sketch12" gives 12); 0 when the name is not the
// prefix followed by digits. Stops reading once the value passes 100000000, so it fits 32 bits.
std::uint32_t ordinalAfter(const std::string& name, std::string_view prefix);

// The minted-name prefixes, in the order of the file's "counters" member.
inline constexpr std::size_t kNamePrefixCount = 20;
inline constexpr std::array<std::string_view, kNamePrefixCount> kNamePrefixes = {
    "d",     "Sketch",  "Extrude", "Plane",  "Revolve", "Combine", "Fillet", "Chamfer", "Shell",  "Move",
    "Copy",  "Import",  "Pattern", "Sweep",  "Thread",  "Mirror",  "Canvas", "Remove",  "Paste",  "Part "};

// Whole numbers in the file run from 0 to 2^53, the integers a double holds exactly.
inline constexpr std::uint64_t kMaxWholeNumber = 9007199254740992;

struct Reader {
  // Starts at a new document's values: ids from 1024, counters 1 (parts 2), active part 4.
  doc::Document::Loaded loaded;  // its nextId bounds every declared id
  std::optional<Error> error;    // the first refusal
  std::unordered_map<Id, Slot> declared;
  std::unordered_set<std::string> symbolNames;
  std::unordered_set<Id> claimedDimensions;
  std::unordered_set<Id> featuresRead;              // features earlier than the one being read
  std::unordered_map<Id, Id> datumPlaneParts;       // plane feature -> part, once read
  std::unordered_set<Id> partIds;
  std::unordered_map<Id, Id> originPlaneParts;      // origin plane -> part
  std::unordered_map<Id, Id> featureParts;          // feature -> part
  Id currentPart = kNoId;
  std::unordered_map<Id, Slot> sketchLocals;        // ids declared by the sketch being read
  std::unordered_map<Id, Id> entitySketch;          // sketch item -> its sketch feature
  Id currentSketch = kNoId;
  std::uint64_t countersOffset = 0;
  std::uint64_t version = kDocumentVersion;  // the file's, which says how edge witnesses are measured
  std::array<std::uint32_t, kNamePrefixCount> highestOrdinals{};

  // Records a refusal unless one is held already; a definition that cannot be restored keeps
  // the code the expressions give it.
  void fail(std::string message, std::uint64_t offset, ErrorCode code = ErrorCode::DocumentInvalid);

  // The offset of the member's value, or of the object when the member is absent.
  static std::uint64_t offsetOf(const JsonValue& object, const char* name);

  // --- Member readers ---
  bool wantObject(const JsonValue& value, const char* words);
  bool wantInteger(const JsonValue& object, const char* name, std::uint64_t& out);
  bool optInteger(const JsonValue& object, const char* name, std::uint64_t& out, std::uint64_t fallback);
  bool wantNumber(const JsonValue& object, const char* name, double& out);
  bool wantString(const JsonValue& object, const char* name, std::string& out);
  bool optString(const JsonValue& object, const char* name, std::string& out);
  bool optBool(const JsonValue& object, const char* name, bool& out);
  bool optArray(const JsonValue& object, const char* name, const JsonValue*& out);
  // An optional whole number that must fit 32 bits: cutting it would name another face or instance.
  bool optIndex32(const JsonValue& object, const char* name, std::uint32_t& out);

  // The symbols' definitions, once all are read: each uses only symbols listed before it.
  bool checkSymbolUses(const JsonValue& list);

  // --- Ids ---
  bool declare(Id id, Slot slot, std::uint64_t offset);
  bool entityId(const JsonValue& item, Slot slot, Id& out);
  bool localId(const JsonValue& object, const char* name, Slot slot, const char* what, Id& out);
  bool localAnyOf(const JsonValue& object, const char* name, std::initializer_list<Slot> allowed,
                  const char* what, Id& out);
  bool frameId(const JsonValue& object, const char* name, Slot slot, Id& out);
  bool claimDimension(Id dimension, const char* what, std::uint64_t offset);
  // Whether a feature of `part` may stand on `plane`; reports nothing.
  bool planeLegalFor(Id plane, Id part) const;

  // --- References, face identities and profile lists ---
  // `crossParts` lets a feature anchor lie in another part (only relations pass true).
  bool readRef(const JsonValue& value, doc::Ref& out, bool crossParts);
  bool readFaceIdentity(const JsonValue& value, FaceIdentity& out);
  bool readSteps(const JsonValue& object, const char* name, const char* legacyName, std::vector<NameStep>& out);
  bool readProfiles(const JsonValue& feature, const char* kindWord, std::vector<doc::Ref>& out);

  // --- Parts, features and sketches ---
  // "parts" and "activePart" of the document object.
  bool readParts(const JsonValue& document);
  // "features": every id declared first, then each entry read in timeline order.
  bool readFeatures(const JsonValue& document);
  // An optional array of whole-body references, each on a body when its feature was read, no
  // anchor twice; `what` is the caller's kind word ("extrude", "combine", ...).
  bool readBodyRefs(const JsonValue& object, const char* member, const char* what, std::vector<doc::Ref>& refs);
  // "op" and "targets" of a feature that makes a body.
  bool readBodyOperation(const JsonValue& object, const char* what, doc::ExtrudeOp& op,
                         std::vector<doc::Ref>& targets);
  // Dimension members: an optional one (0 none) claimed under `subject`, and a required one
  // claimed under its own member name.
  bool optDimension(const JsonValue& object, const char* name, const char* subject, Id& out);
  bool dimensionClaim(const JsonValue& object, const char* name, Id& out);
  // The name counters against the highest numbers behind their prefixes: dimension to fillet
  // refused when behind, shell to thread raised past the names, then chamfer and part refused.
  bool checkCounters();
  // The read feature with that id, null when none has been read (so far).
  const doc::Feature* featureRead(Id id) const;
  // The body test: no feature read so far has the anchor's id, or that feature makes bodies.
  bool passesBodyTest(Id anchor) const;
  // The sketch members of a sketch feature's object, into a sketch whose lists are empty.
  bool readSketch(const JsonValue& feature, doc::Sketch& sketch);
  // Counts, geometry and kinds of one constraint's entities.
  bool readConstraintEntities(const JsonValue& item, const doc::Sketch& sketch, const doc::SketchConstraint& c);

  // --- Payloads of the kinds other than sketches ---
  bool readExtrude(const JsonValue& feature, doc::ExtrudePayload& out);
  bool readRevolve(const JsonValue& feature, doc::RevolvePayload& out);
  bool readSweep(const JsonValue& feature, doc::SweepPayload& out);
  bool readThread(const JsonValue& feature, doc::ThreadPayload& out);
  // Fillet and chamfer; `chamfer` chooses the words of the messages.
  bool readBevel(const JsonValue& feature, doc::BevelPayload& out, bool chamfer);
  bool readShell(const JsonValue& feature, doc::ShellPayload& out);
  bool readCombine(const JsonValue& feature, doc::CombinePayload& out);
  bool readRemove(const JsonValue& feature, doc::RemovePayload& out);
  // Move and copy; `copy` chooses the subject of the messages.
  bool readTransform(const JsonValue& feature, doc::TransformPayload& out, bool copy);
  // "bodies", "seeds", "targets" and "mintsBody" of a pattern or a mirror (`what`).
  bool readPatternSeeds(const JsonValue& feature, doc::PatternPayload& out, const char* what);
  bool readPattern(const JsonValue& feature, doc::PatternPayload& out);
  bool readMirror(const JsonValue& feature, doc::MirrorPayload& out);
  bool readPlane(const JsonValue& feature, doc::PlanePayload& out);
  bool readCanvas(const JsonValue& feature, doc::CanvasPayload& out);
  // Import and paste alike.
  bool readImport(const JsonValue& feature, doc::ImportPayload& out);

  // A sketch-entity anchor of a payload (an axis or a path) must lie in a sketch of the feature's
  // own part, earlier in the timeline. One that nothing has declared yet is remembered with the
  // member that names it, so a later sketch declaring it is refused there.
  bool sketchAnchorInPart(const doc::Ref& ref, const JsonValue& feature, const char* member);
  std::unordered_map<Id, std::uint64_t> laterAnchors;  // undeclared anchor -> first member naming it

  // Where each read feature stands in the loaded timeline.
  std::unordered_map<Id, std::size_t> featureIndex;
  // Position of each item of the sketch being read in its own list.
  std::unordered_map<Id, std::size_t> sketchLocalIndex;

 private:
  bool mintable(Id id) const { return id >= kFirstDynamicId && id < loaded.nextId; }
  bool readFaceEntities(const JsonValue& object, const char* name, std::vector<Id>& out);
  bool checkFaceIdentity(const FaceIdentity& face, std::uint64_t offset);
  bool checkAnchor(const doc::Ref& ref, const JsonValue& object, bool crossParts);
};

}  // namespace dulko::serial
