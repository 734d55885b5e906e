/*
 * Supplies the shared scratch that nested frame computations work in, with helpers that read
 * dimensions and sketch items. The outermost SessionScope hangs a FrameSession on the document,
 * and scopes opened further down find and reuse it. Answers are looked up there by findSlot, whose
 * key is hashed field by field, while the list of body-moving features is built once on first
 * demand. Failures travel as error results, so callers test each value before using it.
 */
#include "doc/frames/frame_session.h"

#include <algorithm>

#include "core/length_range.h"
#include "doc/frames/frames.h"

namespace dulko::doc {

namespace {

void mix(std::size_t& h, std::uint64_t v) { h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

}  // namespace

// Equal keys must hash alike, so only fields that equality also compares may be mixed in.
std::size_t FrameKeyHash::operator()(const FrameKey& k) const {
  std::size_t h = static_cast<std::size_t>(k.op);
  mix(h, k.id);
  mix(h, k.a);
  mix(h, k.b);
  mix(h, k.face.maker);
  mix(h, static_cast<std::uint64_t>(k.face.role));
  for (std::uint64_t e : k.face.entities) mix(h, e);
  for (const NameStep& step : k.face.steps) {
    // Kind is shifted above the low 32 bits so that it doesn't blur with slot: kind 2 with slot 5
    // gives 2 * 2^32 + 5.
    mix(h, (static_cast<std::uint64_t>(step.kind) << 32) ^ step.slot);
    mix(h, step.feature);
    mix(h, step.slotV);
  }
  for (Id part : k.placing) mix(h, part);
  return h;
}

void FrameSession::indexMovers() {
  indexed_ = true;
  for (std::size_t i = 0; i < doc_.features.size(); ++i) {
    const Feature& f = doc_.features[i];
    const bool move = f.kind == FeatureKind::move && payloadOf<TransformPayload>(f);
    auto op = f.bodyOperation();
    const bool merge = op && op->op != ExtrudeOp::newBody && op->targets && op->targets->size() > 1;
    // Pushed in timeline order, which the binary search in forwardSteps relies on. Suppressed
    // features are listed too, so readers must skip them.
    if (move || merge) movers_.push_back(i);
  }
}

const Feature* FrameSession::feature(Id id) {
  const std::size_t i = position(id);
  return i < doc_.features.size() ? &doc_.features[i] : nullptr;
}

std::size_t FrameSession::position(Id id) { return doc_.featureIndexOf(id); }

const std::vector<std::size_t>& FrameSession::movers() {
  if (!indexed_) indexMovers();
  return movers_;
}

SessionScope::SessionScope(const Document& doc) : doc_(doc) {
  if (!doc_.frameSession) {
    own_ = std::make_unique<FrameSession>(doc_);
    // Prepared before any computation starts, since remembered() hands this entry out when a frame
    // turns out to depend on itself.
    own_->endless.frame = tooLongChain();
    doc_.frameSession = own_.get();
  }
}

SessionScope::~SessionScope() {
  if (own_) doc_.frameSession = nullptr;
}

Slot findSlot(const Document& doc, FrameSession& s, FrameOp op, Id id, std::uint64_t a, std::uint64_t b,
              const FaceIdentity* face) {
  FrameKey key{op, id, a, b, face ? *face : FaceIdentity{}, doc.placingParts};
  // An existing entry is left as it is, and fresh tells the caller whether it still has to be
  // filled.
  auto [it, fresh] = s.entries.try_emplace(std::move(key));
  return {&it->second, fresh};
}

void setError(Result<Frame>& out, ErrorCode code, const char* message) {
  out.value.reset();
  out.error = makeError(code, message);
}

void setError(Result<Frame>& out, const Error& error) {
  out.value.reset();
  out.error = error;
}

Result<double> dimensionValue(const Document& doc, Id dimension) {
  auto q = doc.symbols.valueOf(dimension);
  if (!q) return *q.error;
  return q->value;
}

Result<double> offsetValue(const Document& doc, Id dimension, const char* what) {
  auto v = dimensionValue(doc, dimension);
  if (v && !positionInRange(*v)) return invalidArgument(positionOutOfRange(what, *v));
  return v;
}

Result<Frame> dimensionFrame(const Document& doc, const Frame& base, const Id ids[6], bool all, const char* what) {
  double values[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    if (!all && ids[i] == kNoId) continue;
    // Only the first three values are lengths and range-checked; the last three are angles.
    auto v = i < 3 ? offsetValue(doc, ids[i], what) : dimensionValue(doc, ids[i]);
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
