#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "doc/model/document.h"
#include "doc/commands/interpreter.h"

namespace dulko::doc {
namespace {

// The largest id the record's model uses, 0 when it uses none (the symbols aside).
Id largestId(const Document::Loaded& record) {
  Id largest = kNoId;
  std::vector<Id> minted;
  for (const Feature& f : record.features) {
    minted.clear();
    collectMinted(f, minted);
    for (Id id : minted) largest = std::max(largest, id);
  }
  for (const Part& p : record.parts) largest = std::max({largest, p.id, p.planeXY, p.planeXZ, p.planeYZ});
  for (const Relation& r : record.relations) largest = std::max(largest, r.id);
  return largest;
}

}  // namespace

Result<Done, Error> Document::load(Loaded record) {
  // The symbols are re-created in a table of their own first, so that a refused record leaves
  // this document exactly as it was. It draws from the document's counter, which it takes along
  // when it replaces the document's table; a refusal sets the counter back.
  const Id nextBefore = nextId;
  nextId = kNoId;  // raised above each symbol restored
  expr::SymbolTable restored(&nextId);
  for (const Loaded::SymbolRecord& s : record.symbols) {
    auto done = s.kind == expr::SymbolKind::Parameter
                    ? restored.restoreParameter(s.id, s.name, s.expression, s.unit)
                    : restored.restoreDimension(s.id, s.name, s.expression, s.unit);
    if (!done) {
      nextId = nextBefore;
      return *done.error;
    }
  }
  // The counter now stands above every symbol id. No id in use may be minted again: a counter
  // that a damaged file left at or below one would hand it out a second time.
  const Id largest = largestId(record);
  Id next = std::max({record.nextId, kFirstDynamicId, nextId});
  if (largest >= next) next = largest == std::numeric_limits<Id>::max() ? largest : largest + 1;

  symbols = std::move(restored);
  symbols.setNextDimensionNumber(record.dimensionCounter);
  nextId = next;

  features = std::move(record.features);
  noteFeaturesChanged();
  parts = std::move(record.parts);
  activePart = record.activePart;
  relations = std::move(record.relations);
  for (int k = 0; k < kFeatureKindCount; ++k) {
    *counters.of(static_cast<FeatureKind>(k)) = record.counters[static_cast<std::size_t>(k)];
  }
  counters.part = record.counters[Loaded::kPartCounter];
  mode = record.mode;
  revision = record.revision;

  history.clear();
  historyCursor = 0;
  nextSerial = 1;
  groupOpen = false;
  groupMark = 0;
  sketchScope = kNoId;
  dirtyFeatures.clear();
  steppedFeatures.clear();
  steppedBodies.clear();
  stepMarks_.clear();
  markEverythingDirty();
  return Done{};
}

}  // namespace dulko::doc
