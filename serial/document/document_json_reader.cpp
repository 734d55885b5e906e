/*
 * Takes typed members out of parsed JSON objects and checks the ids they carry, keeping the first
 * failure in the reader's error. The member readers sit at the bottom: the id checks fetch a whole
 * number through wantInteger and then look it up in maps held by the reader. Those maps impose an
 * order: nextId must be loaded before an id is declared, and a sketch item must be registered
 * through entityId before localId, localAnyOf or frameId can find it. Dimensions likewise have to
 * be declared before they are claimed.
 */
#include "serial/document/document_json_reader.h"

#include <cmath>
#include <utility>

#include "core/utf8_text.h"

namespace dulko::serial {

namespace {

std::string quoted(const char* name) { return std::string("'") + name + "'"; }

}  // namespace

const char* slotName(Slot slot) {
  switch (slot) {
    case Slot::parameter: return "a parameter";
    case Slot::dimension: return "a dimension";
    case Slot::feature: return "a feature";
    case Slot::sketchPoint: return "a sketch point";
    case Slot::sketchLine: return "a sketch line";
    case Slot::sketchArc: return "a sketch arc";
    case Slot::sketchCircle: return "a sketch circle";
    case Slot::constraint: return "a constraint";
    case Slot::part: return "a part";
    case Slot::sketchCubic: return "a sketch cubic";
    case Slot::originPlane: return "a part's origin plane";
    case Slot::relation: return "a relation";
    case Slot::sketchText: return "a sketch text";
    case Slot::glyph: return "a text's glyph";
  }
  return "an object";
}

std::uint32_t ordinalAfter(const std::string& name, std::string_view prefix) {
  // The length test turns away a name that is just the prefix, since it has no digits to read.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::uint32_t value = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    // Tested before the next digit is added, so value is at most 100000000 when multiplied and at
    // most 1000000009 afterwards, well inside 32 bits. Characters past that point are not looked
    // at: "Sketch1000000000x" gives 1000000000.
    if (value > 100000000) return value;
    const char c = name[i];
    // One character that is not a digit voids the whole number, so "Sketch12b" gives 0 and not 12.
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

void Reader::fail(std::string message, std::uint64_t offset, ErrorCode code) {
  if (error) return;
  error = makeError(code, std::move(message), static_cast<std::int32_t>(offset));
}

std::uint64_t Reader::offsetOf(const JsonValue& object, const char* name) {
  const JsonValue* m = object.member(name);
  return m != nullptr ? m->offset : object.offset;
}

bool Reader::wantObject(const JsonValue& value, const char* words) {
  if (value.kind == JsonKind::object) return true;
  fail(std::string(words) + " must be an object", value.offset);
  return false;
}

namespace {

// A number from 0 to 2^53 without a fraction; -0 counts as 0.
bool wholeNumber(const JsonValue& v, std::uint64_t& out) {
  // Written as a negated >= so that NaN, which fails every ordered comparison, is refused too. The
  // upper bound stops infinity and keeps the cast below within the range of 64 bits; the floor
  // test refuses 2.5.
  if (v.kind != JsonKind::number || !(v.number >= 0) || v.number > static_cast<double>(kMaxWholeNumber) ||
      v.number != std::floor(v.number)) {
    return false;
  }
  out = static_cast<std::uint64_t>(v.number);
  return true;
}

}  // namespace

// A missing member is reported at the object and a bad one at its own value. On failure out keeps
// what it held.
bool Reader::wantInteger(const JsonValue& object, const char* name, std::uint64_t& out) {
  const JsonValue* m = object.member(name);
  if (m == nullptr) {
    fail(quoted(name) + " is missing", object.offset);
    return false;
  }
  if (!wholeNumber(*m, out)) {
    fail(quoted(name) + " must be a non-negative whole number", m->offset);
    return false;
  }
  return true;
}

bool Reader::optInteger(const JsonValue& object, const char* name, std::uint64_t& out, std::uint64_t fallback) {
  // Absence alone selects the fallback; a member that is present but malformed is still refused by
  // wantInteger.
  if (object.member(name) == nullptr) {
    out = fallback;
    return true;
  }
  return wantInteger(object, name, out);
}

bool Reader::optIndex32(const JsonValue& object, const char* name, std::uint32_t& out) {
  std::uint64_t wide = 0;
  if (!optInteger(object, name, wide, 0)) return false;
  // The value is read at 64 bits first so that 4294967296 is refused here; cast straight to 32
  // bits it would turn into 0.
  if (wide > UINT32_MAX) {
    fail(quoted(name) + " must be a whole number up to 4294967295", offsetOf(object, name));
    return false;
  }
  out = static_cast<std::uint32_t>(wide);
  return true;
}

bool Reader::wantNumber(const JsonValue& object, const char* name, double& out) {
  const JsonValue* m = object.member(name);
  // Missing and wrong kind share one message, and the offset tells them apart.
  if (m == nullptr || m->kind != JsonKind::number) {
    fail(quoted(name) + " must be a number", m != nullptr ? m->offset : object.offset);
    return false;
  }
  out = m->number;
  return true;
}

bool Reader::wantString(const JsonValue& object, const char* name, std::string& out) {
  const JsonValue* m = object.member(name);
  if (m == nullptr || m->kind != JsonKind::string) {
    fail(quoted(name) + " must be a string", m != nullptr ? m->offset : object.offset);
    return false;
  }
  // Every text of the document is UTF-8, as the writer copies it out as it is. Earlier saves may
  // hold stray bytes of another encoding: they are read as Latin-1 rather than costing the user
  // the whole project.
  out = isUtf8(m->string) ? m->string : latin1Strays(m->string);
  return true;
}

bool Reader::optString(const JsonValue& object, const char* name, std::string& out) {
  if (object.member(name) == nullptr) {
    out.clear();
    return true;
  }
  return wantString(object, name, out);
}

bool Reader::optBool(const JsonValue& object, const char* name, bool& out) {
  const JsonValue* m = object.member(name);
  if (m == nullptr) {
    out = false;
    return true;
  }
  if (m->kind != JsonKind::boolean) {
    fail(quoted(name) + " must be true or false", m->offset);
    return false;
  }
  out = m->boolean;
  return true;
}

// Success with a null out means the member is absent, so callers must test the pointer before
// walking it. Otherwise out points at the parsed value itself, which has to outlive its use.
bool Reader::optArray(const JsonValue& object, const char* name, const JsonValue*& out) {
  const JsonValue* m = object.member(name);
  if (m == nullptr) {
    out = nullptr;
    return true;
  }
  if (m->kind != JsonKind::array) {
    fail(quoted(name) + " must be an array", m->offset);
    return false;
  }
  out = m;
  return true;
}

bool Reader::declare(Id id, Slot slot, std::uint64_t offset) {
  const std::string digits = std::to_string(id);
  if (id < kFirstDynamicId) {
    fail("id " + digits + " is below the first dynamic id; ids 1-3 are the origin planes", offset);
    return false;
  }
  // The bound is exclusive: with nextId at 1030, id 1029 passes and 1030 is refused.
  if (id >= loaded.nextId) {
    fail("id " + digits + " is not below nextId (" + std::to_string(loaded.nextId) + ")", offset);
    return false;
  }
  // One map serves all kinds, so a sketch line reusing a feature's id is a duplicate too. emplace
  // leaves the first entry as it was.
  if (!declared.emplace(id, slot).second) {
    fail("id " + digits + " appears twice", offset);
    return false;
  }
  return true;
}

bool Reader::entityId(const JsonValue& item, Slot slot, Id& out) {
  if (!wantInteger(item, "id", out) || !declare(out, slot, item.offset)) return false;
  // A feature already read named this id before anything declared it. The refusal points at that
  // earlier reference, not at the item being read.
  if (const auto later = laterAnchors.find(out); later != laterAnchors.end()) {
    fail("a feature references " + std::to_string(out) + ", which comes later in the timeline", later->second);
    return false;
  }
  // Registered only after every check has passed. The first map answers lookups within this
  // sketch; the second records the owning sketch, so currentSketch must be set before items are
  // read.
  sketchLocals[out] = slot;
  entitySketch[out] = currentSketch;
  return true;
}

bool Reader::localId(const JsonValue& object, const char* name, Slot slot, const char* what, Id& out) {
  if (!wantInteger(object, name, out)) return false;
  const auto it = sketchLocals.find(out);
  // An id declared elsewhere in the document also ends here, because only this sketch's items are
  // searched.
  if (it == sketchLocals.end()) {
    fail(std::string(what) + " names " + std::to_string(out) + ", which is not in this sketch", offsetOf(object, name));
    return false;
  }
  if (it->second != slot) {
    fail(std::string(what) + " wants " + slotName(slot) + ", but " + std::to_string(out) + " is " +
             slotName(it->second),
         offsetOf(object, name));
    return false;
  }
  return true;
}

bool Reader::localAnyOf(const JsonValue& object, const char* name, std::initializer_list<Slot> allowed,
                        const char* what, Id& out) {
  if (!wantInteger(object, name, out)) return false;
  const auto it = sketchLocals.find(out);
  if (it == sketchLocals.end()) {
    fail(std::string(what) + " names " + std::to_string(out) + ", which is not in this sketch", offsetOf(object, name));
    return false;
  }
  // One matching kind is enough; the message below names the kind found, not those allowed.
  for (Slot s : allowed) {
    if (s == it->second) return true;
  }
  fail(std::string(what) + " cannot be " + slotName(it->second), offsetOf(object, name));
  return false;
}

bool Reader::frameId(const JsonValue& object, const char* name, Slot slot, Id& out) {
  if (!wantInteger(object, name, out)) return false;
  const auto it = sketchLocals.find(out);
  // Unknown id and wrong kind are deliberately one refusal, worded by member name.
  if (it == sketchLocals.end() || it->second != slot) {
    fail(quoted(name) + " wants " + slotName(slot) + " in this sketch", offsetOf(object, name));
    return false;
  }
  return true;
}

bool Reader::claimDimension(Id dimension, const char* what, std::uint64_t offset) {
  const auto it = declared.find(dimension);
  if (it == declared.end()) {
    fail(std::string(what) + " names " + std::to_string(dimension) + ", which nothing in this document declares",
         offset);
    return false;
  }
  if (it->second != Slot::dimension) {
    fail(std::string(what) + " wants a dimension, but " + std::to_string(dimension) + " is " + slotName(it->second),
         offset);
    return false;
  }
  // The claim is made last, so an id refused above is never marked as claimed. When two features
  // name the same dimension, the second one fails here.
  if (!claimedDimensions.insert(dimension).second) {
    fail("dimension " + std::to_string(dimension) + " is driven by more than one thing", offset);
    return false;
  }
  return true;
}

// A plane known to either map is judged by its part alone. A plane feature that is declared but
// not yet read is in neither map, so it falls to the last test and is refused, which keeps a
// feature from standing on a later plane.
bool Reader::planeLegalFor(Id plane, Id part) const {
  if (const auto it = originPlaneParts.find(plane); it != originPlaneParts.end()) return it->second == part;
  if (const auto it = datumPlaneParts.find(plane); it != datumPlaneParts.end()) return it->second == part;
  // An id the document could have minted and nothing declares stands, as in references.
  return declared.count(plane) == 0 && mintable(plane);
}

}  // namespace dulko::serial
