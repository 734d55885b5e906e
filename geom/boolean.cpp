// Fuse, cut and common through the kernel's Boolean algorithms, carrying face names.
#include "geom/boolean.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>

#include "geom/occt_shape.h"

namespace dulko::geom {
namespace {

using namespace detail;

struct Words {
  char const* missing;
  char const* failed;
  char const* empty;   // null: any result is accepted
  char const* broken;  // the kernel made a result that is not a valid solid
};

constexpr Words kFuse{"nothing to join", "the kernel could not join", nullptr,
                      "the joined body is not a valid solid — change a size or position so that the bodies "
                      "overlap clearly or stand apart"};
constexpr Words kCut{"nothing to cut", "the kernel could not cut", "the cut removes the entire body",
                     "the cut body is not a valid solid — change a size or position so that the tool does not "
                     "just graze the body's faces"};
constexpr Words kCommon{"nothing to intersect", "the kernel could not intersect", "the bodies do not overlap",
                        "the intersected body is not a valid solid — change a size or position so that the "
                        "bodies overlap clearly"};

// Whether the shape's faces are shown to face out. A body state the fuse replaces is seldom asked
// again, so the boxes are kept only when the shape already holds them.
bool facesOut(Shape const& value) {
  if (value.outward.built()) return value.proof().holds();
  return OutwardProof(value.shape, facesOf(value.shape)).holds();
}

// Runs the algorithm on (a, b), leaving both as they were (setOperands), and names the result.
// The kernel checks each input solid for being inside out by classifying a point at infinity
// against it, which builds a classifier of the whole solid at every step of a growing body. A
// solid whose faces are shown to face out (see OutwardProof) is not inside out, so when both
// inputs are, the check is left out and the result is the same.
template <class Algorithm>
Result<ShapePtr> combine(ShapePtr const& a, ShapePtr const& b, Words const& words) {
  if (!a || !b) return Error{ErrorCode::LostReference, words.missing, -1};
  return kernelGuard(words.failed, [&]() -> Result<ShapePtr> {
    Algorithm algorithm;
    setOperands(algorithm, a->shape, b->shape);
    algorithm.SetCheckInverted(!(facesOut(*a) && facesOut(*b)));
    algorithm.Build(Message_ProgressRange());
    if (!algorithm.IsDone() || algorithm.Shape().IsNull()) return kernelError(words.failed);
    TopoDS_Shape const result = algorithm.Shape();
    if (words.empty != nullptr && !hasSolid(result)) return kernelError(words.empty);
    storePlaneCurves(result, {&a->shape, &b->shape});
    if (!soundResult(result, {&a->shape, &b->shape})) return kernelError(words.broken);
    Shape value;
    value.shape = result;
    propagateNames(algorithm, *a, result, value.names);
    propagateNames(algorithm, *b, result, value.names);
    return makeShapePtr(std::move(value));
  });
}

}  // namespace

Result<ShapePtr> fuse(ShapePtr const& a, ShapePtr const& b) { return combine<BRepAlgoAPI_Fuse>(a, b, kFuse); }

Result<ShapePtr> cut(ShapePtr const& a, ShapePtr const& b) { return combine<BRepAlgoAPI_Cut>(a, b, kCut); }

Result<ShapePtr> common(ShapePtr const& a, ShapePtr const& b) { return combine<BRepAlgoAPI_Common>(a, b, kCommon); }

Result<bool> overlaps(ShapePtr const& a, ShapePtr const& b) {
  if (!a || !b) return Error{ErrorCode::LostReference, kCommon.missing, -1};
  return kernelGuard(kCommon.failed, [&]() -> Result<bool> {
    BRepAlgoAPI_Common algorithm;
    setOperands(algorithm, a->shape, b->shape);  // a question leaves both bodies as they were
    algorithm.Build(Message_ProgressRange());
    if (!algorithm.IsDone() || algorithm.Shape().IsNull()) return kernelError(kCommon.failed);
    return hasSolid(algorithm.Shape());
  });
}

}  // namespace dulko::geom
