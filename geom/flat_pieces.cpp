// Coplanar pieces of flat faces: grouping them through their seams, and merging chosen groups.
#include "geom/flat_pieces.h"

#include <BRepTools_History.hxx>
#include <BRep_Tool.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <numeric>

#include "geom/occt_shape.h"

namespace dulko::geom::detail {
namespace {

// What a face, edge or vertex of the input became in the merged solid: the face its piece went
// into, or itself where the merge left it alone; null when it is gone (a seam).
TopoDS_Shape imageIn(BRepTools_History const& history, TopoDS_Shape const& shape,
                     TopTools_IndexedMapOfShape const& in) {
  if (history.IsRemoved(shape)) return TopoDS_Shape();
  TopTools_ListOfShape const& modified = history.Modified(shape);
  for (TopTools_ListOfShape::Iterator it(modified); it.More(); it.Next()) {
    if (in.Contains(it.Value())) return it.Value();
  }
  return in.Contains(shape) ? shape : TopoDS_Shape();
}

}  // namespace

Result<FlatPieces> flatPieces(TopoDS_Shape const& solid, std::vector<TopoDS_Face> const& faces, char const* failure) {
  FlatPieces out;
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndAncestors(solid, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  TopTools_IndexedMapOfShape index;
  for (TopoDS_Face const& face : faces) index.Add(face);
  // Each group's root is its smallest member, so a root is the group's first face.
  out.root.resize(faces.size());
  std::iota(out.root.begin(), out.root.end(), std::size_t{0});
  auto find = [&](std::size_t i) {
    while (out.root[i] != i) i = out.root[i] = out.root[out.root[i]];
    return i;
  };
  for (int i = 1; i <= edgeFaces.Extent(); ++i) {
    if (!flatSeam(edgeFaces, edgeFaces.FindKey(i))) continue;
    out.seams = true;
    int const a = index.FindIndex(edgeFaces(i).First());
    int const b = index.FindIndex(edgeFaces(i).Last());
    if (a == 0 || b == 0) return kernelError(failure);
    std::size_t const ra = find(static_cast<std::size_t>(a - 1)), rb = find(static_cast<std::size_t>(b - 1));
    out.root[std::max(ra, rb)] = std::min(ra, rb);
  }
  for (std::size_t i = 0; i < faces.size(); ++i) out.root[i] = find(i);
  return out;
}

Result<Whole> makeWhole(TopoDS_Shape const& solid, std::vector<TopoDS_Face> const& pieces, FlatPieces const& groups,
                        std::vector<char> const& merge, char const* failure) {
  Whole whole;
  std::vector<std::size_t> const& root = groups.root;
  auto merging = [&](std::size_t i) { return merge[root[i]] != 0; };
  TopTools_MapOfShape keep;  // every edge but the seams to remove: no faces merge across them
  bool seams = false;
  if (groups.seams) {
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(solid, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    TopTools_IndexedMapOfShape pieceIndex;
    for (TopoDS_Face const& face : pieces) pieceIndex.Add(face);
    for (int i = 1; i <= edgeFaces.Extent(); ++i) {
      TopoDS_Shape const& edge = edgeFaces.FindKey(i);
      int const a = pieceIndex.FindIndex(edgeFaces(i).First());
      if (a > 0 && merging(static_cast<std::size_t>(a - 1)) && flatSeam(edgeFaces, edge)) {
        seams = true;
        continue;
      }
      keep.Add(edge);
    }
  }
  std::vector<TopoDS_Edge> const bodyEdges = edgesOf(solid);
  TopTools_IndexedMapOfShape bodyVertices;
  TopExp::MapShapes(solid, TopAbs_VERTEX, bodyVertices);
  if (!seams) {
    whole.solid = solid;
    whole.of = pieces;
    whole.faces = pieces;
    whole.edgeOf = bodyEdges;
    whole.edges = bodyEdges;
    for (int i = 1; i <= bodyVertices.Extent(); ++i) whole.vertices.push_back(bodyVertices(i));
    return whole;
  }

  ShapeUpgrade_UnifySameDomain unify(solid, Standard_True, Standard_True, Standard_False);
  unify.SetLinearTolerance(kSeamGap);
  unify.SetAngularTolerance(kSeamAngle);
  unify.KeepShapes(keep);
  unify.Build();
  whole.solid = unify.Shape();
  whole.merged = true;
  Handle(BRepTools_History) const history = unify.History();
  if (whole.solid.IsNull() || history.IsNull()) return kernelError(failure);

  // Each chosen flat face must now be one face, and nothing else may have merged.
  TopTools_IndexedMapOfShape merged, edges, vertices;
  TopExp::MapShapes(whole.solid, TopAbs_FACE, merged);
  TopExp::MapShapes(whole.solid, TopAbs_EDGE, edges);
  TopExp::MapShapes(whole.solid, TopAbs_VERTEX, vertices);
  std::vector<int> faceOf(pieces.size(), 0);  // per group (merged) or face (kept): its face in `listed`
  TopTools_IndexedMapOfShape listed;
  whole.of.resize(pieces.size());
  std::size_t expected = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    TopoDS_Shape const image = imageIn(*history, pieces[i], merged);
    if (image.IsNull()) return kernelError(failure);
    int const at = listed.Add(image);
    std::size_t const key = merging(i) ? root[i] : i;
    expected += key == i ? 1 : 0;
    int& mine = faceOf[key];
    if (mine == 0) mine = at;
    if (mine != at) return kernelError(failure);
    whole.of[i] = TopoDS::Face(image);
  }
  if (static_cast<std::size_t>(listed.Extent()) != expected || listed.Extent() != merged.Extent()) {
    return kernelError(failure);
  }
  for (int i = 1; i <= listed.Extent(); ++i) whole.faces.push_back(TopoDS::Face(listed(i)));

  // Edges and vertices in the order of what they came from, so that what is made of the merged
  // solid does not rest on how the merge laid out its result.
  auto follow = [&](std::vector<TopoDS_Shape> const& from, TopTools_IndexedMapOfShape const& in,
                    std::vector<TopoDS_Shape>* images) {
    TopTools_IndexedMapOfShape seen;
    for (TopoDS_Shape const& shape : from) {
      TopoDS_Shape const image = imageIn(*history, shape, in);
      if (images != nullptr) images->push_back(image);
      if (!image.IsNull()) seen.Add(image);
    }
    for (int i = 1; i <= in.Extent(); ++i) seen.Add(in(i));
    return seen;
  };
  std::vector<TopoDS_Shape> edgeImages;
  TopTools_IndexedMapOfShape const orderedEdges =
      follow(std::vector<TopoDS_Shape>(bodyEdges.begin(), bodyEdges.end()), edges, &edgeImages);
  for (TopoDS_Shape const& image : edgeImages) {
    whole.edgeOf.push_back(image.IsNull() ? TopoDS_Edge() : TopoDS::Edge(image));
  }
  for (int i = 1; i <= orderedEdges.Extent(); ++i) {
    TopoDS_Edge const& edge = TopoDS::Edge(orderedEdges(i));
    if (!BRep_Tool::Degenerated(edge)) whole.edges.push_back(edge);
  }
  std::vector<TopoDS_Shape> fromVertices;
  for (int i = 1; i <= bodyVertices.Extent(); ++i) fromVertices.push_back(bodyVertices(i));
  TopTools_IndexedMapOfShape const orderedVertices = follow(fromVertices, vertices, nullptr);
  for (int i = 1; i <= orderedVertices.Extent(); ++i) whole.vertices.push_back(orderedVertices(i));
  return whole;
}

}  // namespace dulko::geom::detail
