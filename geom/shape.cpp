// The solid value and the naming of faces that every operation of the layer shares.
#include "geom/occt_shape.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <NCollection_IncAllocator.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Pln.hxx>

namespace dulko::geom {

bool available() { return true; }

SolidSense* Shape::sense() const {
  return classifier.get([this] {
    auto made = std::make_unique<SolidSense>();
    if (shape.IsNull()) return made;
    for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
      made->solids.push_back(solids.Current());
    }
    made->loaded = !made->solids.empty();
    made->loose = TopExp_Explorer(shape, TopAbs_FACE, TopAbs_SOLID).More();
    made->classifiers.resize(made->solids.size());
    made->failed.assign(made->solids.size(), 0);
    return made;
  });
}

BRepClass3d_SolidClassifier* SolidSense::classifierOf(TopoDS_Shape const& face) {
  if (solids.empty() || face.IsNull()) return nullptr;
  std::size_t index = 0;
  if (solids.size() > 1 || loose) {
    if (!mapped) {
      for (std::size_t i = 0; i < solids.size(); ++i) {
        for (TopExp_Explorer it(solids[i], TopAbs_FACE); it.More(); it.Next()) {
          if (!holder.IsBound(it.Current())) holder.Bind(it.Current(), static_cast<int>(i));
        }
      }
      mapped = true;
    }
    int const* found = holder.Seek(face);
    if (found == nullptr) return nullptr;
    index = static_cast<std::size_t>(*found);
  }
  if (failed[index] != 0) return nullptr;
  if (!classifiers[index]) {
    try {
      auto loading = std::make_unique<BRepClass3d_SolidClassifier>();
      loading->Load(solids[index]);
      classifiers[index] = std::move(loading);
    } catch (...) {
      failed[index] = 1;  // an unloadable solid classifies nothing
      return nullptr;
    }
  }
  return classifiers[index].get();
}

detail::OutwardProof const& Shape::proof() const {
  return *outward.get([this] { return std::make_unique<detail::OutwardProof>(shape, detail::facesOf(shape)); });
}

void releaseClassifier(ShapePtr const& shape) {
  if (!shape) return;
  shape->classifier.release();
  shape->outward.release();
}

bool holdsClassifier(ShapePtr const& shape) { return shape && (shape->classifier.built() || shape->outward.built()); }

namespace detail {

Error kernelError(char const* message) { return Error{ErrorCode::Kernel, message, -1}; }

bool finiteFrame(Frame const& frame) {
  return finite3(frame.origin) && finite3(frame.normal) && finite3(frame.u) && finite3(frame.v);
}

bool hasSolid(TopoDS_Shape const& shape) {
  if (shape.IsNull()) return false;
  return TopExp_Explorer(shape, TopAbs_SOLID).More();
}

namespace {

// The plane of a planar face and the way the face looks from it; false for a curved face.
bool facePlane(TopoDS_Shape const& shape, gp_Pln& plane, gp_Dir& looks) {
  if (shape.ShapeType() != TopAbs_FACE) return false;
  BRepAdaptor_Surface surface(TopoDS::Face(shape), Standard_False);
  if (surface.GetType() != GeomAbs_Plane) return false;
  plane = surface.Plane();
  looks = plane.Axis().Direction();
  if (shape.Orientation() == TopAbs_REVERSED) looks.Reverse();
  return true;
}

}  // namespace

bool flatSeam(TopTools_IndexedDataMapOfShapeListOfShape const& edgeFaces, TopoDS_Shape const& edge) {
  int const at = edgeFaces.FindIndex(edge);
  if (at == 0) return false;
  TopTools_ListOfShape const& faces = edgeFaces(at);
  if (faces.Extent() != 2 || faces.First().IsSame(faces.Last())) return false;
  gp_Pln a, b;
  gp_Dir aLooks, bLooks;
  if (!facePlane(faces.First(), a, aLooks) || !facePlane(faces.Last(), b, bLooks)) return false;
  if (aLooks.Angle(bLooks) > kSeamAngle) return false;
  return a.Distance(b.Location()) <= kSeamGap && b.Distance(a.Location()) <= kSeamGap;
}

void storePlaneCurves(TopoDS_Shape const& made, std::initializer_list<TopoDS_Shape const*> inputs) {
  // By the edge's own record, whatever its location: a moved copy shares it too.
  TopTools_MapOfShape held;
  for (TopoDS_Shape const* input : inputs) {
    for (TopExp_Explorer edge(*input, TopAbs_EDGE); edge.More(); edge.Next()) {
      held.Add(edge.Current().Located(TopLoc_Location()));
    }
  }
  for (TopExp_Explorer face(made, TopAbs_FACE); face.More(); face.Next()) {
    TopoDS_Face const& f = TopoDS::Face(face.Current());
    for (TopExp_Explorer edge(f, TopAbs_EDGE); edge.More(); edge.Next()) {
      if (held.Contains(edge.Current().Located(TopLoc_Location()))) continue;
      BRepLib::BuildPCurveForEdgeOnPlane(TopoDS::Edge(edge.Current()), f);
    }
  }
}

bool soundResult(TopoDS_Shape const& made, std::initializer_list<TopoDS_Shape const*> inputs) {
  // One block for the whole map: a body's faces are many, and the map lives for this call only.
  TopTools_MapOfShape kept(1, new NCollection_IncAllocator());
  for (TopoDS_Shape const* input : inputs) {
    for (TopExp_Explorer face(*input, TopAbs_FACE); face.More(); face.Next()) kept.Add(face.Current());
  }
  TopTools_IndexedMapOfShape fresh;
  for (TopExp_Explorer face(made, TopAbs_FACE); face.More(); face.Next()) {
    if (!kept.Contains(face.Current())) fresh.Add(face.Current());
  }
  if (!fresh.IsEmpty()) {
    BRep_Builder builder;
    TopoDS_Compound faces;
    builder.MakeCompound(faces);
    for (int i = 1; i <= fresh.Extent(); ++i) builder.Add(faces, fresh(i));
    // Geometric checks on, serial: the host may already be running this on several threads.
    if (!BRepCheck_Analyzer(faces, Standard_True, Standard_False).IsValid()) return false;
  }
  // A face the kernel dropped or left unjoined shows only here, as an edge with one face.
  for (TopExp_Explorer shell(made, TopAbs_SHELL); shell.More(); shell.Next()) {
    BRepCheck_Shell check(TopoDS::Shell(shell.Current()));
    if (check.Closed() != BRepCheck_NoError || check.Orientation() != BRepCheck_NoError) return false;
  }
  return true;
}

namespace {

// The solid rebuilt with a forward orientation, each shell new and forward, each face as the
// solid presents it, reversed when `turn`. A solid's own orientation flag does not turn it for
// every operation: a Boolean ignores it on a solid inside a compound and a fillet on any solid,
// so a solid is only turned by its faces.
TopoDS_Solid forwardSolid(TopoDS_Shape const& solid, bool turn) {
  BRep_Builder builder;
  TopoDS_Solid made;
  builder.MakeSolid(made);
  for (TopoDS_Iterator parts(solid); parts.More(); parts.Next()) {
    TopoDS_Shape const& part = parts.Value();
    if (part.ShapeType() != TopAbs_SHELL) {
      builder.Add(made, turn ? part.Reversed() : part);
      continue;
    }
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (TopoDS_Iterator faces(part); faces.More(); faces.Next()) {
      builder.Add(shell, turn ? faces.Value().Reversed() : faces.Value());
    }
    shell.Closed(part.Closed());
    builder.Add(made, shell);
  }
  made.Closed(solid.Closed());
  return made;
}

}  // namespace

TopoDS_Shape solidsOutward(TopoDS_Shape const& shape, int* solids) {
  std::vector<TopoDS_Shape> found;
  std::vector<char> inverted;
  bool rebuild = false;
  for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next()) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(it.Current(), props, Standard_False, Standard_False, Standard_False);
    found.push_back(it.Current());
    inverted.push_back(props.Mass() < 0 ? 1 : 0);
    // A reversed flag on an outward solid (as older versions stored a repaired one) is as
    // unreadable to the Booleans as an inside-out solid.
    rebuild = rebuild || props.Mass() < 0 || it.Current().Orientation() == TopAbs_REVERSED;
  }
  if (solids != nullptr) *solids = static_cast<int>(found.size());
  if (!rebuild) return shape;
  // Built only when needed: adding a solid to a compound marks its shared kernel record as not
  // free, which a shape handed in must not see.
  BRep_Builder builder;
  TopoDS_Compound repaired;
  builder.MakeCompound(repaired);
  for (std::size_t i = 0; i < found.size(); ++i) {
    bool const flagged = found[i].Orientation() == TopAbs_REVERSED;
    if (inverted[i] == 0 && !flagged) {
      builder.Add(repaired, found[i]);
    } else {
      builder.Add(repaired, forwardSolid(found[i], inverted[i] != 0));
    }
  }
  return repaired;
}

void pushName(std::vector<NamedFace>& names, TopoDS_Shape const& shape, FaceIdentity const& identity) {
  if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE) return;
  for (auto const& named : names) {
    if (named.face.IsSame(shape)) return;
  }
  names.push_back(NamedFace{TopoDS::Face(shape), identity});
}

namespace {

// pushName over a list that may grow long: the faces already named are kept in a map, so
// carrying n names costs n lookups rather than n scans of the list.
class NameSink {
 public:
  explicit NameSink(std::vector<NamedFace>& names) : names_(names) {
    for (auto const& named : names_) named_.Add(named.face);
  }
  void push(TopoDS_Shape const& shape, FaceIdentity const& identity) {
    if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE) return;
    if (!named_.Add(shape)) return;  // first name wins
    names_.push_back(NamedFace{TopoDS::Face(shape), identity});
  }

 private:
  std::vector<NamedFace>& names_;
  TopTools_MapOfShape named_;
};

}  // namespace

void pushNames(std::vector<NamedFace>& names, std::vector<NamedFace> const& more) {
  NameSink sink(names);
  for (auto const& named : more) sink.push(named.face, named.identity);
}

void propagateNames(BRepBuilderAPI_MakeShape& builder, Shape const& input, TopoDS_Shape const& result,
                    std::vector<NamedFace>& names) {
  NameSink sink(names);
  // Faces of the result, first occurrence kept, so an unmodified face is found in one lookup.
  TopTools_IndexedMapOfShape resultFaces;
  if (!result.IsNull()) TopExp::MapShapes(result, TopAbs_FACE, resultFaces);
  for (auto const& named : input.names) {
    try {
      if (builder.IsDeleted(named.face)) continue;
      TopTools_ListOfShape const& modified = builder.Modified(named.face);
      if (!modified.IsEmpty()) {
        for (TopTools_ListOfShape::Iterator it(modified); it.More(); it.Next()) {
          sink.push(it.Value(), named.identity);
        }
        continue;
      }
      int index = resultFaces.FindIndex(named.face);
      if (index > 0) sink.push(resultFaces.FindKey(index), named.identity);
    } catch (...) {
      // A name the history cannot carry is dropped.
    }
  }
}

void propagateStepNames(BRepBuilderAPI_MakeShape& builder, Shape const& input, NameStep const& step,
                        std::vector<NamedFace>& names) {
  NameSink sink(names);
  for (auto const& named : input.names) {
    FaceIdentity const& id = named.identity;
    if (id.maker == 0 || id.role == FaceRole::none || !id.steps.empty()) continue;
    try {
      if (builder.IsDeleted(named.face)) continue;
      FaceIdentity stepped = id;
      stepped.steps.push_back(step);
      TopTools_ListOfShape const& modified = builder.Modified(named.face);
      for (TopTools_ListOfShape::Iterator it(modified); it.More(); it.Next()) {
        sink.push(it.Value(), stepped);
      }
    } catch (...) {
      // Not carried: the face is unnamed in the result.
    }
  }
}

void nameBevelFaces(BRepBuilderAPI_MakeShape& builder, std::vector<TopoDS_Edge> const& edges,
                    unsigned int const* edgeNumbers, unsigned long count, unsigned long maker,
                    unsigned long const* slots, NameStep const* steps, std::vector<NamedFace>& names) {
  if (maker == 0 || slots == nullptr || count == 0 || edgeNumbers == nullptr) return;
  for (unsigned long i = 0; i < count; ++i) {
    if (slots[i] == 0) continue;
    if (edgeNumbers[i] >= edges.size()) continue;  // callers validate; never index past the list
    FaceIdentity id;
    id.maker = maker;
    id.role = FaceRole::bevel;
    id.entities.push_back(slots[i]);
    if (steps != nullptr) id.steps.push_back(steps[i]);
    try {
      TopTools_ListOfShape const& generated = builder.Generated(edges[edgeNumbers[i]]);
      for (TopTools_ListOfShape::Iterator it(generated); it.More(); it.Next()) {
        pushName(names, it.Value(), id);
      }
    } catch (...) {
      // Left unnamed.
    }
  }
}

FaceDirectory::FaceDirectory(Shape const& value) : shape(&value) {
  if (!value.shape.IsNull()) TopExp::MapShapes(value.shape, TopAbs_FACE, faces);
  identities.assign(static_cast<std::size_t>(faces.Extent()), FaceIdentity{});
  for (auto const& named : value.names) {
    int index = faces.FindIndex(named.face);
    if (index > 0) identities[static_cast<std::size_t>(index - 1)] = named.identity;
  }
  normalCache.assign(static_cast<std::size_t>(faces.Extent()), CachedNormal{});
}

FaceIdentity const& FaceDirectory::nameOf(TopoDS_Shape const& face) const {
  static FaceIdentity const unnamed{};
  if (faces.IsEmpty() || face.IsNull()) return unnamed;
  int index = faces.FindIndex(face);
  if (index <= 0) return unnamed;
  return identities[static_cast<std::size_t>(index - 1)];
}

EdgeIdentity edgeNameOf(FaceDirectory& directory, TopTools_IndexedDataMapOfShapeListOfShape const& ancestors,
                        TopoDS_Edge const& edge) {
  EdgeIdentity out;
  int index = ancestors.FindIndex(edge);
  if (index <= 0) return out;
  TopTools_ListOfShape const& faces = ancestors.FindFromIndex(index);
  if (faces.Extent() != 2) return out;
  out.a = directory.nameOf(faces.First());
  out.b = directory.nameOf(faces.Last());
  if (out.b < out.a) std::swap(out.a, out.b);
  return out;
}

}  // namespace detail
}  // namespace dulko::geom
