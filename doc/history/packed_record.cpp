// The byte form of a history record. Every struct is written as a mask of the members that differ
// from a fresh value, then those members in declaration order; members equal to the fresh value
// are left out and read back as it. Integers are variable-length, doubles keep their exact bits
// (a -0 stays -0), strings and lists are a count and their elements.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "doc/history/history_record.h"

namespace dulko::doc {

namespace {

// Counts the bytes when `at` is null, else writes them there: a record is measured first and then
// written straight into a block of its exact size.
class Writer {
 public:
  // Start of the block, which stays put while `size` moves on. `size` is the total after a
  // measuring pass and the write offset during a writing pass.
  std::uint8_t* at = nullptr;
  std::size_t size = 0;

  // Low seven bits first, with the high bit set on each byte that has another after it. 300
  // becomes 0xAC 0x02: its low seven bits are 0x2C, marked with 0x80, and 300 >> 7 leaves 2.
  // Values below 128 take one byte, a full 64-bit value ten.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      byte(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    byte(static_cast<std::uint8_t>(v));
  }
  void raw(const void* data, std::size_t n) {
    if (at != nullptr && n != 0) std::memcpy(at + size, data, n);
    // Advances when nothing is written too, so that the measuring pass and the writing pass arrive
    // at the same size.
    size += n;
  }

 private:
  void byte(std::uint8_t b) {
    if (at != nullptr) at[size] = b;
    ++size;
  }
};

class Reader {
 public:
  // Next byte to read. No end is kept: the reader must stand on bytes that Writer produced and
  // follow the same visitors in the same order, for the masks and counts alone tell it where to
  // stop.
  const std::uint8_t* at;

  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = *at++;
      // Widened before the shift, since later groups land above bit 31. 0xAC 0x02 gives 0x2C, then
      // 2 << 7 is added: 44 + 256 = 300.
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
  }
  void raw(void* data, std::size_t size) {
    std::memcpy(data, at, size);
    at += size;
  }
};

// Declared ahead because these three and the visitors call each other: a struct's visitor hands
// its members to them, and they go back to a visitor for a nested struct.
template <class T>
void put(Writer& w, const T& v);
template <class T>
void get(Reader& r, T& v);
template <class T>
bool isFresh(const T& v, const T& fresh);

// Which members of one struct differ from the fresh value.
struct Probe {
  // Bit n stands for the n-th member the visitor passes, counted from 0.
  std::uint64_t mask = 0;
  int n = 0;
  template <class T>
  void operator()(const T& v, const T& fresh) {
    // The one is 64 bits wide because a mask can go past bit 31: Command alone has 46 members.
    if (!isFresh(v, fresh)) mask |= std::uint64_t{1} << n;
    // Counts fresh members too, so that a member has the same bit here as in FieldWriter and
    // FieldReader.
    ++n;
  }
};

struct FieldWriter {
  Writer& w;
  // Must come from a Probe run over the same value; it has already been written ahead of the
  // members.
  std::uint64_t mask;
  int n = 0;
  template <class T>
  void operator()(const T& v, const T&) {
    // `n` moves on whether or not the member is written, which keeps the remaining bits lined up
    // with their members.
    if ((mask >> n++) & 1) put(w, v);
  }
};

struct FieldReader {
  Reader& r;
  std::uint64_t mask;
  int n = 0;
  template <class T>
  void operator()(T& v, const T&) {
    // A clear bit leaves the member as it came in. The target must therefore start out fresh,
    // except for members the visitor skips, which pass through untouched; the inverse's aside
    // members rely on that.
    if ((mask >> n++) & 1) get(r, v);
  }
};

// One visitor per struct, the same for writing and reading; `S` is the struct, const or not.
// At most 64 members each. A member added to one of these structs must be added to its visitor,
// or a redo would run without it: the sizes below are there to stop the build until it is.
static_assert(sizeof(Command) == 1728 && sizeof(Inverse) == 872 && sizeof(Ref) == 296 &&
                  sizeof(CommandRecord) == 2720 && sizeof(SavedSymbol) == 80 && sizeof(SavedState) == 48 &&
                  sizeof(SavedProfileRef) == 312 && sizeof(FaceIdentity) == 64 && sizeof(NameStep) == 24 &&
                  sizeof(EdgeIdentity) == 128,
              "a history struct changed: update its visitor in this file, then these sizes");
// Hands a member and its default to the visitor's callable. The order of these lines in a visitor
// is the order of mask bits and of the bytes, for writing and reading alike.
#define DK_FIELD(member) io(s.member, fresh.member)

template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, NameStep>
void visitFields(IO& io, S& s) {
  // Built once and shared by later calls, as a visitor runs again for each nested value, twice
  // when writing.
  static const NameStep fresh{};
  DK_FIELD(kind);
  DK_FIELD(feature);
  DK_FIELD(slot);
  DK_FIELD(slotV);
}

template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, FaceIdentity>
void visitFields(IO& io, S& s) {
  static const FaceIdentity fresh{};
  DK_FIELD(maker);
  DK_FIELD(role);
  DK_FIELD(entities);
  DK_FIELD(steps);
}

template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, EdgeIdentity>
void visitFields(IO& io, S& s) {
  static const EdgeIdentity fresh{};
  DK_FIELD(a);
  DK_FIELD(b);
}

template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, Ref>
void visitFields(IO& io, S& s) {
  static const Ref fresh{};
  DK_FIELD(anchorKind);
  DK_FIELD(anchor);
  DK_FIELD(selector);
  DK_FIELD(selectorIndex);
  DK_FIELD(profileEntities);
  DK_FIELD(face);
  DK_FIELD(faceFlipped);
  DK_FIELD(hasFaceWitness);
  DK_FIELD(faceU);
  DK_FIELD(faceV);
  DK_FIELD(edge);
  DK_FIELD(edgeWitness);
  DK_FIELD(edgeU);
  DK_FIELD(edgeV);
  DK_FIELD(edgeWitnessRaw);
  DK_FIELD(hasEdgeFlips);
  DK_FIELD(edgeFlippedA);
  DK_FIELD(edgeFlippedB);
}

template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, Command>
void visitFields(IO& io, S& s) {
  static const Command fresh{};
  DK_FIELD(kind);
  DK_FIELD(subject);
  DK_FIELD(plane);
  DK_FIELD(name);
  DK_FIELD(expression);
  DK_FIELD(expression2);
  DK_FIELD(x);
  DK_FIELD(y);
  DK_FIELD(x2);
  DK_FIELD(y2);
  DK_FIELD(number);
  DK_FIELD(count);
  DK_FIELD(count2);
  DK_FIELD(rgb);
  DK_FIELD(hasMovedAt);
  DK_FIELD(hasFixedAt);
  DK_FIELD(movedAt);
  DK_FIELD(fixedAt);
  DK_FIELD(entity);
  DK_FIELD(entity2);
  DK_FIELD(entity3);
  DK_FIELD(entity4);
  DK_FIELD(constraint);
  DK_FIELD(flag);
  DK_FIELD(leftHanded);
  DK_FIELD(refs);
  DK_FIELD(axis);
  DK_FIELD(path);
  DK_FIELD(op);
  DK_FIELD(direction);
  DK_FIELD(extent);
  DK_FIELD(extent2);
  DK_FIELD(to);
  DK_FIELD(to2);
  DK_FIELD(reversed);
  DK_FIELD(unit);
  DK_FIELD(ids);
  DK_FIELD(coordinates);
  DK_FIELD(expressions);
  DK_FIELD(source);
  DK_FIELD(asset);
  DK_FIELD(textContent);
  DK_FIELD(font);
  DK_FIELD(bold);
  DK_FIELD(align);
  DK_FIELD(fileName);
}

template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, SavedSymbol>
void visitFields(IO& io, S& s) {
  static const SavedSymbol fresh{};
  DK_FIELD(id);
  DK_FIELD(name);
  DK_FIELD(text);
  DK_FIELD(unit);
  DK_FIELD(kind);
}

template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, SavedState>
void visitFields(IO& io, S& s) {
  static const SavedState fresh{};
  DK_FIELD(feature);
  DK_FIELD(state);
  DK_FIELD(failure);
}

template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, SavedProfileRef>
void visitFields(IO& io, S& s) {
  static const SavedProfileRef fresh{};
  DK_FIELD(feature);
  DK_FIELD(index);
  // A nested struct brings its own mask, so a Ref with few members set costs that mask and those
  // members, not its full size.
  DK_FIELD(ref);
}

// The inverse's members that are ids, names, numbers and short lists; the rest stays aside.
template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, Inverse>
void visitFields(IO& io, S& s) {
  // A member left out of this visitor has to be named both in holdsAside and in the copying done
  // by PackedRecord's constructor; otherwise unpack() would give it back as its default.
  static const Inverse fresh{};
  DK_FIELD(kind);
  DK_FIELD(subject);
  DK_FIELD(name);
  DK_FIELD(text);
  DK_FIELD(unit);
  DK_FIELD(createdSymbols);
  DK_FIELD(createdItems);
  DK_FIELD(savedSymbols);
  DK_FIELD(cornerPoint);
  DK_FIELD(cornerConstruction);
  DK_FIELD(trimmedKind);
  DK_FIELD(trimmedCircleIndex);
  DK_FIELD(profileRefs);
  DK_FIELD(states);
  DK_FIELD(entities);
  DK_FIELD(positions);
  DK_FIELD(flag);
  DK_FIELD(rgb);
  DK_FIELD(refs);
  DK_FIELD(index);
  DK_FIELD(activePart);
  DK_FIELD(plane);
  DK_FIELD(moved);
  DK_FIELD(movedFrom);
}

// Serial and undo stop are kept outside the bytes. The inverse comes first: an undo reads it alone.
template <class IO, class S>
  requires std::is_same_v<std::remove_const_t<S>, CommandRecord>
void visitFields(IO& io, S& s) {
  static const CommandRecord fresh{};
  // Has to stay first: PackedRecord::inverse() tests bit 0 of the record's mask and expects the
  // inverse's bytes right after that mask.
  DK_FIELD(inverse);
  DK_FIELD(command);
  DK_FIELD(mintedIds);
  DK_FIELD(mintedSymbolNames);
  DK_FIELD(mintedName);
  DK_FIELD(mintedFeatureNames);
}

#undef DK_FIELD

// Lets the `if constexpr` chains below recognise a list whatever its element type.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
void putStruct(Writer& w, const T& v) {
  // The first visit finds which members differ, the second writes them; the mask has to precede
  // them because the reader needs it to know what follows. A SavedSymbol with only its name set
  // gives mask 2 (bit 1), then the name. A wholly fresh struct is the single byte 0.
  Probe probe;
  visitFields(probe, v);
  w.varint(probe.mask);
  FieldWriter fields{w, probe.mask};
  visitFields(fields, v);
}

template <class T>
void getStruct(Reader& r, T& v) {
  // Taking the mask here leaves the reader at the first member present.
  FieldReader fields{r, r.varint()};
  visitFields(fields, v);
}

// Structs without a floating-point member anywhere: equal to the fresh value is fresh.
template <class T>
constexpr bool kComparedWhole = std::is_same_v<T, NameStep> || std::is_same_v<T, FaceIdentity> ||
                                std::is_same_v<T, EdgeIdentity> || std::is_same_v<T, SavedSymbol> ||
                                std::is_same_v<T, SavedState>;

template <class T>
bool isFresh(const T& v, const T& fresh) {
  // Saves a member-by-member probe. It suits only structs without doubles, because == takes -0 and
  // 0 as equal and a -0 would be dropped.
  if constexpr (kComparedWhole<T>) {
    return v == fresh;
  } else if constexpr (std::is_floating_point_v<T>) {
    // Compared by bits because -0.0 == 0.0 holds: with a plain comparison a -0 would be left out
    // and read back as +0.
    return std::bit_cast<std::uint64_t>(static_cast<double>(v)) == std::bit_cast<std::uint64_t>(static_cast<double>(fresh));
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return v == fresh;
  } else if constexpr (std::is_array_v<T>) {
    // One differing element makes the whole array count as changed, and put() then writes all its
    // elements.
    for (std::size_t i = 0; i < std::extent_v<T>; ++i) {
      if (!isFresh(v[i], fresh[i])) return false;
    }
    return true;
  } else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value) {
    // With a default that was not empty, the size test would make an empty value count as changed,
    // so it would be written with count 0 instead of being read back as the default.
    return v.size() == fresh.size() && v.empty();  // every fresh list and string here is empty
  } else {
    // A change deep inside sets a bit at each level above it, so no enclosing struct is skipped.
    Probe probe;
    visitFields(probe, v);
    return probe.mask == 0;
  }
}

template <class T>
void put(Writer& w, const T& v) {
  // Tested before the integral branches, since bool is an unsigned integral type as well.
  if constexpr (std::is_same_v<T, bool>) {
    w.varint(v ? 1 : 0);
  } else if constexpr (std::is_enum_v<T>) {
    w.varint(static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    const auto wide = static_cast<std::int64_t>(v);
    // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3. Written as plain 64-bit values, negative numbers would take ten bytes
    // each.
    w.varint((static_cast<std::uint64_t>(wide) << 1) ^ static_cast<std::uint64_t>(wide >> 63));
  } else if constexpr (std::is_integral_v<T>) {
    w.varint(v);
  } else if constexpr (std::is_same_v<T, double>) {
    // Copied bytewise, as the position in the block need not be aligned for a double.
    w.raw(&v, sizeof v);
  } else if constexpr (std::is_array_v<T>) {
    // No count is written; the reader knows the length from the type.
    for (const auto& e : v) put(w, e);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.varint(v.size());
    w.raw(v.data(), v.size());
  } else if constexpr (IsVector<T>::value) {
    w.varint(v.size());
    // Elements are written even when fresh, since leaving one out would shift those after it. A
    // fresh struct element costs one byte.
    for (const auto& e : v) put(w, e);
  } else if constexpr (std::is_same_v<T, std::pair<double, double>>) {
    put(w, v.first);
    put(w, v.second);
  } else {
    putStruct(w, v);
  }
}

template <class T>
void get(Reader& r, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    v = r.varint() != 0;
  } else if constexpr (std::is_enum_v<T> || (std::is_integral_v<T> && !std::is_signed_v<T>)) {
    // Narrowing loses nothing, because the number was widened from this same type when written.
    v = static_cast<T>(r.varint());
  } else if constexpr (std::is_integral_v<T>) {
    const std::uint64_t z = r.varint();
    // Undoes the sign folding: 1 gives 0 ^ -1 = -1, and 6 gives 3 ^ 0 = 3.
    v = static_cast<T>(static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1));
  } else if constexpr (std::is_same_v<T, double>) {
    r.raw(&v, sizeof v);
  } else if constexpr (std::is_array_v<T>) {
    for (auto& e : v) get(r, e);
  } else if constexpr (std::is_same_v<T, std::string>) {
    v.resize(r.varint());
    r.raw(v.data(), v.size());
  } else if constexpr (IsVector<T>::value) {
    // The list is empty before this, so resizing fills it with default elements, which is what
    // reading by mask needs: members missing from the bytes keep those defaults.
    v.resize(r.varint());
    for (auto& e : v) get(r, e);
  } else if constexpr (std::is_same_v<T, std::pair<double, double>>) {
    get(r, v.first);
    get(r, v.second);
  } else {
    getStruct(r, v);
  }
}

// Whether the inverse holds anything among the members kept aside.
bool holdsAside(const Inverse& inverse) {
  static const Inverse fresh{};
  // A boxed feature or part counts by being present, even if its content equals a default one,
  // because presence itself has to come back.
  return !(inverse.sketchItems == fresh.sketchItems) ||
         !(inverse.cornerLines == fresh.cornerLines) || !(inverse.trimmedLine == fresh.trimmedLine) ||
         !(inverse.trimmedArc == fresh.trimmedArc) || !(inverse.trimmedCircle == fresh.trimmedCircle) ||
         inverse.feature.has_value() || inverse.part.has_value() || !inverse.features.empty() ||
         !inverse.relations.empty();
}

}  // namespace

// Allocated when there is first something to keep, so a null `aside_` means that none of these
// members holds anything. Copying a record copies this whole struct, boxed values included.
struct PackedRecord::Aside {
  Inverse inverse;  // only the members the bytes leave out
  std::vector<SettledSketch> settled;
  Boxed<RedoPatch> redo;
  std::vector<SettledSketch> redoSettled;
  std::vector<SettledSketch> beforeRedo;
};

namespace {

// Merges sorted lists by id; on a tie the value already kept wins, or the new one when `newest`.
template <class T, class Key>
void mergeKept(std::vector<T>& kept, const std::vector<T>& more, Key key, bool newest = false) {
  if (more.empty()) return;
  // Both lists must be ascending by key without repeats, and the result is too. One pass over the
  // two does it: kept ids 1, 4 and new ids 2, 4 give 1, 2, 4, where 4 is the kept value unless
  // `newest` is set.
  std::vector<T> merged;
  merged.reserve(kept.size() + more.size());
  std::size_t i = 0, j = 0;
  while (i < kept.size() || j < more.size()) {
    if (j == more.size() || (i < kept.size() && key(kept[i]) < key(more[j]))) {
      merged.push_back(kept[i++]);
    } else if (i == kept.size() || key(more[j]) < key(kept[i])) {
      merged.push_back(more[j++]);
    } else {
      // The chosen element is taken whole, so a value stays paired with the list position stored
      // with it.
      merged.push_back(newest ? more[j] : kept[i]);
      ++i;
      ++j;
    }
  }
  kept = std::move(merged);
}

}  // namespace

namespace {

// Holds one entry per sketch, in order of first arrival. With `newest` set the later value wins on
// a shared id, while ids absent from the new list keep what they had.
void keepFirstSeen(std::vector<SettledSketch>& all, const SettledSketch& before, bool newest = false) {
  auto at = std::find_if(all.begin(), all.end(), [&](const SettledSketch& s) { return s.sketch == before.sketch; });
  if (at == all.end()) {
    all.push_back(before);
    return;
  }
  mergeKept(at->points, before.points, [](const SettledPoint& p) { return p.id; }, newest);
  mergeKept(at->radii, before.radii, [](const SettledRadius& r) { return r.circle; }, newest);
}

}  // namespace

void PackedRecord::keepSettled(const SettledSketch& before) {
  // Returning early also avoids an empty Aside, which would make this record unequal to one
  // without any.
  if (before.empty()) return;
  if (!aside_) aside_ = std::make_unique<Aside>();
  keepFirstSeen(aside_->settled, before);
}

void PackedRecord::keepRedo(RedoPatch patch) {
  if (!aside_) aside_ = std::make_unique<Aside>();
  aside_->redo = std::move(patch);
  // Values gathered after an earlier undo do not belong to the new patch; collecting starts over
  // from this undo.
  aside_->redoSettled.clear();
}

// The pointer stays good until the patch is dropped or replaced, or the record is assigned to or
// destroyed.
const RedoPatch* PackedRecord::redoPatch() const { return aside_ && aside_->redo ? &*aside_->redo : nullptr; }

void PackedRecord::keepRedoSettled(const SettledSketch& before) {
  // keepRedo() has to come first: without a patch the record counts as applied and the values are
  // ignored. A patch also implies that `aside_` exists, so it is not checked again below.
  if (before.empty() || redoPatch() == nullptr) return;
  keepFirstSeen(aside_->redoSettled, before);
}

const std::vector<SettledSketch>& PackedRecord::redoSettled() const {
  // Gives callers a list to refer to when there is no Aside, without allocating one.
  static const std::vector<SettledSketch> kNone;
  return aside_ ? aside_->redoSettled : kNone;
}

void PackedRecord::dropRedo() {
  if (!aside_) return;
  // The Aside itself stays, since it may still hold the inverse's members, the settled values and
  // those from before a redo, all of which outlast the redo.
  aside_->redo.reset();
  aside_->redoSettled = {};
}

void PackedRecord::keepBeforeRedo(const SettledSketch& found) {
  if (found.empty()) return;
  if (!aside_) aside_ = std::make_unique<Aside>();
  keepFirstSeen(aside_->beforeRedo, found, true);
}

const std::vector<SettledSketch>& PackedRecord::beforeRedo() const {
  static const std::vector<SettledSketch> kNone;
  return aside_ ? aside_->beforeRedo : kNone;
}

const std::vector<SettledSketch>& PackedRecord::settled() const {
  static const std::vector<SettledSketch> kNone;
  return aside_ ? aside_->settled : kNone;
}

PackedRecord::PackedRecord(const CommandRecord& record)
    : serial(record.serial), undoStop(record.undoStop), kind_(record.command.kind) {
  // The same call runs twice, first counting and then writing, so the block has exactly the size
  // needed. Even an all-default record writes its mask byte, so a record packed here has at least
  // one byte.
  Writer measure;
  putStruct(measure, record);
  size_ = measure.size;
  // Left uninitialised because the writing pass fills every byte.
  bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_);
  Writer write{bytes_.get()};
  putStruct(write, record);
  const Inverse& inverse = record.inverse;
  if (holdsAside(inverse)) {
    aside_ = std::make_unique<Aside>();
    // Only the members the visitor skips may be set here. Any other one would show through when
    // unpacking, because the bytes say nothing about members that were fresh.
    Inverse& kept = aside_->inverse;
    kept.sketchItems = inverse.sketchItems;
    kept.cornerLines = inverse.cornerLines;
    kept.trimmedLine = inverse.trimmedLine;
    kept.trimmedArc = inverse.trimmedArc;
    kept.trimmedCircle = inverse.trimmedCircle;
    kept.feature = inverse.feature;
    kept.part = inverse.part;
    kept.features = inverse.features;
    kept.relations = inverse.relations;
  }
}

PackedRecord::PackedRecord(const PackedRecord& other)
    : serial(other.serial), undoStop(other.undoStop), kind_(other.kind_), size_(other.size_) {
  // A default-constructed record has no block to copy.
  if (other.bytes_) {
    bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_);
    std::memcpy(bytes_.get(), other.bytes_.get(), size_);
  }
  if (other.aside_) aside_ = std::make_unique<Aside>(*other.aside_);
}

PackedRecord& PackedRecord::operator=(const PackedRecord& other) {
  // The copy is finished before this record is touched, so a failed allocation leaves it as it
  // was.
  if (this != &other) *this = PackedRecord(other);
  return *this;
}

// Defaulted here rather than in the header because destroying `aside_` needs the complete Aside
// type.
PackedRecord::PackedRecord(PackedRecord&&) noexcept = default;
PackedRecord& PackedRecord::operator=(PackedRecord&&) noexcept = default;
PackedRecord::~PackedRecord() = default;

CommandRecord PackedRecord::unpack() const {
  CommandRecord record;
  // Must precede the decoding: this assigns the whole inverse and would wipe out members already
  // read. The bytes then fill in the rest around the aside members.
  if (aside_) record.inverse = aside_->inverse;
  if (bytes_) {
    Reader r{bytes_.get()};
    getStruct(r, record);
  }
  // The bytes hold neither of these, so the current public values apply, including any set after
  // packing.
  record.serial = serial;
  record.undoStop = undoStop;
  return record;
}

bool operator==(const PackedRecord& a, const PackedRecord& b) {
  if (a.serial != b.serial || a.undoStop != b.undoStop || a.kind_ != b.kind_ || a.size_ != b.size_) return false;
  // Comparing bytes is enough because a given record encodes in just one way.
  if (a.size_ != 0 && std::memcmp(a.bytes_.get(), b.bytes_.get(), a.size_) != 0) return false;
  // Two records without an Aside are equal here; one with and one without are not, whatever the
  // Aside contains.
  if (!a.aside_ || !b.aside_) return !a.aside_ && !b.aside_;
  return a.aside_->inverse == b.aside_->inverse && a.aside_->settled == b.aside_->settled &&
         a.aside_->redo == b.aside_->redo && a.aside_->redoSettled == b.aside_->redoSettled &&
         a.aside_->beforeRedo == b.aside_->beforeRedo;
}

Inverse PackedRecord::inverse() const {
  Inverse inverse;
  // Same order as in unpack(): the aside members first, then the bytes over the members they
  // carry.
  if (aside_) inverse = aside_->inverse;
  if (bytes_) {
    Reader r{bytes_.get()};
    const std::uint64_t mask = r.varint();
    // With the bit clear the inverse's encoded members are all defaults and the next bytes belong
    // to another member, so they must not be read as an inverse.
    if ((mask & 1) != 0) getStruct(r, inverse);  // the record's first member
  }
  return inverse;
}

namespace {

template <class T>
std::size_t listBytes(const ListPatch<T>& list) {
  // Capacity rather than size, since that is what the lists have allocated.
  return list.drop.capacity() * sizeof(Id) + list.put.capacity() * sizeof(SavedAt<T>);
}

// The lists of a redo patch; what their items hold on the heap in turn (strings, a feature's
// sketch) is left out.
std::size_t patchBytes(const RedoPatch& p) {
  std::size_t bytes = listBytes(p.features) + p.sketches.capacity() * sizeof(SketchPatch) +
                      p.symbols.capacity() * sizeof(SavedSymbol) + p.dropSymbols.capacity() * sizeof(Id);
  // The SketchPatch structs were counted above; this adds the lists each of them owns.
  for (const SketchPatch& s : p.sketches) {
    bytes += listBytes(s.points) + listBytes(s.lines) + listBytes(s.arcs) + listBytes(s.circles) +
             listBytes(s.cubics) + listBytes(s.texts) + listBytes(s.constraints) + listBytes(s.distances) +
             listBytes(s.angles);
  }
  if (p.parts) bytes += p.parts->capacity() * sizeof(Part);
  if (p.relations) bytes += p.relations->capacity() * sizeof(Relation);
  return bytes;
}

}  // namespace

std::size_t PackedRecord::heapBytes() const {
  std::size_t bytes = size_;
  if (aside_) {
    bytes += sizeof(Aside);
    // Goes over pointers so that the three lists are not copied just to be measured.
    for (const auto* kept : {&aside_->settled, &aside_->redoSettled, &aside_->beforeRedo}) {
      for (const SettledSketch& s : *kept) {
        bytes += sizeof s + s.points.capacity() * sizeof(SettledPoint) + s.radii.capacity() * sizeof(SettledRadius);
      }
    }
    // The patch sits in its own heap block, of which sizeof(Aside) covers only the pointer, so its
    // size is added as well as its lists.
    if (aside_->redo) bytes += sizeof(RedoPatch) + patchBytes(*aside_->redo);
  }
  return bytes;
}

}  // namespace dulko::doc
