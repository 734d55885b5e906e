#pragma once
// The whole parametric model of one engine: the id counter, the parameters and dimensions, the
// timeline of features, the name counters, the parts, the history, the hand-off to
// regeneration, the settings made from outside, the mates, and the two borrowed views of built
// geometry and stored bytes.
//
// Each concern of the model declares its members in its own section below and implements them
// in its own source files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "doc/command.h"
#include "doc/feature.h"
#include "doc/history_record.h"
#include "doc/interfaces.h"
#include "doc/part.h"
#include "doc/ref.h"
#include "doc/resolve.h"
#include "doc/sketch.h"
#include "expr/symbol_table.h"
#include "expr/units.h"
#include "geom/types.h"

namespace dulko::doc {

// Manual edits through the C interface are refused in ai mode (an agent session owns the
// document then). A guard against crossed edits, not access control.
enum class DocumentMode : std::uint32_t { manual = 0, ai = 1 };

// The default-name counters; each holds the number the next default name takes.
struct NameCounters {
  std::uint32_t sketch = 1;
  std::uint32_t extrude = 1;
  std::uint32_t plane = 1;
  std::uint32_t revolve = 1;
  std::uint32_t combine = 1;
  std::uint32_t fillet = 1;
  std::uint32_t chamfer = 1;
  std::uint32_t shell = 1;
  std::uint32_t move = 1;
  std::uint32_t copy = 1;
  std::uint32_t pattern = 1;
  std::uint32_t import = 1;
  std::uint32_t canvas = 1;
  std::uint32_t remove = 1;
  std::uint32_t paste = 1;
  std::uint32_t sweep = 1;
  std::uint32_t thread = 1;
  std::uint32_t mirror = 1;
  std::uint32_t part = 2;  // "Part 1" exists from the start

  // The counter of a feature kind; null for a value outside the kinds.
  std::uint32_t* of(FeatureKind kind);
  const std::uint32_t* of(FeatureKind kind) const;

  friend bool operator==(const NameCounters&, const NameCounters&) = default;
};

class Document {
 public:
  // What the document file reader hands to load: everything the file holds. A default record
  // holds the counters, mode, revision and active part of a new document, never a zero id counter.
  struct Loaded {
    struct SymbolRecord {
      Id id = kNoId;
      expr::SymbolKind kind = expr::SymbolKind::Parameter;
      std::string name;
      expr::Unit unit = expr::Unit::Length;
      std::string expression;  // as stored in the file

      friend bool operator==(const SymbolRecord&, const SymbolRecord&) = default;
    };

    // `counters` is indexed by FeatureKind; its last entry is the part counter.
    static constexpr std::size_t kPartCounter = kFeatureKindCount;

    Id nextId = kFirstDynamicId;
    std::uint32_t dimensionCounter = 1;
    std::array<std::uint32_t, kFeatureKindCount + 1> counters = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                                 1, 1, 1, 1, 1, 1, 1, 1, 2};
    DocumentMode mode = DocumentMode::manual;
    std::uint64_t revision = 0;
    std::vector<Part> parts;  // without rollbacks
    Id activePart = kDefaultPartId;
    std::vector<SymbolRecord> symbols;
    std::vector<Feature> features;    // states and failures at their defaults
    std::vector<Relation> relations;  // not failed
  };

  // A new document: the default part "Part 1" (id 4, planes 1 to 3) active, ids from 1024.
  Document();
  ~Document();
  // The symbol table points into the document, and the engine hands out pointers to it.
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) = delete;
  Document& operator=(Document&&) = delete;

  // --- Members ---
  Id nextId = kFirstDynamicId;  // the next id to mint, for every object and symbol
  expr::SymbolTable symbols;    // draws its ids from nextId
  std::vector<Feature> features;  // the timeline
  NameCounters counters;
  std::vector<Part> parts;  // in creation order
  Id activePart = kDefaultPartId;
  std::vector<CommandRecord> history;  // applied, then (from historyCursor) redoable
  std::uint64_t historyCursor = 0;
  std::uint64_t nextSerial = 1;
  bool groupOpen = false;
  std::uint64_t groupMark = 0;
  std::vector<Id> dirtyFeatures;  // the next regeneration rebuilds these
  bool reevaluate = false;        // regenerate at the next pump even with nothing dirty
  Id sketchScope = kNoId;         // the sketch an editing session has open
  DocumentMode mode = DocumentMode::manual;
  std::uint64_t revision = 0;
  std::vector<Relation> relations;  // in creation order
  std::vector<Id> placingParts;     // parts whose mate placement is being computed
  const FaceOracle* faceOracle = nullptr;  // borrowed; null: no built geometry
  const AssetLibrary* assets = nullptr;    // borrowed; null: no stored bytes

  // Lookups and ids
  // Linear scans in stored order, first match; pointers stay valid until the list changes.
  const Feature* feature(Id id) const;
  Feature* findFeature(Id id);
  std::size_t featureIndexOf(Id id) const;  // features.size() when absent
  const Part* part(Id id) const;
  Part* findPartRecord(Id id);
  const Part* partOwningPlane(Id id) const;
  const Relation* relation(Id id) const;
  Relation* findRelation(Id id);
  Id partOfAnchor(const Ref& ref) const;             // part of the feature the anchor names
  const Relation* relationPlacing(Id part) const;     // the mate whose moved face is on the part
  Id partRollback(Id part) const;
  const Feature* sketchOwningLine(Id id) const;
  const Feature* sketchOwningCurve(Id id) const;  // lines, arcs and cubics only
  bool isDirty(Id id) const;
  std::string mintFeatureName(FeatureKind kind);
  // Settings made from outside: no history, no revision, only a re-evaluation.
  Result<Done, Error> setPartRollback(Id part, Id feature);
  Result<Done, Error> setSketchScope(Id sketch);
  static Error notFound(const char* what);  // "no such " + what
  static Result<Done, Error> notFoundStatus();  // "no such feature"

  // Reference resolution and validators
  // None changes the document; each returns the error of its first failing rule.
  Result<ResolvedRef, Error> resolve(const Ref& ref) const;
  Result<Done, Error> checkFeatureInActivePart(const Feature& feature) const;
  Result<Done, Error> checkPlaneInActivePart(Id plane, const char* what) const;
  Result<Done, Error> checkHostPrecedes(const Feature& host, const Feature& sketch) const;
  Result<Done, Error> checkProfiles(const std::vector<Ref>& profiles, const char* what) const;
  Result<Done, Error> checkSweepPath(const std::vector<Ref>& profiles, const Ref& path) const;
  Result<Done, Error> checkSweep(const std::vector<Ref>& profiles, const Ref& path) const;
  Result<const Feature*, Error> checkPlanePath(const Ref& path) const;  // the sketch holding the path
  Result<Done, Error> checkPatternAxis(const Ref& axis) const;
  Result<Done, Error> checkPatternSeeds(const std::vector<Id>& seeds, bool bodies, const char* what) const;
  Result<Done, Error> checkBodyList(const std::vector<Id>& bodies) const;
  Result<Done, Error> checkBodyTargets(ExtrudeOp op, const std::vector<Id>& targets, const char* what) const;
  Result<Done, Error> checkCombineBodies(ExtrudeOp op, const std::vector<Id>& bodies) const;

  // Picks, plane sides and previews

  // Frames and placements

  // Extrude spans

  // Mates

  // Command interpreter and history

  // Undo records

  // Dirty marking

  // Parameter and dimension commands

  // Sketch commands

  // Feature commands

  // Part and relation commands

};

}  // namespace dulko::doc
