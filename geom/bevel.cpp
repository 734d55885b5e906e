// Fillet and chamfer: the kernel's blending algorithms with the layer's naming on top.
#include "geom/bevel.h"

#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <ChFi3d_FilletShape.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "geom/occt_shape.h"

namespace dulko::geom {
namespace {

// The texts that differ between the two operations.
struct BevelWords {
  char const* noBody;
  char const* noEdges;
  char const* badSize;
  char const* kernel;
  char const* nothingLeft;
  char const* verb;
};

constexpr BevelWords kFilletWords{"nothing to round", "no edges to round", "a fillet radius is a positive length",
                                  "the kernel could not round those edges at that radius",
                                  "that radius leaves nothing of the body", "round"};
constexpr BevelWords kChamferWords{"nothing to bevel", "no edges to bevel", "a chamfer distance is a positive length",
                                   "the kernel could not bevel those edges at that distance",
                                   "that distance leaves nothing of the body", "bevel"};

// A rounding the kernel builds but leaves broken (a face dropped, a gap in the skin) is refused
// rather than kept as the body.
constexpr char const* kFilletBroken =
    "the rounded body is not a valid solid — use a smaller radius or pick fewer edges";
constexpr char const* kChamferBroken =
    "the bevelled body is not a valid solid — use a smaller distance or pick fewer edges";

// The first picked edge with an end on a seam between coplanar pieces, which the kernel cannot
// blend up to; asked only once a result came back broken.
std::optional<std::uint32_t> endsOnSeam(TopoDS_Shape const& body, std::vector<TopoDS_Edge> const& all,
                                        std::uint32_t const* edges, std::size_t count) {
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces, vertexEdges;
  TopExp::MapShapesAndAncestors(body, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  TopExp::MapShapesAndAncestors(body, TopAbs_VERTEX, TopAbs_EDGE, vertexEdges);
  for (std::size_t i = 0; i < count; ++i) {
    for (TopExp_Explorer end(all[edges[i]], TopAbs_VERTEX); end.More(); end.Next()) {
      int const at = vertexEdges.FindIndex(end.Current());
      if (at == 0) continue;
      for (TopTools_ListOfShape::Iterator it(vertexEdges(at)); it.More(); it.Next()) {
        if (detail::flatSeam(edgeFaces, it.Value())) return edges[i];
      }
    }
  }
  return std::nullopt;
}

// A broken result, with the way out when a picked edge runs into a seam.
Error broken(char const* text, BevelWords const& words, TopoDS_Shape const& body, std::vector<TopoDS_Edge> const& all,
             std::uint32_t const* edges, std::size_t count) {
  auto const seam = endsOnSeam(body, all, edges, count);
  if (!seam) return detail::kernelError(text);
  return makeError(ErrorCode::Kernel, std::string(text) + "; edge " + std::to_string(*seam) +
                             " ends where a join left a flat face in coplanar pieces, which the kernel cannot " +
                             words.verb + " up to: draw that outline as one profile, or " + words.verb +
                             " other edges");
}

// Adds the listed edges to the algorithm; an edge already taken into a contour keeps the size
// given first for that contour.
template <class Algo>
std::optional<Error> addEdges(Algo& algo, TopoDS_Shape const& body, std::vector<TopoDS_Edge> const& all,
                              std::uint32_t const* edges, double const* sizes, std::size_t count,
                              BevelWords const& words) {
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndAncestors(body, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  for (std::size_t i = 0; i < count; ++i) {
    if (edges[i] >= all.size()) return makeError(ErrorCode::NotFound, "no such edge");
    // Infinite sizes are as unusable as non-positive ones; neither reaches the kernel.
    if (!(sizes[i] > 0) || !std::isfinite(sizes[i])) return makeError(ErrorCode::InvalidArgument, words.badSize);
    TopoDS_Edge const& edge = all[edges[i]];
    // A join leaves coplanar pieces of a flat face with the line between them: no corner to blend.
    if (detail::flatSeam(edgeFaces, edge)) {
      return makeError(ErrorCode::InvalidArgument,
                       "edge " + std::to_string(edges[i]) +
                           " is a seam between two pieces of one flat face, not an edge of the solid: there is "
                           "nothing to " + words.verb + " there; pick an edge where two faces meet at an angle");
    }
    if (algo.Contour(edge) != 0) continue;
    algo.Add(sizes[i], edge);
  }
  return std::nullopt;
}

Result<ShapePtr> finish(BRepBuilderAPI_MakeShape& algo, Shape const& input, std::vector<TopoDS_Edge> const& all,
                        std::uint32_t const* edges, std::size_t count, std::uint64_t maker,
                        std::uint64_t const* slots, NameStep const* steps) {
  Shape made;
  made.shape = algo.Shape();
  detail::propagateNames(algo, input, made.shape, made.names);
  detail::nameBevelFaces(algo, all, edges, count, maker, slots, steps, made.names);
  return detail::makeShapePtr(std::move(made));
}

}  // namespace

Result<ShapePtr> fillet(ShapePtr const& shape, std::uint32_t const* edges, double const* radii, std::size_t count,
                        std::uint64_t maker, std::uint64_t const* slots, NameStep const* steps) {
  BevelWords const& words = kFilletWords;
  if (!shape) return makeError(ErrorCode::LostReference, words.noBody);
  if (radii == nullptr || count == 0 || edges == nullptr) return makeError(ErrorCode::InvalidArgument, words.noEdges);
  return detail::kernelGuard(words.kernel, [&]() -> Result<ShapePtr> {
    std::vector<TopoDS_Edge> const all = detail::edgesOf(shape->shape);
    BRepFilletAPI_MakeFillet algo(shape->shape, ChFi3d_Rational);
    if (auto refused = addEdges(algo, shape->shape, all, edges, radii, count, words)) return *refused;
    algo.Build(Message_ProgressRange());
    if (!algo.IsDone() || algo.NbFaultyContours() != 0) return detail::kernelError(words.kernel);
    TopoDS_Shape const result = algo.Shape();
    if (result.IsNull()) return detail::kernelError(words.kernel);
    if (!detail::hasSolid(result)) return detail::kernelError(words.nothingLeft);
    if (!detail::soundResult(result, {&shape->shape})) return broken(kFilletBroken, words, shape->shape, all, edges, count);
    return finish(algo, *shape, all, edges, count, maker, slots, steps);
  });
}

Result<ShapePtr> chamfer(ShapePtr const& shape, std::uint32_t const* edges, double const* distances,
                         std::size_t count, std::uint64_t maker, std::uint64_t const* slots, NameStep const* steps) {
  BevelWords const& words = kChamferWords;
  if (!shape) return makeError(ErrorCode::LostReference, words.noBody);
  if (distances == nullptr || count == 0 || edges == nullptr) {
    return makeError(ErrorCode::InvalidArgument, words.noEdges);
  }
  return detail::kernelGuard(words.kernel, [&]() -> Result<ShapePtr> {
    std::vector<TopoDS_Edge> const all = detail::edgesOf(shape->shape);
    BRepFilletAPI_MakeChamfer algo(shape->shape);
    if (auto refused = addEdges(algo, shape->shape, all, edges, distances, count, words)) return *refused;
    algo.Build(Message_ProgressRange());
    if (!algo.IsDone()) return detail::kernelError(words.kernel);
    TopoDS_Shape const result = algo.Shape();
    if (result.IsNull()) return detail::kernelError(words.kernel);
    if (!detail::hasSolid(result)) return detail::kernelError(words.nothingLeft);
    // A chamfer that hands back the body itself changed nothing.
    if (result.IsSame(shape->shape)) return detail::kernelError(words.kernel);
    if (!detail::soundResult(result, {&shape->shape})) {
      return broken(kChamferBroken, words, shape->shape, all, edges, count);
    }
    return finish(algo, *shape, all, edges, count, maker, slots, steps);
  });
}

}  // namespace dulko::geom
