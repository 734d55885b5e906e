// The timeline in the document file: the members every feature object has, the kind dispatch to
// the payload writers and readers, and the rules payload readers share (body references, body
// operations, dimension members).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "serial/document/document_json.h"
#include "serial/document/document_json_payloads.h"
#include "serial/document/document_json_reader.h"
#include "serial/document/document_json_refs.h"
#include "serial/document/document_json_writer.h"

namespace dulko::serial {

namespace {

// Converts the timeline between its records in memory and JSON. Writing is one pass: writeFeature
// collects the shared members, lets writePayloadMembers append those of the kind and wraps them in
// a block. Reading goes over the list twice, first to declare the ids and then to build each
// feature; before it hands over to readPayload it sets the part, the part map and the current
// sketch, which payload rules consult. The declared parts must be known before readFeatures runs.
// A refused feature ends the read with false.
constexpr std::size_t kNoPrefix = kNamePrefixCount;

// The entry of Reader::highestOrdinals (file order of the counters) that a feature kind raises.
std::size_t prefixIndexOf(doc::FeatureKind kind) {
  const std::string_view word = doc::featureNameWord(kind);
  for (std::size_t i = 0; i < kNamePrefixCount; ++i) {
    if (kNamePrefixes[i] == word) return i;
  }
  // One past the last entry, so a caller must test for it before indexing highestOrdinals.
  return kNoPrefix;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Fills the text from its right end, lowest four bits first, so leading zeros stay and bits above
// the lowest 24 are dropped: 0x1a2b becomes "001a2b".
std::string hexRgb(std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(6, '0');
  for (int i = 5; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[rgb & 0xF];
    rgb >>= 4;
  }
  return out;
}

// An unknown word leaves `op` as it was, and the caller words the refusal.
bool readExtrudeOp(std::string_view word, doc::ExtrudeOp& op) {
  const auto found = doc::extrudeOpFromWord(word);
  if (!found) return false;
  op = *found;
  return true;
}

bool readExtrudeExtent(std::string_view word, doc::ExtrudeExtent& extent) {
  const auto found = doc::extrudeExtentFromWord(word);
  if (!found) return false;
  extent = *found;
  return true;
}

// Members that hold their plain value are left out, while id, kind, name and part are written for
// every feature. A colour without a material name is not written.
std::string writeFeature(const doc::Feature& f, int indent) {
  std::vector<std::string> m;
  m.push_back(intMember("id", f.id));
  m.push_back(stringMember("kind", doc::featureKindWord(f.kind)));
  m.push_back(stringMember("name", f.name));
  if (!f.bodyName.empty()) m.push_back(stringMember("bodyName", f.bodyName));
  if (!f.label.empty()) m.push_back(stringMember("label", f.label));
  if (!f.materialName.empty()) {
    m.push_back(key("material") +
                inlineObject({stringMember("name", f.materialName), stringMember("rgb", hexRgb(f.materialRgb))}));
  }
  m.push_back(intMember("part", f.part));
  if (f.suppressed) m.push_back(boolMember("suppressed", true));
  writePayloadMembers(f, m);
  return blockObject(m, indent);
}

// The pointer goes into loaded.features, so it holds only while that vector does not reallocate;
// readFeatures reserves the full size for the whole pass. Null means the id is not a feature read
// so far.
const doc::Feature* Reader::featureRead(Id id) const {
  const auto it = featureIndex.find(id);
  return it != featureIndex.end() ? &loaded.features[it->second] : nullptr;
}

// A feature that has not been read yet cannot be judged and passes, so true means "not known to be
// anything but a body".
bool Reader::passesBodyTest(Id anchor) const {
  const doc::Feature* f = featureRead(anchor);
  return f == nullptr || f->bodyOperation().has_value();
}

bool Reader::readFeatures(const JsonValue& document) {
  const JsonValue* list = nullptr;
  if (!optArray(document, "features", list)) return false;
  if (list == nullptr) return true;

  // Every feature id first, so a reference to a later feature is told from one to nothing.
  for (const JsonValue& item : list->items) {
    Id id = kNoId;
    if (!wantObject(item, "a feature") || !wantInteger(item, "id", id) || !declare(id, Slot::feature, item.offset)) {
      return false;
    }
  }

  loaded.features.reserve(list->items.size());
  for (const JsonValue& item : list->items) {
    doc::Feature f;
    std::string kindWord;
    if (!wantInteger(item, "id", f.id) || !wantString(item, "kind", kindWord) || !wantString(item, "name", f.name)) {
      return false;
    }
    if (f.name.empty()) {
      fail("a feature has no name", offsetOf(item, "name"));
      return false;
    }
    if (!optBool(item, "suppressed", f.suppressed) || !optInteger(item, "part", f.part, kDefaultPartId)) return false;
    if (partIds.count(f.part) == 0) {
      fail("a feature's part must be one this document declares", offsetOf(item, "part"));
      return false;
    }
    // Must be set before readPayload, because the payload readers compare planes and sketch
    // entities with this part.
    currentPart = f.part;
    featureParts[f.id] = f.part;

    const auto kind = doc::featureKindFromWord(kindWord);
    if (!kind) {
      fail("'" + kindWord + "' is not a feature kind", offsetOf(item, "kind"));
      return false;
    }
    f.kind = *kind;
    if (const std::size_t p = prefixIndexOf(f.kind); p != kNoPrefix) {
      // The counter only rises: one that stands at 7 stays there when a later name yields 5.
      highestOrdinals[p] = std::max(highestOrdinals[p], ordinalAfter(f.name, kNamePrefixes[p]));
    }

    if (f.kind == doc::FeatureKind::sketch) currentSketch = f.id;
    if (!readPayload(*this, item, f)) return false;
    // Recorded after the payload, so a plane is not yet in the map while its own parent or sides
    // are checked.
    if (f.kind == doc::FeatureKind::plane) datumPlaneParts[f.id] = f.part;

    if (!optString(item, "label", f.label) || !optString(item, "bodyName", f.bodyName)) return false;
    // Asked once the payload is stored, and needed for both the body name and the material.
    const bool makesBody = f.bodyOperation().has_value();
    if (!f.bodyName.empty() && !makesBody) {
      fail("only a feature that makes bodies has a body name", offsetOf(item, "bodyName"));
      return false;
    }
    if (const JsonValue* material = item.member("material"); material != nullptr) {
      std::string rgb;
      if (!wantObject(*material, "material") || !wantString(*material, "name", f.materialName) ||
          !wantString(*material, "rgb", rgb)) {
        return false;
      }
      if (f.materialName.empty()) {
        fail("a material has a name", offsetOf(*material, "name"));
        return false;
      }
      std::uint32_t value = 0;
      bool hex = rgb.size() == 6;
      // Each digit shifts the earlier ones up by four bits, so "1a2b3c" gives 0x1, 0x1a and at
      // last 0x1a2b3c. The first bad character ends the loop, and the partial value is never
      // stored.
      for (std::size_t i = 0; hex && i < rgb.size(); ++i) {
        const int digit = hexDigit(rgb[i]);
        hex = digit >= 0;
        value = (value << 4) | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
      }
      if (!hex) {
        fail("a material's colour is six hex digits", offsetOf(*material, "rgb"));
        return false;
      }
      f.materialRgb = value;
      if (!makesBody) {
        fail("only a feature that makes bodies has a material", material->offset);
        return false;
      }
    }

    featuresRead.insert(f.id);
    // The size before the push is the position this feature is about to take, so the index entry
    // must come first.
    featureIndex.emplace(f.id, loaded.features.size());
    loaded.features.push_back(std::move(f));
  }
  return true;
}

bool Reader::readBodyRefs(const JsonValue& object, const char* member, const char* what, std::vector<doc::Ref>& refs) {
  const JsonValue* list = nullptr;
  if (!optArray(object, member, list)) return false;
  refs.clear();
  if (list == nullptr) return true;
  std::unordered_set<Id> seen;
  for (const JsonValue& item : list->items) {
    doc::Ref ref;
    if (!readRef(item, ref, false)) return false;
    if (ref.anchorKind != doc::AnchorKind::feature || ref.selector != doc::Selector::whole) {
      fail(std::string("a ") + what + " target is a whole-feature reference", item.offset);
      return false;
    }
    if (!passesBodyTest(ref.anchor)) {
      fail(std::string("a ") + what + " target must be a body", item.offset);
      return false;
    }
    // Comparing anchors is enough, since the check above lets only whole-feature references
    // through.
    if (!seen.insert(ref.anchor).second) {
      fail(std::string("a ") + what + " target is listed twice", item.offset);
      return false;
    }
    refs.push_back(std::move(ref));
  }
  return true;
}

bool Reader::readBodyOperation(const JsonValue& object, const char* what, doc::ExtrudeOp& op,
                               std::vector<doc::Ref>& targets) {
  std::string word;
  if (!wantString(object, "op", word)) return false;
  if (!readExtrudeOp(word, op)) {
    fail("'" + word + "' is not a body operation", offsetOf(object, "op"));
    return false;
  }
  if (!readBodyRefs(object, "targets", what, targets)) return false;
  // The operation and the list must agree: a new body has no targets, anything else has at least
  // one. A missing list counts as empty here.
  if (op != doc::ExtrudeOp::newBody && targets.empty()) {
    fail("a join or cut names at least one target", offsetOf(object, "op"));
    return false;
  }
  if (op == doc::ExtrudeOp::newBody && !targets.empty()) {
    fail(std::string("a new-body ") + what + " carries no targets", offsetOf(object, "targets"));
    return false;
  }
  return true;
}

bool Reader::optDimension(const JsonValue& object, const char* name, const char* subject, Id& out) {
  if (!optInteger(object, name, out, kNoId)) return false;
  // A dimension left out is accepted and claims nothing; whether it may be missing is for the
  // caller to decide.
  return out == kNoId || claimDimension(out, subject, offsetOf(object, name));
}

bool Reader::dimensionClaim(const JsonValue& object, const char* name, Id& out) {
  return wantInteger(object, name, out) && claimDimension(out, name, offsetOf(object, name));
}

}  // namespace dulko::serial
