#pragma once
// Finding named faces and edges again in rebuilt bodies, bodies as they stood at a position of
// the timeline, and the face oracle through which the document looks at built geometry.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "doc/model/document.h"
#include "doc/model/interfaces.h"
#include "geom/shape.h"
#include "geom/types.h"
#include "rebuild/rebuild_records.h"

namespace dulko::rebuild {

// -1 when the two names cannot mean the same face (maker, role or steps differ), else the number
// of entity ids they share. Symmetric.
std::int64_t faceScore(const FaceIdentity& a, const FaceIdentity& b);

// The face (edge) of `shape` that a stored name means now. `hint` is the ordinal the reference
// recorded, `witness` a world point that lay on it then, or null. Exact when the name alone, or
// with the witness, singled it out; otherwise a tie-break or a partial name chose, and the match
// says whether the tie was among the pieces of one face (edge) only.
// With `others`, the other pieces of the face (edge) found are appended to it, in face order:
// every face that carries its name on the surface (curve) it lies on. A split gives every piece
// the name of the face it split, so a reader that takes a set of faces or edges takes them all,
// as the user picked the whole; one that needs a single face keeps the one found.
Result<doc::FaceMatch, Error> matchFace(const geom::ShapePtr& shape, const FaceIdentity& stored, std::uint32_t hint,
                                        const double* witness, std::vector<std::uint32_t>* others = nullptr);
Result<doc::FaceMatch, Error> matchEdge(const geom::ShapePtr& shape, const EdgeIdentity& stored, std::uint32_t hint,
                                        const double* witness, std::vector<std::uint32_t>* others = nullptr);

// matchEdge's failure when no edge answers the stored name, in the words of the feature that
// picked the edge: a chamfer's says so, where the matcher's own speaks of a fillet.
Error edgeGone(bool chamfer);

// The choice the matchers make over a body's name list, with the kernel's tests handed in:
// `hits(i)` whether the witness lies on candidate i, `size(i)` its area or length (0 when it
// cannot be measured). Neither is called unless two or more candidates carry the exact name.
namespace detail {
using Probe = std::function<bool(std::uint32_t)>;
using Measure = std::function<double(std::uint32_t)>;
Result<doc::FaceMatch, Error> chooseFace(const std::vector<FaceIdentity>& names, const FaceIdentity& stored,
                                         std::uint32_t hint, const Probe* hits, const Measure& size);
Result<doc::FaceMatch, Error> chooseEdge(const std::vector<EdgeIdentity>& names, const EdgeIdentity& stored,
                                         std::uint32_t hint, const Probe* hits, const Measure& size);
// The other pieces of candidate `chosen`: every other candidate that carries its very name and
// for which `joined(chosen, i)` holds, in order. `joined` is asked about those names only.
using Joined = std::function<bool(std::uint32_t, std::uint32_t)>;
std::vector<std::uint32_t> otherPieces(const std::vector<FaceIdentity>& names, std::uint32_t chosen,
                                       const Joined& joined);
std::vector<std::uint32_t> otherPieces(const std::vector<EdgeIdentity>& names, std::uint32_t chosen,
                                       const Joined& joined);
// Whether `stored` is carried by `chosen` and by its `pieces` other pieces alone: a tie among the
// pieces of one face (edge), which a reader of sets takes whole.
bool onlyPieces(const std::vector<FaceIdentity>& names, const FaceIdentity& stored, std::uint32_t chosen,
                std::size_t pieces);
bool onlyPieces(const std::vector<EdgeIdentity>& names, const EdgeIdentity& stored, std::uint32_t chosen,
                std::size_t pieces);
}  // namespace detail

// The body as the first `asOf` features of the timeline left it, replayed from the cached
// outputs without building anything; null when it has no shape there.
geom::ShapePtr bodyShapeAt(const doc::Document& document, const Cache& cache, std::uint64_t asOf, Id body);

// A body as messages name it: by the id the report lists it under ("body 0: 1045").
std::string bodyWords(Id body);

// The failure of a question about a body that has no shape at the asked position.
Error noShapeHere(const doc::Document& document, Id body);

// The failure of a pick on a body that an undo or redo changed after the last regeneration: its
// cached shape is not the one the document describes.
Error steppedSinceBuilt(const doc::Document& document, Id body);

// The document's view of built geometry, answered from the regeneration cache. Every question
// replays the cached outputs afresh; only imported shapes and their face frames are kept, in
// the cache's asset maps. Used on the engine's thread only.
class CacheFaceOracle : public doc::FaceOracle {
 public:
  CacheFaceOracle(const doc::Document& document, Cache& cache) : document_(&document), cache_(&cache) {}

  Result<doc::OracleFace, Error> face(Id body, std::uint64_t asOf, std::uint32_t face) const override;
  Result<doc::FaceMatch, Error> match(Id body, std::uint64_t asOf, const FaceIdentity& identity, std::uint32_t hint,
                                      const double* witness) const override;
  Result<doc::OracleEdge, Error> edge(Id body, std::uint64_t asOf, std::uint32_t edge) const override;
  Result<doc::FaceMatch, Error> matchEdge(Id body, std::uint64_t asOf, const EdgeIdentity& identity,
                                          std::uint32_t hint, const double* witness) const override;
  Result<doc::OracleOutline, Error> outline(Id body, std::uint64_t asOf, std::uint32_t face) const override;
  Result<Frame, Error> assetFaceFrame(const std::string& asset, std::uint32_t ordinal) const override;

 private:
  const doc::Document* document_;
  Cache* cache_;  // the asset maps grow under const questions
};

}  // namespace dulko::rebuild
