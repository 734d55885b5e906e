#pragma once
// The state of one regeneration walk and the helpers every feature build shares. Internal to
// the regeneration: each build lives in the source file of its job and works through these.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "doc/model/document.h"
#include "geom/shape.h"
#include "geom/types.h"
#include "rebuild/rebuild_records.h"

namespace dulko::rebuild {

namespace detail {
template <class T, class... Ts>
constexpr std::size_t alternativeIndex(const std::variant<Ts...>*) {
  constexpr bool same[] = {std::is_same_v<T, Ts>...};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
    if (same[i]) return i;
  }
  return sizeof...(Ts);
}
}  // namespace detail

// The index of payload type T in doc::Payload, for dispatching on `payload.index()`.
template <class T>
inline constexpr std::size_t kPayloadIndex = detail::alternativeIndex<T>(static_cast<const doc::Payload*>(nullptr));

// The size of a fillet or chamfer as it stands: its evaluation error, or the refusal of a size
// outside the working range. Zero and negative sizes pass, for the kernel layer's own refusal.
Result<double, Error> bevelSize(const doc::Document& document, const doc::BevelPayload& bevel, bool chamfer);

class Walk {
 public:
  Walk(doc::Document& document, Cache& cache, geom::Deflection deflection);
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  Report run();

  // --- Shared by the builds ---
  doc::Document& document;
  Cache& cache;
  const geom::Deflection deflection;
  // The position of the feature being visited, from 0: what "as of" means for its frames.
  std::uint64_t position = 0;

  // The shape of a live body; null when it is not live or has no shape, and then the feature
  // has failed ("body <id> is not here ...") and the caller still calls markFailed.
  geom::ShapePtr liveBodyShape(doc::Feature& feature, Id body);
  // Takes consumed bodies out of the live list, then replaces or appends the made ones.
  void applyOutput(const FeatureOutput& output);
  // Reports the feature failed and drops its cached output; its state and text are set first.
  void markFailed(Id feature);
  // A sketch that fails or is blocked before its solve is not solved this time: what an earlier
  // solve found is dropped, so that it reads as after a load, which never solved it. Other
  // features are left alone.
  void forgetSolve(doc::Feature& feature);
  // Sets state failed with the text (never empty), then markFailed.
  void fail(doc::Feature& feature, std::string text);
  // The feature's warning, unless it has one already.
  void warn(std::string text);
  // Builds with `make(n)` over the first n entries of a list whose first `matched` entries are
  // what the picks found and whose others, up to `total`, are the other pieces of those that
  // splits left: over all, and when the kernel cannot take the pieces, over the picks' own alone
  // with the feature warned `partial`, so that a piece left as it was never passes for done.
  template <class Make>
  auto withPieces(std::size_t matched, std::size_t total, const std::string& partial, Make&& make)
      -> decltype(make(total)) {
    auto made = make(total);
    if (made || total == matched) return made;
    auto fewer = make(matched);
    if (fewer) warn(partial);
    return fewer;
  }
  // A build's success: applies the output to the live bodies, caches it, and sets the feature
  // ok, or warned with its warning.
  void finish(doc::Feature& feature, FeatureOutput output);

  // A stored face or edge reference found again in its body as the features before this one
  // left it. `witness` is the frame the reference's witness point is given in, or null when the
  // case makes none (or it could not be made); `inexact` the case's warning for a tie-broken
  // match, or null. Empty when the feature has failed (markFailed already called).
  struct Matched {
    geom::ShapePtr shape;
    doc::FaceMatch match;
  };
  std::optional<Matched> matchFaceRef(doc::Feature& feature, const doc::Ref& ref, const Frame* witness,
                                      const char* inexact);
  std::optional<Matched> matchEdgeRef(doc::Feature& feature, const doc::Ref& ref, const Frame* witness,
                                      const char* inexact);
  // The same matches in a shape the caller already holds (the other references of a list are
  // found in the first one's body). Empty when the feature has failed (markFailed called). With
  // `others`, the other pieces of the face (edge) found are appended to it: a reader that takes a
  // set takes every piece of a split face or edge.
  std::optional<doc::FaceMatch> matchFaceIn(doc::Feature& feature, const geom::ShapePtr& shape, const doc::Ref& ref,
                                            const Frame* witness, const char* inexact,
                                            std::vector<std::uint32_t>* others = nullptr);
  std::optional<doc::FaceMatch> matchEdgeIn(doc::Feature& feature, const geom::ShapePtr& shape, const doc::Ref& ref,
                                            const Frame* witness, const char* inexact,
                                            std::vector<std::uint32_t>* others = nullptr);
  // The ordinals of a shell's or thread's faces in that body, each witnessed where the reference
  // carries a witness: the `matched` faces the references found, in their order, then the other
  // pieces of those that splits left. Empty when the feature has failed.
  std::optional<std::vector<std::uint32_t>> matchFaceList(doc::Feature& feature, const geom::ShapePtr& shape,
                                                         const std::vector<doc::Ref>& refs, const char* inexact,
                                                         std::size_t& matched);

  // Applies a body operation to a tool solid: a new body under the feature's id, or the tool
  // joined to, cut from or intersected with the targets. Appends what it made to `output`.
  // The bodies are left unmeshed: each is meshed once, in the state the walk leaves it. False
  // when the feature has failed (its state and text set; the caller calls markFailed).
  bool applyBodyOperation(doc::Feature& feature, const geom::ShapePtr& tool, const doc::Feature::BodyOperation& op,
                          FeatureOutput& output);
  // Adds a shape to an accumulator (null while empty): fused when their solids' boxes meet,
  // gathered into one compound when they are apart. False when the feature has failed (state
  // and text set); the accumulator is then unchanged.
  bool foldShape(doc::Feature& feature, geom::ShapePtr& accumulator, const geom::ShapePtr& shape);

  // --- Builds by payload; each either calls finish or fails the feature ---
  void buildSketch(doc::Feature& feature);
  // Solves the sketch in place; what the solve moved goes into the report's settled values.
  Result<Done, Error> solveKeepingMoves(Id id, doc::Sketch& sketch);
  void buildPlane(doc::Feature& feature);
  void buildCanvas(doc::Feature& feature);
  // Extrude, revolve and sweep: their tool solids and body operations.
  void buildSolid(doc::Feature& feature);
  void buildBevel(doc::Feature& feature);      // fillet, chamfer
  void buildCombine(doc::Feature& feature);
  void buildShell(doc::Feature& feature);
  void buildTransform(doc::Feature& feature);  // move, copy
  void buildInstances(doc::Feature& feature);  // pattern, mirror
  void buildImport(doc::Feature& feature);     // import, paste
  void buildThread(doc::Feature& feature);
  void buildRemove(doc::Feature& feature);

 private:
  void indexFeatures();
  void dropStaleOutputs();
  void placeMarkers();
  void visit(doc::Feature& feature);
  bool rolledBack(const doc::Feature& feature);
  // False when a reference failed or names a failed or blocked feature (the feature is done).
  bool checkReferences(doc::Feature& feature);
  void build(doc::Feature& feature);
  void finishWalk();
  // Meshes each live body that has no mesh yet and keeps the mesh in the cached output that
  // made its state. A body that cannot be meshed fails the feature that made its state.
  void meshLiveBodies();
  // Cached states that no live body stands on any more keep their shapes (the face oracle
  // replays them) but let their mesh and classifier go.
  void releaseSupersededStates();
  void failMeshing(Id feature, const std::string& message);
  const doc::Feature* featureById(Id id) const;
  bool isDirty(Id id) const;

  Report report_;
  BodyList live_;
  std::unordered_map<Id, Id> stateMaker_;  // body id -> the feature whose output set its state
  std::unordered_map<Id, std::size_t> featureAt_;  // feature id -> timeline position
  std::vector<Id> dirty_;                          // sorted copy of the document's dirty list
  std::vector<std::pair<Id, Id>> markers_;         // (part, first rolled-back feature)
  std::vector<Id> rolledParts_;
  std::vector<doc::Ref> refs_;  // of the feature being visited
  std::string warning_;         // of the feature being visited
};

}  // namespace dulko::rebuild
