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
constexpr std::size_t kMostCrossings = 256;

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

// Crossings of two stretches by subdivision, in their own parameters; false when they run along
// each other or the work exceeds its bound.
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
        // Parallel chords: apart, touching at a point, or along each other.
        const P dir = la >= lb ? da : db;
        const double l = std::max(la, lb);
        if (l == 0 || std::fabs(cross(dir, b0 - a0)) / l > tol) continue;
        const double u0 = dot(b0 - a0, dir) / l, u1 = dot(b0 + db - a0, dir) / l;
        const double v0 = la >= lb ? 0 : dot(a0 - b0, dir) / l, v1 = la >= lb ? la : dot(a0 + da - b0, dir) / l;
        const double lo = std::max(std::min(u0, u1), std::min(v0, v1)), hi = std::min(std::max(u0, u1), std::max(v0, v1));
        if (la >= lb ? hi - lo > 2 * tol : hi - lo > 2 * tol) return false;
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

// Direction leaving a piece's start (or, reversed, arriving at its end), from the first
// control point apart from the end.
P leaving(Bez const& b) {
  for (int i = 1; i < 4; ++i) {
    const P d = b.p[i] - b.p[0];
    if (norm(d) > 0) return d;
  }
  return {1, 0};
}

P arriving(Bez const& b) {
  for (int i = 2; i >= 0; --i) {
    const P d = b.p[3] - b.p[i];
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

struct Crossing {
  std::size_t a = 0;  // piece
  double s = 0;       // its parameter
  std::size_t b = 0;
  double t = 0;
  P point;
};

// Where the closed chain of curves crosses or touches itself, other than where neighbours join.
// False when that cannot be told within the work bounds.
bool selfCrossings(std::vector<Bez> const& curves, double scale, long& budget, std::vector<Crossing>& out) {
  const double tol = 1e-9 * scale;
  const double nodeTol = 1e-6 * scale;
  std::vector<Unit> units;
  appendUnits(curves, units);
  const std::size_t m = units.size();
  std::vector<Hit> hits;
  for (std::size_t i = 0; i < m; ++i) {
    const Box bi = boxOf(units[i].curve);
    for (std::size_t j = i + 1; j < m; ++j) {
      if (!overlap(bi, boxOf(units[j].curve), tol)) continue;
      hits.clear();
      if (!crossings(units[i].curve, units[j].curve, tol, budget, hits)) return false;
      const bool next = j == i + 1, wrap = i == 0 && j == m - 1;
      for (Hit const& h : hits) {
        if (next && h.s > 0.5 && h.t < 0.5 && norm(h.point - units[j].curve.p[0]) <= nodeTol) continue;
        if (wrap && h.s < 0.5 && h.t > 0.5 && norm(h.point - units[i].curve.p[0]) <= nodeTol) continue;
        if (out.size() >= kMostCrossings) return false;
        Unit const& a = units[i];
        Unit const& b = units[j];
        out.push_back(Crossing{a.piece, a.t0 + h.s * (a.t1 - a.t0), b.piece, b.t0 + h.t * (b.t1 - b.t0), h.point});
      }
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

struct Edge {
  Bez curve;
  std::size_t from = 0;
  std::size_t to = 0;
};

// The loops of one self-crossing contour that bound the glyph's filled area, each turned the
// way outlines or holes turn. False (and nothing added) when the contour does not cross itself
// or cannot be resolved.
bool untangleContour(Contour const& contour, std::vector<Unit> const& glyph, bool outlinesTurnLeft, long& budget,
                     std::vector<Contour>& out) {
  const std::vector<Bez> curves = curvesOf(contour);
  const std::size_t n = curves.size();
  if (n < 2) return false;
  const double scale = extentOf(curves);
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  const double nodeTol = 1e-6 * scale;  // points closer than this are one node
  std::vector<Crossing> found;
  if (!selfCrossings(curves, scale, budget, found) || found.empty()) return false;

  // Nodes: the joints of the pieces, then the crossings; those closer than the tolerance are one.
  struct Cut {
    double t;
    std::size_t node;
  };
  std::vector<std::vector<Cut>> cutsOf(n);
  std::vector<P> nodes;
  for (Bez const& c : curves) nodes.push_back(c.p[0]);
  for (Crossing const& c : found) {
    cutsOf[c.a].push_back(Cut{c.s, nodes.size()});
    cutsOf[c.b].push_back(Cut{c.t, nodes.size()});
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

  // The pieces cut at the crossings, each end exactly on its node.
  std::vector<Edge> edges;
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<Cut> cuts = cutsOf[i];
    cuts.push_back(Cut{0, i});
    cuts.push_back(Cut{1, (i + 1) % n});
    std::sort(cuts.begin(), cuts.end(), [](Cut const& a, Cut const& b) { return a.t < b.t; });
    for (Cut& c : cuts) c.node = find(c.node);
    std::size_t k = 0;
    while (k + 1 < cuts.size()) {
      std::size_t next = k + 1;
      while (next + 1 < cuts.size() && cuts[next].node == cuts[k].node) ++next;  // the same place again
      Bez b = part(curves[i], cuts[k].t, cuts[next].t);
      const P start = nodes[cuts[k].node], end = nodes[cuts[next].node];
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
      if (cuts[k].node != cuts[next].node || reach > 2 * nodeTol) edges.push_back(Edge{b, cuts[k].node, cuts[next].node});
      k = next;
    }
  }

  // At each node the ways in and out are paired so that no two paths cross there: around the
  // node, an arrival goes on by a neighbouring departure, innermost pairs first.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct End {
    std::size_t edge;
    bool leaves;
    double angle;
  };
  std::vector<std::vector<End>> ends(nodes.size());
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const P out = leaving(edges[e].curve), back = -1.0 * arriving(edges[e].curve);
    ends[edges[e].from].push_back(End{e, true, std::atan2(out.y, out.x)});
    ends[edges[e].to].push_back(End{e, false, std::atan2(back.y, back.x)});
  }
  std::vector<std::size_t> onward(edges.size(), kNone);
  for (std::vector<End>& around : ends) {
    std::sort(around.begin(), around.end(), [](End const& a, End const& b) { return a.angle < b.angle; });
    while (!around.empty()) {
      const std::size_t k = around.size();
      std::size_t i = 0;
      while (i < k && around[i].leaves == around[(i + 1) % k].leaves) ++i;
      if (i == k) return false;
      const std::size_t j = (i + 1) % k;
      const End arrival = around[i].leaves ? around[j] : around[i];
      const End departure = around[i].leaves ? around[i] : around[j];
      onward[arrival.edge] = departure.edge;
      around.erase(around.begin() + static_cast<std::ptrdiff_t>(std::max(i, j)));
      around.erase(around.begin() + static_cast<std::ptrdiff_t>(std::min(i, j)));
    }
  }

  // The loops, and what each is by the winding of the whole glyph beside it: the boundary of
  // filled area (an outline), of an unfilled pocket (a hole), or neither (a curl inside a
  // stroke, or an overshoot at a corner), which is left out.
  const double eps = 1e-7 * scale;
  std::vector<bool> seen(edges.size(), false);
  std::vector<Contour> loops;
  for (std::size_t first = 0; first < edges.size(); ++first) {
    if (seen[first]) continue;
    std::vector<Bez> loop;
    std::size_t e = first;
    do {
      if (e == kNone || seen[e]) return false;  // the pairing left a chain open
      seen[e] = true;
      loop.push_back(edges[e].curve);
      e = onward[e];
    } while (e != first);
    // A sliver between two curves that cross twice almost along each other is no pocket or
    // stroke of the design, and too thin for a face: its mean width is below a thousandth of
    // the contour's size.
    const double area = loopArea(loop);
    double perimeter = 0;
    for (Bez const& b : loop) perimeter += norm(b.p[1] - b.p[0]) + norm(b.p[2] - b.p[1]) + norm(b.p[3] - b.p[2]);
    if (!(2 * std::fabs(area) > 1e-3 * scale * perimeter)) continue;
    const bool insideLeft = area > 0;
    double outline = 0, hole = 0;
    for (Bez const& b : loop) {
      P d = derivative(b, 0.5);
      if (norm(d) == 0) d = b.p[3] - b.p[0];
      if (norm(d) == 0) continue;
      d = (1 / norm(d)) * d;
      const P mid = at(b, 0.5), left{-d.y, d.x};
      const int wl = winding(glyph, mid + eps * left), wr = winding(glyph, mid - eps * left);
      if (std::abs(wl - wr) != 1) return false;  // something else runs too close to tell the sides apart
      const int inner = insideLeft ? wl : wr, outer = insideLeft ? wr : wl;
      const double length = norm(b.p[1] - b.p[0]) + norm(b.p[2] - b.p[1]) + norm(b.p[3] - b.p[2]);
      if (inner != 0 && outer == 0) outline += length;
      if (inner == 0 && outer != 0) hole += length;
    }
    if (outline == 0 && hole == 0) continue;
    const bool turnLeft = (outline >= hole) == outlinesTurnLeft;
    if (turnLeft != insideLeft) {
      std::reverse(loop.begin(), loop.end());
      for (Bez& b : loop) b = reversed(b);
    }
    std::vector<Crossing> again;
    if (loop.size() >= 2 && (!selfCrossings(loop, scale, budget, again) || !again.empty())) return false;
    Contour pieces;
    for (Bez const& b : loop) pieces.push_back(pieceOf(b));
    loops.push_back(std::move(pieces));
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
  std::vector<Unit> units;
  double largest = 0;
  bool outlinesTurnLeft = true;
  for (Contour const& contour : glyph) {
    const std::vector<Bez> curves = curvesOf(contour);
    appendUnits(curves, units);
    const double area = curves.empty() ? 0 : loopArea(curves);
    if (std::fabs(area) > largest) {
      largest = std::fabs(area);
      outlinesTurnLeft = area > 0;
    }
  }
  long budget = kGlyphBudget;
  std::vector<Contour> out;
  for (Contour const& contour : glyph) {
    if (!untangleContour(contour, units, outlinesTurnLeft, budget, out)) out.push_back(contour);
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
      // The corner moves with the control points beside it, so the curves keep their directions.
      const P shift = nearest - corner;
      ContourPiece& before = contour[(k + n - 1) % n];
      ContourPiece& after = contour[k];
      before.end = nearest;
      after.start = nearest;
      if (before.kind != 0) before.control2 = before.control2 + shift;
      if (after.kind != 0) after.control1 = after.control1 + shift;
    }
  }
}

}  // namespace dulko::text::detail
