#pragma once
// The solid value with its kernel shape, and the naming helpers every operation of the
// geometry layer shares. Internal to geom/: only the layer's own sources include this.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_BooleanOperation.hxx>
#include <BRepBuilderAPI_MakeShape.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

#include "core/error.h"
#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

// One edge of a profile wire, exactly as it lies in that wire, with the sketch entity it
// came from (0 for none).
struct TaggedEdge {
  TopoDS_Edge edge;
  std::uint64_t entity = 0;
};

struct NamedFace {
  TopoDS_Face face;
  FaceIdentity identity;
};

// Point-in-solid classifiers of a shape's solids: a face is classified against the solid that
// holds it, never against another one, where its probe would land outside whichever way the face
// looks. Each solid's classifier is loaded the first time a face of it asks. `loaded` is false
// when the shape holds no solid.
struct SolidSense {
  bool loaded = false;

  // The classifier of the first solid holding `face` (same face and location), loaded on first
  // use; null when no solid holds it or the kernel could not load that solid.
  BRepClass3d_SolidClassifier* classifierOf(TopoDS_Shape const& face);

  std::vector<TopoDS_Shape> solids;
  bool loose = false;  // faces lie outside every solid
  std::vector<std::unique_ptr<BRepClass3d_SolidClassifier>> classifiers;  // per solid, null until asked
  std::vector<char> failed;                                               // per solid: Load threw
  TopTools_DataMapOfShapeInteger holder;  // face -> solid; filled on the first ask when there are several
  bool mapped = false;
};

namespace detail {

// Settles the outward side of planar faces from their orientation, without the classifier, where
// that gives the classifier's answer for certain. It does when the shape is one solid bounded by
// one closed, connected shell in which every edge joins two faces in opposite senses (so all faces
// face out, or all in), and an axis-aligned face at an extreme of the shape's box shows they face
// out. A face is then settled at a point inside it when nothing but the face itself comes near
// the probe's short path off that point: the probe lands outside the material, as the classifier
// finds. Anything else (several solids, an open, inverted or non-manifold shell, a probe path
// near another face) is left to the classifier.
class OutwardProof {
 public:
  // `faces` in the shape's numbering.
  OutwardProof(TopoDS_Shape const& shape, std::vector<TopoDS_Face> const& faces);
  // Whether the shape's faces all face out, as shown above.
  bool holds() const { return holds_; }
  // The shape's box from its faces' boxes: what the kernel's box of the whole shape gives, found
  // without it. False when the shape has edges or vertices outside its faces, or no faces.
  bool boundingBox(Bnd_Box& box) const;
  // True when `face` is face `index` as numbered, in the same orientation, and the probe from
  // `point` inside it along its orientation normal `normal` lands outside the solid for certain,
  // so the classifier keeps that normal.
  bool settles(TopoDS_Face const& face, std::size_t index, gp_Pnt const& point, gp_Dir const& normal) const;

 private:
  bool facesOut(TopoDS_Shape const& shape) const;

  std::vector<TopoDS_Face> faces_;
  std::vector<Bnd_Box> boxes_;  // per face, from the geometry with its tolerances
  Bnd_Box hull_;                // of all of them
  bool whole_ = false;          // nothing of the shape lies outside its faces
  bool holds_ = false;
};

// How far off a planar face its outward probe goes.
inline constexpr double kProbeDistance = 0.0001;

}  // namespace detail

// A slot of what a Shape's face queries build on first use: built by the first caller, once even
// when two threads ask at the same time, and dropped again when the shape stops standing for a
// live body (the next caller builds it anew). Moving carries a built value along; a Shape is
// moved only while it is being made.
template <class T>
class LazySlot {
 public:
  // User-provided: with a defaulted one, g++ 12 left the slot of a `Shape{}` uninitialised.
  LazySlot() noexcept {}
  LazySlot(LazySlot&& other) noexcept : made_(std::move(other.made_)) {}
  LazySlot& operator=(LazySlot&& other) noexcept {
    made_ = std::move(other.made_);
    return *this;
  }

  template <class Make>
  T* get(Make&& make) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!made_) made_ = make();
    return made_.get();
  }
  void release() const {
    std::unique_ptr<T> gone;
    std::lock_guard<std::mutex> lock(mutex_);
    gone = std::move(made_);
  }
  bool built() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_ != nullptr;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::unique_ptr<T> made_;
};

struct Shape {
  std::vector<TaggedEdge> edges;          // profile edges (outer loop first, then holes)
  std::vector<std::uint64_t> entities;    // the profile region's sketch entity ids
  std::vector<NamedFace> names;           // named faces, in the order they were named
  TopoDS_Shape shape;                     // a face, a solid or a compound of solids
  LazySlot<SolidSense> classifier;        // built by sense() on first use
  LazySlot<detail::OutwardProof> outward; // built by proof() on first use
  LazySlot<double> meshFloor;             // finestDeflection, worked out on first use

  // The classifier, built on the first call (and again after a release). Classifying keeps the
  // last point inside it, so a shape is still queried (and meshed) from one thread at a time.
  SolidSense* sense() const;
  // What settles outward normals without the classifier; built like the classifier.
  detail::OutwardProof const& proof() const;
};

namespace detail {

// {Kernel, message, -1}.
Error kernelError(char const* message);

// Names one face unless it already has a name (same face and location): first name wins.
void pushName(std::vector<NamedFace>& names, TopoDS_Shape const& shape, FaceIdentity const& identity);

// pushName for every entry of `more`, in order, with one lookup per face.
void pushNames(std::vector<NamedFace>& names, std::vector<NamedFace> const& more);

// Carries the input's names through a modification recorded by `builder`.
void propagateNames(BRepBuilderAPI_MakeShape& builder, Shape const& input, TopoDS_Shape const& result,
                    std::vector<NamedFace>& names);

// Carries first-generation names (maker, role, no steps) through a transform, appending `step`.
void propagateStepNames(BRepBuilderAPI_MakeShape& builder, Shape const& input, NameStep const& step,
                        std::vector<NamedFace>& names);

// Names the faces a fillet or chamfer generates from edges[edgeNumbers[i]] as
// {maker, bevel, [slots[i]], [steps[i]]}; slot 0 leaves them unnamed.
void nameBevelFaces(BRepBuilderAPI_MakeShape& builder, std::vector<TopoDS_Edge> const& edges,
                    unsigned int const* edgeNumbers, unsigned long count, unsigned long maker,
                    unsigned long const* slots, NameStep const* steps, std::vector<NamedFace>& names);

struct CachedNormal {
  std::int32_t state = 0;        // 0 not computed, 1 known, 2 failed
  std::int32_t orientation = 0;  // kernel orientation the normal was computed for
  double normal[3] = {0, 0, 0};
};

// Short-lived index of one Shape's faces and names, built for one query.
class FaceDirectory {
 public:
  explicit FaceDirectory(Shape const& shape);

  // The face's name, or the unnamed identity.
  FaceIdentity const& nameOf(TopoDS_Shape const& face) const;
  // The outward unit normal of a planar face, cached per face and orientation.
  bool outwardOf(TopoDS_Face const& face, double* normal);

  Shape const* shape;
  TopTools_IndexedMapOfShape faces;
  std::vector<FaceIdentity> identities;
  std::vector<CachedNormal> normalCache;
};

// The names of the edge's two faces, smaller first; unnamed unless exactly two face entries.
EdgeIdentity edgeNameOf(FaceDirectory& directory, TopTools_IndexedDataMapOfShapeListOfShape const& ancestors,
                        TopoDS_Edge const& edge);

// The numbering: faces and (non-degenerate) edges in explorer order, each once.
std::vector<TopoDS_Face> facesOf(TopoDS_Shape const& shape);
std::vector<TopoDS_Edge> edgesOf(TopoDS_Shape const& shape);

// Outward normal of a planar face at a point / at its area centre; false for a curved face.
bool outwardNormalAt(TopoDS_Face const& face, gp_Pnt const& point, double* out, SolidSense* sense);
bool outwardNormalOf(TopoDS_Face const& face, double* out, SolidSense* sense);

// The edge sampled for display: x, y, z per point, in the curve's parameter direction.
std::vector<double> polylineOf(BRepAdaptor_Curve& curve);

// The closed wire of one profile loop laid into the frame; appends one tagged edge per wire
// edge. Refuses degenerate loops; kernel failures propagate to the caller's guard.
Result<TopoDS_Wire> wireFor(Frame const& frame, Loop2d const& loop, std::vector<TaggedEdge>& tagged);
// The wire of a path loop (also a sweep path); validates nothing, kernel failures propagate.
TopoDS_Wire pathWire(Frame const& frame, Loop2d const& loop, std::vector<TaggedEdge>& tagged);
// Why a profile face makes no valid solid (its outline crosses itself, say), or nothing when it
// does. Kernel failures propagate to the caller's guard.
std::optional<Error> unsoundProfile(TopoDS_Shape const& face);

// The shape with every solid of negative volume (one whose faces look into its material) rebuilt
// forward from its faces reversed, and every solid held with a reversed orientation flag rebuilt
// forward as it presents its faces: a compound of its solids when any was, else the shape itself.
// `solids` receives their count.
TopoDS_Shape solidsOutward(TopoDS_Shape const& shape, int* solids = nullptr);

// True when the shape holds at least one solid.
bool hasSolid(TopoDS_Shape const& shape);

// True when `edge` only divides one flat face into pieces: in `edgeFaces` (edges to their faces,
// as TopExp::MapShapesAndAncestors gives them) it joins exactly two faces, both planar, on one
// plane and facing the same way. Such an edge is no edge of the solid: nothing turns there.
bool flatSeam(TopTools_IndexedDataMapOfShapeListOfShape const& edgeFaces, TopoDS_Shape const& edge);

// How far apart two planes may lie, in angle and in distance, and still count as one.
inline constexpr double kSeamAngle = 1e-9;
inline constexpr double kSeamGap = 1e-7;

// Gives a Boolean its two operands and leaves them as they were: by default the kernel raises
// tolerances and adds parameter curves in its inputs where the result needs it, and those inputs
// are bodies other states share. Non-destructive, it copies what it has to change.
inline void setOperands(BRepAlgoAPI_BooleanOperation& algorithm, TopoDS_Shape const& argument,
                        TopoDS_Shape const& tool) {
  TopTools_ListOfShape arguments, tools;
  arguments.Append(argument);
  tools.Append(tool);
  algorithm.SetArguments(arguments);
  algorithm.SetTools(tools);
  algorithm.SetNonDestructive(Standard_True);
}

// Stores, in each edge the operation made (one no input holds) that bounds a plane of `made`
// without one, its parameter curve on that plane. Left out, every later reader (the Booleans'
// tolerance pass above all) projects the edge onto the plane afresh each time it asks, and the
// Booleans run non-destructive, so they never store them. Edges the inputs hold are left alone:
// other values share them.
void storePlaneCurves(TopoDS_Shape const& made, std::initializer_list<TopoDS_Shape const*> inputs);

// Whether what an operation made of its inputs is a valid solid: the kernel's checks on the faces
// `made` does not share with `inputs` (those carried over unchanged were whole before), and every
// shell closed and consistently oriented. Cheaper than checking the whole body, whose unchanged
// part grows with the model.
bool soundResult(TopoDS_Shape const& made, std::initializer_list<TopoDS_Shape const*> inputs);

// Wraps a finished value; the value is never changed afterwards.
inline ShapePtr makeShapePtr(Shape&& value) { return std::make_shared<Shape const>(std::move(value)); }

// Finite-value checks: such values never reach the kernel.
inline bool finite(double x) { return std::isfinite(x); }
inline bool finite3(double const* p) { return finite(p[0]) && finite(p[1]) && finite(p[2]); }
bool finiteFrame(Frame const& frame);

// Runs kernel work; any failure or other exception becomes kernelError(message). The kernel's
// own texts name its classes and routines, not what is wrong with the model: they never reach a
// message.
template <class F>
auto kernelGuard(char const* message, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (Standard_Failure const&) {
    return kernelError(message);
  } catch (...) {
    return kernelError(message);
  }
}

}  // namespace detail
}  // namespace dulko::geom
