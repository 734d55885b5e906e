/*
 * Indexes the timeline once per frame computation, lets nested calls share that index, and
 * evaluates the dimensions that offset and turn a frame. The outermost SessionScope creates the
 * session and publishes it through the document's frameSession pointer; inner scopes find it there
 * and reuse it. The index is built on the first lookup and is not refreshed, so the feature list
 * must stay unchanged while a session lives.
 */
#include "doc/frame_session.h"

#include <algorithm>

#include "doc/frames.h"

namespace dulko::doc {

void FrameSession::index() {
  indexed_ = true;
  positions_.reserve(doc_.features.size());
  for (std::size_t i = 0; i < doc_.features.size(); ++i) {
    const Feature& f = doc_.features[i];
    // try_emplace keeps the entry already there, so a duplicate id resolves to its earliest
    // feature.
    positions_.try_emplace(f.id, i);
    const bool move = f.kind == FeatureKind::move && payloadOf<TransformPayload>(f);
    auto op = f.bodyOperation();
    const bool merge = op && op->op != ExtrudeOp::newBody && op->targets && op->targets->size() > 1;
    if (move || merge) movers_.push_back(i);
  }
}

const Feature* FrameSession::feature(Id id) {
  const std::size_t i = position(id);
  return i < doc_.features.size() ? &doc_.features[i] : nullptr;
}

std::size_t FrameSession::position(Id id) {
  if (!indexed_) index();
  auto it = positions_.find(id);
  return it == positions_.end() ? doc_.features.size() : it->second;
}

const std::vector<std::size_t>& FrameSession::movers() {
  if (!indexed_) index();
  return movers_;
}

SessionScope::SessionScope(const Document& doc) : doc_(doc) {
  if (!doc_.frameSession) {
    own_.emplace(doc_);
    doc_.frameSession = &*own_;
  }
}

SessionScope::~SessionScope() {
  // Only the scope that created the session clears the pointer; an inner scope must leave it for
  // its callers.
  if (own_) doc_.frameSession = nullptr;
}

ChainStep::ChainStep(FrameSession& s) : s_(s) {
  ++s_.depth;
  // The destructor lowers depth but not this flag, so once one chain passes the bound every later
  // step of the session is refused too.
  if (s_.depth > kMaxPlacementChain) s_.exhausted = true;
  ok_ = !s_.exhausted;
}

Error ChainStep::tooLong() {
  return invalidArgument("that placement depends on too long a chain of planes, faces and parts");
}

Result<double> dimensionValue(const Document& doc, Id dimension) {
  auto q = doc.symbols.valueOf(dimension);
  if (!q) return *q.error;
  return q->value;
}

Result<Frame> dimensionFrame(const Document& doc, const Frame& base, const Id ids[6], bool all) {
  double values[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    // With all set, an unset id goes on to dimensionValue.
    if (!all && ids[i] == kNoId) continue;
    auto v = dimensionValue(doc, ids[i]);
    if (!v) return *v.error;
    values[i] = *v;
  }
  return composedFrame(base, values, values + 3);
}

const Sketch* sketchOf(const Feature& f) { return f.sketch(); }

const SketchPoint* sketchPoint(const Sketch& sketch, Id id) {
  auto it = std::find_if(sketch.points.begin(), sketch.points.end(), [&](const SketchPoint& p) { return p.id == id; });
  return it == sketch.points.end() ? nullptr : &*it;
}

const SketchLine* sketchLine(const Sketch& sketch, Id id) {
  auto it = std::find_if(sketch.lines.begin(), sketch.lines.end(), [&](const SketchLine& l) { return l.id == id; });
  return it == sketch.lines.end() ? nullptr : &*it;
}

}  // namespace dulko::doc
