/*
 * Runs one command on the document, either for the first time or as a replay of a recorded run.
 * Document::run checks the kind and the active part, opens a geometry tape and hands the command
 * to the runner of its group. The helpers below give runners their ids, dimensions and names: a
 * replay takes them from the record by position, and a first run draws new ones and lists them in
 * RunOutput. Runners must therefore ask for them in the same order each time.
 */
#include "doc/interpreter.h"

#include <array>
#include <utility>

#include "doc/document.h"
#include "doc/geometry_tape.h"

namespace dulko::doc {
namespace {

// Which source file runs a kind.
enum class KindGroup : std::uint8_t { symbols, sketch, sketchTools, features, parts };

// Both ends of a range are included. The array starts out as symbols, the first enumerator, so a
// new kind that no range covers would go to the symbol runner without any warning.
constexpr std::array<KindGroup, kCommandKindCount> makeGroups() {
  std::array<KindGroup, kCommandKindCount> groups{};
  auto set = [&groups](int from, int to, KindGroup group) {
    for (int k = from; k <= to; ++k) groups[k] = group;
  };
  set(0, 6, KindGroup::symbols);
  set(7, 18, KindGroup::sketch);
  set(36, 36, KindGroup::sketch);
  set(72, 74, KindGroup::sketch);
  set(26, 30, KindGroup::sketchTools);
  set(44, 49, KindGroup::sketchTools);
  set(51, 51, KindGroup::sketchTools);
  set(19, 23, KindGroup::features);
  set(25, 25, KindGroup::features);
  set(40, 41, KindGroup::features);
  set(43, 43, KindGroup::features);
  set(50, 50, KindGroup::features);
  set(52, 56, KindGroup::features);
  set(60, 60, KindGroup::features);
  set(62, 62, KindGroup::features);
  set(64, 71, KindGroup::features);
  set(24, 24, KindGroup::parts);
  set(31, 35, KindGroup::parts);
  set(37, 39, KindGroup::parts);
  set(42, 42, KindGroup::parts);
  set(57, 59, KindGroup::parts);
  set(61, 61, KindGroup::parts);
  set(63, 63, KindGroup::parts);
  return groups;
}

constexpr std::array<KindGroup, kCommandKindCount> kGroups = makeGroups();

// The kinds that act on a feature of the active part only: when their subject is a feature, it
// must lie in the active part before anything else is looked at.
constexpr std::array<bool, kCommandKindCount> makeGuarded() {
  // A kind not listed stays false and runs without the check. Add new kinds here if they edit a
  // feature of the active part.
  std::array<bool, kCommandKindCount> guarded{};
  for (int k : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 23, 24, 26, 27, 28, 29, 30, 37, 42, 43, 44, 45, 46,
                47, 48, 49, 51, 52, 53, 60, 62, 72, 73, 74}) {
    guarded[k] = true;
  }
  return guarded;
}

constexpr std::array<bool, kCommandKindCount> kGuarded = makeGuarded();

}  // namespace

// Lists the ids stored in a feature: its own first, then those of its sketch items, text glyphs
// included, or of a bevel's flats. Loading uses this to set the id counter above all ids in use,
// so a new item type with ids must be added here or its ids could be handed out twice. Driving
// dimensions are symbols and are not listed.
void collectMinted(const Feature& feature, std::vector<Id>& out) {
  out.push_back(feature.id);
  if (const SketchPayload* s = feature.sketch()) {
    auto ids = [&out](const auto& items) {
      for (const auto& item : items) out.push_back(item.id);
    };
    ids(s->points);
    ids(s->lines);
    ids(s->arcs);
    ids(s->circles);
    ids(s->cubics);
    for (const SketchText& t : s->texts) {
      out.push_back(t.id);
      out.insert(out.end(), t.glyphs.begin(), t.glyphs.end());
    }
    ids(s->constraints);
  } else if (const auto* bevel = std::get_if<BevelPayload>(&feature.payload)) {
    out.insert(out.end(), bevel->flats.begin(), bevel->flats.end());
  }
}

Result<Document::RunOutput, Error> Document::run(const Command& command, const CommandRecord* replay) {
  const auto kind = static_cast<std::size_t>(command.kind);
  // Comes before either table is indexed, as the kind may hold a value past the last command.
  if (kind >= kGroups.size()) return makeError(ErrorCode::InvalidArgument, "unknown command kind");
  if (kGuarded[kind] && command.subject != kNoId) {
    // A subject that is not a feature, such as a part or symbol, gives null and passes without
    // this check.
    if (const Feature* f = feature(command.subject)) {
      auto inPart = checkFeatureInActivePart(*f);
      if (!inPart) return *inPart.error;
    }
  }
  RunOutput out;
  // On a first run, ids minted from here on are at or above the floor. A replay sets it to the
  // largest Id, which ordinary ids stay below.
  freshFloor_ = replay == nullptr ? nextId : std::numeric_limits<Id>::max();
  GeometryTaping taping(*this, replay != nullptr ? &replay->geometry : nullptr);
  Result<Done, Error> done = Done{};
  switch (kGroups[kind]) {
    case KindGroup::symbols: done = runSymbolCommand(command, replay, out); break;
    case KindGroup::sketch: done = runSketchCommand(command, replay, out); break;
    case KindGroup::sketchTools: done = runSketchToolCommand(command, replay, out); break;
    case KindGroup::features: done = runFeatureCommand(command, replay, out); break;
    case KindGroup::parts: done = runPartCommand(command, replay, out); break;
  }
  // A refusal returns before the tape is taken, so the caller gets the error alone and no partial
  // output.
  if (!done) return *done.error;
  out.geometry = taping.take();
  return out;
}

// Prefers the id recorded at this position and draws from the counter when there is none usable.
// If the counter is 40 and the record gives 57, the counter becomes 58, so 57 cannot be minted
// again.
Result<Id, Error> Document::mintId(const CommandRecord* replay, std::size_t position) {
  Id id = recordedId(replay, position);
  if (!isUsableId(id)) {
    auto drawn = dulko::mintNextId(nextId);
    if (!drawn) return *drawn.error;
    id = *drawn;
  }
  // A replay may take back ids at or above the counter (minted before a load or an undo).
  if (id >= nextId) nextId = id + 1;
  return id;
}

// The position is the number of ids minted so far in this run, so the third request of a replay
// gets the third recorded id. A failed mint is not listed.
Result<Id, Error> Document::mintNext(const CommandRecord* replay, RunOutput& out) {
  auto id = mintId(replay, out.mintedIds.size());
  if (id) out.mintedIds.push_back(*id);
  return id;
}

// Restoring needs both the recorded id and the recorded name; lacking either, a new dimension is
// added and the table names it. A refused restore is returned as an error and does not fall back
// to a new id.
Result<Id, Error> Document::makeDimension(const std::string& expression, expr::Unit unit, Id recorded,
                                          const std::string* recordedName, std::string& nameOut) {
  if (recorded != kNoId && recordedName != nullptr) {
    auto restored = symbols.restoreDimension(recorded, *recordedName, expression, unit);
    if (!restored) return *restored.error;
    nameOut = *recordedName;
    return recorded;
  }
  auto added = symbols.addDimension(expression, unit);
  if (!added) return *added.error;
  nameOut = symbols.nameOf(*added);
  return *added;
}

// Ids and symbol names are counted separately. If a command mints a point and then a dimension,
// the dimension has position 1 among the ids but 0 among the names. Both lists grow only after
// success, which keeps them in step with the record.
Result<Id, Error> Document::mintDimension(const std::string& expression, expr::Unit unit,
                                          const CommandRecord* replay, RunOutput& out) {
  std::string name;
  auto id = makeDimension(expression, unit, recordedId(replay, out.mintedIds.size()),
                          recordedSymbolName(replay, out.mintedSymbolNames.size()), name);
  if (!id) return id;
  out.mintedIds.push_back(*id);
  out.mintedSymbolNames.push_back(std::move(name));
  return id;
}

std::string Document::featureNameFor(FeatureKind kind, const CommandRecord* replay) {
  if (replay != nullptr && !replay->mintedName.empty()) return replay->mintedName;
  return mintFeatureName(kind);
}

// With the counter at 3 this gives "Part 3" and leaves 4 for the next. A replayed name leaves the
// counter alone.
std::string Document::partNameFor(const CommandRecord* replay) {
  if (replay != nullptr && !replay->mintedName.empty()) return replay->mintedName;
  std::string name("Part ");
  name += std::to_string(counters.part++);
  return name;
}

// Last made goes first, so a dimension that uses an earlier one is gone before it.
void Document::dropCreatedDimensions(const std::vector<Id>& ids) {
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) (void)symbols.remove(*it);
}

Error Document::refuseDegenerateDimension(Id dimension, std::string message) {
  (void)symbols.remove(dimension);
  return makeError(ErrorCode::SolverDegenerate, std::move(message));
}

// Two references count as the same when their anchors match, whatever else they hold; the one
// already listed is kept.
void Document::addRefOnce(std::vector<Ref>& list, const Ref& ref) {
  for (const Ref& r : list) {
    if (r.anchor == ref.anchor) return;
  }
  list.push_back(ref);
}

void Document::dropCopiedDimensions(const std::vector<Id>& ids) {
  // Emptied first, so copies that use each other can all be removed in copy order.
  for (Id id : ids) (void)symbols.setDefinition(id, "0");
  for (Id id : ids) (void)symbols.remove(id);
}

}  // namespace dulko::doc
