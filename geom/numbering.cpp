// Face and edge numbering, face and edge descriptions, outward normals of planar faces.
#include "geom/numbering.h"

#include <cmath>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <Precision.hxx>
#include <gp_Pln.hxx>

#include "geom/occt_shape.h"

namespace dulko::geom {
namespace detail {

// The position in this list is the face's number, so the order of the walk must stay as it is. Two
// solids of six faces that share one face give 11 entries, and the shared face keeps the
// orientation in which it was met first. A null shape gives an empty list.
std::vector<TopoDS_Face> facesOf(TopoDS_Shape const& shape) {
  std::vector<TopoDS_Face> out;
  if (shape.IsNull()) return out;
  TopTools_MapOfShape met;  // same face and location; orientation ignored
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
    if (met.Add(it.Current())) out.push_back(TopoDS::Face(it.Current()));
  }
  return out;
}

// Numbers edges by first meeting, as facesOf does for faces. A box's walk passes 24 edges, each
// one seen from two faces, and 12 remain.
std::vector<TopoDS_Edge> edgesOf(TopoDS_Shape const& shape) {
  std::vector<TopoDS_Edge> out;
  if (shape.IsNull()) return out;
  TopTools_MapOfShape met;
  for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
    if (!met.Add(it.Current())) continue;
    TopoDS_Edge const& edge = TopoDS::Edge(it.Current());
    // Such an edge, like the one at a sphere's pole, is shrunk to a point and has no curve in
    // space to measure or draw.
    if (BRep_Tool::Degenerated(edge)) continue;  // met, but never numbered
    out.push_back(edge);
  }
  return out;
}

namespace {

// The side a flat face's orientation gives it: the plane's surface normal, reversed for a
// reversed face. The surface normal is the axis direction only for a right-handed placement; the
// kernel makes left-handed ones (a mirror's faces, a revolve's caps, chamfers), whose surface
// normal is the axis reversed.
gp_Dir orientedNormal(TopoDS_Face const& face, gp_Pln const& plane) {
  gp_Dir n = plane.Axis().Direction();
  // The two reversals can cancel: a left-handed plane under a reversed face ends up with its own
  // axis direction.
  if (!plane.Position().Direct()) n.Reverse();
  if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
  return n;
}

}  // namespace

// Starts from the normal the orientation gives, then steps kProbeDistance along it from point and
// asks the solid's classifier what is there. Finding material means the normal pointed inward, so
// it is turned round. The point should therefore lie inside the face. A curved face gives false
// and leaves out untouched.
bool outwardNormalAt(TopoDS_Face const& face, gp_Pnt const& point, double* out, SolidSense* sense) {
  // The false flag skips working out the face's parameter bounds, which are not needed for the
  // surface's type and plane.
  BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Plane) return false;
  gp_Dir n = orientedNormal(face, surface.Plane());
  // With no sense, or one not loaded, the orientation alone decides.
  if (sense != nullptr && sense->loaded) {
    try {
      if (BRepClass3d_SolidClassifier* classifier = sense->classifierOf(face)) {
        gp_Pnt probe(point.X() + kProbeDistance * n.X(), point.Y() + kProbeDistance * n.Y(),
                     point.Z() + kProbeDistance * n.Z());
        classifier->Perform(probe, 1e-7);
        // Only a clear IN turns the normal; a probe that lands on a boundary or cannot be placed
        // leaves it alone.
        if (classifier->State() == TopAbs_IN) n.Reverse();  // the probe went into the material
      }
    } catch (Standard_Failure const&) {
      // Keep the orientation-based normal.
    }
  }
  out[0] = n.X();
  out[1] = n.Y();
  out[2] = n.Z();
  return true;
}

namespace {

// Gives the area along with the centre, because one integration yields both and describeFace needs
// both.
gp_Pnt areaCentre(TopoDS_Face const& face, double* area = nullptr) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(face, props, Standard_False, Standard_False);
  if (area != nullptr) *area = props.Mass();
  return props.CentreOfMass();
}

bool insideFace(TopoDS_Face const& face, double u, double v) {
  BRepClass_FaceClassifier classifier(face, gp_Pnt2d(u, v), 1e-7);
  // A point on the outline is not inside, because a probe started there could graze the
  // neighbouring face.
  return classifier.State() == TopAbs_IN;
}

// Where to probe a flat face from: its area centre when that lies inside the face, the usual
// case. The centre of a ring, of the face around a boss or of an L-shape lies off the face, where
// a probe would land in other material or in empty space; there the face's parameter range is
// scanned along lines (the middle first) and the middle of the longest inside run is taken.
// `inside`, when given, tells whether the point is one found inside the face.
gp_Pnt probePointOf(TopoDS_Face const& face, gp_Pln const& plane, gp_Pnt const& centre, bool* inside = nullptr) {
  if (inside != nullptr) *inside = true;
  double u = 0, v = 0;
  // The classifier works in the face's own parameters, so the centre is first turned into u and v
  // on the plane.
  ElSLib::Parameters(plane, centre, u, v);
  if (insideFace(face, u, v)) return centre;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  constexpr int kSamples = 64;   // per line
  constexpr int kLevels = 5;     // lines at 1/2, then 1/4 and 3/4, ...: 31 in all
  constexpr int kEnough = 4;     // a run this long is far enough from the boundary
  int bestRun = 0;
  gp_Pnt2d best;
  // Each level halves the spacing of the lines, and k takes only odd values, because the even ones
  // were scanned at an earlier level.
  for (int level = 1; level <= kLevels; ++level) {
    int const parts = 1 << level;
    for (int k = 1; k < parts; k += 2) {
      double const lineV = v0 + (v1 - v0) * k / parts;
      int run = 0;
      // Goes one step past the last sample; that extra step counts as outside and so closes a run
      // that reaches the end of the line.
      for (int i = 0; i <= kSamples; ++i) {
        bool const in = i < kSamples && insideFace(face, u0 + (u1 - u0) * (i + 0.5) / kSamples, lineV);
        if (in) {
          ++run;
          continue;
        }
        if (run > bestRun) {
          bestRun = run;
          // For samples 10 to 14 inside, the run ends at i = 15 with a length of 5, and 15 - 1 - 2
          // = 12 is the middle one. On a square 64 wide with a hole from 16 to 48, the middle line
          // has two runs of 16; the first wins, sample 8 is picked, and u is 8.5 from the edge.
          int const middle = i - 1 - (run - 1) / 2;  // an inside sample, not a midpoint between two
          best.SetCoord(u0 + (u1 - u0) * (middle + 0.5) / kSamples, lineV);
        }
        run = 0;
      }
      // Tested only after the whole line, so the longest run on it is the one used. Most faces
      // stop here without scanning the finer levels.
      if (bestRun >= kEnough) return ElSLib::Value(best.X(), best.Y(), plane);
    }
  }
  // No run reached kEnough on any of the lines, so the longest one found has to do.
  if (bestRun > 0) return ElSLib::Value(best.X(), best.Y(), plane);
  if (inside != nullptr) *inside = false;
  return centre;  // a sliver too thin to sample: the centre is as good as any point
}

// outwardNormalOf with the face's area centre already known.
bool outwardNormalAround(TopoDS_Face const& face, gp_Pnt const& centre, double* out, SolidSense* sense) {
  BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Plane) return false;
  // The scan for an inside point costs many classifications, so it is made only when a loaded
  // sense will use the point.
  gp_Pnt const probe = sense != nullptr && sense->loaded ? probePointOf(face, surface.Plane(), centre) : centre;
  return outwardNormalAt(face, probe, out, sense);
}

// outwardNormalAround for face `index` of `value`, without the classifier where `proof` settles it.
bool outwardNormalSettled(Shape const& value, TopoDS_Face const& face, std::size_t index, gp_Pnt const& centre,
                          double* out) {
  OutwardProof const& proof = value.proof();
  // Without the proof this is the ordinary route through the classifier.
  if (!proof.holds()) return outwardNormalAround(face, centre, out, value.sense());
  BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Plane) return false;
  bool inside = false;
  gp_Pnt const probe = probePointOf(face, surface.Plane(), centre, &inside);
  gp_Dir const n = orientedNormal(face, surface.Plane());
  // The proof argues from a step that starts on the face, so a point not known to be inside cannot
  // use it. The same probe point is handed on, which saves scanning for it again.
  if (!inside || !proof.settles(face, index, probe, n)) return outwardNormalAt(face, probe, out, value.sense());
  out[0] = n.X();
  out[1] = n.Y();
  out[2] = n.Z();
  return true;
}

}  // namespace

// Gathers a box for each face and their union, then tries to prove that the orientations can be
// trusted. The order matters: facesOut reads the boxes and the hull, so they must be filled before
// it runs.
OutwardProof::OutwardProof(TopoDS_Shape const& shape, std::vector<TopoDS_Face> const& faces) : faces_(faces) {
  if (shape.IsNull() || faces.empty()) return;
  boxes_.resize(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    BRepBndLib::Add(faces[i], boxes_[i], Standard_False);
    hull_.Add(boxes_[i]);
  }
  // True when no edge lies outside a face and no vertex outside an edge. Only then does a hull
  // made of face boxes cover the whole shape.
  whole_ = !TopExp_Explorer(shape, TopAbs_EDGE, TopAbs_FACE).More() &&
           !TopExp_Explorer(shape, TopAbs_VERTEX, TopAbs_EDGE).More();
  holds_ = facesOut(shape);
}

// Offers the hull already built, so a caller can spare itself another boxing. On false, box is
// unchanged.
bool OutwardProof::boundingBox(Bnd_Box& box) const {
  if (!whole_ || hull_.IsVoid()) return false;
  box = hull_;
  return true;
}

// Shows that every face's orientation normal points out of the solid. In a closed, connected shell
// whose neighbours agree in orientation, the normals point either all outward or all inward, so a
// single face whose outer side is known settles the rest. Any doubt returns false, which costs
// only the slower classifier.
bool OutwardProof::facesOut(TopoDS_Shape const& shape) const {
  std::vector<TopoDS_Face> const& faces = faces_;
  // One solid of one shell, and no face outside it.
  TopExp_Explorer solids(shape, TopAbs_SOLID);
  if (!solids.More()) return false;
  TopoDS_Shape const solid = solids.Current();
  solids.Next();
  // The second search looks for faces that belong to no solid; those bound nothing, so they have
  // no outer side.
  if (solids.More() || TopExp_Explorer(shape, TopAbs_FACE, TopAbs_SOLID).More()) return false;
  int shells = 0;
  for (TopoDS_Iterator it(solid); it.More(); it.Next()) {
    // Refuses a solid that holds anything loose beside its shell; the count below refuses a second
    // shell, such as the wall of an inner void.
    if (it.Value().ShapeType() != TopAbs_SHELL) return false;
    ++shells;
  }
  if (shells != 1) return false;

  // Closed, consistently oriented and connected: every edge met once in each sense, each face
  // once, and all faces joined through their edges.
  TopTools_IndexedMapOfShape numbered;
  for (TopoDS_Face const& face : faces) numbered.Add(face);
  // Joins faces into groups: each entry points towards the representative of its group, and at
  // first each face is its own group.
  std::vector<int> parent(faces.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  auto root = [&parent](int i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
      // Skipping to the grandparent on the way up shortens the chain for later lookups.
      int const up = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
      parent[static_cast<std::size_t>(i)] = up;
      i = up;
    }
    return i;
  };
  std::vector<char> met(faces.size(), 0);
  TopTools_IndexedMapOfShape edges;
  struct Uses {
    int forward = 0;
    int reversed = 0;
    int face = 0;
  };
  std::vector<Uses> uses;
  for (TopExp_Explorer f(solid, TopAbs_FACE); f.More(); f.Next()) {
    // The map counts from 1 and answers 0 for a face it does not hold, so index is -1 for a face
    // missing from the list. Meeting a face twice is refused as well, since it would then have
    // material on both sides or on neither.
    int const index = numbered.FindIndex(f.Current()) - 1;
    if (index < 0 || met[static_cast<std::size_t>(index)] != 0) return false;
    met[static_cast<std::size_t>(index)] = 1;
    TopAbs_Orientation const sense = f.Current().Orientation();
    if (sense != TopAbs_FORWARD && sense != TopAbs_REVERSED) return false;
    for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
      TopoDS_Edge const& edge = TopoDS::Edge(e.Current());
      // A collapsed edge, as at the tip of a cone, belongs to one face alone and would fail the
      // count of uses.
      if (BRep_Tool::Degenerated(edge)) continue;
      TopAbs_Orientation const along = edge.Orientation();
      if (along != TopAbs_FORWARD && along != TopAbs_REVERSED) return false;
      auto const k = static_cast<std::size_t>(edges.Add(edge) - 1);
      // Add returns the old number for an edge already met, so k equals the size only for a new
      // one. The first face to use an edge is remembered, and later users are joined to it.
      if (k == uses.size()) uses.push_back(Uses{0, 0, index});
      // The walk combines the edge's orientation with the face's, so two neighbours that agree
      // pass along their common edge in opposite senses. A cylinder's seam is met twice by one
      // face, once in each sense, and passes too.
      ++(along == TopAbs_FORWARD ? uses[k].forward : uses[k].reversed);
      parent[static_cast<std::size_t>(root(index))] = root(uses[k].face);
    }
  }
  for (char m : met) {
    if (m == 0) return false;
  }
  for (Uses const& u : uses) {
    // An open box without its lid fails here, because its four rim edges are used once. Neighbours
    // that disagree give two uses in one sense, and an edge shared by more than two faces gives
    // too many.
    if (u.forward != 1 || u.reversed != 1) return false;
  }
  int const first = root(0);
  for (std::size_t i = 1; i < faces.size(); ++i) {
    if (root(static_cast<int>(i)) != first) return false;
  }

  if (hull_.IsVoid()) return false;
  double lo[3], hi[3];
  hull_.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);

  // The witness: a face square to an axis with the whole shape within half a probe of its outer
  // side. Material lies behind it (a solid thinner than that over its own face is none the
  // kernel makes), so its orientation normal must point away from the shape. That normal is the
  // surface normal whatever the plane's handedness: an inside-out solid fails here.
  for (std::size_t i = 0; i < faces.size(); ++i) {
    BRepAdaptor_Surface surface(faces[i], Standard_False);
    if (surface.GetType() != GeomAbs_Plane) continue;
    gp_Dir const n = orientedNormal(faces[i], surface.Plane());
    double const coords[3] = {n.X(), n.Y(), n.Z()};
    double flo[3], fhi[3];
    boxes_[i].Get(flo[0], flo[1], flo[2], fhi[0], fhi[1], fhi[2]);
    for (int k = 0; k < 3; ++k) {
      // The boxes are measured along the world's axes, so only a face square to one of them can be
      // compared with the hull.
      if (std::abs(coords[k]) < 1 - 1e-12) continue;
      bool const top = hi[k] < flo[k] + 0.5 * kProbeDistance;
      bool const bottom = lo[k] > fhi[k] - 0.5 * kProbeDistance;
      if (top == bottom) continue;  // inside the span, or a flat shape
      // For a cube from 0 to 10, the face at z = 10 has nothing above it, so top is true and a
      // normal of +z returns true; if that normal is -z, the solid is inside out and the answer is
      // false. The first face that can decide does so for all, because their orientations were
      // shown to agree.
      return top == (coords[k] > 0);
    }
  }
  // No face could serve as witness, as on a box turned away from all the axes; the classifier is
  // used instead.
  return false;
}

// Settles one face when the step out from point meets no other face's box, for then the probe
// cannot have entered material elsewhere. Boxes may overlap where the faces themselves do not
// touch; that gives a false, which only sends the caller to the classifier.
bool OutwardProof::settles(TopoDS_Face const& face, std::size_t index, gp_Pnt const& point,
                           gp_Dir const& normal) const {
  // IsEqual compares the orientation too, so a face turned round since the proof was made is not
  // settled by it.
  if (!holds_ || index >= faces_.size() || !faces_[index].IsEqual(face)) return false;
  Bnd_Box path;
  path.Add(point);
  path.Add(point.Translated(kProbeDistance * gp_Vec(normal)));
  // Widened slightly, so that a face the step only grazes still counts as met.
  path.Enlarge(Precision::Confusion());
  for (std::size_t j = 0; j < boxes_.size(); ++j) {
    // The face's own box is left out, because the step starts on it and would always touch it.
    if (j != index && !boxes_[j].IsOut(path)) return false;
  }
  return true;
}

bool outwardNormalOf(TopoDS_Face const& face, double* out, SolidSense* sense) {
  BRepAdaptor_Surface surface(face, Standard_False);
  // Tested before areaCentre, to spare a curved face an integration whose result could not be
  // used.
  if (surface.GetType() != GeomAbs_Plane) return false;
  return outwardNormalAround(face, areaCentre(face), out, sense);
}

// Works out each face's normal once and then answers from the cache, which needs an entry for each
// face in faces. State 0 is not asked yet, 1 is a known normal and 2 is a face without one. A face
// the directory does not hold is worked out each time and not stored.
bool FaceDirectory::outwardOf(TopoDS_Face const& face, double* normal) {
  int index = faces.FindIndex(face);
  if (index <= 0) return outwardNormalOf(face, normal, shape->sense());
  CachedNormal& entry = normalCache[static_cast<std::size_t>(index - 1)];
  if (entry.state == 2) return false;
  int orientation = static_cast<int>(face.Orientation());
  // The lookup ignores orientation, so the same entry serves a face and its reverse; a change of
  // orientation makes the normal be worked out again. State 2 needs no such check, since a curved
  // face stays curved either way.
  if (entry.state == 0 || entry.orientation != orientation) {
    entry.orientation = orientation;
    BRepAdaptor_Surface surface(face, Standard_False);
    bool const known = surface.GetType() == GeomAbs_Plane &&
                       outwardNormalSettled(*shape, face, static_cast<std::size_t>(index - 1), areaCentre(face),
                                            entry.normal);
    entry.state = known ? 1 : 2;
    if (entry.state == 2) return false;
  }
  normal[0] = entry.normal[0];
  normal[1] = entry.normal[1];
  normal[2] = entry.normal[2];
  return true;
}

// Returns x, y, z triples in one flat list, in the order of the curve's parameter: 6 numbers for a
// straight edge, whose two ends describe it fully, and more for a curved one.
std::vector<double> polylineOf(BRepAdaptor_Curve& curve) {
  std::vector<double> out;
  auto append = [&out](gp_Pnt const& p) {
    out.push_back(p.X());
    out.push_back(p.Y());
    out.push_back(p.Z());
  };
  double first = curve.FirstParameter();
  double last = curve.LastParameter();
  if (curve.GetType() == GeomAbs_Line) {
    append(curve.Value(first));
    append(curve.Value(last));
    return out;
  }
  // 0.02 is the deflection, the gap allowed between the curve and the chords drawn for it, so
  // tighter bends get more points.
  GCPnts_QuasiUniformDeflection sampler(curve, 0.02, first, last, GeomAbs_C1);
  if (sampler.IsDone() && sampler.NbPoints() > 1) {
    out.reserve(static_cast<std::size_t>(sampler.NbPoints()) * 3);
    for (int i = 1; i <= sampler.NbPoints(); ++i) append(sampler.Value(i));
    return out;
  }
  // When the sampler fails, start, middle and end still give a rough picture of the curve rather
  // than nothing.
  append(curve.Value(first));
  append(curve.Value(0.5 * (first + last)));
  append(curve.Value(last));
  return out;
}

}  // namespace detail

namespace {

using namespace detail;

Error noShape() { return Error{ErrorCode::LostReference, "no shape to ask", -1}; }

void put3(double* out, gp_XYZ const& p) {
  out[0] = p.X();
  out[1] = p.Y();
  out[2] = p.Z();
}

// Face `index` of the numbering. `directory` given: the name comes from it rather than from a
// search of the names.
FaceInfo describeFace(Shape const& value, TopoDS_Face const& face, std::size_t index, FaceDirectory const* directory) {
  FaceInfo info;
  double area = 0;
  gp_Pnt centre = areaCentre(face, &area);
  BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() == GeomAbs_Plane) {
    info.planar = true;
    put3(info.origin, surface.Plane().Location().XYZ());
    double n[3] = {0, 0, 0};
    // Copied only on success, so a failure leaves info.normal at its default.
    if (outwardNormalSettled(value, face, index, centre, n)) std::copy(n, n + 3, info.normal);
  }
  info.area = area;
  put3(info.centroid, centre.XYZ());
  if (directory != nullptr) {
    info.identity = directory->nameOf(face);
  } else {
    // A search through all the names is fine for one face; faceList passes a directory so that it
    // is not repeated for each face. A face with no name keeps the default identity.
    for (auto const& named : value.names) {
      if (named.face.IsSame(face)) {
        info.identity = named.identity;
        break;
      }
    }
  }
  return info;
}

// Needs the ancestors and the directory of the same shape as the edge. With normals false the
// neighbouring faces are not looked at and normalsKnown keeps its default; all else is filled in
// as usual.
EdgeInfo describeEdge(FaceDirectory& directory, TopTools_IndexedDataMapOfShapeListOfShape const& ancestors,
                      TopoDS_Edge const& edge, bool normals = true) {
  EdgeInfo info;
  info.identity = edgeNameOf(directory, ancestors, edge);
  int index = normals ? ancestors.FindIndex(edge) : 0;
  if (index > 0) {
    TopTools_ListOfShape const& faces = ancestors.FindFromIndex(index);
    // Only an edge between exactly two faces has a pair of normals; a sheet's border has one face,
    // and an edge where several sheets meet has more.
    if (faces.Extent() == 2) {
      TopoDS_Face first = TopoDS::Face(faces.First());
      TopoDS_Face second = TopoDS::Face(faces.Last());
      // Sorting the two faces by name keeps A and B the same whichever order the kernel lists them
      // in. Equal names keep the kernel's order.
      bool swap = directory.nameOf(second) < directory.nameOf(first);
      TopoDS_Face const& faceA = swap ? second : first;
      TopoDS_Face const& faceB = swap ? first : second;
      bool knownA = directory.outwardOf(faceA, info.normalA);
      bool knownB = directory.outwardOf(faceB, info.normalB);
      // One of the normals may have been written even when this is false, so it must be tested
      // before either is used.
      info.normalsKnown = knownA && knownB;
    }
  }
  GProp_GProps props;
  BRepGProp::LinearProperties(edge, props, Standard_False, Standard_False);
  info.length = props.Mass();
  BRepAdaptor_Curve curve(edge);
  info.straight = curve.GetType() == GeomAbs_Line;
  // The middle of the parameter range, which on a curve of uneven speed is not exactly half way
  // along its length.
  put3(info.midpoint, curve.Value((curve.FirstParameter() + curve.LastParameter()) * 0.5).XYZ());
  info.polyline = polylineOf(curve);
  return info;
}

// Walks the whole shape, so callers build it once and pass it to every edge they describe.
TopTools_IndexedDataMapOfShapeListOfShape edgeFaces(TopoDS_Shape const& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape map;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, map);
  return map;
}

}  // namespace

// Counts the same list the other functions index, so valid face numbers run from 0 to this count
// less one.
Result<unsigned int> faceCount(ShapePtr const& shape) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not enumerate faces",
                     [&]() -> Result<unsigned int> { return static_cast<unsigned int>(facesOf(shape->shape).size()); });
}

Result<unsigned int> edgeCount(ShapePtr const& shape) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not enumerate edges",
                     [&]() -> Result<unsigned int> { return static_cast<unsigned int>(edgesOf(shape->shape).size()); });
}

Result<FaceInfo> faceAt(ShapePtr const& shape, unsigned int face) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not describe that face", [&]() -> Result<FaceInfo> {
    std::vector<TopoDS_Face> faces = facesOf(shape->shape);
    if (face >= faces.size()) return Error{ErrorCode::NotFound, "no such face", -1};
    return describeFace(*shape, faces[face], face, nullptr);
  });
}

Result<std::vector<FaceInfo>> faceList(ShapePtr const& shape) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not enumerate faces", [&]() -> Result<std::vector<FaceInfo>> {
    std::vector<TopoDS_Face> faces = facesOf(shape->shape);
    FaceDirectory directory(*shape);
    std::vector<FaceInfo> out;
    out.reserve(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) out.push_back(describeFace(*shape, faces[i], i, &directory));
    return out;
  });
}

// Finds flat faces whose normal lies along direction or against it; on a box with direction
// (0,0,1), both top and bottom are returned, and found.normal tells them apart. The caller must
// give three doubles of unit length, or cosine does not mean a cosine.
Result<std::vector<FacingFace>> planarFacesAlong(ShapePtr const& shape, double const* direction, double cosine) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not enumerate faces", [&]() -> Result<std::vector<FacingFace>> {
    std::vector<TopoDS_Face> faces = facesOf(shape->shape);
    std::vector<FacingFace> out;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      TopoDS_Face const& face = faces[i];
      BRepAdaptor_Surface surface(face, Standard_False);
      if (surface.GetType() != GeomAbs_Plane) continue;
      // The outward normal is this direction or its reverse, exactly: the probe only picks the sign.
      gp_Dir const n = orientedNormal(face, surface.Plane());
      double const along = n.X() * direction[0] + n.Y() * direction[1] + n.Z() * direction[2];
      // Filters on the unsigned value before the sign is settled, so that the costly part runs
      // only for faces that will be kept.
      if (std::abs(along) < cosine) continue;
      FacingFace found;
      found.face = static_cast<unsigned int>(i);
      if (!outwardNormalSettled(*shape, face, i, areaCentre(face), found.normal)) continue;
      out.push_back(found);
    }
    return out;
  });
}

// Builds the edge map and the directory of the whole shape to describe one edge, so edgeList is
// the better choice for many.
Result<EdgeInfo> edgeAt(ShapePtr const& shape, unsigned int edge) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not describe that edge", [&]() -> Result<EdgeInfo> {
    std::vector<TopoDS_Edge> edges = edgesOf(shape->shape);
    if (edge >= edges.size()) return Error{ErrorCode::NotFound, "no such edge", -1};
    auto ancestors = edgeFaces(shape->shape);
    FaceDirectory directory(*shape);
    return describeEdge(directory, ancestors, edges[edge]);
  });
}

namespace {

// One directory serves all the edges, so a face's normal is worked out for the first of its edges
// and reused for the others.
Result<std::vector<EdgeInfo>> listEdges(ShapePtr const& shape, bool normals) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not enumerate edges", [&]() -> Result<std::vector<EdgeInfo>> {
    std::vector<TopoDS_Edge> edges = edgesOf(shape->shape);
    auto ancestors = edgeFaces(shape->shape);
    FaceDirectory directory(*shape);
    std::vector<EdgeInfo> out;
    out.reserve(edges.size());
    for (auto const& edge : edges) out.push_back(describeEdge(directory, ancestors, edge, normals));
    return out;
  });
}

}  // namespace

Result<std::vector<EdgeInfo>> edgeList(ShapePtr const& shape) { return listEdges(shape, true); }

Result<std::vector<EdgeInfo>> edgeListWithoutNormals(ShapePtr const& shape) { return listEdges(shape, false); }

// Builds a frame from the outward normal, the plane's own x axis as u, and v as their cross
// product. The origin is the face's area centre, which for a ring lies in the hole, but still on
// the plane.
Result<Frame> planarFaceFrame(ShapePtr const& shape, unsigned int face) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not describe that face", [&]() -> Result<Frame> {
    std::vector<TopoDS_Face> faces = facesOf(shape->shape);
    if (face >= faces.size()) return Error{ErrorCode::NotFound, "no such face", -1};
    TopoDS_Face const& f = faces[face];
    BRepAdaptor_Surface surface(f, Standard_False);
    if (surface.GetType() != GeomAbs_Plane) {
      return Error{ErrorCode::InvalidArgument, "that face is curved, so it carries no plane", -1};
    }
    Frame frame;
    double n[3] = {0, 0, 0};
    gp_Pnt const centre = areaCentre(f);
    if (!outwardNormalSettled(*shape, f, face, centre, n)) return kernelError("the kernel could not describe that face");
    std::copy(n, n + 3, frame.normal);
    put3(frame.origin, centre.XYZ());
    gp_Dir u = surface.Plane().XAxis().Direction();
    frame.u[0] = u.X();
    frame.u[1] = u.Y();
    frame.u[2] = u.Z();
    // v is n cross u, which keeps u, v and n right-handed whichever way the normal was turned:
    // with u = (1,0,0), a normal of (0,0,1) gives v = (0,1,0) and one of (0,0,-1) gives (0,-1,0).
    // The plane's own y axis would not follow that turn.
    frame.v[0] = n[1] * frame.u[2] - n[2] * frame.u[1];
    frame.v[1] = n[2] * frame.u[0] - n[0] * frame.u[2];
    frame.v[2] = n[0] * frame.u[1] - n[1] * frame.u[0];
    return frame;
  });
}

// Entry i names face i of the numbering. Areas and normals are not worked out, which makes this
// much lighter than faceList when only names are wanted.
Result<std::vector<FaceIdentity>> faceNameList(ShapePtr const& shape) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not enumerate faces", [&]() -> Result<std::vector<FaceIdentity>> {
    std::vector<TopoDS_Face> faces = facesOf(shape->shape);
    FaceDirectory directory(*shape);
    std::vector<FaceIdentity> out;
    out.reserve(faces.size());
    for (auto const& face : faces) out.push_back(directory.nameOf(face));
    return out;
  });
}

// Entry i names edge i, without measuring or sampling it. The names come from edgeNameOf, as in
// describeEdge, so they match those in edgeList.
Result<std::vector<EdgeIdentity>> edgeNameList(ShapePtr const& shape) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not enumerate edges", [&]() -> Result<std::vector<EdgeIdentity>> {
    std::vector<TopoDS_Edge> edges = edgesOf(shape->shape);
    auto ancestors = edgeFaces(shape->shape);
    FaceDirectory directory(*shape);
    std::vector<EdgeIdentity> out;
    out.reserve(edges.size());
    for (auto const& edge : edges) out.push_back(edgeNameOf(directory, ancestors, edge));
    return out;
  });
}

}  // namespace dulko::geom
