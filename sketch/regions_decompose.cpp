/*
 * Turns a sketch's non-construction curves into an ordered list of closed regions. Lines, arcs and
 * cubics become a graph of shared vertices and split pieces; dead ends are pruned, connected parts
 * numbered, and every half-edge is walked so that cycles of positive area become faces and
 * negative ones outer boundaries. Circles and text glyphs skip the graph and enter as regions of
 * their own. All three sorts are then merged in order of their entity-id keys. The latest result
 * is held per thread and reused while the sketch keeps the same shape.
 */
#include "sketch/regions_decompose.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "sketch/uv.h"
#include "text/layout.h"

namespace dulko::sketch {
namespace {

// A distance in sketch units. Parameters are brought to the same scale before they are compared
// with it: divided by a line's length or an arc's radius.
constexpr double kTol = 1e-6;
// Cycles whose area lies within this of zero count neither as faces nor as outer boundaries.
constexpr double kAreaTol = 1e-9;
constexpr int kCurveSamples = 16;  // a curved half-edge adds kCurveSamples - 1 interior points

struct P {
  double x = 0;
  double y = 0;
};

P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
double dist(P a, P b) { return std::hypot(a.x - b.x, a.y - b.y); }
double norm(P a) { return std::hypot(a.x, a.y); }

P bezier(P p0, P p1, P p2, P p3, double t) {
  const double u = 1 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
}

// One ink curve before splitting.
struct Edge {
  // The ends, centre and controls here are sketch point ids, not vertex indexes. An id of 0 in
  // centre or the controls only fills the slot; the arc and cubic flags say which of them are
  // read.
  std::uint64_t entity = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool arc = false;
  std::uint64_t centre = 0;
  bool cubic = false;
  std::uint64_t control1 = 0;
  std::uint64_t control2 = 0;
};

// An Edge that was kept, with its ends resolved to vertices.
struct Kept {
  std::uint64_t entity = 0;
  // From here on, from and to are indexes into the vertex list, so points that coincide share one
  // value.
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool arc = false;
  bool cubic = false;
  P centre;
  double radius = 0;
  // Start and end angles of an arc, which runs counter-clockwise; a1 is kept greater than a0, so
  // a1 - a0 is the sweep.
  double a0 = 0;
  double a1 = 0;
  P control1;
  P control2;
};

// A half-edge as seen from the vertex it leaves. The angle orders it around that vertex, and the
// curvature, positive when it bends left, separates curves that leave along the same tangent.
struct Outgoing {
  std::uint64_t edge = 0;
  bool forward = true;
  double angle = 0;
  double curvature = 0;
};

// Keys compare element by element; a proper prefix comes first.
bool keyLess(std::vector<std::uint64_t> const& a, std::vector<std::uint64_t> const& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// Looks up sketch points by id. It keeps a reference to the sketch and hands out pointers into its
// point list, so the sketch must outlive the table and its points must not change meanwhile.
class PointTable {
 public:
  explicit PointTable(doc::Sketch const& sketch) : sketch_(sketch) {
    index_.reserve(sketch.points.size());
    for (std::size_t i = 0; i < sketch.points.size(); ++i) index_.emplace(sketch.points[i].id, i);  // first wins
  }
  doc::SketchPoint const* find(std::uint64_t id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &sketch_.points[it->second];
  }

 private:
  doc::Sketch const& sketch_;
  std::unordered_map<std::uint64_t, std::size_t> index_;
};

// The first vertex within the tolerance of p, else a new one.
std::uint64_t vertexAt(std::vector<Vertex>& vertices, P p) {
  // Scanning from the front makes the lowest matching index win. A merged point takes the position
  // of the vertex already there, so later geometry uses that position and not its own.
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const double dx = vertices[i].x - p.x, dy = vertices[i].y - p.y;
    if (dx * dx + dy * dy <= kTol * kTol) return i;
  }
  vertices.push_back(Vertex{p.x, p.y});
  return vertices.size() - 1;
}

P at(std::vector<Vertex> const& vertices, std::uint64_t i) { return {vertices[i].x, vertices[i].y}; }

// Gathers lines, then arcs, then cubics, and drops those with missing points or no usable extent.
// This order carries through to the edges: it decides which of two coinciding pieces survives and
// the order in which cycles are found.
std::vector<Kept> keptCurves(doc::Sketch const& sketch, PointTable const& points, std::vector<Vertex>& vertices) {
  std::vector<Edge> edges;
  for (auto const& l : sketch.lines)
    if (!l.construction) edges.push_back(Edge{l.id, l.a, l.b, false, 0, false, 0, 0});
  for (auto const& a : sketch.arcs)
    if (!a.construction) edges.push_back(Edge{a.id, a.start, a.end, true, a.centre, false, 0, 0});
  for (auto const& c : sketch.cubics)
    if (!c.construction) edges.push_back(Edge{c.id, c.p0, c.p1, false, 0, true, c.c0, c.c1});

  std::unordered_map<std::uint64_t, std::uint64_t> seen;  // point id -> vertex
  // Gives the vertex for a point id, creating it at first use. Only curve ends pass through here,
  // so arc centres, cubic controls and free points make no vertices and split nothing.
  auto resolve = [&](std::uint64_t pointId, std::uint64_t& vertex) -> bool {
    if (auto it = seen.find(pointId); it != seen.end()) {
      vertex = it->second;
      return true;
    }
    doc::SketchPoint const* p = points.find(pointId);
    if (p == nullptr) return false;
    vertex = vertexAt(vertices, {p->u, p->v});
    seen.emplace(pointId, vertex);
    return true;
  };

  std::vector<Kept> kept;
  for (Edge const& e : edges) {
    std::uint64_t from = 0, to = 0;
    // Both ends are resolved before either result is tested, so a curve dropped for one missing
    // end still leaves a vertex at the other, and that vertex can split a line or arc it lies on.
    const bool hasFrom = resolve(e.from, from);
    const bool hasTo = resolve(e.to, to);
    if (!hasFrom || !hasTo) continue;
    Kept k;
    k.entity = e.entity;
    k.from = from;
    k.to = to;
    if (e.arc) {
      doc::SketchPoint const* c = points.find(e.centre);
      if (c == nullptr) continue;
      k.arc = true;
      k.centre = {c->u, c->v};
      const P a = at(vertices, from), b = at(vertices, to);
      // The radius comes from the start point alone; the end point adds only its angle.
      k.radius = dist(a, k.centre);
      // Written as a negated comparison so that a NaN radius is dropped too. Later code divides by
      // the radius.
      if (!(k.radius > kTol)) continue;
      k.a0 = std::atan2(a.y - k.centre.y, a.x - k.centre.x);
      k.a1 = std::atan2(b.y - k.centre.y, b.x - k.centre.x);
      // atan2 gives angles up to pi, so an end at or before the start is moved on by one turn.
      // From 90 to 0 degrees becomes 90 to 360, a sweep of 270; equal angles give a full turn.
      if (k.a0 >= k.a1) k.a1 += kTwoPi;
    } else if (e.cubic) {
      if (from == to) continue;
      doc::SketchPoint const* c1 = points.find(e.control1);
      doc::SketchPoint const* c2 = points.find(e.control2);
      if (c1 == nullptr || c2 == nullptr) continue;
      k.cubic = true;
      k.control1 = {c1->u, c1->v};
      k.control2 = {c2->u, c2->v};
    } else {
      // Guarantees a length above the tolerance, which buildGraph relies on when it divides by the
      // length.
      if (!(dist(at(vertices, from), at(vertices, to)) > kTol)) continue;
    }
    kept.push_back(k);
  }
  return kept;
}

}  // namespace

// Builds the split graph without pruning it. Split parameters are first collected for each curve,
// then sorted and cut into pieces, because a curve can gain stops from both passes in any order.
Decomposition buildGraph(doc::Sketch const& sketch) {
  Decomposition out;
  PointTable points(sketch);
  auto& vertices = out.vertices;
  std::vector<Kept> kept = keptCurves(sketch, points, vertices);

  // Split points: vertices lying on lines and arcs (not crossings), then line-line crossings.
  std::vector<std::vector<std::pair<double, std::uint64_t>>> splits(kept.size());
  // Fixed before crossings are added. A crossing vertex is recorded directly on the two lines that
  // make it, so the first pass need not see it.
  const std::size_t existing = vertices.size();
  for (std::size_t c = 0; c < kept.size(); ++c) {
    Kept const& k = kept[c];
    // Cubics take no split points in either pass and stay whole.
    if (k.cubic) continue;
    const P p = at(vertices, k.from);
    const P d = at(vertices, k.to) - p;
    const double L = norm(d);
    for (std::uint64_t v = 0; v < existing; ++v) {
      if (v == k.from || v == k.to) continue;
      const P q = at(vertices, v);
      if (k.arc) {
        if (std::fabs(dist(q, k.centre) - k.radius) > kTol) continue;
        // The angle is lifted past a0 so that it can be compared with the sweep. For an arc from
        // 170 to 190 degrees, a point at -175 becomes 185 and falls inside.
        double alpha = std::atan2(q.y - k.centre.y, q.x - k.centre.x);
        while (alpha <= k.a0) alpha += kTwoPi;
        // The tolerance as an angle: at radius 5 it is 2e-7 radians, which is 1e-6 along the arc.
        // Points that close to an end do not split.
        const double margin = kTol / k.radius;
        if (k.a0 + margin < alpha && alpha < k.a1 - margin) splits[c].emplace_back(alpha, v);
      } else {
        // Projects the vertex onto the line: t is 0 at the start and 1 at the end. The distance
        // from the projected point to the vertex then decides whether it lies on the line.
        const double t = ((q.x - p.x) * d.x + (q.y - p.y) * d.y) / (L * L);
        if (!(kTol / L < t && t < 1 - kTol / L)) continue;
        if (dist({p.x + t * d.x, p.y + t * d.y}, q) <= kTol) splits[c].emplace_back(t, v);
      }
    }
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].arc || kept[i].cubic) continue;
    const P pi = at(vertices, kept[i].from);
    const P d1 = at(vertices, kept[i].to) - pi;
    const double L1 = norm(d1);
    for (std::size_t j = i + 1; j < kept.size(); ++j) {
      if (kept[j].arc || kept[j].cubic) continue;
      const P pj = at(vertices, kept[j].from);
      const P d2 = at(vertices, kept[j].to) - pj;
      const double L2 = norm(d2);
      const P w = pj - pi;
      const double c = d1.x * d2.y - d1.y * d2.x;
      // The cross product is the product of the lengths and the sine of the angle between them, so
      // this skips parallel lines whatever their size and avoids dividing by nearly zero.
      if (std::fabs(c) <= 1e-12 * L1 * L2) continue;
      // Solves pi + t*d1 = pj + s*d2. With pi (0,0), d1 (4,0), pj (1,-1) and d2 (0,2), c is 8, t
      // is 2/8 = 0.25 and s is 4/8 = 0.5, so the lines cross at (1,0).
      const double t = (d2.y * w.x - d2.x * w.y) / c;
      const double s = (d1.y * w.x - d1.x * w.y) / c;
      // Both parameters must lie strictly inside their lines by the tolerance. A line that ends on
      // another is split by the vertex pass instead.
      if (!(kTol / L1 < t && t < 1 - kTol / L1 && kTol / L2 < s && s < 1 - kTol / L2)) continue;
      const std::uint64_t x = vertexAt(vertices, {pi.x + t * d1.x, pi.y + t * d1.y});
      splits[i].emplace_back(t, x);
      splits[j].emplace_back(s, x);
    }
  }

  // Pieces, curve by curve in order along each curve; earlier pieces indexed by their ends.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> byEnds;
  for (std::size_t c = 0; c < kept.size(); ++c) {
    Kept const& k = kept[c];
    auto& points = splits[c];
    // Pairs sort by parameter first, which puts the stops in order from the curve's start to its
    // end.
    std::sort(points.begin(), points.end());
    // Turns a parameter difference into a length: the radius for an arc's angles, the line's
    // length for a fraction between 0 and 1.
    const double S = k.arc ? k.radius : dist(at(vertices, k.from), at(vertices, k.to));
    std::vector<std::uint64_t> stops;
    double lastParam = k.arc ? k.a0 : 0;
    std::uint64_t lastVertex = k.from;
    for (auto const& [param, vertex] : points) {
      // Drops stops that would make a piece shorter than the tolerance or join a vertex to itself.
      // Three lines through one point give each line two stops at the same merged vertex, and the
      // second is skipped here.
      if ((param - lastParam) * S < kTol || vertex == lastVertex) continue;
      // A crossing merged into one of the curve's own ends makes no piece.
      if (vertex == k.from || vertex == k.to) continue;
      stops.push_back(vertex);
      lastParam = param;
      lastVertex = vertex;
    }
    auto piece = [&](std::uint64_t a, std::uint64_t b, bool last) {
      SubEdge e;
      e.entity = k.entity;
      e.from = a;
      e.to = b;
      e.arc = k.arc;
      if (k.arc) {
        e.centre[0] = k.centre.x;
        e.centre[1] = k.centre.y;
      }
      // A cubic has no stops, so its single piece is also the last one and carries the controls
      // unchanged.
      if (last && k.cubic) {
        e.cubic = true;
        e.control1[0] = k.control1.x;
        e.control1[1] = k.control1.y;
        e.control2[0] = k.control2.x;
        e.control2[1] = k.control2.y;
      }
      return e;
    };
    std::vector<SubEdge> emitted;
    std::uint64_t prev = k.from;
    for (std::uint64_t stop : stops) {
      emitted.push_back(piece(prev, stop, false));
      prev = stop;
    }
    emitted.push_back(piece(prev, k.to, true));

    // Where curves coincide the first piece wins.
    for (SubEdge const& e : emitted) {
      bool duplicate = false;
      // The same value for both directions of a piece. It only picks a bucket; different pairs may
      // share one, so the ends are compared in full below.
      const std::uint64_t pair = std::min(e.from, e.to) * 0x9E3779B97F4A7C15ull ^ std::max(e.from, e.to);
      auto& same = byEnds[pair];
      for (std::size_t index : same) {
        SubEdge const& o = out.edges[index];
        if (e.arc != o.arc || e.cubic != o.cubic) continue;
        if (!e.arc && !e.cubic) {
          // A line covers the same ground in either direction. An arc with its ends swapped is the
          // other part of the circle, as arcs run counter-clockwise, so the arc test compares the
          // ends in order.
          duplicate = (o.from == e.from && o.to == e.to) || (o.from == e.to && o.to == e.from);
        } else if (e.arc) {
          duplicate = o.from == e.from && o.to == e.to &&
                      std::hypot(o.centre[0] - e.centre[0], o.centre[1] - e.centre[1]) <= kTol;
        } else {
          duplicate = o.from == e.from && o.to == e.to &&
                      std::hypot(o.control1[0] - e.control1[0], o.control1[1] - e.control1[1]) <= kTol &&
                      std::hypot(o.control2[0] - e.control2[0], o.control2[1] - e.control2[1]) <= kTol;
        }
        if (duplicate) break;
      }
      if (!duplicate) {
        // A piece that is dropped leaves its entity out of this stretch, so a region bounded there
        // has the earlier curve's id in its key.
        same.push_back(out.edges.size());
        out.edges.push_back(e);
      }
    }
  }
  return out;
}

namespace {

// Removes edges that lead to a dead end, repeating until each remaining edge joins vertices of
// degree two or more. A line linking two closed loops stays, since its ends keep enough edges.
// Vertices are left in place, so the indexes held by edges remain valid.
void prune(Decomposition& d) {
  const std::size_t nv = d.vertices.size();
  std::vector<std::size_t> degree(nv, 0);
  std::vector<std::vector<std::size_t>> incident(nv);
  for (std::size_t e = 0; e < d.edges.size(); ++e) {
    SubEdge const& s = d.edges[e];
    ++degree[s.from];
    incident[s.from].push_back(e);
    if (s.to != s.from) {
      ++degree[s.to];
      incident[s.to].push_back(e);
    }
  }
  // Removing edges only lowers degrees, so the survivors do not depend on the removal order.
  std::vector<bool> removed(d.edges.size(), false);
  std::vector<std::size_t> queue;
  for (std::size_t v = 0; v < nv; ++v)
    if (degree[v] < 2) queue.push_back(v);
  while (!queue.empty()) {
    const std::size_t v = queue.back();
    queue.pop_back();
    for (std::size_t e : incident[v]) {
      if (removed[e]) continue;
      removed[e] = true;
      SubEdge const& s = d.edges[e];
      // The test holds only on the step from 2 to 1, so a vertex is queued once, just when its
      // last remaining edge becomes a dead end.
      if (degree[s.from]-- == 2) queue.push_back(s.from);
      if (s.to != s.from && degree[s.to]-- == 2) queue.push_back(s.to);
    }
  }
  std::size_t kept = 0;
  for (std::size_t e = 0; e < d.edges.size(); ++e) {
    if (removed[e]) continue;
    // Survivors close up in their old order. Edge indexes change here, so anything that stores
    // them must be built after pruning.
    if (kept != e) d.edges[kept] = d.edges[e];
    ++kept;
  }
  d.edges.resize(kept);
}

// Numbers the connected parts by union-find. The smaller index becomes the root, and numbers
// follow each part's lowest vertex: with edges 0-1 and 1-3, vertices 0 to 3 get 0, 0, 1, 0.
// Vertices left bare by pruning also count as parts.
std::vector<std::uint64_t> components(Decomposition& d) {
  const std::size_t nv = d.vertices.size();
  std::vector<std::size_t> parent(nv);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](std::size_t v) {
    while (parent[v] != v) {
      parent[v] = parent[parent[v]];
      v = parent[v];
    }
    return v;
  };
  for (SubEdge const& s : d.edges) {
    const std::size_t a = find(s.from), b = find(s.to);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  std::vector<std::uint64_t> component(nv, 0);
  std::unordered_map<std::size_t, std::uint64_t> number;
  for (std::size_t v = 0; v < nv; ++v) {
    // emplace leaves an existing entry alone, so the new number is used only when a root is first
    // met.
    auto [it, added] = number.emplace(find(v), number.size());
    component[v] = it->second;
  }
  d.componentCount = number.size();
  return component;
}

// Computes the direction and bend with which a half-edge leaves its start vertex, which is the
// curve's end when forward is false.
Outgoing outgoing(Decomposition const& d, std::uint64_t index, bool forward) {
  SubEdge const& s = d.edges[index];
  Outgoing o{index, forward, 0, 0};
  const P here = at(d.vertices, forward ? s.from : s.to);
  const P there = at(d.vertices, forward ? s.to : s.from);
  if (s.arc) {
    const P c{s.centre[0], s.centre[1]};
    const P r = here - c;
    const double len = norm(r);
    if (forward) {
      // The counter-clockwise tangent is the radius turned left, (-r.y, r.x). At (1,0) on a circle
      // about the origin it is (0,1), or 90 degrees; the backward case takes the opposite
      // direction and a negative curvature.
      o.angle = std::atan2(r.x, -r.y);
      o.curvature = len > 0 ? 1 / len : 0;
    } else {
      o.angle = std::atan2(-r.x, r.y);
      o.curvature = len > 0 ? -1 / len : 0;
    }
  } else if (s.cubic) {
    // Walking a cubic backwards swaps the roles of its two controls.
    const P q1 = forward ? P{s.control1[0], s.control1[1]} : P{s.control2[0], s.control2[1]};
    const P q2 = forward ? P{s.control2[0], s.control2[1]} : P{s.control1[0], s.control1[1]};
    const P d1 = q1 - here;
    const double l1 = norm(d1);
    if (l1 > kTol) {
      const P d2 = q2 - q1;
      o.angle = std::atan2(d1.y, d1.x);
      // The curvature of a cubic Bezier at its start, from the first two legs of its control
      // polygon.
      o.curvature = (2.0 / 3.0) * (d1.x * d2.y - d1.y * d2.x) / (l1 * l1 * l1);
    } else {
      // When the first control sits on the start point, the tangent points to the second control,
      // or to the far end if that coincides as well. The curvature stays 0.
      const P dir = dist(q2, here) > kTol ? q2 - here : there - here;
      o.angle = std::atan2(dir.y, dir.x);
    }
  } else {
    o.angle = std::atan2(there.y - here.y, there.x - here.x);
  }
  return o;
}

// Traces the cycle to the left of each half-edge. Bounded faces come out counter-clockwise with
// positive area, and the boundary around a connected part comes out clockwise with negative area.
// It needs component numbers made from the same vertices.
void walkFaces(Decomposition& d, std::vector<std::uint64_t> const& component) {
  const std::size_t ne = d.edges.size();
  std::vector<std::vector<Outgoing>> around(d.vertices.size());
  for (std::uint64_t e = 0; e < ne; ++e) {
    around[d.edges[e].from].push_back(outgoing(d, e, true));
    around[d.edges[e].to].push_back(outgoing(d, e, false));
  }
  // position[2e + (forward ? 0 : 1)]: where the half-edge stands in its start vertex's list.
  std::vector<std::size_t> position(2 * ne, 0);
  for (auto& list : around) {
    std::sort(list.begin(), list.end(), [](Outgoing const& a, Outgoing const& b) {
      // Equal tangents fall back on curvature, because the curve that bends further left lies
      // further counter-clockwise just beyond the vertex. The edge index makes the order
      // repeatable.
      if (a.angle != b.angle) return a.angle < b.angle;
      if (a.curvature != b.curvature) return a.curvature < b.curvature;
      return a.edge < b.edge;
    });
    for (std::size_t i = 0; i < list.size(); ++i) position[2 * list[i].edge + (list[i].forward ? 0 : 1)] = i;
  }

  std::vector<bool> visited(2 * ne, false);
  for (std::uint64_t e = 0; e < ne; ++e) {
    for (bool forward : {true, false}) {
      if (visited[2 * e + (forward ? 0 : 1)]) continue;
      Cycle cycle;
      std::uint64_t he = e;
      bool fw = forward;
      // The walk ends when it returns to its first half-edge; the limit, based on the number of
      // half-edges, bounds it in any case.
      for (std::size_t guard = 0; guard <= 2 * ne; ++guard) {
        visited[2 * he + (fw ? 0 : 1)] = true;
        cycle.halfEdges.emplace_back(he, fw);
        SubEdge const& s = d.edges[he];
        const P start = at(d.vertices, fw ? s.from : s.to);
        // Only the start point is added, as the next half-edge adds this one's end. Curves add
        // sampled points between, so the area of a curved cycle is an approximation.
        cycle.polygon.push_back(start.x);
        cycle.polygon.push_back(start.y);
        if (s.arc) {
          const P c{s.centre[0], s.centre[1]};
          const P a = at(d.vertices, s.from), b = at(d.vertices, s.to);
          const double r = dist(a, c);
          const double a0 = std::atan2(a.y - c.y, a.x - c.x);
          double a1 = std::atan2(b.y - c.y, b.x - c.x);
          if (a1 <= a0) a1 += kTwoPi;
          for (int i = 1; i < kCurveSamples; ++i) {
            // Walking backwards steps down from a1, so the samples follow the direction of travel.
            // A quarter arc gives 15 points at steps of 5.625 degrees.
            const double theta = fw ? a0 + i * (a1 - a0) / kCurveSamples : a1 - i * (a1 - a0) / kCurveSamples;
            cycle.polygon.push_back(c.x + r * std::cos(theta));
            cycle.polygon.push_back(c.y + r * std::sin(theta));
          }
        } else if (s.cubic) {
          P p0 = at(d.vertices, s.from), p1{s.control1[0], s.control1[1]}, p2{s.control2[0], s.control2[1]},
            p3 = at(d.vertices, s.to);
          if (!fw) {
            std::swap(p0, p3);
            std::swap(p1, p2);
          }
          for (int i = 1; i < kCurveSamples; ++i) {
            const P q = bezier(p0, p1, p2, p3, static_cast<double>(i) / kCurveSamples);
            cycle.polygon.push_back(q.x);
            cycle.polygon.push_back(q.y);
          }
        }
        const std::uint64_t end = fw ? s.to : s.from;
        auto const& list = around[end];
        // Finds the opposite half-edge in the list of the vertex just reached. The entry before
        // it, wrapping round at the front, is the next one clockwise, which is the leftmost turn.
        // Arriving eastwards, the opposite points west, and an edge going north is taken before
        // one going east.
        const std::size_t back = position[2 * he + (fw ? 1 : 0)];
        Outgoing const& next = list[back == 0 ? list.size() - 1 : back - 1];
        he = next.edge;
        fw = next.forward;
        if (he == e && fw == forward) break;
      }
      const std::size_t n = cycle.polygon.size() / 2;
      if (n >= 3) {
        double twice = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t prev = i == 0 ? n - 1 : i - 1;
          // The shoelace sum. The unit square (0,0), (1,0), (1,1), (0,1) gives 0 + 0 + 1 + 1 = 2,
          // so its area is 1; walked the other way it gives -1.
          twice += cycle.polygon[2 * prev] * cycle.polygon[2 * i + 1] - cycle.polygon[2 * prev + 1] * cycle.polygon[2 * i];
        }
        cycle.area = twice / 2;
      }
      cycle.component = component[d.edges[cycle.halfEdges.front().first].from];
      for (auto const& [index, dir] : cycle.halfEdges) cycle.entities.push_back(d.edges[index].entity);
      std::sort(cycle.entities.begin(), cycle.entities.end());
      // One entity can appear several times, through separate pieces or a line walked on both
      // sides. The key holds it once, in ascending order, so it does not depend on where the walk
      // began.
      cycle.entities.erase(std::unique(cycle.entities.begin(), cycle.entities.end()), cycle.entities.end());
      d.cycles.push_back(std::move(cycle));
    }
  }
}

// Works on the stored byte, so a value other than 1 or 2 falls back to left alignment.
text::TextAlign alignOf(text::TextAlign stored) {
  const auto byte = static_cast<std::uint8_t>(stored);
  return byte == 1 ? text::TextAlign::Centre : byte == 2 ? text::TextAlign::Right : text::TextAlign::Left;
}

// Compares bits, not values: a NaN equals itself, so it does not force a rebuild each time, while
// 0.0 and -0.0 count as different.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

template <class T, class Same>
bool sameList(std::vector<T> const& a, std::vector<T> const& b, Same same) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

// Whether the sketch still has the shape the memo was made from, field by field in place: the
// region queries ask again for every region of an unchanged sketch, and building a key for each
// would make a report of many regions quadratic.
bool sameShape(doc::Sketch const& s, SketchShape const& k) {
  // Lists must match in order as well as content. A field that decompose starts to read must be
  // added to these comparisons, or an outdated result would be returned.
  return sameList(s.points, k.points,
                  [](doc::SketchPoint const& a, doc::SketchPoint const& b) {
                    return a.id == b.id && sameBits(a.u, b.u) && sameBits(a.v, b.v) &&
                           a.construction == b.construction;
                  }) &&
         sameList(s.lines, k.lines,
                  [](doc::SketchLine const& a, doc::SketchLine const& b) {
                    return a.id == b.id && a.a == b.a && a.b == b.b && a.construction == b.construction;
                  }) &&
         sameList(s.arcs, k.arcs,
                  [](doc::SketchArc const& a, doc::SketchArc const& b) {
                    return a.id == b.id && a.centre == b.centre && a.start == b.start && a.end == b.end &&
                           a.construction == b.construction;
                  }) &&
         sameList(s.circles, k.circles,
                  [](doc::SketchCircle const& a, doc::SketchCircle const& b) {
                    return a.id == b.id && a.centre == b.centre && a.construction == b.construction;
                  }) &&
         sameList(s.cubics, k.cubics,
                  [](doc::SketchCubic const& a, doc::SketchCubic const& b) {
                    return a.id == b.id && a.p0 == b.p0 && a.c0 == b.c0 && a.c1 == b.c1 && a.p1 == b.p1 &&
                           a.construction == b.construction;
                  }) &&
         sameList(s.texts, k.texts, [](doc::SketchText const& a, doc::SketchText const& b) {
           return a.id == b.id && a.anchor == b.anchor && a.text == b.text && a.font == b.font && a.bold == b.bold &&
                  a.align == b.align && a.glyphs == b.glyphs && a.construction == b.construction;
         });
}

SketchShape shapeOf(doc::Sketch const& s) {
  return SketchShape{s.points, s.lines, s.arcs, s.circles, s.cubics, s.texts};
}

// Holds one result per thread, so no locking is needed, and alternating between two sketches of
// different shape rebuilds each time.
thread_local std::shared_ptr<Decomposed const> memo;

}  // namespace

std::vector<TextRegion> textRegions(doc::Sketch const& sketch) {
  std::vector<TextRegion> out;
  for (auto const& t : sketch.texts) {
    if (t.construction) continue;
    text::TextSpec spec;
    spec.text = t.text;
    spec.font = t.font;
    spec.bold = t.bold;
    // Size, angle and position are fixed because only the character indexes and the number of
    // profiles are used from this layout.
    spec.height = 1;
    spec.angle = 0;
    spec.x = 0;
    spec.y = 0;
    spec.align = alignOf(t.align);
    auto laid = text::layout(spec);
    if (!laid.ok()) continue;  // an unknown font is reported by checkTexts
    for (auto const& g : *laid) {
      // Skips characters without a stored glyph id and those without an outline, such as blanks.
      if (g.index >= t.glyphs.size() || g.profiles.empty()) continue;
      for (std::uint64_t k = 0; k < g.profiles.size(); ++k) {
        // The key repeats the glyph id k + 1 times, so that the separate shapes of one character
        // differ. Glyph id 42 with two profiles gives {42} and {42, 42}, and the shorter key sorts
        // first.
        out.push_back(TextRegion{t.id, g.index, k, std::vector<std::uint64_t>(k + 1, t.glyphs[g.index])});
      }
    }
  }
  std::stable_sort(out.begin(), out.end(), [](TextRegion const& a, TextRegion const& b) { return keyLess(a.ids, b.ids); });
  return out;
}

// Runs the stages in a required order: pruning renumbers the edges, components and cycles are
// built on what is left, and faces are then picked by the sign of their area.
Decomposition decompose(doc::Sketch const& sketch) {
  Decomposition d = buildGraph(sketch);
  prune(d);
  const std::vector<std::uint64_t> component = components(d);
  walkFaces(d, component);

  // -1 marks a part with no outer cycle, such as a vertex whose edges were all pruned.
  d.outerOf.assign(d.componentCount, -1);
  for (std::size_t i = 0; i < d.cycles.size(); ++i) {
    Cycle const& c = d.cycles[i];
    if (c.area > kAreaTol) {
      d.faces.push_back(i);
    } else if (c.area < -kAreaTol) {
      auto& outer = d.outerOf[c.component];
      // Of several negative cycles in one part, the one with the largest extent is its outer
      // boundary.
      if (outer < 0 || c.area < d.cycles[static_cast<std::size_t>(outer)].area) outer = static_cast<std::int64_t>(i);
    }
  }
  // Equal keys keep their cycle order: region numbers are stored in documents.
  std::stable_sort(d.faces.begin(), d.faces.end(), [&](std::uint64_t a, std::uint64_t b) {
    return keyLess(d.cycles[a].entities, d.cycles[b].entities);
  });

  for (auto const& c : sketch.circles)
    if (!c.construction) d.circles.push_back(c.id);
  std::sort(d.circles.begin(), d.circles.end());

  d.textRegions = textRegions(sketch);
  return d;
}

// Merges faces, circles and text regions into one order by key. Keys {7, 8}, {7} and {3, 4, 9}
// come out as {3, 4, 9}, {7}, {7, 8}. With equal keys, faces come before circles and circles
// before text, because of the order in which they are added.
std::vector<OrderedRegion> orderedRegions(Decomposition const& d) {
  struct Keyed {
    std::vector<std::uint64_t> key;
    OrderedRegion region;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(d.faces.size() + d.circles.size() + d.textRegions.size());
  for (std::uint64_t f : d.faces) keyed.push_back(Keyed{d.cycles[f].entities, OrderedRegion{false, false, f, 0, 0}});
  for (std::uint64_t c : d.circles) keyed.push_back(Keyed{{c}, OrderedRegion{true, false, 0, c, 0}});
  for (std::uint64_t t = 0; t < d.textRegions.size(); ++t)
    keyed.push_back(Keyed{d.textRegions[t].ids, OrderedRegion{false, true, 0, 0, t}});
  std::stable_sort(keyed.begin(), keyed.end(), [](Keyed const& a, Keyed const& b) { return keyLess(a.key, b.key); });
  std::vector<OrderedRegion> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(k.region);
  return out;
}

// Returns the held result if the shape matches, else builds a new one. The shared pointer keeps a
// result alive for callers that still hold it after another sketch has replaced it.
std::shared_ptr<Decomposed const> decomposed(doc::Sketch const& sketch) {
  if (memo && sameShape(sketch, memo->shape)) return memo;
  auto made = std::make_shared<Decomposed>();
  made->shape = shapeOf(sketch);
  made->decomposition = decompose(sketch);
  made->ordered = orderedRegions(made->decomposition);
  // Stored only once complete, so an exception during the build leaves the previous result in
  // place.
  memo = std::move(made);
  return memo;
}

// Gives the same key that orderedRegions sorted by; the two must change together. The region's
// indexes are valid only for the decomposition it was made from.
std::vector<std::uint64_t> entitiesOf(Decomposition const& d, OrderedRegion const& region) {
  if (region.isText) return d.textRegions[region.textRegion].ids;
  if (region.isCircle) return {region.circle};
  return d.cycles[region.cycle].entities;
}

// Turns a cycle into an outline in walking order, using the exact curves and not the sampled
// polygon. A cycle of straight edges becomes a polygon, and one with any arc or cubic becomes a
// path of segments.
geom::Loop2d cycleLoop(Decomposition const& d, Cycle const& cycle) {
  geom::Loop2d loop;
  const bool allLines = std::all_of(cycle.halfEdges.begin(), cycle.halfEdges.end(), [&](auto const& h) {
    return !d.edges[h.first].arc && !d.edges[h.first].cubic;
  });
  if (allLines) {
    loop.kind = geom::LoopKind::polygon;
    for (auto const& [index, forward] : cycle.halfEdges) {
      SubEdge const& s = d.edges[index];
      const Vertex& v = d.vertices[forward ? s.from : s.to];
      loop.points.push_back(v.x);
      loop.points.push_back(v.y);
      // Entry i names the entity of the edge from point i to the next point, and the last entry
      // the edge that closes the loop.
      loop.edgeEntities.push_back(s.entity);
    }
    return loop;
  }
  loop.kind = geom::LoopKind::path;
  for (auto const& [index, forward] : cycle.halfEdges) {
    SubEdge const& s = d.edges[index];
    geom::PathSegment seg;
    const Vertex& a = d.vertices[forward ? s.from : s.to];
    const Vertex& b = d.vertices[forward ? s.to : s.from];
    seg.start[0] = a.x;
    seg.start[1] = a.y;
    seg.end[0] = b.x;
    seg.end[1] = b.y;
    seg.entity = s.entity;
    seg.ccw = true;
    if (s.arc) {
      seg.kind = geom::PathSegmentKind::arc;
      seg.centre[0] = s.centre[0];
      seg.centre[1] = s.centre[1];
      // Stored arcs run counter-clockwise, so one walked backwards is clockwise.
      seg.ccw = forward;
    } else if (s.cubic) {
      seg.kind = geom::PathSegmentKind::cubic;
      // The controls swap along with the ends, so that control1 stays next to the segment's start.
      const double* c1 = forward ? s.control1 : s.control2;
      const double* c2 = forward ? s.control2 : s.control1;
      seg.control1[0] = c1[0];
      seg.control1[1] = c1[1];
      seg.control2[0] = c2[0];
      seg.control2[1] = c2[1];
    } else {
      seg.kind = geom::PathSegmentKind::line;
    }
    loop.segments.push_back(seg);
  }
  return loop;
}

}  // namespace dulko::sketch
