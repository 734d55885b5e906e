#pragma once
// Stands in for the document's face oracle while one command runs. On a first run it passes every
// question on to the built geometry and writes down the answer; on a replay it answers from the
// tape of the first run, so that the command re-applies what it applied then, whatever was pumped
// in between. A question the tape does not hold goes to the geometry as it is now.
#include <cstddef>
#include <vector>

#include "doc/history/history_record.h"
#include "doc/model/interfaces.h"

namespace dulko::doc {

class Document;

class GeometryTaping final : public FaceOracle {
 public:
  // Installs itself as the document's oracle (or none, for a replay of a run that had none) until
  // destroyed. `replay` is the tape of the record being replayed; null on a first run.
  GeometryTaping(Document& document, const GeometryTape* replay);
  ~GeometryTaping() override;
  GeometryTaping(const GeometryTaping&) = delete;
  GeometryTaping& operator=(const GeometryTaping&) = delete;

  // What this run asked and was answered.
  GeometryTape take();

  Result<OracleFace, Error> face(Id body, std::uint64_t asOf, std::uint32_t face) const override;
  Result<FaceMatch, Error> match(Id body, std::uint64_t asOf, const FaceIdentity& identity, std::uint32_t hint,
                                 const double* witness) const override;
  Result<OracleEdge, Error> edge(Id body, std::uint64_t asOf, std::uint32_t edge) const override;
  Result<FaceMatch, Error> matchEdge(Id body, std::uint64_t asOf, const EdgeIdentity& identity, std::uint32_t hint,
                                     const double* witness) const override;
  Result<OracleOutline, Error> outline(Id body, std::uint64_t asOf, std::uint32_t face) const override;
  Result<Frame, Error> assetFaceFrame(const std::string& asset, std::uint32_t ordinal) const override;

 private:
  template <class T, class Live>
  Result<T, Error> ask(GeometryAnswer question, Live live) const;

  Document& document_;
  const FaceOracle* live_;  // the document's own oracle; may be null
  const GeometryTape* replay_;
  mutable std::vector<bool> used_;  // per answer of the replayed tape
  mutable GeometryTape tape_;
};

}  // namespace dulko::doc
