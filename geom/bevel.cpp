// Fillet and chamfer: the kernel's blending algorithms with the layer's naming on top.
#include "geom/bevel.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRep_Builder.hxx>
#include <ChFi3d_FilletShape.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "geom/flat_pieces.h"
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
// blend up to; asked only once a result came back broken and the pieces could not be merged.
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

// Adds the listed edges of `all` to the algorithm; an edge already taken into a contour keeps
// the size given first for that contour. With `edgeFaces` (the body's edges to their faces), the
// edges are checked first.
template <class Algo>
std::optional<Error> addEdges(Algo& algo, std::vector<TopoDS_Edge> const& all, std::uint32_t const* edges,
                              double const* sizes, std::size_t count, BevelWords const& words,
                              TopTools_IndexedDataMapOfShapeListOfShape const* edgeFaces) {
  for (std::size_t i = 0; i < count; ++i) {
    if (edgeFaces != nullptr) {
      if (edges[i] >= all.size()) return makeError(ErrorCode::NotFound, "no such edge");
      // Infinite sizes are as unusable as non-positive ones; neither reaches the kernel.
      if (!(sizes[i] > 0) || !std::isfinite(sizes[i])) return makeError(ErrorCode::InvalidArgument, words.badSize);
      // A join leaves coplanar pieces of a flat face with the line between them: no corner to blend.
      if (detail::flatSeam(*edgeFaces, all[edges[i]])) {
        return makeError(ErrorCode::InvalidArgument,
                         "edge " + std::to_string(edges[i]) +
                             " is a seam between two pieces of one flat face, not an edge of the solid: there is "
                             "nothing to " + words.verb + " there; pick an edge where two faces meet at an angle");
      }
    }
    TopoDS_Edge const& edge = all[edges[i]];
    if (algo.Contour(edge) != 0) continue;
    algo.Add(sizes[i], edge);
  }
  return std::nullopt;
}

// The seams between coplanar pieces that the algorithm's contours end on; none for most bodies.
std::vector<TopoDS_Shape> seamsAtContours(BRepFilletAPI_LocalOperation const& algo, TopoDS_Shape const& body,
                                          TopTools_IndexedDataMapOfShapeListOfShape const& edgeFaces) {
  TopTools_IndexedDataMapOfShapeListOfShape vertexEdges;
  TopExp::MapShapesAndAncestors(body, TopAbs_VERTEX, TopAbs_EDGE, vertexEdges);
  std::vector<TopoDS_Shape> seams;
  for (int c = 1; c <= algo.NbContours(); ++c) {
    for (int e = 1; e <= algo.NbEdges(c); ++e) {
      for (TopExp_Explorer end(algo.Edge(c, e), TopAbs_VERTEX); end.More(); end.Next()) {
        int const at = vertexEdges.FindIndex(end.Current());
        if (at == 0) continue;
        for (TopTools_ListOfShape::Iterator it(vertexEdges(at)); it.More(); it.Next()) {
          if (detail::flatSeam(edgeFaces, it.Value())) seams.push_back(it.Value());
        }
      }
    }
  }
  return seams;
}

// The solid with each shell's faces in the order of `faces`; compounds of solids alike.
TopoDS_Shape inFaceOrder(TopoDS_Shape const& shape, TopTools_IndexedMapOfShape const& faces) {
  BRep_Builder builder;
  if (shape.ShapeType() == TopAbs_COMPOUND) {
    TopoDS_Compound out;
    builder.MakeCompound(out);
    for (TopoDS_Iterator it(shape, Standard_False, Standard_False); it.More(); it.Next()) {
      builder.Add(out, it.Value().ShapeType() == TopAbs_SOLID ? inFaceOrder(it.Value(), faces) : it.Value());
    }
    out.Location(shape.Location());
    out.Orientation(shape.Orientation());
    return out;
  }
  if (shape.ShapeType() != TopAbs_SOLID) return shape;
  TopoDS_Solid out;
  builder.MakeSolid(out);
  for (TopoDS_Iterator it(shape, Standard_False, Standard_False); it.More(); it.Next()) {
    TopoDS_Shape const& part = it.Value();
    if (part.ShapeType() != TopAbs_SHELL) {
      builder.Add(out, part);
      continue;
    }
    std::vector<std::pair<int, TopoDS_Shape>> members;
    for (TopoDS_Iterator f(part, Standard_False, Standard_False); f.More(); f.Next()) {
      int const at = faces.FindIndex(f.Value());
      members.emplace_back(at == 0 ? faces.Extent() + 1 : at, f.Value());
    }
    std::stable_sort(members.begin(), members.end(),
                     [](auto const& a, auto const& b) { return a.first < b.first; });
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (auto const& member : members) builder.Add(shell, member.second);
    shell.Closed(part.Closed());
    shell.Orientation(part.Orientation());
    shell.Location(part.Location());
    builder.Add(out, shell);
  }
  out.Closed(shape.Closed());
  out.Orientation(shape.Orientation());
  out.Location(shape.Location());
  return out;
}

// A copy of the body with the flat faces made whole that a contour ends on in pieces. The kernel
// cannot always blend up to a seam between coplanar pieces (it may leave its result open there);
// with those faces whole it blends the edge as it would on the same body drawn in one piece. Faces not merged keep their places and names; a merged face takes the
// place of its first piece and the name the body lists first among its pieces.
struct Worked {
  TopoDS_Shape shape;
  std::vector<TopoDS_Edge> all;  // numbered as the body's edges; the picked ones are never seams
  Shape input;                   // the body's names, on `shape`'s faces
};

std::optional<Worked> mergedAtContours(BRepFilletAPI_LocalOperation const& algo, Shape const& body,
                                       TopTools_IndexedDataMapOfShapeListOfShape const& edgeFaces) {
  std::vector<TopoDS_Shape> const seams = seamsAtContours(algo, body.shape, edgeFaces);
  if (seams.empty()) return std::nullopt;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(body.shape, TopAbs_FACE, faces);
  // The merge rebuilds edges and tolerances of what it is given; the body is shared.
  BRepBuilderAPI_Copy copy(body.shape, Standard_True, Standard_False);
  TopoDS_Shape const worked = copy.Shape();
  std::vector<TopoDS_Face> const pieces = detail::facesOf(worked);
  if (pieces.size() != static_cast<std::size_t>(faces.Extent())) return std::nullopt;
  auto groups = detail::flatPieces(worked, pieces, "");
  if (!groups) return std::nullopt;
  // The flat faces those seams divide: every piece of each is merged, the rest left alone.
  std::vector<char> merge(pieces.size(), 0);
  for (TopoDS_Shape const& seam : seams) {
    int const face = faces.FindIndex(edgeFaces.FindFromKey(seam).First());
    if (face > 0) merge[groups->root[static_cast<std::size_t>(face - 1)]] = 1;
  }
  auto whole = detail::makeWhole(worked, pieces, *groups, merge, "");
  if (!whole || !whole->merged) return std::nullopt;
  TopTools_IndexedMapOfShape order;
  for (TopoDS_Face const& face : whole->faces) order.Add(face);
  Worked out;
  out.shape = inFaceOrder(whole->solid, order);
  out.all = std::move(whole->edgeOf);
  for (auto const& named : body.names) {
    int const at = faces.FindIndex(named.face);
    if (at > 0) out.input.names.push_back(NamedFace{whole->of[static_cast<std::size_t>(at - 1)], named.identity});
  }
  return out;
}

// The built algorithm's result, tested; a broken one fails with `brokenText` alone. Kernel
// exceptions become the operation's kernel failure here, so that the caller may try again.
template <class Algo>
Result<TopoDS_Shape> built(Algo& algo, TopoDS_Shape const& input, TopoDS_Shape const& body, BevelWords const& words,
                           char const* brokenText) {
  return detail::kernelGuard(words.kernel, [&]() -> Result<TopoDS_Shape> {
    algo.Build(Message_ProgressRange());
    if (!algo.IsDone()) return detail::kernelError(words.kernel);
    if constexpr (std::is_same_v<Algo, BRepFilletAPI_MakeFillet>) {
      if (algo.NbFaultyContours() != 0) return detail::kernelError(words.kernel);
    }
    TopoDS_Shape const result = algo.Shape();
    if (result.IsNull()) return detail::kernelError(words.kernel);
    if (!detail::hasSolid(result)) return detail::kernelError(words.nothingLeft);
    if constexpr (std::is_same_v<Algo, BRepFilletAPI_MakeChamfer>) {
      // A chamfer that hands back the body itself changed nothing.
      if (result.IsSame(input)) return detail::kernelError(words.kernel);
    }
    // Against the body as given, so that the faces a merge made are checked too.
    if (!detail::soundResult(result, {&body})) return detail::kernelError(brokenText);
    return result;
  });
}

// The result as a Shape: `input`'s names carried, the bevel faces named from the edges of `all`.
Result<ShapePtr> named(BRepBuilderAPI_MakeShape& algo, TopoDS_Shape const& result, Shape const& input,
                       std::vector<TopoDS_Edge> const& all, std::uint32_t const* edges, std::size_t count,
                       std::uint64_t maker, std::uint64_t const* slots, NameStep const* steps) {
  Shape made;
  made.shape = result;
  detail::propagateNames(algo, input, made.shape, made.names);
  detail::nameBevelFaces(algo, all, edges, count, maker, slots, steps, made.names);
  return detail::makeShapePtr(std::move(made));
}

// Fillet and chamfer alike: the picks checked and added, the blend built and tested, and the
// names carried and given. A blend that fails where its contours run into seams between coplanar
// pieces is built again with those flat faces made whole; a blend that holds on the pieces is
// kept as it is, so nothing changes for a body the kernel could already blend.
template <class Algo, class Make>
Result<ShapePtr> blend(Shape const& body, std::uint32_t const* edges, double const* sizes, std::size_t count,
                       std::uint64_t maker, std::uint64_t const* slots, NameStep const* steps, BevelWords const& words,
                       char const* brokenText, Make const& make) {
  std::vector<TopoDS_Edge> const all = detail::edgesOf(body.shape);
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndAncestors(body.shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  std::unique_ptr<Algo> algo = make(body.shape);
  if (auto refused = addEdges(*algo, all, edges, sizes, count, words, &edgeFaces)) return *refused;
  auto onPieces = built(*algo, body.shape, body.shape, words, brokenText);
  if (onPieces) return named(*algo, *onPieces, body, all, edges, count, maker, slots, steps);

  // The contours as the kernel takes them in (tangent chains included), on a fresh algorithm.
  std::unique_ptr<Algo> contours = make(body.shape);
  addEdges(*contours, all, edges, sizes, count, words, nullptr);
  std::optional<Worked> merged = mergedAtContours(*contours, body, edgeFaces);
  if (!merged) {
    if (onPieces.error->message != brokenText) return *onPieces.error;
    return broken(brokenText, words, body.shape, all, edges, count);
  }
  // The twin's outcome, failures included: with the pieces whole, the seams are not to blame.
  algo = make(merged->shape);
  addEdges(*algo, merged->all, edges, sizes, count, words, nullptr);
  auto whole = built(*algo, merged->shape, body.shape, words, brokenText);
  if (!whole) return *whole.error;
  return named(*algo, *whole, merged->input, merged->all, edges, count, maker, slots, steps);
}

}  // namespace

Result<ShapePtr> fillet(ShapePtr const& shape, std::uint32_t const* edges, double const* radii, std::size_t count,
                        std::uint64_t maker, std::uint64_t const* slots, NameStep const* steps) {
  BevelWords const& words = kFilletWords;
  if (!shape) return makeError(ErrorCode::LostReference, words.noBody);
  if (radii == nullptr || count == 0 || edges == nullptr) return makeError(ErrorCode::InvalidArgument, words.noEdges);
  return detail::kernelGuard(words.kernel, [&]() -> Result<ShapePtr> {
    return blend<BRepFilletAPI_MakeFillet>(*shape, edges, radii, count, maker, slots, steps, words, kFilletBroken,
                                           [](TopoDS_Shape const& body) {
                                             return std::make_unique<BRepFilletAPI_MakeFillet>(body, ChFi3d_Rational);
                                           });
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
    return blend<BRepFilletAPI_MakeChamfer>(*shape, edges, distances, count, maker, slots, steps, words,
                                            kChamferBroken, [](TopoDS_Shape const& body) {
                                              return std::make_unique<BRepFilletAPI_MakeChamfer>(body);
                                            });
  });
}

}  // namespace dulko::geom
