// A self-crossing contour is cut at its crossings; the winding number on either side of each cut
// piece decides whether the piece bounds the filled area, and the boundary pieces are joined into
// loops again. Every loop here is bounded in its work: a contour that would need more is left as
// it was.
#include "text/untangle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace dulko::text::detail {
namespace {

using P = Point2;

P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(double s, P a) { return {s * a.x, s * a.y}; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y; }
double cross(P a, P b) { return a.x * b.y - a.y * b.x; }
double norm(P a) { return std::sqrt(dot(a, a)); }
P lerp(P a, P b, double t) { return a + t * (b - a); }

constexpr double kTwoPi = 6.283185307179586;
// Work bounds: subdivision steps for one pair of pieces and for the whole contour.
constexpr int kPairBudget = 20000;
constexpr long kGlyphBudget = 2000000;
constexpr std::size_t kMostCrossings = 1024;

// A piece as a cubic; a line's control points sit at its thirds, so its parameter is linear.
struct Bez {
  P p[4];
  bool line = false;
};

Bez bezOf(ContourPiece const& c) {
  Bez b;
  b.line = c.kind == 0;
  b.p[0] = c.start;
  b.p[3] = c.end;
  if (b.line) {
    b.p[1] = lerp(c.start, c.end, 1.0 / 3.0);
    b.p[2] = lerp(c.start, c.end, 2.0 / 3.0);
  } else {
    b.p[1] = c.control1;
    b.p[2] = c.control2;
  }
  return b;
}

ContourPiece pieceOf(Bez const& b) {
  ContourPiece c;
  c.kind = b.line ? 0 : 1;
  c.start = b.p[0];
  c.end = b.p[3];
  if (!b.line) {
    c.control1 = b.p[1];
    c.control2 = b.p[2];
  }
  return c;
}

P at(Bez const& b, double t) {
  const double u = 1 - t;
  return (u * u * u) * b.p[0] + (3 * u * u * t) * b.p[1] + (3 * u * t * t) * b.p[2] + (t * t * t) * b.p[3];
}

P derivative(Bez const& b, double t) {
  const double u = 1 - t;
  return (3 * u * u) * (b.p[1] - b.p[0]) + (6 * u * t) * (b.p[2] - b.p[1]) + (3 * t * t) * (b.p[3] - b.p[2]);
}

// The piece between parameters t0 < t1, exactly (de Casteljau twice).
Bez part(Bez const& b, double t0, double t1) {
  auto splitAt = [](Bez const& c, double t, Bez* left, Bez* right) {
    const P a = lerp(c.p[0], c.p[1], t), m = lerp(c.p[1], c.p[2], t), d = lerp(c.p[2], c.p[3], t);
    const P ab = lerp(a, m, t), md = lerp(m, d, t), x = lerp(ab, md, t);
    if (left != nullptr) *left = Bez{{c.p[0], a, ab, x}, c.line};
    if (right != nullptr) *right = Bez{{x, md, d, c.p[3]}, c.line};
  };
  Bez head = b;
  if (t1 < 1) splitAt(b, t1, &head, nullptr);
  if (t0 <= 0) return head;
  Bez tail;
  splitAt(head, t0 / t1, nullptr, &tail);
  if (b.line) {  // keep a line's control points at its thirds
    tail.p[1] = lerp(tail.p[0], tail.p[3], 1.0 / 3.0);
    tail.p[2] = lerp(tail.p[0], tail.p[3], 2.0 / 3.0);
  }
  return tail;
}

// Parameters in (0, 1) where one coordinate of the curve turns back.
void turningPoints(double a, double b, double c, double d, std::vector<double>& out) {
  // Derivative / 3: (b - a)(1-t)^2 + 2(c - b)(1-t)t + (d - c)t^2 = A t^2 + B t + C.
  const double A = (b - a) - 2 * (c - b) + (d - c);
  const double B = 2 * ((c - b) - (b - a));
  const double C = b - a;
  auto keep = [&](double t) {
    if (t > 1e-9 && t < 1 - 1e-9) out.push_back(t);
  };
  if (std::fabs(A) < 1e-12 * (std::fabs(B) + std::fabs(C) + 1e-300)) {
    if (B != 0) keep(-C / B);
    return;
  }
  const double disc = B * B - 4 * A * C;
  if (disc < 0) return;
  const double root = std::sqrt(disc);
  const double q = -0.5 * (B + (B < 0 ? -root : root));
  if (q != 0) keep(C / q);
  keep(q / A);
}

// A stretch of one piece on which both coordinates run one way: it cannot cross itself, and a
// horizontal ray meets it at most once.
struct Unit {
  std::size_t piece = 0;
  double t0 = 0;
  double t1 = 1;
  Bez curve;
};

struct Box {
  double x0, y0, x1, y1;
};

Box boxOf(Bez const& b) {
  Box r{b.p[0].x, b.p[0].y, b.p[0].x, b.p[0].y};
  for (int i = 1; i < 4; ++i) {
    r.x0 = std::min(r.x0, b.p[i].x);
    r.y0 = std::min(r.y0, b.p[i].y);
    r.x1 = std::max(r.x1, b.p[i].x);
    r.y1 = std::max(r.y1, b.p[i].y);
  }
  return r;
}

bool overlap(Box const& a, Box const& b, double tol) {
  return a.x0 <= b.x1 + tol && b.x0 <= a.x1 + tol && a.y0 <= b.y1 + tol && b.y0 <= a.y1 + tol;
}

// Greatest distance of the control points from the chord.
double flatness(Bez const& b) {
  const P chord = b.p[3] - b.p[0];
  const double length = norm(chord);
  if (b.line) return 0;
  if (length == 0) return std::max(norm(b.p[1] - b.p[0]), norm(b.p[2] - b.p[0]));
  return std::max(std::fabs(cross(chord, b.p[1] - b.p[0])), std::fabs(cross(chord, b.p[2] - b.p[0]))) / length;
}

struct Hit {
  double s = 0;  // on the first curve
  double t = 0;  // on the second
  P point;
};

// Newton's method on a(s) = b(t) from a close start; the start stays when it does not converge.
void refine(Bez const& a, Bez const& b, Hit& hit) {
  double s = hit.s, t = hit.t;
  for (int i = 0; i < 8; ++i) {
    const P f = at(a, s) - at(b, t);
    const P da = derivative(a, s), db = derivative(b, t);
    const double det = cross(da, db);  // of [da, -db]
    if (det == 0) return;
    // [da -db] (ds dt)^T = -f
    const double ds = cross(db, f) / det;
    const double dt = cross(da, f) / det;
    s += ds;
    t += dt;
    if (!(s >= -1e-9 && s <= 1 + 1e-9 && t >= -1e-9 && t <= 1 + 1e-9)) return;
  }
  hit.s = std::clamp(s, 0.0, 1.0);
  hit.t = std::clamp(t, 0.0, 1.0);
  hit.point = 0.5 * (at(a, hit.s) + at(b, hit.t));
}

// Crossings of two stretches by subdivision, in their own parameters; two lines along each other
// meet at both ends of the stretch they share. False when curves run along each other or the
// work exceeds its bound.
bool crossings(Bez const& a, Bez const& b, double tol, long& budget, std::vector<Hit>& hits) {
  struct Work {
    Bez a, b;
    double a0, a1, b0, b1;
  };
  std::vector<Work> stack{Work{a, b, 0, 1, 0, 1}};
  int steps = 0;
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    if (++steps > kPairBudget || --budget < 0) return false;
    if (!overlap(boxOf(w.a), boxOf(w.b), tol)) continue;
    const double fa = flatness(w.a), fb = flatness(w.b);
    if (fa <= tol && fb <= tol) {
      const P a0 = w.a.p[0], da = w.a.p[3] - a0, b0 = w.b.p[0], db = w.b.p[3] - b0;
      const double la = norm(da), lb = norm(db);
      const double d = cross(da, db);
      if (std::fabs(d) <= 1e-12 * la * lb || la == 0 || lb == 0) {
        // Parallel chords: apart, touching at a point, or along each other. Positions are taken
        // along the longer one, from the start of the first.
        const double l = std::max(la, lb);
        const P dir = (1 / l) * (la >= lb ? da : db);
        if (l == 0 || std::fabs(cross(dir, b0 - a0)) > tol) continue;
        const double b0p = dot(b0 - a0, dir), b1p = dot(b0 + db - a0, dir), a1p = dot(da, dir);
        const double lo = std::max(std::min(0.0, a1p), std::min(b0p, b1p));
        const double hi = std::min(std::max(0.0, a1p), std::max(b0p, b1p));
        if (hi - lo <= 2 * tol) continue;
        // Two lines along each other meet where the stretch they share begins and ends; curves
        // along each other are not told apart.
        if (!a.line || !b.line) return false;
        for (double e : {lo, hi}) {
          const P p = a0 + e * dir;
          const double s = std::clamp(dot(p - a0, da) / (la * la), 0.0, 1.0);
          const double t = std::clamp(dot(p - b0, db) / (lb * lb), 0.0, 1.0);
          hits.push_back(Hit{w.a0 + s * (w.a1 - w.a0), w.b0 + t * (w.b1 - w.b0), p});
        }
        continue;
      }
      const double u = cross(b0 - a0, db) / d;
      const double v = cross(b0 - a0, da) / d;
      const double slack = 1e-6;
      if (u < -slack || u > 1 + slack || v < -slack || v > 1 + slack) continue;
      Hit hit{w.a0 + std::clamp(u, 0.0, 1.0) * (w.a1 - w.a0), w.b0 + std::clamp(v, 0.0, 1.0) * (w.b1 - w.b0), {}};
      hit.point = 0.5 * (at(a, hit.s) + at(b, hit.t));
      refine(a, b, hit);
      hits.push_back(hit);
      continue;
    }
    const Box ba = boxOf(w.a), bb = boxOf(w.b);
    const bool splitA = fb <= tol || (fa > tol && (ba.x1 - ba.x0) + (ba.y1 - ba.y0) >= (bb.x1 - bb.x0) + (bb.y1 - bb.y0));
    if (splitA) {
      const double m = 0.5 * (w.a0 + w.a1);
      stack.push_back(Work{part(w.a, 0, 0.5), w.b, w.a0, m, w.b0, w.b1});
      stack.push_back(Work{part(w.a, 0.5, 1), w.b, m, w.a1, w.b0, w.b1});
    } else {
      const double m = 0.5 * (w.b0 + w.b1);
      stack.push_back(Work{w.a, part(w.b, 0, 0.5), w.a0, w.a1, w.b0, m});
      stack.push_back(Work{w.a, part(w.b, 0.5, 1), w.a0, w.a1, m, w.b1});
    }
  }
  return true;
}

// Winding number of the contour about q, counter-clockwise positive, by a ray towards +x. Each
// unit runs one way in y; it counts over [low, high) so a ray through a joint counts once.
int winding(std::vector<Unit> const& units, P q) {
  int w = 0;
  for (Unit const& u : units) {
    const double y0 = u.curve.p[0].y, y3 = u.curve.p[3].y;
    if (y0 == y3) continue;
    const bool up = y3 > y0;
    if (q.y < std::min(y0, y3) || q.y >= std::max(y0, y3)) continue;
    double lo = 0, hi = 1;
    for (int i = 0; i < 64 && hi - lo > 1e-15; ++i) {
      const double mid = 0.5 * (lo + hi);
      if ((at(u.curve, mid).y < q.y) == up) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    if (at(u.curve, 0.5 * (lo + hi)).x > q.x) w += up ? 1 : -1;
  }
  return w;
}

// Direction leaving a piece's start, from the first control point apart from it.
P leaving(Bez const& b) {
  for (int i = 1; i < 4; ++i) {
    const P d = b.p[i] - b.p[0];
    if (norm(d) > 0) return d;
  }
  return {1, 0};
}

Bez reversed(Bez const& b) { return Bez{{b.p[3], b.p[2], b.p[1], b.p[0]}, b.line}; }


void appendUnits(std::vector<Bez> const& curves, std::vector<Unit>& units) {
  for (std::size_t i = 0; i < curves.size(); ++i) {
    std::vector<double> cuts;
    Bez const& b = curves[i];
    if (!b.line) {
      turningPoints(b.p[0].x, b.p[1].x, b.p[2].x, b.p[3].x, cuts);
      turningPoints(b.p[0].y, b.p[1].y, b.p[2].y, b.p[3].y, cuts);
    }
    cuts.push_back(0);
    cuts.push_back(1);
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      if (cuts[k + 1] - cuts[k] < 1e-9) continue;
      units.push_back(Unit{i, cuts[k], cuts[k + 1], part(b, cuts[k], cuts[k + 1])});
    }
  }
}

std::vector<Bez> curvesOf(Contour const& contour) {
  std::vector<Bez> curves;
  for (ContourPiece const& c : contour) {
    const Bez b = bezOf(c);
    if (norm(b.p[3] - b.p[0]) + norm(b.p[1] - b.p[0]) + norm(b.p[2] - b.p[0]) > 0) curves.push_back(b);
  }
  return curves;
}

double extentOf(std::vector<Bez> const& curves) {
  if (curves.empty()) return 0;
  Box all = boxOf(curves[0]);
  for (Bez const& c : curves) {
    const Box b = boxOf(c);
    all = Box{std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1), std::max(all.y1, b.y1)};
  }
  return std::hypot(all.x1 - all.x0, all.y1 - all.y0);
}

// A point where two pieces of a glyph's contours cross or touch: piece `a` of contour `ca` at
// parameter s, piece `b` of contour `cb` at t.
struct Crossing {
  std::size_t ca = 0;
  std::size_t a = 0;
  double s = 0;
  std::size_t cb = 0;
  std::size_t b = 0;
  double t = 0;
  P point;
};

// Where closed chains of curves cross or touch themselves or each other, other than where
// neighbours of one chain join. False when that cannot be told within the work bounds (more
// crossings than a glyph has, or too much work) or, without `stuck`, where pieces run along each
// other; with it, the two chains of such pieces are listed there and the search goes on.
bool chainCrossings(std::vector<std::vector<Bez>> const& chains, double scale, long& budget,
                    std::vector<Crossing>& out, std::vector<std::pair<std::size_t, std::size_t>>* stuck = nullptr) {
  // A chain is measured against its own size where it meets itself, and against the size of all
  // of them where it meets another.
  std::vector<double> sizes;
  for (std::vector<Bez> const& chain : chains) sizes.push_back(chains.size() == 1 ? scale : extentOf(chain));
  struct Placed {
    Unit unit;
    std::size_t chain;
    std::size_t index;  // within its chain's units
    std::size_t count;  // units of its chain
    Box box;
  };
  std::vector<Placed> units;
  for (std::size_t c = 0; c < chains.size(); ++c) {
    std::vector<Unit> own;
    appendUnits(chains[c], own);
    for (std::size_t k = 0; k < own.size(); ++k) units.push_back(Placed{own[k], c, k, own.size(), boxOf(own[k].curve)});
  }
  // Sorted by the left of their boxes, each unit is compared only with those that start before
  // its right end.
  std::vector<std::size_t> order(units.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return units[a].box.x0 < units[b].box.x0; });
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  const double reach = 1e-9 * scale;
  for (std::size_t u = 0; u < order.size(); ++u) {
    Box const& bu = units[order[u]].box;
    for (std::size_t v = u + 1; v < order.size() && units[order[v]].box.x0 <= bu.x1 + reach; ++v) {
      if (!overlap(bu, units[order[v]].box, reach)) continue;
      pairs.emplace_back(std::min(order[u], order[v]), std::max(order[u], order[v]));
    }
  }
  std::sort(pairs.begin(), pairs.end());  // the order of the chains' own pieces, whatever the boxes
  std::vector<Hit> hits;
  for (auto const& [i, j] : pairs) {
    Placed const& a = units[i];
    Placed const& b = units[j];
    const double size = a.chain == b.chain ? sizes[a.chain] : scale;
    const double tol = 1e-9 * size, nodeTol = 1e-6 * size;
    if (!overlap(a.box, b.box, tol)) continue;
    hits.clear();
    if (!crossings(a.unit.curve, b.unit.curve, tol, budget, hits)) {
      if (stuck == nullptr || budget < 0) return false;
      stuck->emplace_back(a.chain, b.chain);
      continue;
    }
    const bool same = a.chain == b.chain;
    const bool next = same && b.index == a.index + 1, wrap = same && a.index == 0 && b.index + 1 == a.count;
    for (Hit const& h : hits) {
      if (next && h.s > 0.5 && h.t < 0.5 && norm(h.point - b.unit.curve.p[0]) <= nodeTol) continue;
      if (wrap && h.s < 0.5 && h.t > 0.5 && norm(h.point - a.unit.curve.p[0]) <= nodeTol) continue;
      if (out.size() >= kMostCrossings) return false;
      out.push_back(Crossing{a.chain, a.unit.piece, a.unit.t0 + h.s * (a.unit.t1 - a.unit.t0), b.chain, b.unit.piece,
                             b.unit.t0 + h.t * (b.unit.t1 - b.unit.t0), h.point});
    }
  }
  return true;
}

double loopArea(std::vector<Bez> const& loop) {
  double twice = 0;
  for (Bez const& b : loop) {
    const int steps = b.line ? 1 : 16;
    P previous = b.p[0];
    for (int k = 1; k <= steps; ++k) {
      const P p = at(b, static_cast<double>(k) / steps);
      twice += cross(previous, p);
      previous = p;
    }
  }
  return twice / 2;
}

// The area a closed chain of curves bounds, counter-clockwise positive: the integrand of Green's
// theorem is a polynomial of degree five along a cubic, which Gauss's rule of three points
// integrates exactly.
double exactArea(std::vector<Bez> const& loop) {
  constexpr double kNode = 0.3872983346207417;  // sqrt(3/5) / 2
  constexpr double kAt[3] = {0.5 - kNode, 0.5, 0.5 + kNode};
  constexpr double kWeight[3] = {5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
  double twice = 0;
  for (Bez const& b : loop) {
    for (int i = 0; i < 3; ++i) twice += kWeight[i] * cross(at(b, kAt[i]), derivative(b, kAt[i]));
  }
  return twice / 2;
}

struct Edge {
  Bez curve;
  std::size_t from = 0;
  std::size_t to = 0;
  bool boundary = false;  // between filled and unfilled area
  bool flipped = false;   // turned against its contour, to run the glyph's way
};

// A glyph's contours as curves, every stretch of them for winding numbers, which way its
// outlines turn and its size.
struct Glyph {
  std::vector<std::vector<Bez>> curves;  // per contour
  std::vector<Unit> units;
  bool outlinesTurnLeft = true;
  double scale = 0;
};

// The winding numbers of the whole glyph just left and right of the middle of a curve; false
// when something else runs too close to tell the two sides apart.
bool sidesOf(Glyph const& glyph, Bez const& b, double eps, int& left, int& right) {
  P d = derivative(b, 0.5);
  if (norm(d) == 0) d = b.p[3] - b.p[0];
  if (norm(d) == 0) return false;
  d = (1 / norm(d)) * d;
  const P mid = at(b, 0.5), normal{-d.y, d.x};
  left = winding(glyph.units, mid + eps * normal);
  right = winding(glyph.units, mid - eps * normal);
  return std::abs(left - right) == 1;
}

Contour contourOf(std::vector<Bez> const& loop) {
  Contour pieces;
  for (Bez const& b : loop) pieces.push_back(pieceOf(b));
  return pieces;
}

// The direction a curve leaves its start in, seen a little way along it: curves leaving a node
// along one tangent are told apart by how they bend.
double angleLeaving(Bez const& b) {
  const P d = at(b, 1e-4) - b.p[0];
  if (norm(d) > 0) return std::atan2(d.y, d.x);
  const P t = leaving(b);
  return std::atan2(t.y, t.x);
}

// The loops that bound the glyph's fill along the contours `members`, which cross themselves or
// each other: they are cut at their crossings, the pieces with filled area on one side only are
// kept, turned so that the fill lies on the side the glyph's outlines keep it, and joined at each
// node to the next piece around the same filled corner, so that no two loops cross. Curls inside
// a stroke, strokes over strokes and slivers thinner than a thousandth of the contours' size go.
// False when that cannot be told (something runs too close, or the pieces do not join up).
bool resolveCluster(Glyph const& glyph, std::vector<std::size_t> const& members, std::vector<Crossing> const& found,
                    long& budget, std::vector<Contour>& out) {
  std::vector<Bez> all;
  for (std::size_t m : members) all.insert(all.end(), glyph.curves[m].begin(), glyph.curves[m].end());
  const double scale = extentOf(all);
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  const double nodeTol = 1e-6 * scale;  // points closer than this are one node
  const double eps = 1e-9 * scale;

  // Nodes: the joints of each contour's pieces, then the crossings; those closer than the
  // tolerance are one.
  struct Cut {
    double t;
    std::size_t node;
  };
  std::vector<std::size_t> slot(glyph.curves.size(), members.size());  // member of each contour
  std::vector<std::size_t> firstNode(members.size());
  std::vector<std::vector<std::vector<Cut>>> cutsOf(members.size());
  std::vector<P> nodes;
  for (std::size_t k = 0; k < members.size(); ++k) {
    slot[members[k]] = k;
    firstNode[k] = nodes.size();
    cutsOf[k].resize(glyph.curves[members[k]].size());
    for (Bez const& c : glyph.curves[members[k]]) nodes.push_back(c.p[0]);
  }
  for (Crossing const& c : found) {
    if (slot[c.ca] == members.size() || slot[c.cb] == members.size()) continue;
    cutsOf[slot[c.ca]][c.a].push_back(Cut{c.s, nodes.size()});
    cutsOf[slot[c.cb]][c.b].push_back(Cut{c.t, nodes.size()});
    nodes.push_back(c.point);
  }
  std::vector<std::size_t> root(nodes.size());
  std::iota(root.begin(), root.end(), 0);
  auto find = [&](std::size_t k) {
    while (root[k] != k) k = root[k] = root[root[k]];
    return k;
  };
  for (std::size_t a = 0; a < nodes.size(); ++a) {
    for (std::size_t b = a + 1; b < nodes.size(); ++b) {
      if (norm(nodes[a] - nodes[b]) > nodeTol) continue;
      const std::size_t ra = find(a), rb = find(b);
      if (ra != rb) root[std::max(ra, rb)] = std::min(ra, rb);
    }
  }

  // The pieces cut at the crossings, each end exactly on its node, and what lies beside each.
  std::vector<Edge> edges;
  for (std::size_t k = 0; k < members.size(); ++k) {
    std::vector<Bez> const& curves = glyph.curves[members[k]];
    const std::size_t n = curves.size();
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<Cut> cuts = cutsOf[k][i];
      cuts.push_back(Cut{0, firstNode[k] + i});
      cuts.push_back(Cut{1, firstNode[k] + (i + 1) % n});
      std::sort(cuts.begin(), cuts.end(), [](Cut const& a, Cut const& b) { return a.t < b.t; });
      for (Cut& c : cuts) c.node = find(c.node);
      std::size_t j = 0;
      while (j + 1 < cuts.size()) {
        std::size_t next = j + 1;
        while (next + 1 < cuts.size() && cuts[next].node == cuts[j].node) ++next;  // the same place again
        Bez b = part(curves[i], cuts[j].t, cuts[next].t);
        const P start = nodes[cuts[j].node], end = nodes[cuts[next].node];
        const P ds = start - b.p[0], de = end - b.p[3];
        b.p[0] = start;
        b.p[3] = end;
        if (b.line) {
          b.p[1] = lerp(start, end, 1.0 / 3.0);
          b.p[2] = lerp(start, end, 2.0 / 3.0);
        } else {
          b.p[1] = b.p[1] + ds;
          b.p[2] = b.p[2] + de;
        }
        const double reach = norm(b.p[1] - b.p[0]) + norm(b.p[2] - b.p[1]) + norm(b.p[3] - b.p[2]);
        if (cuts[j].node != cuts[next].node || reach > 2 * nodeTol) edges.push_back(Edge{b, cuts[j].node, cuts[next].node});
        j = next;
      }
    }
  }

  // What lies on either side of each piece. Pieces of two contours that run along each other
  // between the same nodes are one bundle: it is told by the windings beside it, and only its
  // first piece can bound the fill.
  std::vector<std::size_t> bundle(edges.size());
  for (std::size_t e = 0; e < edges.size(); ++e) {
    bundle[e] = e;
    for (std::size_t f = 0; f < e; ++f) {
      if (bundle[f] != f) continue;
      const bool same = edges[f].from == edges[e].from && edges[f].to == edges[e].to;
      const bool against = edges[f].from == edges[e].to && edges[f].to == edges[e].from;
      if ((same || against) && norm(at(edges[f].curve, 0.5) - at(edges[e].curve, 0.5)) <= nodeTol) {
        bundle[e] = f;
        break;
      }
    }
  }
  for (std::size_t e = 0; e < edges.size(); ++e) {
    Edge& edge = edges[e];
    if (bundle[e] != e) continue;
    const bool single = std::count(bundle.begin() + static_cast<std::ptrdiff_t>(e), bundle.end(), e) == 1;
    int left = 0, right = 0;
    if (!sidesOf(glyph, edge.curve, eps, left, right) && single) return false;  // something else runs too close
    edge.boundary = (left != 0) != (right != 0);
    edge.flipped = edge.boundary && (left != 0) != glyph.outlinesTurnLeft;
    if (edge.flipped) {
      edge.curve = reversed(edge.curve);
      std::swap(edge.from, edge.to);
    }
  }

  // At each node an arrival goes on by the departure next to it around the filled corner it
  // bounds: clockwise from it when the fill lies left of the way, counter-clockwise otherwise.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct End {
    std::size_t edge;
    bool leaves;
    double angle;
  };
  std::vector<std::vector<End>> ends(nodes.size());
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (!edges[e].boundary) continue;
    ends[edges[e].from].push_back(End{e, true, angleLeaving(edges[e].curve)});
    ends[edges[e].to].push_back(End{e, false, angleLeaving(reversed(edges[e].curve))});
  }
  std::vector<std::size_t> onward(edges.size(), kNone);
  std::vector<char> taken(edges.size(), 0);
  for (std::vector<End>& around : ends) {
    std::sort(around.begin(), around.end(), [](End const& a, End const& b) { return a.angle < b.angle; });
    const std::size_t k = around.size();
    for (std::size_t i = 0; i < k; ++i) {
      if (around[i].leaves) continue;
      const std::size_t j = glyph.outlinesTurnLeft ? (i + k - 1) % k : (i + 1) % k;
      if (!around[j].leaves || taken[around[j].edge] != 0) return false;
      taken[around[j].edge] = 1;
      onward[around[i].edge] = around[j].edge;
    }
  }

  // The loops, each from its first piece in the contours' order; a loop that runs against its
  // contours starts where the contours' own way would have started it.
  std::vector<char> seen(edges.size(), 0);
  std::vector<Contour> loops;
  for (std::size_t first = 0; first < edges.size(); ++first) {
    if (!edges[first].boundary || seen[first] != 0) continue;
    std::vector<Bez> loop;
    std::size_t e = first;
    do {
      if (e == kNone || seen[e] != 0) return false;  // the pairing left a chain open
      seen[e] = 1;
      loop.push_back(edges[e].curve);
      e = onward[e];
    } while (e != first);
    if (edges[first].flipped) std::rotate(loop.begin(), loop.begin() + 1, loop.end());
    // A sliver between two curves that cross twice almost along each other is no pocket or
    // stroke of the design, and too thin for a face: its mean width is below a thousandth of
    // the contours' size.
    const double area = loopArea(loop);
    double perimeter = 0;
    for (Bez const& b : loop) perimeter += norm(b.p[1] - b.p[0]) + norm(b.p[2] - b.p[1]) + norm(b.p[3] - b.p[2]);
    if (!(2 * std::fabs(area) > 1e-3 * scale * perimeter)) continue;
    std::vector<Crossing> again;
    if (loop.size() >= 2 && (!chainCrossings({loop}, scale, budget, again) || !again.empty())) return false;
    loops.push_back(contourOf(loop));
  }
  out.insert(out.end(), loops.begin(), loops.end());
  return true;
}

// The point of the curve nearest q: the best of a few samples, then Newton's method on
// (b(t) - q) . b'(t) = 0.
P nearestOn(Bez const& b, P q) {
  if (b.line) {
    const P d = b.p[3] - b.p[0];
    const double l2 = dot(d, d);
    const double t = l2 > 0 ? std::clamp(dot(q - b.p[0], d) / l2, 0.0, 1.0) : 0.0;
    return lerp(b.p[0], b.p[3], t);
  }
  double best = 0, bestDistance = norm(b.p[0] - q);
  for (int i = 1; i <= 32; ++i) {
    const double t = i / 32.0, d = norm(at(b, t) - q);
    if (d < bestDistance) {
      best = t;
      bestDistance = d;
    }
  }
  double t = best;
  for (int i = 0; i < 16; ++i) {
    const P f = at(b, t) - q, d1 = derivative(b, t);
    const double u = 1 - t;
    const P d2 = (6 * u) * (b.p[2] - 2.0 * b.p[1] + b.p[0]) + (6 * t) * (b.p[3] - 2.0 * b.p[2] + b.p[1]);
    const double g = dot(f, d1), h = dot(d1, d1) + dot(f, d2);
    if (!(h > 0)) break;
    t = std::clamp(t - g / h, 0.0, 1.0);
  }
  const P p = at(b, t);
  return norm(p - q) <= bestDistance ? p : at(b, best);
}

}  // namespace

std::vector<Contour> untangle(std::vector<Contour> const& glyph) {
  Glyph g;
  double largest = 0;
  std::vector<Bez> all;
  for (Contour const& contour : glyph) {
    g.curves.push_back(curvesOf(contour));
    appendUnits(g.curves.back(), g.units);
    all.insert(all.end(), g.curves.back().begin(), g.curves.back().end());
    const double area = g.curves.back().empty() ? 0 : loopArea(g.curves.back());
    if (std::fabs(area) > largest) {
      largest = std::fabs(area);
      g.outlinesTurnLeft = area > 0;
    }
  }
  g.scale = extentOf(all);
  const std::size_t n = glyph.size();
  if (!(g.scale > 0) || !std::isfinite(g.scale)) return glyph;

  long budget = kGlyphBudget;
  std::vector<Crossing> found;
  std::vector<std::pair<std::size_t, std::size_t>> stuck;
  if (!chainCrossings(g.curves, g.scale, budget, found, &stuck)) return glyph;

  // Contours that cross or touch, themselves or each other, are resolved together; a group
  // with pieces running along each other is left as drawn.
  std::vector<std::size_t> group(n);
  std::iota(group.begin(), group.end(), 0);
  auto find = [&](std::size_t k) {
    while (group[k] != k) k = group[k] = group[group[k]];
    return k;
  };
  auto join = [&](std::size_t a, std::size_t b) {
    const std::size_t ra = find(a), rb = find(b);
    if (ra != rb) group[std::max(ra, rb)] = std::min(ra, rb);
  };
  std::vector<char> meets(n, 0), crossesItself(n, 0);
  for (Crossing const& c : found) {
    join(c.ca, c.cb);
    meets[c.ca] = meets[c.cb] = 1;
    if (c.ca == c.cb) crossesItself[c.ca] = 1;
  }
  for (auto const& [a, b] : stuck) join(a, b);
  std::vector<char> held(n, 0);
  for (auto const& [a, b] : stuck) held[find(a)] = 1;

  // A group whose contours overlap becomes the loops of their fill, given out where its first
  // contour stood. Where they only touch (the fill is what each bounds alone, as where a hook
  // is drawn against a stem) each stays as drawn, so the pieces of the design stay apart; a
  // contour crossing itself is then resolved alone, as it is in a group that cannot be resolved.
  const double sense = g.outlinesTurnLeft ? 1 : -1;
  std::vector<std::vector<Contour>> merged(n), alone(n);
  std::vector<char> isMerged(n, 0), isAlone(n, 0);
  for (std::size_t c = 0; c < n; ++c) {
    const std::size_t r = find(c);
    if (r != c || meets[c] == 0) continue;
    std::vector<std::size_t> members;
    for (std::size_t k = c; k < n; ++k)
      if (find(k) == r) members.push_back(k);
    bool apart = true;
    double drawn = 0;
    for (std::size_t k : members) {
      if (crossesItself[k] == 0) {
        drawn += sense * exactArea(g.curves[k]);
      } else if ((isAlone[k] = resolveCluster(g, {k}, found, budget, alone[k]) ? 1 : 0) != 0) {
        for (Contour const& loop : alone[k]) drawn += sense * exactArea(curvesOf(loop));
      } else {
        apart = false;
      }
    }
    if (members.size() == 1 || held[r] != 0) continue;
    std::vector<Contour> loops;
    if (!resolveCluster(g, members, found, budget, loops)) continue;
    double filled = 0;
    for (Contour const& loop : loops) filled += sense * exactArea(curvesOf(loop));
    if (apart && std::fabs(filled - drawn) <= 1e-6 * g.scale * g.scale) continue;
    merged[r] = std::move(loops);
    isMerged[r] = 1;
  }

  // A contour that meets nothing bounds the fill all along or nowhere: it stays as drawn, turns
  // round when it bounds the fill the other way, and goes when there is fill on both sides.
  const double eps = 1e-7 * g.scale;
  std::vector<Contour> out;
  for (std::size_t c = 0; c < n; ++c) {
    const std::size_t r = find(c);
    if (isMerged[r] != 0) {
      if (r == c) out.insert(out.end(), merged[r].begin(), merged[r].end());
      continue;
    }
    if (isAlone[c] != 0) {
      out.insert(out.end(), alone[c].begin(), alone[c].end());
      continue;
    }
    if (meets[c] != 0 || held[r] != 0 || r != c) {
      out.push_back(glyph[c]);
      continue;
    }
    int left = 0, right = 0;
    bool told = false;
    for (Bez const& b : g.curves[c]) {
      if ((told = sidesOf(g, b, eps, left, right))) break;
    }
    if (!told || ((left != 0) != (right != 0) && (left != 0) == g.outlinesTurnLeft)) {
      out.push_back(glyph[c]);
    } else if ((left != 0) != (right != 0)) {
      std::vector<Bez> turned;
      for (auto b = g.curves[c].rbegin(); b != g.curves[c].rend(); ++b) turned.push_back(reversed(*b));
      out.push_back(contourOf(turned));
    }
  }
  return out;
}

void snapNearContacts(std::vector<Contour>& glyph) {
  constexpr double kReach = 0.02;  // font units
  // Each contour's own area, as it was: a corner inside another contour's area adds nothing to
  // the outline of the two, so only corners outside it move.
  std::vector<std::vector<Unit>> areas(glyph.size());
  for (std::size_t j = 0; j < glyph.size(); ++j) appendUnits(curvesOf(glyph[j]), areas[j]);
  for (std::size_t i = 0; i < glyph.size(); ++i) {
    Contour& contour = glyph[i];
    const std::size_t n = contour.size();
    for (std::size_t k = 0; k < n; ++k) {
      const P corner = contour[k].start;
      P nearest = corner;
      double distance = kReach;
      for (std::size_t j = 0; j < glyph.size(); ++j) {
        if (j == i) continue;
        bool tested = false;
        for (ContourPiece const& piece : glyph[j]) {
          const Bez b = bezOf(piece);
          if (!overlap(boxOf(b), Box{corner.x, corner.y, corner.x, corner.y}, kReach)) continue;
          const P p = nearestOn(b, corner);
          const double d = norm(p - corner);
          if (d >= distance) continue;
          if (!tested && winding(areas[j], corner) != 0) break;
          tested = true;
          distance = d;
          nearest = p;
        }
      }
      if (!(distance > 1e-9) || distance >= kReach) continue;  // touching already, or apart
      // The corner moves past the other contour's edge, as far into it as it may stand off: a
      // corner set exactly on it would leave the curve that runs into the corner along the edge,
      // a hair off it, where neither a crossing nor a face between the two can be told. It moves
      // with the control points beside it, so the curves keep their directions.
      const P shift = nearest - corner + (kReach / distance) * (nearest - corner);
      ContourPiece& before = contour[(k + n - 1) % n];
      ContourPiece& after = contour[k];
      before.end = corner + shift;
      after.start = corner + shift;
      if (before.kind != 0) before.control2 = before.control2 + shift;
      if (after.kind != 0) after.control1 = after.control1 + shift;
    }
  }
}

}  // namespace dulko::text::detail
