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
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "doc/model/command.h"
#include "doc/model/feature.h"
#include "doc/history/history_record.h"
#include "doc/model/interfaces.h"
#include "doc/model/part.h"
#include "doc/records/ref.h"
#include "doc/model/resolve.h"
#include "doc/records/sketch.h"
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
  History history;  // applied, then (from historyCursor) redoable
  std::uint64_t historyCursor = 0;
  std::uint64_t nextSerial = 1;
  bool groupOpen = false;
  std::uint64_t groupMark = 0;
  std::vector<Id> dirtyFeatures;  // the next regeneration rebuilds these
  bool reevaluate = false;        // regenerate at the next pump even with nothing dirty
  // Features an undo or redo listed for rebuilding since the last regeneration: the built
  // geometry of the bodies they touch is no longer the document's. Sorted.
  std::vector<Id> steppedFeatures;
  // Bodies touched by features an undo or redo took out of the timeline since the last
  // regeneration: what it built of them holds those features' results. Sorted.
  std::vector<Id> steppedBodies;
  Id sketchScope = kNoId;         // the sketch an editing session has open
  DocumentMode mode = DocumentMode::manual;
  std::uint64_t revision = 0;
  std::vector<Relation> relations;  // in creation order
  mutable std::vector<Id> placingParts;  // parts whose mate placement is being computed
  const FaceOracle* faceOracle = nullptr;  // borrowed; null: no built geometry
  const AssetLibrary* assets = nullptr;    // borrowed; null: no stored bytes

  // Lookups and ids
  // First match in stored order; pointers stay valid until the list changes. Features are found
  // through an index of the timeline, the rest by linear scans.
  const Feature* feature(Id id) const;
  Feature* findFeature(Id id);
  std::size_t featureIndexOf(Id id) const;  // features.size() when absent
  // Every change that inserts, removes or reorders features, or changes a feature's id, says so
  // here (appending alone needs not: a new size is seen); the index is made again when next used.
  void noteFeaturesChanged() { ++featuresVersion_; }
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
  // An undo or redo since the last regeneration reaches a feature among the first `asOf` that
  // touches `body`, so a pick on that body would read geometry the document no longer has.
  // A body whose feature an undo or redo took out of the timeline is so at every position.
  bool steppedSinceBuilt(Id body, std::uint64_t asOf) const;
  // To be called before `f` leaves the timeline: inside an undo or redo its bodies join
  // steppedBodies when the step ends.
  void noteLeaving(const Feature& f);
  std::string mintFeatureName(FeatureKind kind);
  // Settings made from outside: no history, no revision, only a re-evaluation.
  Result<Done, Error> setPartRollback(Id part, Id feature);
  Result<Done, Error> setSketchScope(Id sketch);
  static Error notFound(const char* what);  // "no such " + what
  // Why a sketch cannot sit on `plane`: an id that names nothing is named, so that a mistyped
  // id reads apart from a feature of another kind.
  Error notADatumPlane(Id plane) const;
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
  // Stamps read the built geometry through the face oracle; none changes the document.
  Result<Ref, Error> stampFace(Id body, std::uint64_t asOf, std::uint32_t face, bool forSketch) const;
  // `chamfer` words a refusal for a chamfer's pick ("bevel"), else for a fillet's ("round").
  Result<Ref, Error> stampEdge(Id body, std::uint64_t asOf, std::uint32_t edge, bool chamfer = false) const;
  void stampProfile(Ref& ref) const;
  // What a plane side is for; it chooses the words of the refusals. Other values act as midplane.
  enum class PlaneSideUse : std::uint8_t { MidplaneSide = 0, MirrorPlane = 1, ExtrudeObject = 2 };
  Result<Ref, Error> checkPlaneSide(const Ref& side, PlaneSideUse use) const;
  Result<Ref, Error> checkExtrudeObject(const Ref& side) const;
  // One placement per new instance, mapping the seed where it stands now onto the instance.
  Result<std::vector<Frame>, Error> patternPreviewGrid(const std::vector<Id>& seeds, bool bodies,
                                                       const std::string& count, const std::string& stepX,
                                                       const std::string& stepY, const std::string& stepZ,
                                                       const std::string& countV, const std::string& stepVX,
                                                       const std::string& stepVY, const std::string& stepVZ) const;
  Result<std::vector<Frame>, Error> patternPreviewCircular(const std::vector<Id>& seeds, bool bodies,
                                                           const std::string& count, const Ref& axis,
                                                           const std::string& angle) const;
  Result<std::vector<Frame>, Error> mirrorPreview(const std::vector<Id>& seeds, bool bodies, const Ref& plane) const;
  // The size in millimetres, checked as the fillet or chamfer command checks it.
  Result<double, Error> bevelPreview(Id body, const std::vector<std::uint32_t>& edges, const std::string& size,
                                     bool chamfer) const;

  // Frames and placements
  // Computed afresh on every call from the records and dimension values; only placingParts and
  // the scratch of the running call change, and both are restored before returning.
  Result<Frame, Error> partFrame(Id part) const;
  Result<Frame, Error> partLocalPlacement(Id part, const Frame& f) const;  // f in the part's axes
  Result<Frame, Error> planeFrame(Id plane) const;
  Result<Frame, Error> pathPlaneFrameOf(const PlanePayload& plane) const;
  Result<Frame, Error> betweenPlaneFrameOf(const Feature& plane) const;
  Result<Frame, Error> sketchFrame(Id sketch) const;
  Result<Frame, Error> canvasFrame(Id canvas) const;
  // Faces placed from their names, as the first asOf features of the timeline leave them.
  Result<Frame, Error> faceFrame(const Ref& face, std::uint64_t asOf) const;
  Result<Frame, Error> faceFrameRaw(const FaceIdentity& face, std::uint64_t asOf, double* span = nullptr,
                                    double* depth = nullptr, Frame* lineage = nullptr) const;
  Result<Frame, Error> lineagePlacement(const FaceIdentity& face, std::uint64_t asOf) const;
  Result<Frame, Error> bevelFlatFrame(const Feature& maker, const BevelPayload& bevel, const FaceIdentity& face,
                                      std::uint64_t asOf) const;
  Result<Frame, Error> faceWitnessFrame(const Ref& face, std::uint64_t asOf) const;
  Result<Frame, Error> edgeWitnessFrame(const Ref& edge, std::uint64_t asOf) const;
  Result<Frame, Error> planeSideFrame(const Ref& side, std::uint64_t asOf, PlaneSideUse use) const;
  // Placements of moves, copies, pattern instances and mirrors.
  Result<Frame, Error> transformPlacement(const TransformPayload& move, Id part) const;
  Result<Frame, Error> forwardPlacement(Id body, std::uint64_t from, std::uint64_t asOf) const;
  Result<Frame, Error> patternSeedCarry(const Feature& seed, std::uint64_t asOf) const;
  Result<Frame, Error> patternPlacement(const PatternPayload& pattern, Id part, std::uint32_t i,
                                        std::uint32_t j) const;
  struct WorldAxis {
    double point[3] = {0, 0, 0};
    double direction[3] = {0, 0, 1};  // unit
  };
  Result<WorldAxis, Error> patternAxisWorld(const Ref& axis) const;
  Result<Frame, Error> mirrorPlacement(const MirrorPayload& mirror, std::uint64_t asOf) const;
  // Scratch of the frame computation running now; null between calls.
  mutable class FrameSession* frameSession = nullptr;

  // Extrude spans
  // The interval an extrude covers along its sketch normal; a negative length runs against it.
  struct ExtrudeSpan {
    double start = 0;
    double length = 0;
  };
  // How far the bodies an extrude may sweep through lie along and against the sketch normal.
  struct ExtrudeReach {
    double along = 0;
    double against = 0;
  };
  Result<ExtrudeSpan, Error> extrudeSpan(const ExtrudePayload& extrude, std::uint64_t asOf,
                                         const ExtrudeReach* reach = nullptr) const;
  Result<double, Error> extentToObject(const Frame& sketch, const Ref& object, std::uint64_t asOf) const;
  static ExtrudeSpan composeExtrudeSpan(ExtrudeDirection direction, bool reversed, double d1, double d2);
  static bool allSideAlong(bool reversed, const ExtrudeReach& reach);

  // Mates
  Result<Frame, Error> matePlacement(const Relation& mate) const;
  // Records on each relation whether it places its part; the ids of those whose state changed.
  std::vector<Id> settleRelations();

  // Command interpreter and history
  // What one run of a command yields.
  struct RunOutput {
    Id subject = kNoId;        // the object created or changed; 0 when the kind names none
    std::vector<Id> mintedIds;  // at the positions each kind fixes
    Inverse inverse;            // kind None until the case sets it
    std::vector<std::string> mintedSymbolNames;  // the dimensions created, in creation order
    std::string mintedName;                      // of the part or feature created
    std::vector<std::string> mintedFeatureNames;  // of a duplicated part's features, in copy order
  };
  // Executes one command: either refused with the document as it was, or applied with the record
  // that undoes it. (A redo does not run its commands: it writes back what their undo took.)
  Result<RunOutput, Error> run(const Command& command);
  Result<Applied, Error> apply(const Command& command);
  Result<Done, Error> undo();
  Result<Done, Error> redo();
  // A regeneration's solves moved these sketch values away from what they were (as given): the
  // newest applied record keeps them, so that its undo gives back the sketches as they stood, and
  // so does the next redoable one, so that its redo gives back the sketches its undo left.
  void keepSettled(const std::vector<SettledSketch>& before);
  Result<Done, Error> beginGroup();
  Result<std::uint64_t, Error> endGroup();  // the number of records the group added
  // Both read a count of undo stops kept beside the history, so neither scans it.
  std::uint64_t undoDepth() const;
  std::uint64_t redoDepth() const;
  // Replaces the whole model and empties the history; a refused record changes nothing.
  Result<Done, Error> load(Loaded record);
  // A fresh id from nextId, which ends above it.
  Result<Id, Error> mintId();
  // mintId, appended to `out`'s minted ids.
  Result<Id, Error> mintNext(RunOutput& out);
  // A driving dimension, re-created under the recorded id and name when both are given.
  Result<Id, Error> makeDimension(const std::string& expression, expr::Unit unit, Id recordedId,
                                  const std::string* recordedName, std::string& nameOut);
  // A new dimension from makeDimension, its id and name appended to `out`.
  Result<Id, Error> mintDimension(const std::string& expression, expr::Unit unit, RunOutput& out);
  // The default name of a new part.
  std::string mintPartName();
  // Steps single kinds share; each ignores the symbol table's refusals.
  void dropCreatedDimensions(const std::vector<Id>& ids);           // last to first
  Error refuseDegenerateDimension(Id dimension, std::string message);  // removes it first
  static void addRefOnce(std::vector<Ref>& list, const Ref& ref);     // unless its anchor is listed
  void dropCopiedDimensions(const std::vector<Id>& ids);  // each set to "0", then each removed
  // The groups of kinds that `run` hands on once the active-part guard has passed, each in its
  // own source file; `kCommandKinds` (doc/command_kinds.h) gives each kind its group.
  // Sketch creation, entities, edits and text.
  Result<Done, Error> runSketchCommand(const Command& command, RunOutput& out);
  // Sketch tools.
  Result<Done, Error> runSketchToolCommand(const Command& command, RunOutput& out);
  // Feature creation and edits.
  Result<Done, Error> runFeatureCommand(const Command& command, RunOutput& out);
  // Parts, relations, accepted picks and re-hosting.
  Result<Done, Error> runPartCommand(const Command& command, RunOutput& out);

  // Undo records
  // Reverts one command's change from its undo record alone.
  Result<Done, Error> applyInverse(const Inverse& inverse);
  void restoreRelations(const Inverse& inverse);

  // Dirty marking
  // What the next regeneration must rebuild; none of these fails.
  void markFeatureDirty(Id id);
  void markPartsMatedTo(Id part);
  void markSymbolDirty(Id symbol);
  void markEverythingDirty();
  void markDirtyFor(const Command& command, Id subject);
  // Undo and redo: what a record's command marks on the state on one side of it, `withCommand`
  // the side the command left. Each id is walked afresh, so that an id listed earlier (whose
  // reach was drawn on another state) does not cut the walk short. Called on both sides of each
  // record taken back or redone, it lists every feature the change can reach either way.
  void markAcross(const Command& command, Id subject, bool withCommand);
  // What feature `id` reaches (walked afresh), without listing `id` itself: read before the
  // feature is deleted, since the timeline without it cannot show the later features on its bodies.
  void markReachOf(Id id);
  // Fails every feature that refers to `id`, keeping what each had in `saved`.
  void failDependentsOf(Id id, std::vector<SavedState>& saved);

  // Parameter and dimension commands
  Result<Done, Error> runSymbolCommand(const Command& command, RunOutput& out);

  // Sketch commands
  // A new sketch with its datum points and axes, appended to the timeline in the active part.
  // Refuses only when no id is left.
  Result<Done, Error> mintSketch(Id plane, Ref host, RunOutput& out);
  // The sketch a sketch command names by its subject: "no such feature", "not a sketch".
  Result<Sketch*, Error> commandSketch(Id subject);
  // The output of a command that added the one item `item` to `sketch`: undone by removing it.
  static void oneItemResult(Id sketch, Id item, RunOutput& out);
  // A command that solves its sketch keeps in its undo record the points and radii the solve
  // moved (`before` the sketch as it stood, `after` as solved), so that its undo puts them back.
  static void keepMoved(const Sketch& before, const Sketch& after, Inverse& inverse);

  // Feature commands

  // Part and relation commands
  // The undo record of moving a sketch to another host: its plane and face as they are now.
  static Inverse savedHostOf(const Feature& sketchFeature, const Sketch& sketch);

 private:
  // The first position of each feature id, as the timeline stood when it was made: its size,
  // storage and version then.
  struct FeatureIndex {
    std::unordered_map<Id, std::size_t> positions;
    const Feature* data = nullptr;
    std::size_t size = 0;
    std::uint64_t version = 0;
    Id lastId = kNoId;
    bool made = false;
  };
  // Per position of the history and one past its end, the undo stops before it. Records are only
  // ever appended after cutting the redoable tail, which apply reports through
  // noteHistoryAppended; any other change of length is seen and counted afresh.
  mutable std::vector<std::uint64_t> stopsBefore_;
  const std::vector<std::uint64_t>& stopsBefore() const;
  void noteHistoryAppended();
  // Writes the kept values back into their sketches (marking each dirty); what they replaced is
  // appended to `replaced`, so that a failed undo can write that back in turn.
  void restoreSettled(const std::vector<SettledSketch>& settled, std::vector<SettledSketch>* replaced);
  // The rebuild marks an undo found and what it added, one per undone step, newest last. The
  // document a redo gives back is the one the undo found, so a redo that follows it with nothing
  // marked, cleared or pumped between gives the marks back as they were: the next pump then
  // rebuilds nothing the two steps did not change.
  struct StepMarks {
    std::uint64_t cursor = 0;  // the history cursor the undo left
    std::uint64_t settles = 0;
    std::size_t dirty = 0;  // the sizes and flag the undo left
    std::size_t stepped = 0;
    std::size_t steppedBodies = 0;
    bool reevaluate = false;
    std::size_t dirtyBefore = 0;  // what the undo found
    bool reevaluateBefore = false;
    std::vector<Id> addedStepped;  // ids the undo added to steppedFeatures and steppedBodies
    std::vector<Id> addedBodies;
  };
  std::vector<StepMarks> stepMarks_;
  std::uint64_t settles_ = 0;  // calls of keepSettled: a pump, or the end of a drag
  std::uint64_t featuresVersion_ = 0;
  std::vector<Id>* leaving_ = nullptr;  // while an undo or redo runs: where noteLeaving gathers
  mutable FeatureIndex featureIndex_;
  // Ids from here up were minted by the command running now: nothing else can refer to them yet.
  Id freshFloor_ = std::numeric_limits<Id>::max();
  // Marking `id` dirty reaches no other feature: it is new, last in the timeline, and no mate
  // hangs on its part.
  bool marksOnlyItself(Id id) const;
  // markSymbolDirty and markDirtyFor, walking afresh when `fresh` (see markAcross).
  void markSymbolWith(Id symbol, bool fresh);
  void markByRule(const Command& command, Id subject, bool fresh);

};

}  // namespace dulko::doc
