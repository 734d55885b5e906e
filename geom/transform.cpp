// Move, copy, mirror and gather of whole bodies.
#include "geom/transform.h"

#include <unordered_set>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>

#include "geom/occt_shape.h"

namespace dulko::geom {
namespace {

using namespace detail;

gp_Trsf trsfOf(Frame const& f) {
  gp_Trsf t;
  t.SetValues(f.u[0], f.v[0], f.normal[0], f.origin[0],  //
              f.u[1], f.v[1], f.normal[1], f.origin[1],  //
              f.u[2], f.v[2], f.normal[2], f.origin[2]);
  return t;
}

// A transform that rebuilds geometry gives new faces; when it keeps their old
// triangulation that mesh sits at the source's place, so drop it and let the next
// meshing start afresh. Faces that only moved by location keep theirs, which stays valid.
void dropStaleMeshes(TopoDS_Shape const& input, TopoDS_Shape const& result) {
  std::unordered_set<TopoDS_TShape const*> source;
  for (TopExp_Explorer it(input, TopAbs_FACE); it.More(); it.Next()) source.insert(it.Current().TShape().get());
  BRep_Builder builder;
  TopoDS_Compound stale;
  builder.MakeCompound(stale);
  bool any = false;
  for (TopExp_Explorer it(result, TopAbs_FACE); it.More(); it.Next()) {
    if (source.count(it.Current().TShape().get()) != 0) continue;
    builder.Add(stale, it.Current());
    any = true;
  }
  if (any) BRepTools::Clean(stale, Standard_False);
}

// A move folds its placement into the body's one location (a single composed transform), so a
// body moved again and again never carries a growing chain of locations into later work.
Result<ShapePtr> moveBody(Shape const& input, Frame const& placement, char const* failed) {
  return kernelGuard(failed, [&]() -> Result<ShapePtr> {
    TopLoc_Location const own = input.shape.Location();
    Shape base;
    base.shape = input.shape.Located(TopLoc_Location());
    base.names.reserve(input.names.size());
    for (auto const& named : input.names) {
      NamedFace unplaced = named;
      unplaced.face.Location(named.face.Location().Predivided(own));
      base.names.push_back(std::move(unplaced));
    }
    BRepBuilderAPI_Transform moved(base.shape, trsfOf(placement) * own.Transformation(), Standard_False);
    if (!moved.IsDone() || moved.Shape().IsNull() || !hasSolid(moved.Shape())) return kernelError(failed);
    Shape value;
    value.shape = moved.Shape();
    dropStaleMeshes(input.shape, value.shape);
    propagateNames(moved, base, value.shape, value.names);
    return makeShapePtr(std::move(value));
  });
}

}  // namespace

Result<ShapePtr> transform(ShapePtr const& shape, Frame const& placement, bool copy, NameStep const* step) {
  char const* failed = copy ? "the kernel could not copy that body" : "the kernel could not move that body";
  if (!shape) return Error{ErrorCode::LostReference, copy ? "nothing to copy" : "nothing to move", -1};
  // A placement that is not finite is as unusable as a singular one.
  if (!finiteFrame(placement)) return kernelError(failed);
  if (!copy && step == nullptr) return moveBody(*shape, placement, failed);
  return kernelGuard(failed, [&]() -> Result<ShapePtr> {
    BRepBuilderAPI_Transform moved(shape->shape, trsfOf(placement), copy);
    if (!moved.IsDone() || moved.Shape().IsNull() || !hasSolid(moved.Shape())) return kernelError(failed);
    Shape value;
    value.shape = moved.Shape();
    dropStaleMeshes(shape->shape, value.shape);
    if (step != nullptr) {
      propagateStepNames(moved, *shape, *step, value.names);
    } else if (!copy) {
      propagateNames(moved, *shape, value.shape, value.names);
    }
    return makeShapePtr(std::move(value));
  });
}

Result<ShapePtr> mirror(ShapePtr const& shape, Frame const& reflection, NameStep const* step) {
  char const* failed = "the kernel could not mirror that body";
  if (!shape) return Error{ErrorCode::LostReference, "nothing to mirror", -1};
  if (!finiteFrame(reflection)) return kernelError(failed);
  return kernelGuard(failed, [&]() -> Result<ShapePtr> {
    BRepBuilderAPI_Transform reflected(shape->shape, trsfOf(reflection), Standard_True);
    if (!reflected.IsDone() || reflected.Shape().IsNull()) return kernelError(failed);
    TopoDS_Shape const result = reflected.Shape();
    dropStaleMeshes(shape->shape, result);
    int solids = 0;
    TopoDS_Shape const outward = solidsOutward(result, &solids);
    if (solids == 0) return kernelError(failed);
    Shape value;
    value.shape = outward;
    if (step != nullptr) propagateStepNames(reflected, *shape, *step, value.names);
    if (!outward.IsSame(result)) {
      // A turned solid holds its faces the other way: names keep the faces as the body holds them.
      TopTools_IndexedMapOfShape held;
      TopExp::MapShapes(outward, TopAbs_FACE, held);
      for (auto& named : value.names) {
        int const index = held.FindIndex(named.face);
        if (index > 0) named.face = TopoDS::Face(held.FindKey(index));
      }
    }
    return makeShapePtr(std::move(value));
  });
}

Result<ShapePtr> gather(std::vector<ShapePtr> const& shapes) {
  if (shapes.empty()) return Error{ErrorCode::LostReference, "nothing to gather", -1};
  for (auto const& member : shapes) {
    if (!member) return Error{ErrorCode::LostReference, "nothing to gather", -1};
  }
  if (shapes.size() == 1) return shapes.front();
  return kernelGuard("the kernel could not gather", [&]() -> Result<ShapePtr> {
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    Shape value;
    for (auto const& member : shapes) {
      if (hasSolid(member->shape)) {
        for (TopExp_Explorer it(member->shape, TopAbs_SOLID); it.More(); it.Next()) builder.Add(all, it.Current());
      } else if (!member->shape.IsNull()) {
        builder.Add(all, member->shape);
      }
      value.edges.insert(value.edges.end(), member->edges.begin(), member->edges.end());
      pushNames(value.names, member->names);
    }
    value.shape = all;
    return makeShapePtr(std::move(value));
  });
}

}  // namespace dulko::geom
