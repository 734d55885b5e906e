#pragma once
// The scratch of one top-level frame computation: the features that move bodies, the
// results already computed (a cap reads its sketch frame twice and a chamfer reads both faces of
// its edge, so without reuse a chain of such features costs 2^N frames), and the depth of the
// chain of planes, faces and parts being followed. Nothing outlives the outermost call: frames
// are evaluated afresh on every call from outside.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "doc/model/document.h"
#include "geom/types.h"

namespace dulko::doc {

// Deepest nesting of plane, face and part frames one computation follows.
inline constexpr int kMaxPlacementChain = 1000;

// What a memoised result answers.
enum class FrameOp : std::uint8_t { part, plane, sketch, faceRaw, forward };

struct FrameKey {
  FrameOp op = FrameOp::part;
  Id id = kNoId;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  FaceIdentity face;
  std::vector<Id> placing;  // placingParts when asked: a part counts as unplaced while placed

  friend bool operator==(const FrameKey&, const FrameKey&) = default;
};

struct FrameKeyHash {
  std::size_t operator()(const FrameKey& k) const;
};

// One remembered answer; a raw face frame also keeps the outputs that come with it.
struct Entry {
  Result<Frame> frame = Frame{};
  double span = 0;
  double depth = 0;
  Frame lineage;
  bool busy = false;  // being computed: asked again meanwhile, it depends on itself
};

class FrameSession {
 public:
  explicit FrameSession(const Document& doc) : doc_(doc) {}

  // The first feature with that id, and its position (the number of features when none), from
  // the document's index.
  const Feature* feature(Id id);
  std::size_t position(Id id);
  // Positions of the features that can move a body or merge it into another, ascending.
  const std::vector<std::size_t>& movers();

  // Node-based, so an entry stays where it is while others are added during its computation.
  std::unordered_map<FrameKey, Entry, FrameKeyHash> entries;
  int depth = 0;
  bool exhausted = false;  // the chain ran past the bound: every further frame is refused
  Entry endless;           // the answer to a frame that depends on itself

 private:
  void indexMovers();

  const Document& doc_;
  bool indexed_ = false;
  std::vector<std::size_t> movers_;
};

inline Error tooLongChain() {
  return makeError(ErrorCode::InvalidArgument, "that placement depends on too long a chain of planes, faces and parts");
}

// Where the answer for one question lives in the session, and whether it was just added.
struct Slot {
  Entry* entry;
  bool fresh;
};

// The slot of (op, id, a, b, face) under the current placingParts. Out of line, so that the key
// is built in a frame that is gone before the answer's computation nests further.
Slot findSlot(const Document& doc, FrameSession& s, FrameOp op, Id id, std::uint64_t a = 0, std::uint64_t b = 0,
              const FaceIdentity* face = nullptr);

// The entry of a slot, filled by fill(entry) the first time the session asks for it. Asked again
// while it is being filled, the computation would repeat itself without end: it is refused at
// once as too long a chain, as it would be at the bound. A counted step is a plane, face or part
// frame, whose nesting is bounded. Chains nest these calls, so they keep few locals.
template <class Fill>
const Entry& remembered(FrameSession& s, Slot slot, bool counted, Fill&& fill) {
  Entry& e = *slot.entry;
  if (!slot.fresh) {
    if (!e.busy) return e;
    s.exhausted = true;
    return s.endless;
  }
  e.busy = true;
  if (counted) ++s.depth;
  if (counted && (s.exhausted || s.depth > kMaxPlacementChain)) {
    s.exhausted = true;
    e.frame = s.endless.frame;
  } else {
    fill(e);
  }
  if (counted) --s.depth;
  e.busy = false;
  return e;
}

// Writes a frame or an error into a result without temporaries on the caller's frame.
inline void setFrame(Result<Frame>& out, const Frame& f) {
  out.error.reset();
  out.value = f;
}
[[gnu::noinline]] void setError(Result<Frame>& out, ErrorCode code, const char* message);
[[gnu::noinline]] void setError(Result<Frame>& out, const Error& error);

// The remembered frames that chains pass through, by reference into the session.
const Entry& partEntry(const Document& doc, FrameSession& s, Id part);
const Entry& planeEntry(const Document& doc, FrameSession& s, Id plane);
const Entry& sketchEntry(const Document& doc, FrameSession& s, Id sketch);
const Entry& rawFaceEntry(const Document& doc, FrameSession& s, const FaceIdentity& face, std::uint64_t asOf,
                          bool depthWanted);
void faceFrameInto(const Document& doc, FrameSession& s, const Ref& face, std::uint64_t asOf, Result<Frame>& out);

// Opens a session on the document for the outermost frame call and closes it on return.
class SessionScope {
 public:
  explicit SessionScope(const Document& doc);
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

  FrameSession& session() const { return *doc_.frameSession; }

 private:
  const Document& doc_;
  std::unique_ptr<FrameSession> own_;  // on the heap: scopes nest once per level of a chain
};

// Pushes a part onto placingParts for the life of the guard.
class PlacingPart {
 public:
  PlacingPart(const Document& doc, Id part) : doc_(doc) { doc_.placingParts.push_back(part); }
  ~PlacingPart() { doc_.placingParts.pop_back(); }
  PlacingPart(const PlacingPart&) = delete;
  PlacingPart& operator=(const PlacingPart&) = delete;

 private:
  const Document& doc_;
};

inline Error lostReference(std::string message) {
  return makeError(ErrorCode::LostReference, std::move(message));
}
inline Error invalidArgument(std::string message) {
  return makeError(ErrorCode::InvalidArgument, std::move(message));
}
inline Error degenerate(std::string message) {
  return makeError(ErrorCode::SolverDegenerate, std::move(message));
}

// The number a dimension holds now, or its evaluation error.
Result<double> dimensionValue(const Document& doc, Id dimension);

// The value of a dimension that places something (an offset, a step): refused beyond the
// working range of positions, with `what` naming it.
Result<double> offsetValue(const Document& doc, Id dimension, const char* what);

// The payload alternative of a feature, null when it holds another.
template <class P>
const P* payloadOf(const Feature& f) {
  return std::get_if<P>(&f.payload);
}

// base moved by three offsets and turned by three angles, given as dimensions X offset first;
// with `all` false an unset id counts as 0, with `all` true it is evaluated (and fails).
// An offset beyond the working range is refused, named by `what`.
Result<Frame> dimensionFrame(const Document& doc, const Frame& base, const Id ids[6], bool all, const char* what);

const Sketch* sketchOf(const Feature& f);

// Point (u, v) of a sketch, by id; null when missing.
const SketchPoint* sketchPoint(const Sketch& sketch, Id id);
const SketchLine* sketchLine(const Sketch& sketch, Id id);

}  // namespace dulko::doc
