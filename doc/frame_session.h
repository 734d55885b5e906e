#pragma once
// The scratch of one top-level frame computation: a first-match index of the timeline, the
// results already computed (a cap reads its sketch frame twice and a chamfer reads both faces of
// its edge, so without reuse a chain of such features costs 2^N frames), and the depth of the
// chain of planes, faces and parts being followed. Nothing outlives the outermost call: frames
// are evaluated afresh on every call from outside.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "doc/document.h"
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

// The raw frame of a face with the outputs that come with it.
struct RawFace {
  Result<Frame> frame = Frame{};
  double span = 0;
  double depth = 0;
  Frame lineage;
};

class FrameSession {
 public:
  explicit FrameSession(const Document& doc) : doc_(doc) {}

  // The first feature with that id, and its position (the number of features when none).
  const Feature* feature(Id id);
  std::size_t position(Id id);
  // Positions of the features that can move a body or merge it into another, ascending.
  const std::vector<std::size_t>& movers();

  std::unordered_map<FrameKey, Result<Frame>, FrameKeyHash> frames;
  std::unordered_map<FrameKey, RawFace, FrameKeyHash> faces;
  int depth = 0;
  bool exhausted = false;  // the chain ran past the bound: every further frame is refused

 private:
  void index();

  const Document& doc_;
  bool indexed_ = false;
  std::unordered_map<Id, std::size_t> positions_;
  std::vector<std::size_t> movers_;
};

inline FrameKey frameKey(const Document& doc, FrameOp op, Id id, std::uint64_t a = 0, std::uint64_t b = 0) {
  return FrameKey{op, id, a, b, {}, doc.placingParts};
}

// The answer for key, computed at most once per session.
template <class Compute>
Result<Frame> remembered(FrameSession& s, FrameKey key, Compute&& compute) {
  if (auto it = s.frames.find(key); it != s.frames.end()) return it->second;
  Result<Frame> r = compute();
  s.frames.insert_or_assign(std::move(key), r);
  return r;
}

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

// Counts one nested plane, face or part frame; refuses past the bound.
class ChainStep {
 public:
  explicit ChainStep(FrameSession& s);
  ~ChainStep() { --s_.depth; }
  ChainStep(const ChainStep&) = delete;
  ChainStep& operator=(const ChainStep&) = delete;

  bool ok() const { return ok_; }
  static Error tooLong();

 private:
  FrameSession& s_;
  bool ok_;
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

// The payload alternative of a feature, null when it holds another.
template <class P>
const P* payloadOf(const Feature& f) {
  return std::get_if<P>(&f.payload);
}

// base moved by three offsets and turned by three angles, given as dimensions X offset first;
// with `all` false an unset id counts as 0, with `all` true it is evaluated (and fails).
Result<Frame> dimensionFrame(const Document& doc, const Frame& base, const Id ids[6], bool all);

const Sketch* sketchOf(const Feature& f);

// Point (u, v) of a sketch, by id; null when missing.
const SketchPoint* sketchPoint(const Sketch& sketch, Id id);
const SketchLine* sketchLine(const Sketch& sketch, Id id);

}  // namespace dulko::doc
