/*
 * Answers geometry questions asked through document.faceOracle and writes a new tape on each run,
 * replays included. Each query packs its arguments into a GeometryAnswer and passes it to ask with
 * a lambda that makes the live call. ask looks for an unused equal question on the replayed tape,
 * falls back on the live oracle, and tapes whichever answer it gives. The replayed tape is held by
 * pointer and must outlive the object.
 */
#include "doc/history/geometry_tape.h"

#include <utility>

#include "doc/model/document.h"

namespace dulko::doc {
namespace {

// The answer itself is not compared. For the match queries index carries the hint, so the same
// face asked with another hint is a different question.
bool sameQuestion(const GeometryAnswer& a, const GeometryAnswer& b) {
  return a.query == b.query && a.body == b.body && a.asOf == b.asOf && a.index == b.index && a.face == b.face &&
         a.edge == b.edge && a.hasWitness == b.hasWitness && a.witness == b.witness && a.asset == b.asset;
}

GeometryAnswer question(GeometryQuery query, Id body, std::uint64_t asOf, std::uint32_t index,
                        const double* witness = nullptr) {
  GeometryAnswer q;
  q.query = query;
  q.body = body;
  q.asOf = asOf;
  q.index = index;
  // The flag tells a null witness from a point whose coordinates equal the defaults.
  if (witness != nullptr) {
    q.hasWitness = true;
    q.witness = {witness[0], witness[1], witness[2]};
  }
  return q;
}

}  // namespace

// A replay tape that is not marked recorded counts as none, and the run is taped as a first run.
GeometryTaping::GeometryTaping(Document& document, const GeometryTape* replay)
    : document_(document),
      live_(document.faceOracle),
      replay_(replay != nullptr && replay->recorded ? replay : nullptr) {
  tape_.recorded = true;
  if (replay_ != nullptr) {
    used_.assign(replay_->answers.size(), false);
    tape_.noGeometry = replay_->noGeometry;
  } else {
    tape_.noGeometry = live_ == nullptr;
  }
  // A run that had no geometry is replayed without any, as it decided on that.
  document_.faceOracle = tape_.noGeometry ? nullptr : this;
}

GeometryTaping::~GeometryTaping() { document_.faceOracle = live_; }

// Moves the tape out, so call it once, after the last query and before destruction.
GeometryTape GeometryTaping::take() { return std::move(tape_); }

template <class T, class Live>
Result<T, Error> GeometryTaping::ask(GeometryAnswer q, Live live) const {
  if (replay_ != nullptr) {
    for (std::size_t i = 0; i < replay_->answers.size(); ++i) {
      const GeometryAnswer& recorded = replay_->answers[i];
      // Each taped answer serves once, in tape order: with A, B, A taped, asking A twice uses
      // entries 0 and 2, and a third A goes to the live oracle.
      if (used_[i] || !sameQuestion(recorded, q)) continue;
      used_[i] = true;
      tape_.answers.push_back(recorded);
      // The query kind is part of the match, so an answer that is not a T is an Error here.
      if (const T* value = std::get_if<T>(&recorded.answer)) return *value;
      return std::get<Error>(recorded.answer);
    }
  }
  // live_ can be null here when the replayed run had geometry but the document now has no oracle.
  Result<T, Error> got =
      live_ != nullptr ? live() : Result<T, Error>(makeError(ErrorCode::NotFound, "no geometry is available"));
  if (got) {
    q.answer = *got.value;
  } else {
    q.answer = *got.error;
  }
  // Failures are taped too, so a replay meets the same refusal.
  tape_.answers.push_back(std::move(q));
  return got;
}

Result<OracleFace, Error> GeometryTaping::face(Id body, std::uint64_t asOf, std::uint32_t face) const {
  return ask<OracleFace>(question(GeometryQuery::face, body, asOf, face),
                         [&] { return live_->face(body, asOf, face); });
}

Result<FaceMatch, Error> GeometryTaping::match(Id body, std::uint64_t asOf, const FaceIdentity& identity,
                                               std::uint32_t hint, const double* witness) const {
  GeometryAnswer q = question(GeometryQuery::match, body, asOf, hint, witness);
  q.face = identity;
  return ask<FaceMatch>(std::move(q), [&] { return live_->match(body, asOf, identity, hint, witness); });
}

Result<OracleEdge, Error> GeometryTaping::edge(Id body, std::uint64_t asOf, std::uint32_t edge) const {
  return ask<OracleEdge>(question(GeometryQuery::edge, body, asOf, edge),
                         [&] { return live_->edge(body, asOf, edge); });
}

Result<FaceMatch, Error> GeometryTaping::matchEdge(Id body, std::uint64_t asOf, const EdgeIdentity& identity,
                                                   std::uint32_t hint, const double* witness) const {
  GeometryAnswer q = question(GeometryQuery::matchEdge, body, asOf, hint, witness);
  q.edge = identity;
  return ask<FaceMatch>(std::move(q), [&] { return live_->matchEdge(body, asOf, identity, hint, witness); });
}

Result<OracleOutline, Error> GeometryTaping::outline(Id body, std::uint64_t asOf, std::uint32_t face) const {
  return ask<OracleOutline>(question(GeometryQuery::outline, body, asOf, face),
                            [&] { return live_->outline(body, asOf, face); });
}

Result<Frame, Error> GeometryTaping::assetFaceFrame(const std::string& asset, std::uint32_t ordinal) const {
  // No body or asOf applies here; the asset name and ordinal tell these questions apart.
  GeometryAnswer q = question(GeometryQuery::assetFaceFrame, kNoId, 0, ordinal);
  q.asset = asset;
  return ask<Frame>(std::move(q), [&] { return live_->assetFaceFrame(asset, ordinal); });
}

}  // namespace dulko::doc
