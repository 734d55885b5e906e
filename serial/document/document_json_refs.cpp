/*
 * Turns references, face identities, derivation steps and profile lists into JSON text, and reads
 * them back from parsed values under strict rules. Writing nests upwards: steps go into a face
 * identity or a reference, and references into a profile list, with empty members dropped on the
 * way. Reading runs inside Reader: readProfiles calls readRef, which reads face and edge
 * identities and ends in checkAnchor. A refusal is reported through fail with a message and an
 * offset, and callers pass the false straight up. checkAnchor looks ids up in tables such as
 * declared and featuresRead, so its answer depends on what has been read by then.
 */
#include "serial/document/document_json_refs.h"

#include <cmath>
#include <string>
#include <unordered_set>

#include "serial/document/document_json_reader.h"
#include "serial/document/document_json_writer.h"

namespace dulko::serial {

namespace {

// Indexed by the numeric value of FaceRole: value 3 is written as "wall". The order must follow
// the enumeration, or stored files change meaning.
constexpr std::string_view kFaceRoleWords[] = {"none", "startCap", "endCap", "wall", "bevel", "imported"};
// Indexed by NameStepKind in the same way, but word 0 is a real step here, so nameStepFromWord
// searches from 0.
constexpr std::string_view kNameStepWords[] = {"shell", "copy", "pattern", "mirror"};

// The words of ref.h, with the writer's fallback for a value outside the enumeration.
std::string_view orFallback(std::string_view word, std::string_view fallback) {
  return word.empty() ? fallback : word;
}

// A number from 1 to 2^53 without a fraction.
bool positiveId(const JsonValue& v, Id& out) {
  // Written as !(number >= 1) so that NaN is refused as well. 3 passes; 0, -2 and 3.5 do not.
  if (v.kind != JsonKind::number || !(v.number >= 1) || v.number > static_cast<double>(kMaxWholeNumber) ||
      v.number != std::floor(v.number)) {
    return false;
  }
  // The tests above make this cast exact. On a refusal `out` keeps its old value.
  out = static_cast<Id>(v.number);
  return true;
}

}  // namespace

std::string_view faceRoleWord(FaceRole role) {
  const auto i = static_cast<std::size_t>(role);
  // A negative enumeration value wraps to a huge index, so this one test covers both ends of the
  // range.
  return i < std::size(kFaceRoleWords) ? kFaceRoleWords[i] : "none";
}

std::string_view nameStepWord(NameStepKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(kNameStepWords) ? kNameStepWords[i] : "shell";
}

bool readFaceRole(std::string_view word, FaceRole& out) {
  // Starts at 1 to skip "none": a missing role is expressed by leaving the member out, and a
  // stored "none" is refused.
  for (std::size_t i = 1; i < std::size(kFaceRoleWords); ++i) {
    if (kFaceRoleWords[i] == word) {
      out = static_cast<FaceRole>(i);
      return true;
    }
  }
  return false;
}

std::optional<NameStepKind> nameStepFromWord(std::string_view word) {
  for (std::size_t i = 0; i < std::size(kNameStepWords); ++i) {
    if (kNameStepWords[i] == word) return static_cast<NameStepKind>(i);
  }
  return std::nullopt;
}

// --- Writers ---

std::string stepsMember(std::string_view key, const std::vector<NameStep>& steps) {
  // The callers' add helper drops empty text, and readSteps takes a missing member as no steps.
  if (steps.empty()) return {};
  // The parameter hides the function of the same name, hence the qualified call.
  std::string out = serial::key(key);
  out += '[';
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const NameStep& s = steps[i];
    std::vector<std::string> members = {stringMember("kind", nameStepWord(s.kind)), intMember("feature", s.feature)};
    // Zero slots are left out and readSteps treats both as optional. A step with slot 3 and slotV
    // 0 gets "kind", "feature" and "slot".
    if (s.slot != 0) members.push_back(intMember("slot", s.slot));
    if (s.slotV != 0) members.push_back(intMember("slotV", s.slotV));
    if (i > 0) out += ", ";
    out += inlineObject(members);
  }
  out += ']';
  return out;
}

std::string writeFaceIdentity(const FaceIdentity& face) {
  std::vector<std::string> members;
  // Member writers signal "leave this out" with empty text. Dropping it here keeps blank entries
  // out of the object.
  auto add = [&members](std::string m) {
    if (!m.empty()) members.push_back(std::move(m));
  };
  add(idMember("maker", face.maker));
  // Must be skipped for none, because readFaceRole refuses that word.
  if (face.role != FaceRole::none) add(stringMember("role", faceRoleWord(face.role)));
  add(idArrayMember("entities", face.entities));
  add(stepsMember("steps", face.steps));
  return inlineObject(members);
}

std::string writeRef(const doc::Ref& ref) {
  std::vector<std::string> members;
  auto add = [&members](std::string m) {
    if (!m.empty()) members.push_back(std::move(m));
  };
  // readRef demands both "anchorKind" and "selector", so each gets a fallback word instead of an
  // empty one.
  add(stringMember("anchorKind", orFallback(doc::anchorKindWord(ref.anchorKind), "none")));
  add(idMember("anchor", ref.anchor));
  add(stringMember("selector", orFallback(doc::selectorWord(ref.selector), "whole")));
  add(intMember("selectorIndex", ref.selectorIndex));
  add(idArrayMember("profileEntities", ref.profileEntities));
  if (ref.selector == doc::Selector::faceIndex) {
    // A face identity is spread flat over the reference under "face" names, while an edge nests
    // two objects from writeFaceIdentity. readRef expects exactly these two shapes.
    add(idMember("faceMaker", ref.face.maker));
    if (ref.face.role != FaceRole::none) add(stringMember("faceRole", faceRoleWord(ref.face.role)));
    add(idArrayMember("faceEntities", ref.face.entities));
    add(stepsMember("faceSteps", ref.face.steps));
    add(boolMember("faceFlipped", ref.faceFlipped));
    // The flag itself is not stored; readRef sets it again when it finds the pair.
    if (ref.hasFaceWitness) {
      add(numberMember("faceU", ref.faceU));
      add(numberMember("faceV", ref.faceV));
    }
  } else if (ref.selector == doc::Selector::edgeIndex) {
    // Both sides are written even when unnamed, since readRef wants both or neither. An unnamed
    // side is "{}", which reads back as maker 0 with nothing else.
    add(key("edgeA") + writeFaceIdentity(ref.edge.a));
    add(key("edgeB") + writeFaceIdentity(ref.edge.b));
    if (ref.edgeWitness != doc::EdgeWitnessSide::none) {
      add(stringMember("edgeWitness", orFallback(doc::edgeWitnessSideWord(ref.edgeWitness), "none")));
      add(numberMember("edgeU", ref.edgeU));
      add(numberMember("edgeV", ref.edgeV));
      add(boolMember("edgeWitnessRaw", ref.edgeWitnessRaw));
    }
    // readRef derives hasEdgeFlips from the presence of the pair, so two false values must still
    // appear in the text to differ from no orientation at all.
    if (ref.hasEdgeFlips) {
      add(statedBoolMember("edgeFlippedA", ref.edgeFlippedA));
      add(statedBoolMember("edgeFlippedB", ref.edgeFlippedB));
    }
  }
  return inlineObject(members);
}

std::string writeProfiles(const std::vector<doc::Ref>& profiles, int indent) {
  std::vector<std::string> items;
  items.reserve(profiles.size());
  for (const doc::Ref& r : profiles) items.push_back(writeRef(r));
  return arrayMember("profiles", items, indent, true);
}

// --- Readers ---

bool Reader::readSteps(const JsonValue& object, const char* name, const char* legacyName,
                       std::vector<NameStep>& out) {
  // The member `legacyName` is a bare feature id standing for one shell step: "inner": 7 becomes
  // {shell, 7, 0, 0}. Zero counts as absent. Steps are appended, so `out` must come in empty.
  std::uint64_t legacy = 0;
  if (!optInteger(object, legacyName, legacy, 0)) return false;
  if (legacy != 0) out.push_back(NameStep{NameStepKind::shell, legacy, 0, 0});
  const JsonValue* list = object.member(name);
  if (list == nullptr) return true;
  if (list->kind != JsonKind::array) {
    fail("a derivation path is a list of steps", list->offset);
    return false;
  }
  // Refused even when the list is empty, as soon as the bare id is not zero.
  if (legacy != 0) {
    fail("a face carries one derivation path, not two spellings", list->offset);
    return false;
  }
  // File order is kept. Each step is appended once all its members have been read, so a refused
  // step never reaches `out`, though the ones before it stay there.
  for (const JsonValue& item : list->items) {
    std::string word;
    if (!wantString(item, "kind", word)) return false;
    const auto kind = nameStepFromWord(word);
    if (!kind) {
      fail("'" + word + "' is not a derivation step", offsetOf(item, "kind"));
      return false;
    }
    NameStep step;
    step.kind = *kind;
    if (!wantInteger(item, "feature", step.feature) || !optIndex32(item, "slot", step.slot) ||
        !optIndex32(item, "slotV", step.slotV)) {
      return false;
    }
    out.push_back(step);
  }
  return true;
}

// A missing array succeeds and leaves `out` empty; whether that is allowed is for
// checkFaceIdentity to decide. `out` must be empty on entry, because the order test looks at its
// last element.
bool Reader::readFaceEntities(const JsonValue& object, const char* name, std::vector<Id>& out) {
  const JsonValue* list = nullptr;
  if (!optArray(object, name, list)) return false;
  if (list == nullptr) return true;
  out.reserve(list->items.size());
  for (const JsonValue& item : list->items) {
    Id id = kNoId;
    if (!positiveId(item, id)) {
      fail("a face entity id must be a positive integer", item.offset);
      return false;
    }
    // Strictly ascending: [3, 5, 9] passes, [3, 5, 5] and [5, 3] are refused. One set of entities
    // thus has one spelling.
    if (!out.empty() && id <= out.back()) {
      fail("face entity ids must ascend and not repeat", item.offset);
      return false;
    }
    out.push_back(id);
  }
  return true;
}

// Two states are legal: maker 0 with no role, entities or steps, or a maker with a role and at
// least one entity. Steps stay optional in the second: maker 12, role wall, entities [4] passes
// without them.
bool Reader::checkFaceIdentity(const FaceIdentity& face, std::uint64_t offset) {
  const bool complete = face.maker == 0
                            ? face.role == FaceRole::none && face.entities.empty() && face.steps.empty()
                            : face.role != FaceRole::none && !face.entities.empty();
  if (!complete) {
    fail("a face identity is a maker, a role and its entities together", offset);
    return false;
  }
  // A role of none cannot get here with entities, so the null message stands for the two caps,
  // which may list several.
  if (face.entities.size() > 1) {
    const char* message = face.role == FaceRole::wall       ? "a wall face names exactly one swept edge"
                          : face.role == FaceRole::bevel    ? "a bevelled face names exactly one edge"
                          : face.role == FaceRole::imported ? "an imported face names exactly one ordinal"
                                                            : nullptr;
    if (message != nullptr) {
      fail(message, offset);
      return false;
    }
  }
  return true;
}

// `out` is reset first, so nothing of an earlier value survives and readSteps and readFaceEntities
// start from empty vectors.
bool Reader::readFaceIdentity(const JsonValue& value, FaceIdentity& out) {
  out = FaceIdentity{};
  if (value.kind != JsonKind::object) {
    fail("a face identity is an object", value.offset);
    return false;
  }
  if (!optInteger(value, "maker", out.maker, 0)) return false;
  if (const JsonValue* role = value.member("role")) {
    std::string word;
    if (!wantString(value, "role", word)) return false;
    if (!readFaceRole(word, out.role)) {
      fail("'" + word + "' is not a face role", role->offset);
      return false;
    }
  }
  // The check comes last because it weighs maker, role, entities and steps against each other.
  return readFaceEntities(value, "entities", out.entities) && readSteps(value, "steps", "inner", out.steps) &&
         checkFaceIdentity(out, value.offset);
}

// Reads the members common to all selectors, then the face part, then the edge part, and finally
// tests the anchor. With `crossParts` false a feature anchor known to this document must lie in
// the current part. On false `out` may be half filled.
bool Reader::readRef(const JsonValue& value, doc::Ref& out, bool crossParts) {
  out = doc::Ref{};
  if (!wantObject(value, "a reference")) return false;
  std::string word;
  if (!wantString(value, "anchorKind", word)) return false;
  const auto anchorKind = doc::anchorKindFromWord(word);
  if (!anchorKind) {
    fail("'" + word + "' is not an object kind", offsetOf(value, "anchorKind"));
    return false;
  }
  out.anchorKind = *anchorKind;
  if (!optInteger(value, "anchor", out.anchor, 0)) return false;
  if (!wantString(value, "selector", word)) return false;
  const auto selector = doc::selectorFromWord(word);
  if (!selector) {
    fail("'" + word + "' is not a selector kind", offsetOf(value, "selector"));
    return false;
  }
  out.selector = *selector;
  if (!optIndex32(value, "selectorIndex", out.selectorIndex)) return false;

  const JsonValue* entities = nullptr;
  if (!optArray(value, "profileEntities", entities)) return false;
  if (entities != nullptr) {
    if (out.selector != doc::Selector::profileIndex) {
      fail("only a profile reference carries entity ids", entities->offset);
      return false;
    }
    out.profileEntities.reserve(entities->items.size());
    for (const JsonValue& item : entities->items) {
      Id id = kNoId;
      if (!positiveId(item, id)) {
        fail("a profile entity id must be a positive integer", item.offset);
        return false;
      }
      // Unlike face entities, repeats are allowed here: [3, 5, 5] passes and [5, 3] is refused.
      if (!out.profileEntities.empty() && id < out.profileEntities.back()) {
        fail("profile entity ids must not descend", item.offset);
        return false;
      }
      out.profileEntities.push_back(id);
    }
  }

  // Face members are read whatever the selector, then must say nothing off a face reference.
  FaceIdentity& face = out.face;
  if (!optInteger(value, "faceMaker", face.maker, 0)) return false;
  const JsonValue* role = value.member("faceRole");
  if (role != nullptr) {
    if (!wantString(value, "faceRole", word)) return false;
    if (!readFaceRole(word, face.role)) {
      fail("'" + word + "' is not a face role", role->offset);
      return false;
    }
  }
  if (!readFaceEntities(value, "faceEntities", face.entities) ||
      !readSteps(value, "faceSteps", "faceInner", face.steps) || !optBool(value, "faceFlipped", out.faceFlipped)) {
    return false;
  }
  // Compares presence, not value, so a witness at 0, 0 counts as a witness.
  const bool hasFaceU = value.member("faceU") != nullptr;
  if (hasFaceU != (value.member("faceV") != nullptr)) {
    fail("a face witness is 'faceU' and 'faceV' together", value.offset);
    return false;
  }
  if (hasFaceU) {
    if (!wantNumber(value, "faceU", out.faceU) || !wantNumber(value, "faceV", out.faceV)) return false;
    out.hasFaceWitness = true;
  }
  // Off a face reference, "faceRole" and "faceEntities" are refused by mere presence, while a zero
  // maker, a false flip and an empty step list are tolerated.
  if (out.selector == doc::Selector::faceIndex) {
    if (!checkFaceIdentity(face, value.offset)) return false;
  } else if (role != nullptr || face.maker != 0 || value.member("faceEntities") != nullptr || out.faceFlipped ||
             !face.steps.empty() || out.hasFaceWitness) {
    fail("only a face reference carries a face identity", value.offset);
    return false;
  }

  if (out.selector == doc::Selector::edgeIndex) {
    const JsonValue* a = value.member("edgeA");
    const JsonValue* b = value.member("edgeB");
    if ((a == nullptr) != (b == nullptr)) {
      fail("an edge identity is 'edgeA' and 'edgeB' together", value.offset);
      return false;
    }
    // Both may be missing, which leaves the two identities unnamed. Only a second face that sorts
    // before the first is refused, so equal faces pass.
    if (a != nullptr) {
      if (!readFaceIdentity(*a, out.edge.a) || !readFaceIdentity(*b, out.edge.b)) return false;
      if (out.edge.b < out.edge.a) {
        fail("an edge's two faces are stored in canonical order", a->offset);
        return false;
      }
    }
    const bool hasEdgeU = value.member("edgeU") != nullptr;
    if (hasEdgeU != (value.member("edgeV") != nullptr)) {
      fail("an edge witness is 'edgeU' and 'edgeV' together", value.offset);
      return false;
    }
    if (const JsonValue* side = value.member("edgeWitness")) {
      if (!wantString(value, "edgeWitness", word)) return false;
      const auto witness = doc::edgeWitnessSideFromWord(word);
      if (!witness) {
        fail("'" + word + "' is not an edge witness side", side->offset);
        return false;
      }
      out.edgeWitness = *witness;
    }
    // A side other than none and a point must come together. An explicit "none" without a point
    // passes; a point without a side does not.
    if ((out.edgeWitness != doc::EdgeWitnessSide::none) != hasEdgeU) {
      fail("an edge witness needs both a side and a point", value.offset);
      return false;
    }
    if (hasEdgeU && (!wantNumber(value, "edgeU", out.edgeU) || !wantNumber(value, "edgeV", out.edgeV))) {
      return false;
    }
    // Older files measured every witness in its face's raw frame; newer ones say so per witness.
    if (!optBool(value, "edgeWitnessRaw", out.edgeWitnessRaw)) return false;
    if (out.edgeWitnessRaw && !hasEdgeU) {
      fail("an edge witness needs both a side and a point", offsetOf(value, "edgeWitnessRaw"));
      return false;
    }
    // Runs after the member is read, so for these versions the frame is raw whatever the file
    // says.
    if (version <= kRawEdgeWitnessVersion && hasEdgeU) out.edgeWitnessRaw = true;
    const bool hasFlipA = value.member("edgeFlippedA") != nullptr;
    if (hasFlipA != (value.member("edgeFlippedB") != nullptr)) {
      fail("an edge's orientation is 'edgeFlippedA' and 'edgeFlippedB' together", value.offset);
      return false;
    }
    // hasEdgeFlips keeps a stated pair of false values apart from an orientation that was never
    // given.
    if (hasFlipA) {
      if (!optBool(value, "edgeFlippedA", out.edgeFlippedA) || !optBool(value, "edgeFlippedB", out.edgeFlippedB)) {
        return false;
      }
      out.hasEdgeFlips = true;
    }
  } else {
    for (const char* name : {"edgeA", "edgeB", "edgeWitness", "edgeU", "edgeV", "edgeWitnessRaw"}) {
      if (value.member(name) != nullptr) {
        fail("only an edge reference carries an edge identity", value.offset);
        return false;
      }
    }
  }
  return checkAnchor(out, value, crossParts);
}

// Decides by anchor kind whether the id may stand. None and plane are settled first, because their
// rules differ from the lookup in `declared` that the other kinds share.
bool Reader::checkAnchor(const doc::Ref& ref, const JsonValue& object, bool crossParts) {
  const std::uint64_t at = offsetOf(object, "anchor");
  const Id id = ref.anchor;
  const std::string digits = std::to_string(id);
  switch (ref.anchorKind) {
    case doc::AnchorKind::none:
      if (id == kNoId) return true;
      fail("a reference to nothing carries no anchor", at);
      return false;
    case doc::AnchorKind::plane:
      // An undeclared id passes if it could have been minted. An id declared as something other
      // than a plane is refused.
      if (originPlaneParts.count(id) != 0 || datumPlaneParts.count(id) != 0 ||
          (declared.count(id) == 0 && mintable(id))) {
        return true;
      }
      fail("a plane reference wants an origin plane or a datum plane earlier in the timeline", at);
      return false;
    default:
      break;
  }
  const auto it = declared.find(id);
  if (it == declared.end()) {
    // An id the document could have minted stands; what it names is decided when it resolves.
    if (mintable(id)) return true;
    fail("a reference names " + digits + ", which this document could never have minted", at);
    return false;
  }
  const Slot slot = it->second;
  switch (ref.anchorKind) {
    case doc::AnchorKind::feature: {
      if (slot != Slot::feature) {
        fail("a reference wants a feature, but " + digits + " is " + slotName(slot), at);
        return false;
      }
      // Being declared is not enough: a feature can be in `declared` before it has been read, and
      // such a forward reference is refused here.
      if (featuresRead.count(id) == 0) {
        fail("a feature references " + digits + ", which comes later in the timeline", at);
        return false;
      }
      const auto part = featureParts.find(id);
      if (!crossParts && (part == featureParts.end() || part->second != currentPart)) {
        fail("a reference crosses a part boundary — parts are sealed", at);
        return false;
      }
      return true;
    }
    case doc::AnchorKind::sketchEntity:
      if (slot == Slot::sketchPoint || slot == Slot::sketchLine || slot == Slot::sketchArc ||
          slot == Slot::sketchCircle || slot == Slot::sketchCubic) {
        return true;
      }
      fail("a sketch-entity reference wants a point or a curve", at);
      return false;
    case doc::AnchorKind::dimension:
      if (slot == Slot::dimension) return true;
      fail("a reference wants a dimension, but " + digits + " is " + slotName(slot), at);
      return false;
    case doc::AnchorKind::parameter:
      if (slot == Slot::parameter) return true;
      fail("a reference wants a parameter, but " + digits + " is " + slotName(slot), at);
      return false;
    default:
      return true;  // none and plane are decided above
  }
}

// Fills `out` from the array "profiles" or, if that is absent, from the single object "profile".
// When both exist the array wins and the other is not looked at.
bool Reader::readProfiles(const JsonValue& feature, const char* kindWord, std::vector<doc::Ref>& out) {
  const std::string kind = kindWord;
  out.clear();
  if (const JsonValue* list = feature.member("profiles")) {
    if (list->kind != JsonKind::array) {
      fail("a " + kind + "'s profiles must be an array", list->offset);
      return false;
    }
    out.reserve(list->items.size());
    for (const JsonValue& item : list->items) {
      doc::Ref ref;
      if (!readRef(item, ref, false)) return false;
      out.push_back(std::move(ref));
    }
  } else if (const JsonValue* single = feature.member("profile")) {
    doc::Ref ref;
    if (!readRef(*single, ref, false)) return false;
    out.push_back(std::move(ref));
  }
  // Catches an empty array as well as two missing members.
  if (out.empty()) {
    fail("a " + kind + " has no profile", feature.offset);
    return false;
  }
  for (const doc::Ref& r : out) {
    if (r.anchor != out.front().anchor) {
      fail("every profile of one " + kind + " must come from the same sketch", feature.offset);
      return false;
    }
  }
  std::unordered_set<std::uint32_t> regions;
  // The index alone identifies a region because the loop above has proved a common anchor. Indexes
  // 0, 2, 0 fail at the third.
  for (const doc::Ref& r : out) {
    if (!regions.insert(r.selectorIndex).second) {
      fail("the same profile is listed twice", feature.offset);
      return false;
    }
  }
  return true;
}

}  // namespace dulko::serial
