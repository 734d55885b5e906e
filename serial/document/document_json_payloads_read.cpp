// The payload readers of the kinds other than sketches: solids from profiles, threads, bevels,
// shells, combines, removes, moves and copies, patterns, mirrors, datum planes, canvases and
// imports. Each rule refuses with its own message at the member or element it concerns.
#include <cmath>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/sha256.h"
#include "serial/document/document_json.h"
#include "serial/document/document_json_payloads.h"
#include "serial/document/document_json_reader.h"

namespace dulko::serial {

namespace {

using doc::AnchorKind;
using doc::ExtrudeExtent;
using doc::Selector;

// Reads the payload record of a feature from its JSON object and enforces the rules of its kind. A
// reader takes its members in a fixed order and stops at the first broken rule, which it reports
// through fail with a position before returning false. The rules rest on state the Reader gathers
// while it walks the timeline: the current part, the parts of features, the owners of sketch
// entities, the declared ids and the features read so far. A reference to something later can
// therefore be judged only in part here. The helpers at the top carry the checks that several
// kinds share.
bool isFaceRef(const doc::Ref& r) { return r.anchorKind == AnchorKind::feature && r.selector == Selector::faceIndex; }

// The entities that a sweep or a datum plane along a path can follow.
bool isCurveSlot(Slot s) { return s == Slot::sketchLine || s == Slot::sketchArc || s == Slot::sketchCubic; }

// Messages of a list of picks on one body (thread and shell faces, bevel edges).
struct PickWords {
  // The readers fill this struct by position and every field is a string, so swapping two fields
  // would still compile and would mix up the messages.
  std::string missing;    // the member is absent or not an array
  std::string wrongPick;  // an element does not select the right kind of subshape
  std::string noBody;     // an element fails the body test
  std::string empty;
  std::string twoBodies;
  std::string twice;
};

// A number from 1 to 2^53 without a fraction.
bool positiveWhole(const JsonValue& v) {
  // The upper limit keeps the value where a double holds each whole number exactly, so the later
  // cast to an id loses nothing. 2.5 fails because its floor is 2, and NaN fails the comparisons.
  return v.kind == JsonKind::number && v.number >= 1 && v.number <= static_cast<double>(kMaxWholeNumber) &&
         v.number == std::floor(v.number);
}

bool validFileName(Reader& r, const JsonValue& object, std::string& out, const char* whose) {
  constexpr std::size_t kLongest = 255;  // bytes, as the commands allow
  if (!r.optString(object, "file", out)) return false;
  // Both separators are refused whatever the platform, so a document means the same everywhere.
  if (out.find_first_of("/\\") != std::string::npos) {
    r.fail(std::string(whose) + " file name is a name, not a path", Reader::offsetOf(object, "file"));
    return false;
  }
  if (out.size() > kLongest) {
    r.fail(std::string(whose) + " file name is longer than 255 characters", Reader::offsetOf(object, "file"));
    return false;
  }
  return true;
}

// Reads the picks of `name` that select `selector`, each on a body, all on the first one's body
// and no subshape index twice. Faces are taken in order: one whose body differs from the first is
// refused, then the first later pick repeating its index.
bool readPicks(Reader& r, const JsonValue& object, const char* name, Selector selector, const PickWords& words,
               std::vector<doc::Ref>& out) {
  const JsonValue* list = object.member(name);
  // A missing member and one of the wrong type get the same message, which is why the list is
  // fetched by hand here.
  if (list == nullptr || list->kind != JsonKind::array) {
    r.fail(words.missing, Reader::offsetOf(object, name));
    return false;
  }
  out.clear();
  out.reserve(list->items.size());
  for (const JsonValue& item : list->items) {
    doc::Ref ref;
    if (!r.readRef(item, ref, false)) return false;
    if (ref.selector != selector) {
      r.fail(words.wrongPick, item.offset);
      return false;
    }
    if (!r.passesBodyTest(ref.anchor)) {
      r.fail(words.noBody, item.offset);
      return false;
    }
    out.push_back(std::move(ref));
  }
  // Tested before the checks below, which compare each pick with the first one.
  if (out.empty()) {
    r.fail(words.empty, list->offset);
    return false;
  }
  // Where each pick's index comes again, found backwards so the whole check stays linear.
  std::vector<std::size_t> nextSame(out.size(), out.size());
  std::unordered_map<std::uint32_t, std::size_t> lastSeen;
  for (std::size_t i = out.size(); i-- > 0;) {
    const auto [it, fresh] = lastSeen.try_emplace(out[i].selectorIndex, i);
    if (!fresh) {
      nextSame[i] = it->second;
      // Moves the entry to the earlier position, so each pick points to its nearest repeat and not
      // to the last one.
      it->second = i;
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].anchor != out.front().anchor) {
      r.fail(words.twoBodies, list->items[i].offset);
      return false;
    }
    if (nextSame[i] != out.size()) {
      // Reported at the repeat, not at the pick it repeats. out and list->items run in step, so
      // the position in one serves for the other.
      r.fail(words.twice, list->items[nextSame[i]].offset);
      return false;
    }
  }
  return true;
}

template <class Payload, std::size_t N>
bool claimAll(Reader& r, const JsonValue& object, Payload& p, const IdMembers<Payload, N>& members) {
  // Every member of the table is required. The ids go straight into the payload through the member
  // pointers, and the first refusal leaves the remaining ones unread.
  for (const auto& [name, member] : members) {
    if (!r.dimensionClaim(object, name, p.*member)) return false;
  }
  return true;
}

// A side a feature stands about: a datum plane of the part being read, earlier in the timeline,
// or a body face. `wrongPlane` refuses any other plane, `neither` anything else.
bool planeOrFace(Reader& r, const doc::Ref& ref, std::uint64_t at, const char* wrongPlane, const char* neither) {
  if (ref.anchorKind == AnchorKind::plane) {
    // planeLegalFor is asked with currentPart, so this holds only while the feature that owns the
    // reference is being read.
    if (ref.selector == Selector::whole && r.planeLegalFor(ref.anchor, r.currentPart)) return true;
    r.fail(wrongPlane, at);
    return false;
  }
  if (isFaceRef(ref)) return true;
  r.fail(neither, at);
  return false;
}

// A required member naming stored content by its digest.
bool wantDigest(Reader& r, const JsonValue& object, const char* name, std::string& out, const char* refusal) {
  if (!r.wantString(object, name, out)) return false;
  if (isDigest(out)) return true;
  r.fail(refusal, Reader::offsetOf(object, name));
  return false;
}

// A required reference member; `absent` is reported at the feature object.
bool requiredRef(Reader& r, const JsonValue& object, const char* name, const char* absent, doc::Ref& out) {
  const JsonValue* value = object.member(name);
  if (value == nullptr) {
    // There is no member to point at, so the position is that of the whole feature.
    r.fail(absent, object.offset);
    return false;
  }
  return r.readRef(*value, out, false);
}

}  // namespace

// Checks that a sketch entity belongs to the part being read, by going from the entity to its
// sketch and from the sketch to its part. True does not mean that the entity exists or is of the
// right type; callers check the slot themselves once the id is declared.
bool Reader::sketchAnchorInPart(const doc::Ref& ref, const JsonValue& feature, const char* member) {
  const auto owner = entitySketch.find(ref.anchor);
  if (owner == entitySketch.end()) {
    // An id nobody has declared yet may still come later, so it is noted with its position and let
    // through for now. try_emplace keeps the position of the first reference when several name the
    // same id.
    if (declared.count(ref.anchor) == 0) laterAnchors.try_emplace(ref.anchor, offsetOf(feature, member));
    return true;
  }
  const auto part = featureParts.find(owner->second);
  // A sketch with no recorded part is treated like one of another part.
  if (part == featureParts.end() || part->second != currentPart) {
    fail("a reference crosses a part boundary — parts are sealed", offsetOf(feature, member));
    return false;
  }
  return true;
}

// --- Extrude, revolve, sweep, thread ---

bool Reader::readExtrude(const JsonValue& o, doc::ExtrudePayload& p) {
  // The members are read first and the combinations judged afterwards, because whether a distance
  // is allowed depends on the direction and extent that follow it.
  if (!readProfiles(o, "extrude", p.profiles) || !optDimension(o, "distance", "an extrude's distance", p.distance)) {
    return false;
  }
  std::string word;
  if (!optString(o, "direction", word)) return false;
  // An empty word keeps the payload's initial direction; the extents below work the same way.
  if (!word.empty()) {
    const auto direction = doc::extrudeDirectionFromWord(word);
    if (!direction) {
      fail("'direction' must be oneSide, twoSides or symmetric", offsetOf(o, "direction"));
      return false;
    }
    p.direction = *direction;
  }
  // Only read here and not claimed yet, since it is not known until the direction and second
  // extent are read whether this side has a distance at all.
  if (!optInteger(o, "distance2", p.distance2, kNoId)) return false;
  const std::pair<const char*, ExtrudeExtent*> extents[] = {{"extent", &p.extent}, {"extent2", &p.extent2}};
  for (const auto& [name, extent] : extents) {
    if (!optString(o, name, word)) return false;
    if (!word.empty() && !readExtrudeExtent(word, *extent)) {
      fail(std::string("'") + name + "' must be distance, toObject or all", offsetOf(o, name));
      return false;
    }
  }
  const bool twoSides = p.direction == doc::ExtrudeDirection::twoSides;
  const bool symmetric = p.direction == doc::ExtrudeDirection::symmetric;
  // The second extent means something only with two sides, so any value but the default is refused
  // for the other directions.
  if (p.extent2 != ExtrudeExtent::distance && !twoSides) {
    fail("only a two-sided extrude has a second side", offsetOf(o, "extent2"));
    return false;
  }
  const char* kNoDistanceAtObject = "a side that stops at an object or sweeps through all has no distance";
  if (symmetric && p.extent != ExtrudeExtent::distance) {
    fail("a symmetric extrude sweeps a distance each way", offsetOf(o, "extent"));
    return false;
  }
  // Side 1 has a distance exactly when its extent is distance. An extent of all together with a
  // distance is refused here, and a missing extent without a distance is refused just below.
  if (p.extent != ExtrudeExtent::distance && p.distance != kNoId) {
    fail(kNoDistanceAtObject, offsetOf(o, "distance"));
    return false;
  }
  if (p.extent == ExtrudeExtent::distance && p.distance == kNoId) {
    fail(twoSides ? "side 1 names no distance" : "the extrude names no distance", o.offset);
    return false;
  }
  // The second distance is required when a two-sided extrude measures its second side. In every
  // other case it is refused, with a message that depends on whether there is a second side.
  if (twoSides && p.extent2 == ExtrudeExtent::distance) {
    if (p.distance2 == kNoId) {
      fail("a two-sided extrude names a distance for each side", o.offset);
      return false;
    }
    if (!claimDimension(p.distance2, "an extrude's second side", offsetOf(o, "distance2"))) return false;
  } else if (p.distance2 != kNoId) {
    fail(twoSides ? kNoDistanceAtObject : "only a two-sided extrude has a second distance", offsetOf(o, "distance2"));
    return false;
  }
  // Built only now because the table copies the extents, which must be final; the references are
  // reached by pointer and filled in place.
  const std::tuple<const char*, ExtrudeExtent, doc::Ref*> sides[] = {{"to", p.extent, &p.to},
                                                                     {"to2", p.extent2, &p.to2}};
  for (const auto& [name, extent, to] : sides) {
    if (extent == ExtrudeExtent::toObject) {
      if (!requiredRef(*this, o, name, "an extrude that stops at an object names it", *to)) return false;
    } else if (o.member(name) != nullptr) {
      // A stray object is refused and not ignored, as the writer would drop it silently on the
      // next save.
      fail("only a side that stops at an object names one", offsetOf(o, name));
      return false;
    }
  }
  if (!optBool(o, "reversed", p.reversed)) return false;
  // The direction of a measured or two-sided extrude is not turned by this flag, so it is accepted
  // only for one side that runs through all.
  if (p.reversed && (p.direction != doc::ExtrudeDirection::oneSide || p.extent != ExtrudeExtent::all)) {
    fail("only a one-sided extrude through all bodies is reversed", offsetOf(o, "reversed"));
    return false;
  }
  return readBodyOperation(o, "extrude", p.op, p.targets);
}

bool Reader::readRevolve(const JsonValue& o, doc::RevolvePayload& p) {
  if (!readProfiles(o, "revolve", p.profiles) || !requiredRef(*this, o, "axis", "a revolve has no axis", p.axis)) {
    return false;
  }
  const std::uint64_t at = offsetOf(o, "axis");
  if (p.axis.anchorKind != AnchorKind::sketchEntity) {
    fail("a revolve's axis is a sketch-entity reference", at);
    return false;
  }
  if (!sketchAnchorInPart(p.axis, o, "axis")) return false;
  // Type and sketch can be checked only for an id already declared. For a later one the note left
  // by sketchAnchorInPart is all that happens here.
  if (const auto slot = declared.find(p.axis.anchor); slot != declared.end()) {
    if (slot->second != Slot::sketchLine) {
      fail("a revolve's axis must be a sketch line", at);
      return false;
    }
    const auto owner = entitySketch.find(p.axis.anchor);
    // The anchor of a profile is compared with the sketch that owns the axis. front() needs at
    // least one profile, so this relies on readProfiles having delivered one.
    if (owner == entitySketch.end() || owner->second != p.profiles.front().anchor) {
      fail("a revolve's axis must be a line in the profile's own sketch", at);
      return false;
    }
  }
  return optDimension(o, "angle", "a revolve's angle", p.angle) && readBodyOperation(o, "revolve", p.op, p.targets);
}

bool Reader::readSweep(const JsonValue& o, doc::SweepPayload& p) {
  if (!readProfiles(o, "sweep", p.profiles) || !requiredRef(*this, o, "path", "a sweep has no path", p.path)) {
    return false;
  }
  const std::uint64_t at = offsetOf(o, "path");
  if (p.path.anchorKind != AnchorKind::sketchEntity) {
    fail("a sweep's path is a sketch-entity reference", at);
    return false;
  }
  if (!sketchAnchorInPart(p.path, o, "path")) return false;
  if (const auto slot = declared.find(p.path.anchor); slot != declared.end()) {
    if (!isCurveSlot(slot->second)) {
      fail("a sweep's path must be a sketch line, arc or cubic", at);
      return false;
    }
    const auto owner = entitySketch.find(p.path.anchor);
    // The reverse of the revolve rule: there the line must share the profile's sketch, here the
    // path must not.
    if (owner != entitySketch.end() && owner->second == p.profiles.front().anchor) {
      fail("a sweep's path must be in a different sketch from its profile", at);
      return false;
    }
  }
  return readBodyOperation(o, "sweep", p.op, p.targets);
}

bool Reader::readThread(const JsonValue& o, doc::ThreadPayload& p) {
  // The wording never changes, so it is built once; readBevel has to build its own on each call
  // because it depends on the kind.
  static const PickWords kWords = {"a thread names the faces it rides", "a thread rides faces",
                                   "a thread rides faces of a body",    "a thread rides at least one face",
                                   "a thread rides faces of one body",  "a thread names the same face twice"};
  // The chain stops at the first failure, so bad faces are reported before any dimension is
  // claimed. The three dimensions may be missing.
  return readPicks(*this, o, "faces", Selector::faceIndex, kWords, p.faces) &&
         optDimension(o, "pitch", "a thread's pitch", p.pitch) &&
         optDimension(o, "length", "a thread's length", p.length) &&
         optDimension(o, "offset", "a thread's clearance", p.offset) && optBool(o, "leftHanded", p.leftHanded) &&
         optBool(o, "reversed", p.reversed);
}

// --- Fillet, chamfer, shell, combine, remove ---

bool Reader::readBevel(const JsonValue& o, doc::BevelPayload& p, bool chamfer) {
  // The two words build all messages below: for a chamfer, a + verb + " edges" gives "a chamfer
  // bevels edges".
  const std::string a = chamfer ? "a chamfer" : "a fillet";
  const std::string verb = chamfer ? " bevels" : " rounds";
  const PickWords words = {a + " names the edges it" + verb, a + verb + " edges",
                           a + verb + " edges of a body",    a + verb + " at least one edge",
                           a + verb + " edges of one body",  a + " names the same edge twice"};
  if (!readPicks(*this, o, "edges", Selector::edgeIndex, words, p.edges)) return false;
  if (const JsonValue* flats = o.member("flats")) {
    if (flats->kind != JsonKind::array) {
      fail("'flats' must be an array", flats->offset);
      return false;
    }
    // Three edges need exactly three ids. Leaving the member out altogether is fine and keeps the
    // list empty.
    if (flats->items.size() != p.edges.size()) {
      fail(a + " names one face per edge it" + verb, flats->offset);
      return false;
    }
    std::unordered_set<Id> seen;
    p.flats.reserve(flats->items.size());
    for (const JsonValue& item : flats->items) {
      // Must come before the cast, which would cut off a fraction and is undefined for a number
      // the id type cannot hold.
      if (!positiveWhole(item)) {
        fail("a bevelled face id must be a positive integer", item.offset);
        return false;
      }
      const Id id = static_cast<Id>(item.number);
      if (!seen.insert(id).second) {
        fail(a + " names the same face twice", item.offset);
        return false;
      }
      p.flats.push_back(id);
    }
  }
  // "size" wins when it is present; otherwise the dimension is looked for under "radius". With
  // neither, the payload has no size and the read still succeeds.
  const char* sizeName = o.member("size") != nullptr ? "size" : "radius";
  return optDimension(o, sizeName, chamfer ? "a chamfer's distance" : "a fillet's radius", p.size);
}

bool Reader::readShell(const JsonValue& o, doc::ShellPayload& p) {
  static const PickWords kWords = {"a shell names the faces it removes", "a shell removes faces",
                                   "a shell removes faces of a body",    "a shell removes at least one face",
                                   "a shell removes faces of one body",  "a shell names the same face twice"};
  // The picks follow the same rules as a thread's faces; a missing thickness is accepted.
  return readPicks(*this, o, "faces", Selector::faceIndex, kWords, p.faces) &&
         optDimension(o, "thickness", "a shell's thickness", p.thickness);
}

bool Reader::readCombine(const JsonValue& o, doc::CombinePayload& p) {
  std::string word;
  if (!wantString(o, "op", word)) return false;
  if (!readExtrudeOp(word, p.op)) {
    fail("'" + word + "' is not a body operation", offsetOf(o, "op"));
    return false;
  }
  // readExtrudeOp knows the new-body word as well, so it has to be ruled out separately.
  if (p.op == doc::ExtrudeOp::newBody) {
    fail("a combine folds bodies together; it cannot make a new one", offsetOf(o, "op"));
    return false;
  }
  if (!readBodyRefs(o, "bodies", "combine", p.bodies)) return false;
  // readBodyRefs takes a missing list as empty, so this also catches an absent member. It refuses
  // repeats too, so two entries are two different bodies.
  if (p.bodies.size() < 2) {
    fail("a combine takes a body and at least one more", offsetOf(o, "bodies"));
    return false;
  }
  return true;
}

bool Reader::readRemove(const JsonValue& o, doc::RemovePayload& p) {
  const JsonValue* list = o.member("bodies");
  if (list == nullptr || list->kind != JsonKind::array || list->items.empty()) {
    fail("a remove names the bodies it takes away", offsetOf(o, "bodies"));
    return false;
  }
  std::unordered_set<Id> seen;
  p.bodies.reserve(list->items.size());
  for (const JsonValue& item : list->items) {
    doc::Ref ref;
    if (!readRef(item, ref, false)) return false;
    // The order of the tests matters: the insert has a side effect and runs only for a reference
    // that passed the two before it. The first broken rule supplies the message.
    const char* refusal = ref.selector != Selector::whole   ? "a remove names whole bodies"
                          : !passesBodyTest(ref.anchor)     ? "a remove names bodies"
                          : !seen.insert(ref.anchor).second ? "a remove lists a body twice"
                                                            : nullptr;
    if (refusal != nullptr) {
      fail(refusal, item.offset);
      return false;
    }
    p.bodies.push_back(std::move(ref));
  }
  return true;
}

// --- Move, copy, pattern, mirror ---

bool Reader::readTransform(const JsonValue& o, doc::TransformPayload& p, bool copy) {
  const std::string subject = copy ? "a copy" : "a move";
  const JsonValue* list = o.member("bodies");
  if (list == nullptr || list->kind != JsonKind::array) {
    fail(subject + " names the body it transforms", offsetOf(o, "bodies"));
    return false;
  }
  p.bodies.reserve(list->items.size());
  for (const JsonValue& item : list->items) {
    doc::Ref ref;
    if (!readRef(item, ref, false)) return false;
    if (ref.selector != Selector::whole) {
      fail(subject + " names a whole body", item.offset);
      return false;
    }
    if (!passesBodyTest(ref.anchor)) {
      fail(subject + " names a body", item.offset);
      return false;
    }
    p.bodies.push_back(std::move(ref));
  }
  // Counted after the loop, so a bad element is reported at its own position before the length is.
  // An empty list ends here as well.
  if (p.bodies.size() != 1) {
    fail(subject + " takes one body", list->offset);
    return false;
  }
  return claimAll(*this, o, p, kPlacementMembers<doc::TransformPayload>);
}

bool Reader::readPatternSeeds(const JsonValue& o, doc::PatternPayload& p, const char* what) {
  // Has to be read before the seeds, because it selects which of the two seed rules applies.
  if (!optBool(o, "bodies", p.bodies)) return false;
  const JsonValue* list = o.member("seeds");
  if (list == nullptr || list->kind != JsonKind::array) {
    fail(std::string("a ") + what + " names the features it repeats", offsetOf(o, "seeds"));
    return false;
  }
  std::unordered_set<Id> seen;
  p.seeds.reserve(list->items.size());
  for (const JsonValue& item : list->items) {
    doc::Ref ref;
    if (!readRef(item, ref, false)) return false;
    const char* refusal = nullptr;
    // A seed that has not been read yet is tested only for its selector and for repeats, as
    // featureRead gives null for it.
    if (ref.selector != Selector::whole) {
      refusal = "a pattern names whole features";
    } else if (const doc::Feature* seed = featureRead(ref.anchor); seed != nullptr) {
      if (!p.bodies) {
        using doc::FeatureKind;
        const FeatureKind k = seed->kind;
        // These are the kinds whose work can be repeated as a feature. An extrude that joins is
        // allowed here, but the body rule below refuses it, since it makes no new body.
        if (k != FeatureKind::extrude && k != FeatureKind::revolve && k != FeatureKind::sweep &&
            k != FeatureKind::fillet && k != FeatureKind::chamfer) {
          refusal = "a pattern repeats an extrude, a revolve, a sweep, a fillet or a chamfer";
        }
      } else if (const auto operation = seed->bodyOperation(); !operation || operation->op != doc::ExtrudeOp::newBody) {
        refusal = "a body pattern repeats bodies";
      }
    }
    // Inserted only when nothing else is wrong, so the more specific message wins.
    if (refusal == nullptr && !seen.insert(ref.anchor).second) refusal = "a pattern names the same feature twice";
    if (refusal != nullptr) {
      fail(refusal, item.offset);
      return false;
    }
    p.seeds.push_back(std::move(ref));
  }
  if (p.seeds.empty()) {
    fail("a pattern repeats at least one feature", list->offset);
    return false;
  }
  if (const JsonValue* targets = o.member("targets")) {
    if (targets->kind != JsonKind::array) {
      fail("a pattern's targets are a list", targets->offset);
      return false;
    }
    p.targets.reserve(targets->items.size());
    for (const JsonValue& item : targets->items) {
      doc::Ref ref;
      if (!readRef(item, ref, false)) return false;
      if (ref.selector != Selector::whole) {
        fail("a pattern folds into whole bodies", item.offset);
        return false;
      }
      p.targets.push_back(std::move(ref));
    }
  }
  return optBool(o, "mintsBody", p.mintsBody);
}

bool Reader::readPattern(const JsonValue& o, doc::PatternPayload& p) {
  // The count is required for both forms of pattern.
  if (!readPatternSeeds(o, p, "pattern") || !dimensionClaim(o, "count", p.count)) return false;
  // The presence of "axis" alone makes the pattern circular. The angle is then required, and the
  // grid members are not looked at.
  if (const JsonValue* axis = o.member("axis")) {
    if (!readRef(*axis, p.axis, false)) return false;
    if (p.axis.anchorKind != AnchorKind::sketchEntity) {
      fail("a circular pattern's axis is a line in a sketch", axis->offset);
      return false;
    }
    return sketchAnchorInPart(p.axis, o, "axis") && dimensionClaim(o, "angle", p.angle);
  }
  return claimAll(*this, o, p, kGridStepMembers);
}

bool Reader::readMirror(const JsonValue& o, doc::MirrorPayload& p) {
  // A mirror has the same seed members as a pattern, so they are read into a temporary pattern
  // record and moved over. The word "mirror" shows up only in the message for missing seeds; the
  // others speak of a pattern.
  doc::PatternPayload seeds;
  if (!readPatternSeeds(o, seeds, "mirror")) return false;
  p.seeds = std::move(seeds.seeds);
  p.targets = std::move(seeds.targets);
  p.mintsBody = seeds.mintsBody;
  p.bodies = seeds.bodies;
  if (!requiredRef(*this, o, "plane", "a mirror names the plane it stands about", p.plane)) return false;
  if (!planeOrFace(*this, p.plane, offsetOf(o, "plane"),
                   "a mirror's plane must be a datum plane of its own part, earlier in the timeline",
                   "a mirror stands about a plane or a body face")) {
    return false;
  }
  std::string word;
  if (!optString(o, "op", word)) return false;
  // A missing operation keeps the payload's initial one.
  if (!word.empty()) {
    if (!readExtrudeOp(word, p.op)) {
      fail("'" + word + "' is not an operation", offsetOf(o, "op"));
      return false;
    }
    // readExtrudeOp accepts every body operation, so those a mirror cannot do, such as a cut, are
    // filtered out here.
    if (p.op != doc::ExtrudeOp::newBody && p.op != doc::ExtrudeOp::join) {
      fail("a body mirror makes a new body or joins", offsetOf(o, "op"));
      return false;
    }
  }
  return true;
}

// --- Plane, canvas, import, paste ---

bool Reader::readPlane(const JsonValue& o, doc::PlanePayload& p) {
  // The members decide the kind: "path" is tested first, then "between", and an object with
  // neither is read as an offset plane.
  if (const JsonValue* path = o.member("path")) {
    p.kind = doc::PlaneKind::alongPath;
    if (!readRef(*path, p.path, false)) return false;
    if (p.path.anchorKind != AnchorKind::sketchEntity) {
      fail("a plane's path is a sketch-entity reference", path->offset);
      return false;
    }
    if (!sketchAnchorInPart(p.path, o, "path")) return false;
    // A path to an entity that comes later passes, as its slot is still unknown.
    if (const auto slot = declared.find(p.path.anchor); slot != declared.end() && !isCurveSlot(slot->second)) {
      fail("a plane's path must be a sketch line, arc or cubic", path->offset);
      return false;
    }
    // Derived from the path and not stored in the file. It keeps its initial value when the entity
    // has no known sketch yet.
    if (const auto owner = entitySketch.find(p.path.anchor); owner != entitySketch.end()) p.pathSketch = owner->second;
    return optBool(o, "reversed", p.reversed) && dimensionClaim(o, "position", p.position);
  }
  if (const JsonValue* between = o.member("between")) {
    p.kind = doc::PlaneKind::between;
    // A midplane has no parent, so whatever the fresh record held is cleared.
    p.parent = kNoId;
    if (between->kind != JsonKind::array || between->items.size() != 2) {
      fail("a midplane stands between exactly two references", between->offset);
      return false;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      const JsonValue& item = between->items[i];
      // Bound to the payload's own slot, so each side is filled in place; the test for exactly two
      // items above keeps the index in range.
      doc::Ref& side = p.between[i];
      if (!readRef(item, side, false) ||
          !planeOrFace(*this, side, item.offset,
                       "a midplane's plane side must be a datum plane of its own part, earlier in the timeline",
                       "a midplane's side is a plane or a body face")) {
        return false;
      }
    }
    return true;
  }
  p.kind = doc::PlaneKind::offset;
  if (!wantInteger(o, "parent", p.parent)) return false;
  // The parent is a bare id and not a reference object, so planeOrFace does not apply and the
  // plane is checked directly.
  if (!planeLegalFor(p.parent, currentPart)) {
    fail("a plane's parent must be a datum plane of its own part, earlier in the timeline", offsetOf(o, "parent"));
    return false;
  }
  return claimAll(*this, o, p, kPlacementMembers<doc::PlanePayload>);
}

bool Reader::readCanvas(const JsonValue& o, doc::CanvasPayload& p) {
  if (!wantDigest(*this, o, "image", p.image, "a canvas names its image by a content digest") ||
      !validFileName(*this, o, p.file, "a canvas's")) {
    return false;
  }
  const JsonValue* face = o.member("face");
  // The two null tests are equal when both hosts are missing or both are given, so one comparison
  // refuses both cases.
  if ((face == nullptr) == (o.member("plane") == nullptr)) {
    fail("a canvas sits on a plane or on a face — exactly one", o.offset);
    return false;
  }
  if (face != nullptr) {
    if (!readRef(*face, p.face, false)) return false;
    if (!isFaceRef(p.face)) {
      fail("a canvas's host is a face reference", face->offset);
      return false;
    }
    if (!passesBodyTest(p.face.anchor)) {
      fail("a canvas's host face must belong to a body", face->offset);
      return false;
    }
    // Cleared so that the record names a single host, the face.
    p.plane = kNoId;
  } else {
    if (!wantInteger(o, "plane", p.plane)) return false;
    if (!planeLegalFor(p.plane, currentPart)) {
      fail("a canvas must sit on a datum plane of its own part, earlier in the timeline", offsetOf(o, "plane"));
      return false;
    }
  }
  return claimAll(*this, o, p, kCanvasMembers);
}

bool Reader::readImport(const JsonValue& o, doc::ImportPayload& p) {
  if (!wantDigest(*this, o, "shape", p.shape, "an import names its geometry by a content digest") ||
      !optString(o, "source", p.source)) {
    return false;
  }
  // The source may be left out, but a given one must be a digest just like the shape.
  if (!p.source.empty() && !isDigest(p.source)) {
    fail("an import names its source by a content digest", offsetOf(o, "source"));
    return false;
  }
  return validFileName(*this, o, p.file, "an import's");
}

}  // namespace dulko::serial
