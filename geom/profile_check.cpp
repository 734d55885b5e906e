// Whether a profile face makes a valid solid: the kernel's analyzer, run on groups of loops
// that can meet rather than on the whole face at once.
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <vector>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "geom/occt_shape.h"

namespace dulko::geom::detail {
namespace {

// Loops per analysed part of a face besides the outer one. The analyzer classifies every loop of
// a face against every other, so a part costs the square of its loops; the outer loop is analysed
// again in every part, so parts of one loop would pay for it once per hole.
constexpr std::size_t kLoopsPerPart = 8;

// A loop's box in the face's parameters, widened so that loops the analyzer could find touching
// (within their tolerances) always overlap.
struct LoopBox {
  double lo[2];
  double hi[2];
  bool overlaps(LoopBox const& o) const {
    return lo[0] <= o.hi[0] && o.lo[0] <= hi[0] && lo[1] <= o.hi[1] && o.lo[1] <= hi[1];
  }
  bool holds(LoopBox const& o) const {
    return lo[0] <= o.lo[0] && lo[1] <= o.lo[1] && o.hi[0] <= hi[0] && o.hi[1] <= hi[1];
  }
};

// Union-find over loop indices; the smaller index stays the root, so groups come out the same
// in every run.
struct Groups {
  std::vector<std::size_t> parent;
  explicit Groups(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t{0}); }
  std::size_t root(std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void join(std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

// Joins every two loops (but `skip`) whose boxes overlap: boxes sorted along one side of `all`,
// the box of every loop, and swept, so only loops that share a stretch of that side are compared.
// The side is the one along which the loops overlap least (a column of holes is swept down the
// column).
void joinOverlapping(std::vector<LoopBox> const& boxes, std::size_t skip, LoopBox const& all, Groups& groups) {
  double crowding[2] = {0, 0};
  for (int axis = 0; axis < 2; ++axis) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (i != skip) crowding[axis] += boxes[i].hi[axis] - boxes[i].lo[axis];
    }
    crowding[axis] /= all.hi[axis] - all.lo[axis];
  }
  int const axis = crowding[1] < crowding[0] ? 1 : 0;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (i != skip) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (boxes[a].lo[axis] != boxes[b].lo[axis]) return boxes[a].lo[axis] < boxes[b].lo[axis];
    return a < b;
  });
  std::vector<std::size_t> open;  // loops whose stretch reaches past the current start
  for (std::size_t i : order) {
    double const start = boxes[i].lo[axis];
    open.erase(std::remove_if(open.begin(), open.end(), [&](std::size_t j) { return boxes[j].hi[axis] < start; }),
               open.end());
    for (std::size_t j : open) {
      if (boxes[i].overlaps(boxes[j])) groups.join(i, j);
    }
    open.push_back(i);
  }
}

// What the analyzer finds on a face: nothing, a loop crossing itself, or something else wrong.
enum class Finding { none, crossing, other };

Finding analyse(TopoDS_Shape const& face) {
  // Geometric checks on, serial: the host may already be running this on several threads.
  BRepCheck_Analyzer check(face, Standard_True, Standard_False);
  if (check.IsValid()) return Finding::none;
  for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
    Handle(BRepCheck_Result) const& wire = check.Result(wires.Current());
    if (wire.IsNull()) continue;
    for (BRepCheck_ListOfStatus::Iterator it(wire->StatusOnShape(face)); it.More(); it.Next()) {
      if (it.Value() == BRepCheck_SelfIntersectingWire) return Finding::crossing;
    }
  }
  return Finding::other;
}

// The boxes of the face's loops and `all`, the box of them all; returns the loop whose box is
// `all` (the outer loop's, on a sound face), or loops.size() when there is none.
std::size_t boxLoops(TopoDS_Face const& face, std::vector<TopoDS_Wire> const& loops, std::vector<LoopBox>& boxes,
                     LoopBox& all) {
  double const margin = 10 * std::max(BRep_Tool::MaxTolerance(face, TopAbs_VERTEX),
                                      BRep_Tool::MaxTolerance(face, TopAbs_EDGE)) + 1e-6;
  for (TopoDS_Wire const& loop : loops) {
    LoopBox b{};
    BRepTools::UVBounds(face, loop, b.lo[0], b.hi[0], b.lo[1], b.hi[1]);
    for (int axis = 0; axis < 2; ++axis) {
      b.lo[axis] -= margin;
      b.hi[axis] += margin;
    }
    boxes.push_back(b);
  }
  all = boxes.front();
  for (LoopBox const& b : boxes) {
    for (int axis = 0; axis < 2; ++axis) {
      all.lo[axis] = std::min(all.lo[axis], b.lo[axis]);
      all.hi[axis] = std::max(all.hi[axis], b.hi[axis]);
    }
  }
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (boxes[i].holds(all)) return i;
  }
  return loops.size();
}

// Two loops can cross, touch or hold one another only where their boxes overlap, and the outer
// loop's box holds every other. So the face is analysed in parts: the outer loop with whole groups
// of loops whose boxes meet no other group's. The face is sound exactly when every part is.
Finding analyseInParts(TopoDS_Face const& face, std::vector<TopoDS_Wire> const& loops,
                       std::vector<LoopBox> const& boxes, LoopBox const& all, std::size_t outer) {
  Groups groups(loops.size());
  joinOverlapping(boxes, outer, all, groups);
  // Groups in the order of their first loop, gathered into parts up to the part size.
  std::vector<std::vector<std::size_t>> members(loops.size());
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (i != outer) members[groups.root(i)].push_back(i);
  }
  TopoDS_Face const forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
  BRep_Builder builder;
  Finding finding = Finding::none;
  std::vector<std::size_t> part;
  auto analysePart = [&]() {
    if (part.empty()) return;
    TopoDS_Face piece = TopoDS::Face(forward.EmptyCopied());
    builder.Add(piece, loops[outer]);
    for (std::size_t i : part) builder.Add(piece, loops[i]);
    part.clear();
    Finding const found = analyse(TopoDS::Face(piece.Oriented(face.Orientation())));
    if (found != Finding::none && finding != Finding::crossing) finding = found;
  };
  for (std::vector<std::size_t> const& group : members) {
    if (finding == Finding::crossing) return finding;
    if (group.empty()) continue;
    if (!part.empty() && part.size() + group.size() > kLoopsPerPart) analysePart();
    part.insert(part.end(), group.begin(), group.end());
  }
  analysePart();
  return finding;
}

}  // namespace

std::optional<Error> unsoundProfile(TopoDS_Shape const& shape) {
  // A region's loops come from curves the sketch has split where they cross, but a text's glyph
  // outlines are taken as the font draws them, and some cross themselves: a solid made from such
  // a face passes every later step yet is not valid.
  //
  // The analyzer is run on a copy whose edges keep their curves in the plane's parameters: it
  // asks for them again and again, and an edge of a plane that keeps none has it projected anew
  // on every asking. The profile itself is shared with the bodies made from it and stays as it is.
  Finding finding = Finding::none;
  if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE) {
    finding = analyse(shape);  // the analyzer's own verdict on what is not a face
  } else {
    TopoDS_Face const face = TopoDS::Face(BRepBuilderAPI_Copy(shape, Standard_False).Shape());
    std::vector<TopoDS_Wire> loops;
    TopTools_ListOfShape edges;
    TopoDS_Face const forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    for (TopExp_Explorer wires(forward, TopAbs_WIRE); wires.More(); wires.Next()) {
      loops.push_back(TopoDS::Wire(wires.Current()));
    }
    for (TopExp_Explorer edge(forward, TopAbs_EDGE); edge.More(); edge.Next()) edges.Append(edge.Current());
    BRepLib::BuildPCurveForEdgesOnPlane(edges, forward);
    std::vector<LoopBox> boxes;
    LoopBox all{};
    // A face of a few loops is analysed whole, as is one where no loop's box holds all others.
    std::size_t const outer = loops.size() > 2 ? boxLoops(forward, loops, boxes, all) : loops.size();
    finding = outer < loops.size() ? analyseInParts(face, loops, boxes, all, outer) : analyse(face);
  }
  if (finding == Finding::none) return std::nullopt;
  if (finding == Finding::crossing) {
    return kernelError("the profile's outline crosses itself, so it makes no valid solid — redraw it, or for "
                       "a text use another character or font");
  }
  return kernelError("the profile's outline is not a valid closed loop, so it makes no valid solid — redraw it");
}

}  // namespace dulko::geom::detail
