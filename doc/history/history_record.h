#pragma once
// The records the history keeps: one entry per applied command with the undo record that
// reverts it and the ids and names it minted, and, while it is undone, what its redo writes back.
// Plain values;
// the history and undo code that fills and reads them lives with the command interpreter.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ids.h"
#include "doc/model/command.h"
#include "doc/model/feature.h"
#include "doc/model/interfaces.h"
#include "doc/model/part.h"
#include "doc/records/ref.h"
#include "doc/records/sketch.h"
#include "expr/symbol_table.h"
#include "expr/units.h"

namespace dulko::doc {

// An optional value kept on the heap: a record that holds none (most records) costs a pointer
// instead of the value's whole size. Reads and writes as std::optional does.
template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(std::nullopt_t) {}
  Boxed(const T& value) : value_(std::make_unique<T>(value)) {}
  Boxed(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
  Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  Boxed& operator=(const T& value) { return *this = Boxed(value); }
  Boxed& operator=(T&& value) { return *this = Boxed(std::move(value)); }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  void reset() { value_.reset(); }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const Boxed& a, const T& b) { return a.has_value() && *a == b; }

 private:
  std::unique_ptr<T> value_;
};

// An item as it stood in its list when it was removed.
template <class T>
struct SavedAt {
  std::uint64_t index = 0;
  T item{};

  friend bool operator==(const SavedAt&, const SavedAt&) = default;
};

struct SavedSymbol {
  Id id = kNoId;
  std::string name;
  std::string text;  // the definition rendered with the names current when saved
  expr::Unit unit = expr::Unit::Length;
  expr::SymbolKind kind = expr::SymbolKind::Dimension;

  friend bool operator==(const SavedSymbol&, const SavedSymbol&) = default;
};

struct SavedState {
  Id feature = kNoId;
  FeatureState state = FeatureState::ok;
  std::string failure;

  friend bool operator==(const SavedState&, const SavedState&) = default;
};

struct SavedProfileRef {
  Id feature = kNoId;
  std::uint64_t index = 0;  // position in that feature's profile list
  Ref ref;                  // as it was

  friend bool operator==(const SavedProfileRef&, const SavedProfileRef&) = default;
};

struct SavedRadius {
  Id circle = kNoId;
  Id dimension = kNoId;  // the driving radius before the command

  friend bool operator==(const SavedRadius&, const SavedRadius&) = default;
};

// Sketch items in the order of the sketch's lists.
struct SavedSketchItems {
  std::vector<SavedRadius> radii;
  std::vector<SavedAt<SketchPoint>> points;
  std::vector<SavedAt<SketchLine>> lines;
  std::vector<SavedAt<SketchArc>> arcs;
  std::vector<SavedAt<SketchCircle>> circles;
  std::vector<SavedAt<SketchCubic>> cubics;
  std::vector<SavedAt<SketchText>> texts;
  std::vector<SavedAt<SketchConstraint>> constraints;
  std::vector<SavedAt<SketchDistance>> distances;
  std::vector<SavedAt<SketchAngle>> angles;

  friend bool operator==(const SavedSketchItems&, const SavedSketchItems&) = default;
};

enum class InverseKind : std::uint8_t {
  None = 0,
  RemoveSymbol = 1,
  RestoreParameter = 2,
  RestoreDimension = 3,
  RestoreDefinition = 4,
  RestoreSymbolName = 5,
  RemoveFeature = 6,
  RestoreFeature = 7,
  RemoveSketchItems = 8,
  RestoreSketchItems = 9,
  RestorePositions = 10,
  RestoreConstruction = 11,
  RestoreSuppressed = 12,
  UnfilletCorner = 13,
  UntrimCurve = 14,
  RestoreText = 15,
  ReverseArc = 16,
  RestoreProfiles = 17,
  RemovePart = 18,
  RestorePart = 19,
  RestorePartName = 20,
  RestoreActivePart = 21,
  RestorePartFrame = 22,
  RestoreFacePicks = 23,
  RestoreHost = 24,
  RestoreEdgePicks = 25,
  RestoreBodyName = 26,
  RemoveRelation = 27,
  RestoreRelations = 28,
  RestoreRelationSuppressed = 29,
  RestoreMaterial = 30,
  RestoreRelationOffset = 31,
  RestoreLabel = 32,
  RemoveDuplicate = 33,
};

// Exactly what reverts one command; each kind fills only the members it reads.
struct Inverse {
  InverseKind kind = InverseKind::None;
  Id subject = kNoId;
  std::string name;
  std::string text;
  expr::Unit unit = expr::Unit::Length;
  std::vector<Id> createdSymbols;
  std::vector<Id> createdItems;
  std::vector<SavedSymbol> savedSymbols;
  SavedSketchItems sketchItems;
  Id cornerPoint = kNoId;
  bool cornerConstruction = false;
  std::array<SketchLine, 2> cornerLines{};
  std::uint8_t trimmedKind = 0;  // 1 line, 2 arc, 3 circle, 0 none
  SketchLine trimmedLine;
  SketchArc trimmedArc;
  SketchCircle trimmedCircle;
  std::uint64_t trimmedCircleIndex = 0;
  std::vector<SavedProfileRef> profileRefs;
  std::vector<SavedState> states;
  std::vector<Id> entities;
  std::vector<std::pair<double, double>> positions;  // (u, v) per entry of `entities`, mm
  bool flag = false;
  std::uint32_t rgb = 0;
  std::vector<Ref> refs;
  Boxed<Feature> feature;
  std::uint64_t index = 0;
  Boxed<Part> part;
  std::vector<SavedAt<Feature>> features;
  Id activePart = kNoId;
  Id plane = kNoId;
  std::vector<SavedAt<Relation>> relations;
  // Sketch points and circles that the command's own solve moved, and what each held before:
  // (u, v) of a point, (radius, 0) of a circle, mm. Put back after the kind's own reversal.
  std::vector<Id> moved;
  std::vector<std::pair<double, double>> movedFrom;

  friend bool operator==(const Inverse&, const Inverse&) = default;
};

// Solved values of one sketch that a solve moved, each as it stood before: points by id with
// their (u, v), circles by id with their radius, both in ascending id order (mm). Each keeps where
// it stood in its list, which is looked at first: the lists are as they were whenever the value is
// written back, and a sketch's first points would otherwise be searched for through all the rest.
struct SettledPoint {
  Id id = kNoId;
  double u = 0;
  double v = 0;
  std::uint64_t at = 0;

  friend bool operator==(const SettledPoint&, const SettledPoint&) = default;
};

struct SettledRadius {
  Id circle = kNoId;
  double radius = 0;
  std::uint64_t at = 0;

  friend bool operator==(const SettledRadius&, const SettledRadius&) = default;
};

struct SettledSketch {
  Id sketch = kNoId;
  std::vector<SettledPoint> points;
  std::vector<SettledRadius> radii;

  bool empty() const { return points.empty() && radii.empty(); }
  friend bool operator==(const SettledSketch&, const SettledSketch&) = default;
};

// One item list as an undo found it: the ids of the items the undo brought in, and the items it
// took away or changed, each as it stood at its index. Putting it back drops those ids and writes
// each saved item at its index; an undo never reorders the items it leaves in place, so the list
// comes back as it was, order included.
template <class T>
struct ListPatch {
  std::vector<Id> drop;
  std::vector<SavedAt<T>> put;  // ascending index

  bool empty() const { return drop.empty() && put.empty(); }
  friend bool operator==(const ListPatch&, const ListPatch&) = default;
};

// The items of one sketch that an undo changed; distances and angles go by their dimension.
struct SketchPatch {
  Id sketch = kNoId;
  ListPatch<SketchPoint> points;
  ListPatch<SketchLine> lines;
  ListPatch<SketchArc> arcs;
  ListPatch<SketchCircle> circles;
  ListPatch<SketchCubic> cubics;
  ListPatch<SketchText> texts;
  ListPatch<SketchConstraint> constraints;
  ListPatch<SketchDistance> distances;
  ListPatch<SketchAngle> angles;
  std::uint64_t inserted = 0;  // saved items that are not in the sketch when it is put back

  friend bool operator==(const SketchPatch&, const SketchPatch&) = default;
};

// What one undo changed, as it stood before: a redo writes exactly this back, so that it gives
// back the document the undo took, whatever was pumped in between. Whole features where the undo
// touched more than a sketch's items; items alone where it changed only those.
struct RedoPatch {
  ListPatch<Feature> features;  // the timeline
  std::vector<SketchPatch> sketches;
  std::vector<SavedSymbol> symbols;  // changed or removed by the undo
  std::vector<Id> dropSymbols;       // brought back by the undo
  Boxed<std::vector<Part>> parts;    // with activePart, when either changed
  Id activePart = kNoId;
  Boxed<std::vector<Relation>> relations;

  friend bool operator==(const RedoPatch&, const RedoPatch&) = default;
};

// One history entry.
struct CommandRecord {
  std::uint64_t serial = 0;
  Command command;
  Inverse inverse;  // its names renewed by a redo when they changed meanwhile
  std::vector<Id> mintedIds;  // in minting order
  std::vector<std::string> mintedSymbolNames;
  std::string mintedName;
  std::vector<std::string> mintedFeatureNames;
  bool undoStop = false;  // begins an undo step

  friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};

// A CommandRecord as the history keeps it: the serial and the undo-stop flag as they are, the
// rest encoded into one block of bytes that holds only what differs from a fresh value (a point's
// record is a few dozen bytes, where the flat record is kilobytes). Removed sketch items, features,
// parts and relations, which few records hold, stay as values beside it. Decoding gives back exactly the record that was packed.
class PackedRecord {
 public:
  std::uint64_t serial = 0;
  bool undoStop = false;  // begins an undo step

  PackedRecord() = default;
  explicit PackedRecord(const CommandRecord& record);
  PackedRecord(const PackedRecord& other);
  PackedRecord(PackedRecord&&) noexcept;
  PackedRecord& operator=(const PackedRecord& other);
  PackedRecord& operator=(PackedRecord&&) noexcept;
  ~PackedRecord();

  CommandRecord unpack() const;
  CommandKind commandKind() const { return kind_; }
  // What the solves of the pumps after the command moved, as it stood before them, so that an
  // undo puts the sketches back where the command found them before reverting the command. Only
  // the first value seen of each point and circle is kept. Kept beside the bytes, and not part of
  // the unpacked record; an undo and its redo leave them as they are.
  void keepSettled(const SettledSketch& before);
  const std::vector<SettledSketch>& settled() const;
  // Kept while the record is undone: what its undo changed (written back by the redo), and what
  // the solves of the pumps since then moved, first value seen (put back before that).
  void keepRedo(RedoPatch patch);
  const RedoPatch* redoPatch() const;  // null when the record is applied
  void keepRedoSettled(const SettledSketch& before);
  const std::vector<SettledSketch>& redoSettled() const;
  void dropRedo();  // once redone
  // What the solves of the pumps between the undo of the step this record begins and its redo
  // had moved, as the redo found it, newest value kept: written back after the record's next
  // undo, which so gives back the document as it was just before the redo. Kept across undos
  // and redos: each later redo only adds to it.
  void keepBeforeRedo(const SettledSketch& found);
  const std::vector<SettledSketch>& beforeRedo() const;
  Inverse inverse() const;  // unpack().inverse, reading nothing else
  // Heap bytes the record holds besides its own size.
  std::size_t heapBytes() const;

  // Equal bytes: doubles compare by their bits.
  friend bool operator==(const PackedRecord& a, const PackedRecord& b);

 private:
  struct Aside;  // the members kept as values
  CommandKind kind_ = CommandKind::CreateParameter;
  std::size_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::unique_ptr<Aside> aside_;
};

// Applied records, then redoable ones. Records are appended and cut from the end only; a deque
// never moves the records it holds, so a long history grows without copying it.
using History = std::deque<PackedRecord>;

// What a successful apply reports.
struct Applied {
  std::uint64_t seq = 0;
  Id id = kNoId;
  std::vector<Id> allocated;  // in minting order

  friend bool operator==(const Applied&, const Applied&) = default;
};

}  // namespace dulko::doc
