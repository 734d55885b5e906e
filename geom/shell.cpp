// Shell: per-lump thick solids with acceptance tests, and the naming of the inner walls.
#include "geom/shell.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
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

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "geom/flat_pieces.h"
#include "geom/occt_shape.h"
#include "geom/occt_sweep.h"

namespace dulko::geom {
namespace detail {

constexpr char const* kShellKernel = "the kernel could not hollow that body at that thickness";
constexpr char const* kShellNothingLeft = "that thickness leaves nothing of the body";

// One lump's hollowing, with the tests that keep a bad kernel result from passing as a shell.
// The builder stays with the caller, whose naming reads its history.
Result<TopoDS_Shape> hollowSolid(BRepOffsetAPI_MakeThickSolid& builder, TopoDS_Shape const& solid,
                                 TopTools_ListOfShape const& closing, std::size_t faceCount, double thickness) {
  double const v0 = volumeOf(solid);
  builder.MakeThickSolidByJoin(solid, closing, -thickness, 1e-7, BRepOffset_Skin, Standard_False, Standard_False,
                               GeomAbs_Arc, Standard_False, Message_ProgressRange());
  builder.Build();
  if (!builder.IsDone()) return kernelError(kShellKernel);
  TopoDS_Shape const result = builder.Shape();
  if (result.IsNull()) return kernelError(kShellKernel);
  if (!hasSolid(result)) return kernelError(kShellNothingLeft);
  if (result.IsSame(solid)) return kernelError(kShellKernel);
  if (facesOf(result).size() <= faceCount) {
    return kernelError(
        "the kernel hollowed nothing there — it cannot open a face that its neighbours round into tangentially");
  }
  double const v1 = volumeOf(result);
  if (!(v1 > 1e-9 * v0 && v1 < v0)) return kernelError(kShellNothingLeft);
  BRepCheck_Analyzer check(result, Standard_True, Standard_False);
  if (!check.IsValid()) return kernelError(kShellKernel);
  return result;
}

}  // namespace detail

namespace {

using detail::kShellKernel;
using detail::Whole;

// One separate solid of the body and the faces to open on it.
struct Lump {
  TopoDS_Shape solid;
  std::vector<TopoDS_Face> faces;      // face-numbering order of the lump
  std::vector<std::uint32_t> picked;   // positions in `faces`, in matching order
  // Members go in reverse order: the vectors, then the shape.
};

constexpr char const* kShellMerge =
    "the kernel could not make the coplanar pieces of that body's flat faces one face each, and it cannot hollow "
    "them in pieces: draw each such face in one profile";
constexpr char const* kShellNotThickness =
    "the kernel could not hollow that body with those faces open, neither at that thickness nor at a thinner one: "
    "open other faces";

int positionIn(std::vector<TopoDS_Face> const& faces, TopoDS_Shape const& face) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (faces[i].IsSame(face)) return static_cast<int>(i);
  }
  return -1;
}

// "face 3", "faces 3 and 5", "faces 3, 5 and 8".
std::string faceList(std::vector<std::uint32_t> const& numbers) {
  std::string out = numbers.size() == 1 ? "face " : "faces ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += i + 1 == numbers.size() ? " and " : ", ";
    out += std::to_string(numbers[i]);
  }
  return out;
}

// The lump's copy `worked` (faces `pieces`, numbered as the lump's `faces`) with its flat faces
// whole. `picked` are positions in `pieces`; `all` are the body's faces, whose numbers a refusal
// gives. A flat face opens whole, so its pieces are opened all or none.
Result<Whole> wholeFaces(TopoDS_Shape const& worked, std::vector<TopoDS_Face> const& pieces,
                         std::vector<std::uint32_t> const& picked, std::vector<TopoDS_Face> const& faces,
                         std::vector<TopoDS_Face> const& all) {
  auto groups = detail::flatPieces(worked, pieces, kShellKernel);
  if (!groups) return *groups.error;
  std::vector<std::size_t> const& root = groups->root;
  std::vector<char> const every(pieces.size(), 1);
  std::vector<std::size_t> size(pieces.size(), 0), opened(pieces.size(), 0);
  for (std::size_t i = 0; i < pieces.size(); ++i) ++size[root[i]];
  for (std::uint32_t at : picked) ++opened[root[at]];
  for (std::size_t r = 0; r < pieces.size(); ++r) {
    if (opened[r] == 0 || opened[r] == size[r]) continue;
    std::vector<std::uint32_t> group;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (root[i] == r) group.push_back(static_cast<std::uint32_t>(positionIn(all, faces[i])));
    }
    return makeError(ErrorCode::InvalidArgument,
                     faceList(group) + " are pieces of one flat face, and only some of them were picked: a shell "
                                       "opens a flat face whole, so pick all of them or none");
  }
  return detail::makeWhole(worked, pieces, *groups, every, kShellMerge);
}

// Where a face lies, for ordering faces the history does not tell apart: its area centre, then
// its area. Coordinates closer than kSameSpot count as equal, so that a last-digit difference in
// one coordinate cannot decide over a real difference in the next.
struct Spot {
  double at[4] = {0, 0, 0, 0};
};
constexpr double kSameSpot = 1e-6;

Spot spotOf(TopoDS_Shape const& face) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(face, props, Standard_False, Standard_False);
  gp_Pnt const c = props.CentreOfMass();
  return Spot{{c.X(), c.Y(), c.Z(), props.Mass()}};
}

bool before(Spot const& a, Spot const& b) {
  for (int k = 0; k < 4; ++k) {
    if (std::abs(a.at[k] - b.at[k]) > kSameSpot) return a.at[k] < b.at[k];
  }
  return false;
}

// The kernel gives a hollowed solid's faces in an order that follows the addresses of its
// working records (its maps are keyed by them, so the order changes from one process to the
// next and with the timing of other threads' allocations). The faces are put in a fixed order
// instead, from the history: first what each input face became (itself, or what it was changed
// into), in the input's order; then the walls each input face gave rise to, in the same order;
// then the faces each input edge gave rise to (the rounds of an arc join), in the input's edge
// order; then those of each input vertex; then anything else. Faces of the same standing are
// ordered by where they lie. Shells keep their own faces and flags, and go in the order of their
// first faces.
TopoDS_Shape inInputOrder(TopoDS_Shape const& result, Whole const& whole, BRepOffsetAPI_MakeThickSolid& history) {
  std::vector<TopoDS_Face> const& input = whole.faces;
  if (result.ShapeType() != TopAbs_SOLID) return result;
  std::vector<TopoDS_Face> const made = detail::facesOf(result);
  TopTools_IndexedMapOfShape index;  // made face -> its position, same face and location
  for (TopoDS_Face const& face : made) index.Add(face);
  std::size_t const unplaced = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> rank(made.size(), unplaced);
  auto place = [&](TopoDS_Shape const& face, std::size_t at) {
    int const i = index.FindIndex(face);
    if (i > 0 && at < rank[static_cast<std::size_t>(i - 1)]) rank[static_cast<std::size_t>(i - 1)] = at;
  };
  std::size_t next = 0;
  for (std::size_t i = 0; i < input.size(); ++i, ++next) {
    place(input[i], next);
    for (TopTools_ListOfShape::Iterator it(history.Modified(input[i])); it.More(); it.Next()) place(it.Value(), next);
  }
  for (std::size_t i = 0; i < input.size(); ++i, ++next) {
    for (TopTools_ListOfShape::Iterator it(history.Generated(input[i])); it.More(); it.Next()) place(it.Value(), next);
  }
  for (TopoDS_Edge const& edge : whole.edges) {
    for (TopTools_ListOfShape::Iterator it(history.Generated(edge)); it.More(); it.Next()) place(it.Value(), next);
    ++next;
  }
  for (TopoDS_Shape const& vertex : whole.vertices) {
    for (TopTools_ListOfShape::Iterator it(history.Generated(vertex)); it.More(); it.Next()) place(it.Value(), next);
    ++next;
  }
  std::vector<Spot> spots(made.size());
  for (std::size_t i = 0; i < made.size(); ++i) spots[i] = spotOf(made[i]);
  auto precedes = [&](std::size_t a, std::size_t b) {
    if (rank[a] != rank[b]) return rank[a] < rank[b];
    return before(spots[a], spots[b]);
  };
  auto positionOf = [&](TopoDS_Shape const& face) { return static_cast<std::size_t>(index.FindIndex(face) - 1); };

  BRep_Builder builder;
  struct Rebuilt {
    TopoDS_Shape shape;
    std::size_t first = 0;  // its first face's position in `made`; none for a part not a shell
    bool shell = false;
  };
  std::vector<Rebuilt> parts;
  for (TopoDS_Iterator it(result, Standard_False, Standard_False); it.More(); it.Next()) {
    TopoDS_Shape const& part = it.Value();
    if (part.ShapeType() != TopAbs_SHELL) {
      parts.push_back(Rebuilt{part, 0, false});
      continue;
    }
    std::vector<std::size_t> faces;
    std::vector<TopoDS_Shape> members;
    for (TopoDS_Iterator f(part, Standard_False, Standard_False); f.More(); f.Next()) {
      members.push_back(f.Value());
      faces.push_back(positionOf(f.Value()));
    }
    std::vector<std::size_t> order(members.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      // A member that is not a face of the result (none is expected) keeps to the end.
      bool const aKnown = faces[a] < made.size(), bKnown = faces[b] < made.size();
      if (aKnown != bKnown) return aKnown;
      return aKnown && precedes(faces[a], faces[b]);
    });
    TopoDS_Shell out;
    builder.MakeShell(out);
    for (std::size_t k : order) builder.Add(out, members[k]);
    out.Closed(part.Closed());
    out.Orientation(part.Orientation());
    out.Location(part.Location());
    std::size_t const first = order.empty() ? made.size() : faces[order.front()];
    parts.push_back(Rebuilt{out, first, true});
  }
  std::stable_sort(parts.begin(), parts.end(), [&](Rebuilt const& a, Rebuilt const& b) {
    if (!a.shell || !b.shell) return a.shell && !b.shell;
    bool const aKnown = a.first < made.size(), bKnown = b.first < made.size();
    if (aKnown != bKnown) return aKnown;
    return aKnown && precedes(a.first, b.first);
  });
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  for (Rebuilt const& part : parts) builder.Add(solid, part.shape);
  solid.Closed(result.Closed());
  solid.Orientation(result.Orientation());
  solid.Location(result.Location());
  return solid;
}

}  // namespace

Result<ShapePtr> shell(ShapePtr const& body, std::uint32_t const* faces, std::size_t count, double thickness,
                       std::uint64_t maker) {
  if (!body) return makeError(ErrorCode::LostReference, "nothing to hollow");
  if (faces == nullptr || count == 0) return makeError(ErrorCode::InvalidArgument, "no faces to open");
  // An infinite wall is as unusable as a non-positive one and never reaches the kernel.
  if (!(thickness > 0) || !std::isfinite(thickness)) {
    return makeError(ErrorCode::InvalidArgument, "a wall thickness is a positive length");
  }
  return detail::kernelGuard(kShellKernel, [&]() -> Result<ShapePtr> {
    std::vector<TopoDS_Face> const all = detail::facesOf(body->shape);
    std::vector<TopoDS_Face> open;
    for (std::size_t i = 0; i < count; ++i) {
      if (faces[i] >= all.size()) return makeError(ErrorCode::NotFound, "no such face");
      TopoDS_Face const& face = all[faces[i]];
      if (positionIn(open, face) < 0) open.push_back(face);
    }

    std::vector<Lump> lumps;
    for (TopExp_Explorer it(body->shape, TopAbs_SOLID); it.More(); it.Next()) {
      bool seen = false;
      for (auto const& lump : lumps) seen = seen || lump.solid.IsSame(it.Current());
      if (!seen) lumps.emplace_back().solid = it.Current();
    }
    if (lumps.size() < 2) {
      lumps.clear();
      lumps.emplace_back().solid = body->shape;
    }
    for (auto& lump : lumps) lump.faces = detail::facesOf(lump.solid);

    for (auto const& face : open) {
      bool placed = false;
      for (auto& lump : lumps) {
        int const at = positionIn(lump.faces, face);
        if (at < 0) continue;
        lump.picked.push_back(static_cast<std::uint32_t>(at));
        placed = true;
        break;
      }
      if (!placed) return makeError(ErrorCode::NotFound, "no such face");
    }
    for (auto const& lump : lumps) {
      if (!lump.picked.empty() && lump.picked.size() == lump.faces.size()) {
        return makeError(ErrorCode::InvalidArgument, "a shell has to leave at least one face standing");
      }
    }

    std::vector<std::unique_ptr<BRepOffsetAPI_MakeThickSolid>> builders(lumps.size());
    std::vector<Whole> wholes(lumps.size());
    std::vector<TopoDS_Shape> results(lumps.size());
    for (std::size_t i = 0; i < lumps.size(); ++i) {
      Lump& lump = lumps[i];
      if (lump.picked.empty()) {
        results[i] = lump.solid;
        continue;
      }
      // The offset raises the tolerances of the solid it is given, and this one is shared with
      // the body and every state before it: it works on a copy. The copy has the same structure,
      // so its faces come in the same numbering.
      BRepBuilderAPI_Copy copy(lump.solid, Standard_True, Standard_False);
      TopoDS_Shape const worked = copy.Shape();
      std::vector<TopoDS_Face> const pieces = detail::facesOf(worked);
      if (pieces.size() != lump.faces.size()) return detail::kernelError(kShellKernel);
      auto made = wholeFaces(worked, pieces, lump.picked, lump.faces, all);
      if (!made) return *made.error;
      Whole& whole = wholes[i] = std::move(*made);
      TopTools_ListOfShape closing;
      TopTools_MapOfShape closed;
      for (std::uint32_t at : lump.picked) {
        if (closed.Add(whole.of[at])) closing.Append(whole.of[at]);
      }
      builders[i] = std::make_unique<BRepOffsetAPI_MakeThickSolid>();
      auto hollowed = detail::hollowSolid(*builders[i], whole.solid, closing, whole.faces.size(), thickness);
      if (!hollowed && hollowed.error->message == kShellKernel) {
        // Whether the thickness is to blame: a much thinner wall that fails too says it is not.
        // Asked of every body alike, so that a joined body and its one-piece twin fail in the
        // same words.
        BRepOffsetAPI_MakeThickSolid thinner;
        if (!detail::hollowSolid(thinner, whole.solid, closing, whole.faces.size(), thickness / 16)) {
          return detail::kernelError(kShellNotThickness);
        }
      }
      if (!hollowed) return *hollowed.error;
      results[i] = inInputOrder(*hollowed, whole, *builders[i]);
    }

    Shape made;
    if (results.size() == 1) {
      made.shape = results[0];
    } else {
      TopoDS_Compound compound;
      BRep_Builder builder;
      builder.MakeCompound(compound);
      for (auto const& result : results) builder.Add(compound, result);
      made.shape = compound;
    }

    TopTools_MapOfShape finalFaces;
    for (TopExp_Explorer it(made.shape, TopAbs_FACE); it.More(); it.Next()) finalFaces.Add(it.Current());

    for (std::size_t i = 0; i < lumps.size(); ++i) {
      Lump const& lump = lumps[i];
      // The input's names that fall on this lump, in the input's order, on the faces the kernel
      // worked on.
      std::vector<TopoDS_Face> const& worked = builders[i] ? wholes[i].of : lump.faces;
      Shape own;
      std::vector<bool> opened;
      for (auto const& named : body->names) {
        int const at = positionIn(lump.faces, named.face);
        if (at < 0) continue;
        own.names.push_back(NamedFace{worked[static_cast<std::size_t>(at)], named.identity});
        opened.push_back(positionIn(open, named.face) >= 0);
      }
      if (!builders[i]) {
        for (auto const& named : own.names) detail::pushName(made.names, named.face, named.identity);
        continue;
      }
      BRepOffsetAPI_MakeThickSolid& history = *builders[i];
      // The kernel reports an opened face as modified into the rim it leaves, not as deleted;
      // its name must go with it, so it is not offered to the history.
      Shape kept;
      for (std::size_t k = 0; k < own.names.size(); ++k) {
        if (!opened[k]) kept.names.push_back(own.names[k]);
      }
      detail::propagateNames(history, kept, made.shape, made.names);
      if (maker == 0) continue;
      for (auto const& named : kept.names) {
        FaceIdentity const& id = named.identity;
        if (id.maker == 0 || id.role == FaceRole::none || !id.steps.empty()) continue;
        FaceIdentity inner = id;
        inner.steps.push_back(NameStep{NameStepKind::shell, maker, 0, 0});
        TopTools_ListOfShape const& generated = history.Generated(named.face);
        for (TopTools_ListOfShape::Iterator it(generated); it.More(); it.Next()) {
          if (finalFaces.Contains(it.Value())) detail::pushName(made.names, it.Value(), inner);
        }
      }
    }
    return detail::makeShapePtr(std::move(made));
  });
}

}  // namespace dulko::geom
