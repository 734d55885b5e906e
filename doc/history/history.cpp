#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>

#include "doc/history/redo_patch.h"
#include "doc/model/document.h"

namespace dulko::doc {

namespace {

void sortUnique(std::vector<Id>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Adds `more` to the sorted `ids`; what was not there yet goes to `added` too (ascending), when given.
void addSorted(std::vector<Id>& ids, std::vector<Id> more, std::vector<Id>* added) {
  if (more.empty()) return;
  sortUnique(more);
  if (added != nullptr) {
    for (Id id : more) {
      if (!std::binary_search(ids.begin(), ids.end(), id)) added->push_back(id);
    }
  }
  ids.insert(ids.end(), more.begin(), more.end());
  sortUnique(ids);
}

// Keeps the features an undo or redo listed from `from` on, and the bodies of the features it
// took out of the timeline: until the next regeneration the bodies they touch are not what the
// last one built. A feature listed before the step by a command not yet built is left out: the
// built geometry still shows the state before that command, which the step may well bring back.
void noteStepped(Document& d, std::size_t from, const std::vector<Id>& leftBodies, std::vector<Id>* addedFeatures,
                 std::vector<Id>* addedBodies) {
  addSorted(d.steppedBodies, leftBodies, addedBodies);
  if (from >= d.dirtyFeatures.size()) return;
  addSorted(d.steppedFeatures,
            std::vector<Id>(d.dirtyFeatures.begin() + static_cast<std::ptrdiff_t>(from), d.dirtyFeatures.end()),
            addedFeatures);
}

constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

// Finds a sketch item by id where it stood when its value was kept; the list is indexed only when
// one is not there, so writing a few values back does not cost a pass over a long sketch.
template <class T>
class ByKeptIndex {
 public:
  explicit ByKeptIndex(const std::vector<T>& list) : list_(list) {}

  std::size_t find(Id id, std::uint64_t at) {
    if (at < list_.size() && list_[at].id == id) return static_cast<std::size_t>(at);
    if (!indexed_) {
      index_.reserve(list_.size());
      for (std::size_t k = 0; k < list_.size(); ++k) index_.emplace(list_[k].id, k);
      indexed_ = true;
    }
    auto it = index_.find(id);
    return it != index_.end() ? it->second : kAbsent;
  }

 private:
  const std::vector<T>& list_;
  std::unordered_map<Id, std::size_t> index_;
  bool indexed_ = false;
};

// Takes the sorted `gone` out of the sorted `ids`.
void removeSorted(std::vector<Id>& ids, const std::vector<Id>& gone) {
  if (gone.empty()) return;
  std::vector<Id> kept;
  kept.reserve(ids.size());
  std::set_difference(ids.begin(), ids.end(), gone.begin(), gone.end(), std::back_inserter(kept));
  ids = std::move(kept);
}

// While it lives, the bodies of the features that leave the timeline are gathered in `bodies`;
// they join the marks only when the step ends, as the features it lists do.
class Leaving {
 public:
  explicit Leaving(std::vector<Id>*& slot) : slot_(slot) { slot_ = &bodies; }
  ~Leaving() { slot_ = nullptr; }
  Leaving(const Leaving&) = delete;
  Leaving& operator=(const Leaving&) = delete;

  std::vector<Id> bodies;

 private:
  std::vector<Id>*& slot_;
};

}  // namespace

Result<Applied, Error> Document::apply(const Command& command) {
  // What a deleted feature reaches is read while it is still in the timeline; a refusal takes
  // the marks back.
  const std::size_t marked = dirtyFeatures.size();
  if (command.kind == CommandKind::DeleteFeature) markReachOf(command.subject);
  auto ran = run(command);
  if (!ran) {
    dirtyFeatures.resize(marked);
    return *ran.error;
  }
  RunOutput& out = *ran.value;

  // A new command ends what could be redone; those serials are not given out again.
  history.erase(history.begin() + static_cast<std::ptrdiff_t>(historyCursor), history.end());
  CommandRecord record;
  record.serial = nextSerial++;
  record.command = command;
  record.inverse = std::move(out.inverse);
  record.mintedIds = out.mintedIds;
  record.mintedSymbolNames = std::move(out.mintedSymbolNames);
  record.mintedName = std::move(out.mintedName);
  record.mintedFeatureNames = std::move(out.mintedFeatureNames);
  // Inside a group only the group's first record begins the undo step.
  record.undoStop = !groupOpen || history.size() == groupMark;

  markDirtyFor(command, out.subject);
  const std::uint64_t seq = record.serial;
  history.emplace_back(record);
  noteHistoryAppended();
  stepMarks_.clear();
  ++revision;
  historyCursor = history.size();
  return Applied{seq, out.subject, std::move(out.mintedIds)};
}

Result<Done, Error> Document::undo() {
  if (groupOpen) return makeError(ErrorCode::GroupState, "cannot undo while a group is open");
  if (historyCursor == 0) return makeError(ErrorCode::NotFound, "nothing to undo");
  std::size_t first = historyCursor - 1;
  while (first > 0 && !history[first].undoStop) --first;

  // Each record marks what its command reaches on the state it left and on the state before it.
  const std::size_t marked = dirtyFeatures.size();
  const bool reevaluateBefore = reevaluate;
  Leaving leaving(leaving_);
  for (std::size_t i = historyCursor; i-- > first;) {
    const CommandRecord record = history[i].unpack();
    markAcross(record.command, record.inverse.subject, true);
    // What the pumps after the command moved goes back first: the command's inverse then finds
    // the sketches as the command left them. After a redo, what the pumps between its undo and
    // it had solved goes back last: the document is then the one the redo found.
    const std::vector<SettledSketch>& beforeRedo = history[i].beforeRedo();
    UndoWatch watch(*this, record.inverse, history[i].settled(), beforeRedo);
    std::vector<SettledSketch> pumped;
    restoreSettled(history[i].settled(), &pumped);
    auto undone = applyInverse(record.inverse);
    if (!undone) {
      restoreSettled(pumped, nullptr);
      stepMarks_.clear();
      // The records above i are undone and become redo records; i and below stay applied.
      if (i + 1 < historyCursor) {
        historyCursor = i + 1;
        markEverythingDirty();
        noteStepped(*this, marked, leaving.bodies, nullptr, nullptr);
        ++revision;
      } else {
        dirtyFeatures.resize(marked);
      }
      return *undone.error;
    }
    restoreSettled(beforeRedo, nullptr);
    // The record keeps the solves' moves too: its redo comes back to the state before this undo.
    history[i].keepRedo(watch.finish(*this));
    markAcross(record.command, record.inverse.subject, false);
  }
  historyCursor = first;
  StepMarks marks;
  noteStepped(*this, marked, leaving.bodies, &marks.addedStepped, &marks.addedBodies);
  marks.cursor = historyCursor;
  marks.settles = settles_;
  marks.dirty = dirtyFeatures.size();
  marks.stepped = steppedFeatures.size();
  marks.steppedBodies = steppedBodies.size();
  marks.reevaluate = reevaluate;
  marks.dirtyBefore = marked;
  marks.reevaluateBefore = reevaluateBefore;
  stepMarks_.push_back(std::move(marks));
  ++revision;
  return Done{};
}

Result<Done, Error> Document::redo() {
  if (groupOpen) return makeError(ErrorCode::GroupState, "cannot redo while a group is open");
  if (historyCursor >= history.size()) return makeError(ErrorCode::NotFound, "nothing to redo");
  // The command is not run again: its picks would be drawn from a document whose earlier redone
  // steps are not regenerated yet. Each record writes back what its undo took, once the solves of
  // the pumps since then are put back as the undo left them. A step comes back whole or not at
  // all: when one record is refused, what the step wrote is taken back.
  const std::uint64_t start = historyCursor;
  // The marks as the undo of this step left them, untouched since: the redo gives back the
  // document the undo found, and with it the marks it found.
  const bool marksAsUndoLeft = !stepMarks_.empty() && [this, start] {
    const StepMarks& m = stepMarks_.back();
    return m.cursor == start && m.settles == settles_ && m.dirty == dirtyFeatures.size() &&
           m.stepped == steppedFeatures.size() && m.steppedBodies == steppedBodies.size() &&
           m.reevaluate == reevaluate;
  }();
  const Id idsBefore = nextId;
  const std::uint32_t dimensionBefore = symbols.nextDimensionNumber();
  const std::vector<Id> dirtyBefore = dirtyFeatures;
  const std::size_t marked = dirtyFeatures.size();
  const bool reevaluateBefore = reevaluate;
  Leaving leaving(leaving_);
  std::vector<SettledSketch> pumped;
  restoreSettled(history[start].redoSettled(), &pumped);
  std::vector<RedoPatch> back;                      // per record written: what takes it back
  std::vector<std::optional<PackedRecord>> renewed;  // per record: its undo record in today's names
  std::uint64_t end = start;
  // The step's first record is redone whatever its flag (after a partial undo it may lack it);
  // the rest of the step follows.
  do {
    const PackedRecord& packed = history[end];
    CommandRecord record = packed.unpack();
    markAcross(record.command, record.inverse.subject, false);
    const bool renew = renewSymbolTexts(*this, record.inverse);
    if (const RedoPatch* patch = packed.redoPatch()) {
      UndoWatch watch(*this, *patch);
      auto redone = applyRedoPatch(*this, *patch);
      back.push_back(watch.finish(*this));
      if (!redone) {
        for (auto it = back.rbegin(); it != back.rend(); ++it) (void)applyRedoPatch(*this, *it);
        restoreSettled(pumped, nullptr);
        nextId = idsBefore;
        symbols.setNextDimensionNumber(dimensionBefore);
        dirtyFeatures = dirtyBefore;
        reevaluate = reevaluateBefore;
        stepMarks_.clear();
        return *redone.error;
      }
    }
    markAcross(record.command, record.inverse.subject, true);
    renewed.push_back(renew ? std::optional<PackedRecord>(std::in_place, record) : std::nullopt);
    ++end;
  } while (end < history.size() && !history[end].undoStop);
  for (std::uint64_t i = start; i < end; ++i) {
    PackedRecord& packed = history[i];
    if (std::optional<PackedRecord>& fresh = renewed[i - start]) {
      for (const SettledSketch& s : packed.settled()) fresh->keepSettled(s);
      for (const SettledSketch& s : packed.beforeRedo()) fresh->keepBeforeRedo(s);
      packed = std::move(*fresh);
    } else {
      packed.dropRedo();
    }
  }
  // The step's next undo writes back what the pumps since its last undo had solved.
  for (const SettledSketch& s : pumped) history[start].keepBeforeRedo(s);
  historyCursor = end;
  if (marksAsUndoLeft) {
    const StepMarks& m = stepMarks_.back();
    dirtyFeatures.resize(m.dirtyBefore);
    removeSorted(steppedFeatures, m.addedStepped);
    removeSorted(steppedBodies, m.addedBodies);
    reevaluate = m.reevaluateBefore;
    stepMarks_.pop_back();
  } else {
    stepMarks_.clear();
    noteStepped(*this, marked, leaving.bodies, nullptr, nullptr);
  }
  ++revision;
  return Done{};
}

void Document::keepSettled(const std::vector<SettledSketch>& before) {
  ++settles_;
  if (historyCursor > history.size()) return;
  if (historyCursor > 0) {
    PackedRecord& newest = history[historyCursor - 1];
    for (const SettledSketch& s : before) newest.keepSettled(s);
  }
  // The next redo puts these back first: it gives back the document as the undo found it.
  if (historyCursor < history.size()) {
    PackedRecord& next = history[historyCursor];
    for (const SettledSketch& s : before) next.keepRedoSettled(s);
  }
}

void Document::restoreSettled(const std::vector<SettledSketch>& settled, std::vector<SettledSketch>* replaced) {
  for (const SettledSketch& kept : settled) {
    Feature* feature = findFeature(kept.sketch);
    Sketch* sketch = feature != nullptr ? feature->sketch() : nullptr;
    if (sketch == nullptr) continue;
    SettledSketch was{kept.sketch, {}, {}};
    ByKeptIndex points(sketch->points);
    ByKeptIndex circles(sketch->circles);
    // Items gone since (the command made them, or a later one removed them) are skipped.
    for (const SettledPoint& p : kept.points) {
      const std::size_t at = points.find(p.id, p.at);
      if (at == kAbsent) continue;
      SketchPoint& point = sketch->points[at];
      if (replaced != nullptr) was.points.push_back({p.id, point.u, point.v, at});
      point.u = p.u;
      point.v = p.v;
    }
    for (const SettledRadius& r : kept.radii) {
      const std::size_t at = circles.find(r.circle, r.at);
      if (at == kAbsent) continue;
      SketchCircle& circle = sketch->circles[at];
      if (replaced != nullptr) was.radii.push_back({r.circle, circle.radiusMm, at});
      circle.radiusMm = r.radius;
    }
    markFeatureDirty(kept.sketch);
    if (replaced != nullptr && !was.empty()) replaced->push_back(std::move(was));
  }
}

Result<Done, Error> Document::beginGroup() {
  if (groupOpen) return makeError(ErrorCode::GroupState, "a command group is already open");
  groupOpen = true;
  groupMark = historyCursor;
  return Done{};
}

Result<std::uint64_t, Error> Document::endGroup() {
  if (!groupOpen) return makeError(ErrorCode::GroupState, "no command group is open");
  groupOpen = false;
  return historyCursor - groupMark;
}

std::uint64_t Document::undoDepth() const {
  const std::size_t cursor = std::min<std::uint64_t>(historyCursor, history.size());
  return stopsBefore()[cursor];
}

std::uint64_t Document::redoDepth() const {
  if (historyCursor >= history.size()) return 0;
  // Records from the cursor up to the next undo stop are a step even without a stop of their
  // own (left so by an undo that failed part-way).
  const std::vector<std::uint64_t>& stops = stopsBefore();
  return (history[historyCursor].undoStop ? 0 : 1) + stops[history.size()] - stops[historyCursor];
}

const std::vector<std::uint64_t>& Document::stopsBefore() const {
  if (stopsBefore_.size() != history.size() + 1) {
    stopsBefore_.assign(1, 0);
    stopsBefore_.reserve(history.size() + 1);
    for (const PackedRecord& r : history) stopsBefore_.push_back(stopsBefore_.back() + (r.undoStop ? 1 : 0));
  }
  return stopsBefore_;
}

void Document::noteHistoryAppended() {
  // The counts of the records kept before the new one still hold; a list that lost step with
  // the history is counted afresh on its next use.
  if (stopsBefore_.size() < history.size()) {
    stopsBefore_.clear();
    return;
  }
  stopsBefore_.resize(history.size());
  stopsBefore_.push_back(stopsBefore_.back() + (history.back().undoStop ? 1 : 0));
}

}  // namespace dulko::doc
