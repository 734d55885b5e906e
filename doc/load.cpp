#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "doc/interpreter.h"

namespace dulko::doc {
namespace {

// The largest id the record uses, 0 when it uses none.
Id largestId(const Document::Loaded& record, const expr::SymbolTable& symbols) {
  Id largest = kNoId;
  for (Id id : symbols.ids()) largest = std::max(largest, id);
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
  // The symbols are re-created in a table of their own first: a refused record leaves this
  // document exactly as it was.
  // The table draws on this document's counter (restoring raises it), which a refusal puts back.
  const Id counterBefore = nextId;
  expr::SymbolTable restored(&nextId);
  for (const Loaded::SymbolRecord& s : record.symbols) {
    auto done = s.kind == expr::SymbolKind::Parameter
                    ? restored.restoreParameter(s.id, s.name, s.expression, s.unit)
                    : restored.restoreDimension(s.id, s.name, s.expression, s.unit);
    if (!done) {
      nextId = counterBefore;
      return *done.error;
    }
  }
  // Nothing below may be minted again: a counter that a damaged file left at or below an id in
  // use would hand that id out a second time.
  const Id largest = largestId(record, restored);
  Id next = std::max(record.nextId, kFirstDynamicId);
  if (largest >= next) next = largest == std::numeric_limits<Id>::max() ? largest : largest + 1;

  symbols = std::move(restored);  // keeps drawing on nextId
  symbols.setNextDimensionNumber(record.dimensionCounter);
  nextId = next;

  features = std::move(record.features);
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
  markEverythingDirty();
  return Done{};
}

}  // namespace dulko::doc
