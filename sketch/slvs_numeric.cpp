#include "sketch/slvs_numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <Eigen/SparseQR>

namespace dulko::slvs {
namespace {

// The library's constants: convergence tolerance (a hundredth of its length epsilon), the tags
// of substituted parameters and equations, its iteration bound, and its fold tolerance (a
// constant factor this close to 1 is dropped from an expression).
constexpr double kConverge = 1e-6 / 1e2;
constexpr int kVarSubstituted = 10000;
constexpr int kEqSubstituted = 20000;
constexpr int kMaxIterations = 50;
constexpr double kFoldTolerance = 0.001;
constexpr double kPi = 3.1415926535897931;

// Systems beyond this many unknowns go to the library (dense linear algebra here).
constexpr std::size_t kMaxUnknowns = 160;
// A pivot of the normal matrix below this fraction of its largest diagonal entry is too close
// to the library's rank threshold to vouch for the library's verdict or step.
constexpr double kClearPivot = 1e-11;
// Lengths (mm) at or below which a form counts as degenerate.
constexpr double kShortest = 1e-4;
// Newton steps taken here before a solve is left to the library.
constexpr int kMaxSteps = 5;

bool unreasonable(double x) { return std::isnan(x) || x > 1e11 || x < -1e11; }

constexpr int kSlots = 8;

// A value with its partial derivatives along the slots of one equation.
struct Dual {
  double v = 0;
  double d[kSlots] = {};
  Dual() = default;
  Dual(double value) : v(value) {}  // NOLINT: constants mix into expressions
};

Dual operator+(const Dual& a, const Dual& b) {
  Dual r(a.v + b.v);
  for (int i = 0; i < kSlots; i++) r.d[i] = a.d[i] + b.d[i];
  return r;
}
Dual operator-(const Dual& a, const Dual& b) {
  Dual r(a.v - b.v);
  for (int i = 0; i < kSlots; i++) r.d[i] = a.d[i] - b.d[i];
  return r;
}
Dual operator*(const Dual& a, const Dual& b) {
  Dual r(a.v * b.v);
  for (int i = 0; i < kSlots; i++) r.d[i] = a.d[i] * b.v + a.v * b.d[i];
  return r;
}
Dual operator/(const Dual& a, const Dual& b) {
  Dual r(a.v / b.v);
  for (int i = 0; i < kSlots; i++) r.d[i] = (a.d[i] * b.v - a.v * b.d[i]) / (b.v * b.v);
  return r;
}
Dual sqrt(const Dual& a) {
  Dual r(std::sqrt(a.v));
  for (int i = 0; i < kSlots; i++) r.d[i] = a.d[i] / (2 * r.v);
  return r;
}
double sqrt(double a) { return std::sqrt(a); }

// The equation forms, each as the library writes it in a workplane whose frame folds to the
// identity. Slots name the parameters in the order of the comments.
enum class Form : std::uint8_t {
  Difference,     // a, b: a - b
  Sum,            // a, b: a + b
  Distance,       // au av bu bv: |a - b| - k
  EqualLength,    // a0u a0v a1u a1v b0u b0v b1u b1v: |a0 - a1| - |b0 - b1|
  PointLine,      // au av bu bv pu pv: signed distance of p from line ab, - k
  OnLine,         // a b t p (one coordinate): a + (b - a) t - p
  Midpoint,       // p a b (one coordinate): p - (a + b) / 2
  Parallel,       // a0u a0v a1u a1v b0u b0v b1u b1v: cross product of a0 - a1 and b0 - b1
  Cosine,         // as Parallel: (cos of the angle between them - k) * factor
  OnCircle,       // cu cv pu pv r: |c - p| - r
  MirrorSquare,   // au av bu bv lau lav lbu lbv: (lb - la) . (b - a)
  MirrorDistance, // as MirrorSquare: signed distances of a and b from line l, summed
  RadiusLength,   // r cu cv su sv: r - |c - s|
  Dot,            // a0u a0v a1u a1v bu bv cu cv: (a0 - a1) . (b - c)
};

struct Equation {
  Form form = Form::Difference;
  int slots = 0;
  int slot[kSlots] = {};  // variable indices
  double k = 0;
  double factor = 1;
  int tag = 0;
};

// A residual so close to the tolerance that rounding could put it on the other side in the
// library: the two would then stop after different numbers of steps.
bool nearTolerance(double r) { return std::fabs(std::fabs(r) - kConverge) <= 1e-3 * kConverge; }

template <class T>
T len(const T& du, const T& dv) {
  return sqrt(du * du + dv * dv);
}

// Whether a length the equation divides by or takes the root of is all but zero: there its
// derivatives are rounding noise here and not numbers in the library, so nothing is vouched for.
bool degenerate(const Equation& e, const double* x) {
  auto tiny = [](double du, double dv) { return !(std::hypot(du, dv) > kShortest); };
  switch (e.form) {
    case Form::Distance:
    case Form::OnCircle:
    case Form::PointLine: return tiny(x[0] - x[2], x[1] - x[3]);
    case Form::RadiusLength: return tiny(x[1] - x[3], x[2] - x[4]);
    case Form::EqualLength:
    case Form::Cosine: return tiny(x[0] - x[2], x[1] - x[3]) || tiny(x[4] - x[6], x[5] - x[7]);
    default: return false;
  }
}

template <class T>
T evaluate(const Equation& e, const T* x) {
  switch (e.form) {
    case Form::Difference: return x[0] - x[1];
    case Form::Sum: return x[0] + x[1];
    case Form::Distance: return len(x[0] - x[2], x[1] - x[3]) - T(e.k);
    case Form::EqualLength: return len(x[0] - x[2], x[1] - x[3]) - len(x[4] - x[6], x[5] - x[7]);
    case Form::PointLine: {
      const T du = x[0] - x[2], dv = x[1] - x[3];
      const T m = len(du, dv);
      const T proj = dv * (x[0] - x[4]) - du * (x[1] - x[5]);
      return proj / m - T(e.k);
    }
    case Form::OnLine: return x[0] + (x[1] - x[0]) * x[2] - x[3];
    case Form::Midpoint: return x[0] - T(0.5) * (x[1] + x[2]);
    case Form::Parallel: {
      const T au = x[0] - x[2], av = x[1] - x[3], bu = x[4] - x[6], bv = x[5] - x[7];
      return au * bv - av * bu;
    }
    case Form::Cosine: {
      const T au = x[0] - x[2], av = x[1] - x[3], bu = x[4] - x[6], bv = x[5] - x[7];
      const T c = (au * bu + av * bv) / (len(au, av) * len(bu, bv));
      return (c - T(e.k)) * T(e.factor);  // perpendicular: k 0 and factor 1 leave c exactly
    }
    case Form::OnCircle: return len(x[0] - x[2], x[1] - x[3]) - x[4];
    case Form::MirrorSquare: {
      const T dpu = x[2] - x[0], dpv = x[3] - x[1], dlu = x[6] - x[4], dlv = x[7] - x[5];
      return dlu * dpu + dlv * dpv;
    }
    case Form::MirrorDistance: {
      const T dlu = x[6] - x[4], dlv = x[7] - x[5];
      const T da = dlv * (x[4] - x[0]) - dlu * (x[5] - x[1]);
      const T db = dlv * (x[4] - x[2]) - dlu * (x[5] - x[3]);
      return da + db;
    }
    case Form::RadiusLength: return x[0] - len(x[1] - x[3], x[2] - x[4]);
    case Form::Dot: return (x[0] - x[2]) * (x[4] - x[6]) + (x[1] - x[3]) * (x[5] - x[7]);
  }
  return T(0);
}

struct Var {
  double val = 0;
  bool solver = false;  // an unknown of the solved group, not a held value
  bool dragged = false;
  int tag = 0;
  int substd = -1;
};

class Numeric {
 public:
  Numeric(System* sys, hGroup group) : sys_(sys), group_(group) {}

  bool run() {
    if (!load()) return false;
    bool held = true;
    for (const Equation& e : eqs_) {
      const double r = value(e);
      if (nearTolerance(r)) return false;
      if (!(std::fabs(r) <= kConverge)) held = false;
    }
    substitute();
    if (!aloneFirst()) return false;
    std::vector<int> cols, rows;
    select(0, &cols, &rows);
    if (rows.size() > cols.size()) return false;
    // With no equation left the library's iteration moves nothing and its rank is 0.
    if (!rows.empty()) {
      if (!newton(cols, rows)) return false;
      std::vector<double> a;
      if (!jacobian(cols, rows, &a) || !fullRowRank(a, rows.size(), cols.size())) return false;
    }

    sys_->dof = static_cast<int>(cols.size() - rows.size());
    sys_->result = kResultOkay;
    if (sys_->failed) sys_->faileds = 0;
    // A system that held at its start keeps its start bit for bit, as the entry point does.
    if (!held) {
      for (int i = 0; i < sys_->params; i++) {
        const Var& v = vars_[i];
        if (!v.solver) continue;
        sys_->param[i].val = v.tag == kVarSubstituted ? vars_[v.substd].val : v.val;
      }
    }
    return true;
  }

 private:
  struct Point {
    int u = -1, v = -1;
  };

  double value(const Equation& e) const {
    double x[kSlots];
    for (int i = 0; i < e.slots; i++) x[i] = vars_[e.slot[i]].val;
    return evaluate(e, x);
  }

  // The records as the entry point reads them; false for anything without a form here.
  bool load() {
    const System& s = *sys_;
    if (s.calculateFrees || s.params <= 0 || s.entities <= 0) return false;
    if (static_cast<std::size_t>(s.params) > 4 * kMaxUnknowns) return false;
    vars_.resize(s.params);
    for (int i = 0; i < s.params; i++) {
      if (s.param[i].h != static_cast<hParam>(i + 1)) return false;
      vars_[i].val = s.param[i].val;
      vars_[i].solver = s.param[i].group == group_;
    }
    for (hParam h : s.dragged) {
      if (h == 0) continue;
      if (h > static_cast<hParam>(s.params)) return false;
      vars_[h - 1].dragged = true;
    }
    for (int i = 0; i < s.entities; i++)
      if (s.entity[i].h != static_cast<hEntity>(i + 1)) return false;
    if (!frame()) return false;
    for (int i = 0; i < s.entities; i++) {
      const Entity& e = s.entity[i];
      if (e.group == group_ && e.type != kPointIn2d && e.type != kLineSegment && e.type != kDistance &&
          e.type != kCircle && e.type != kCubic && e.type != kArcOfCircle)
        return false;
    }
    for (int i = 0; i < s.constraints; i++) {
      const Constraint& c = s.constraint[i];
      if (c.h != static_cast<hConstraint>(i + 1) || c.group != group_ || c.wrkpl != workplane_) return false;
      if (!constraint(c)) return false;
    }
    // Then the entities' own equations, after every constraint's as their handles sort.
    for (int i = 0; i < s.entities; i++)
      if (s.entity[i].group == group_ && s.entity[i].type == kArcOfCircle && !arcEquation(s.entity[i])) return false;
    std::size_t unknowns = 0;
    for (const Var& v : vars_) unknowns += v.solver ? 1 : 0;
    return unknowns <= kMaxUnknowns && eqs_.size() <= kMaxUnknowns;
  }

  const Entity* entity(hEntity h) const {
    if (h == 0 || h > static_cast<hEntity>(sys_->entities)) return nullptr;
    return &sys_->entity[h - 1];
  }
  const Var* var(hParam h) const {
    if (h == 0 || h > static_cast<hParam>(vars_.size())) return nullptr;
    return &vars_[h - 1];
  }

  // The one workplane, on an origin and a normal whose parameters fold to the identity frame.
  bool frame() {
    for (int i = 0; i < sys_->entities; i++) {
      const Entity& e = sys_->entity[i];
      if (e.group == group_) continue;
      int count = 0;
      if (e.type == kPointIn3d) count = 3;
      if (e.type == kNormalIn3d) count = 4;
      for (int k = 0; k < count; k++) {
        const Var* v = var(e.param[k]);
        if (!v || (v->val != 0 && v->val != 1 && v->val != -1)) return false;
      }
      if (e.type == kNormalIn3d) {
        if (var(e.param[0])->val != 1 || var(e.param[1])->val != 0 || var(e.param[2])->val != 0 ||
            var(e.param[3])->val != 0)
          return false;
      }
      if (e.type == kWorkplane) {
        if (workplane_ != 0) return false;
        const Entity* origin = entity(e.point[0]);
        const Entity* n = entity(e.normal);
        if (!origin || !n || origin->type != kPointIn3d || n->type != kNormalIn3d) return false;
        workplane_ = e.h;
        normal_ = e.normal;
      }
    }
    return workplane_ != 0;
  }

  bool point(hEntity h, Point* p) const {
    const Entity* e = entity(h);
    if (!e || e->type != kPointIn2d || e->wrkpl != workplane_) return false;
    if (!var(e->param[0]) || !var(e->param[1])) return false;
    p->u = static_cast<int>(e->param[0]) - 1;
    p->v = static_cast<int>(e->param[1]) - 1;
    return true;
  }
  bool line(hEntity h, Point* a, Point* b) const {
    const Entity* e = entity(h);
    return e && e->type == kLineSegment && point(e->point[0], a) && point(e->point[1], b);
  }
  bool circle(hEntity h, Point* centre, int* radius) const {
    const Entity* e = entity(h);
    if (!e || e->type != kCircle || e->normal != normal_ || !point(e->point[0], centre)) return false;
    const Entity* d = entity(e->distance);
    if (!d || d->type != kDistance || !var(d->param[0])) return false;
    *radius = static_cast<int>(d->param[0]) - 1;
    return true;
  }

  // An arc: its centre, start and end.
  bool arc(hEntity h, Point* centre, Point* start, Point* end) const {
    const Entity* e = entity(h);
    return e && e->type == kArcOfCircle && e->normal == normal_ && point(e->point[0], centre) &&
           point(e->point[1], start) && point(e->point[2], end);
  }

  // An arc keeps its ends at one distance from its centre, unless a coincidence of its ends
  // (a full circle) already does.
  bool arcEquation(const Entity& e) {
    Point c, a, b;
    if (!arc(e.h, &c, &a, &b)) return false;
    for (int i = 0; i < sys_->constraints; i++) {
      const Constraint& k = sys_->constraint[i];
      if (k.type == kPointsCoincident && ((k.ptA == e.point[1] && k.ptB == e.point[2]) ||
                                          (k.ptA == e.point[2] && k.ptB == e.point[1])))
        return true;
    }
    add(Form::EqualLength, {c.u, c.v, a.u, a.v, c.u, c.v, b.u, b.v});
    return true;
  }

  void add(Form form, std::initializer_list<int> slots, double k = 0, double factor = 1) {
    Equation e;
    e.form = form;
    for (int s : slots) e.slot[e.slots++] = s;
    e.k = k;
    e.factor = factor;
    eqs_.push_back(e);
  }

  bool constraint(const Constraint& c) {
    Point a, b, p, q;
    int ra = -1, rb = -1;
    switch (c.type) {
      case kPtPtDistance:
        if (!point(c.ptA, &a) || !point(c.ptB, &b)) return false;
        add(Form::Distance, {a.u, a.v, b.u, b.v}, c.valA);
        return true;
      case kPtLineDistance:
        if (!point(c.ptA, &p) || !line(c.entityA, &a, &b)) return false;
        add(Form::PointLine, {a.u, a.v, b.u, b.v, p.u, p.v}, c.valA);
        return true;
      case kEqualLengthLines:
        if (!line(c.entityA, &a, &b) || !line(c.entityB, &p, &q)) return false;
        add(Form::EqualLength, {a.u, a.v, b.u, b.v, p.u, p.v, q.u, q.v});
        return true;
      case kPointsCoincident:
        if (!point(c.ptA, &a) || !point(c.ptB, &b)) return false;
        add(Form::Difference, {a.u, b.u});
        add(Form::Difference, {a.v, b.v});
        return true;
      case kPtOnLine: {
        if (!point(c.ptA, &p) || !line(c.entityA, &a, &b)) return false;
        // The constraint's own unknown, the position along the line, starts where it holds.
        const double bau = vars_[b.u].val - vars_[a.u].val, bav = vars_[b.v].val - vars_[a.v].val;
        const double t = (bau * (vars_[p.u].val - vars_[a.u].val) + bav * (vars_[p.v].val - vars_[a.v].val) + 0.0 * 0.0) /
                         (bau * bau + bav * bav + 0.0 * 0.0);
        Var own;
        own.val = t;
        own.solver = true;
        const int ti = static_cast<int>(vars_.size());
        vars_.push_back(own);
        add(Form::OnLine, {a.u, b.u, ti, p.u});
        add(Form::OnLine, {a.v, b.v, ti, p.v});
        return true;
      }
      case kPtOnCircle:
        if (!point(c.ptA, &p)) return false;
        if (circle(c.entityA, &a, &ra)) add(Form::OnCircle, {a.u, a.v, p.u, p.v, ra});
        else if (arc(c.entityA, &a, &b, &q)) add(Form::EqualLength, {a.u, a.v, p.u, p.v, a.u, a.v, b.u, b.v});
        else return false;
        return true;
      case kEqualRadius: {
        // A circle's radius is its own unknown, an arc's the distance from centre to start.
        Point as, bs, unused;
        const bool circleA = circle(c.entityA, &a, &ra), circleB = circle(c.entityB, &b, &rb);
        if (!circleA && !arc(c.entityA, &a, &as, &unused)) return false;
        if (!circleB && !arc(c.entityB, &b, &bs, &unused)) return false;
        if (circleA && circleB) add(Form::Difference, {ra, rb});
        else if (circleA) add(Form::RadiusLength, {ra, b.u, b.v, bs.u, bs.v});
        else if (circleB) add(Form::OnCircle, {a.u, a.v, as.u, as.v, rb});
        else add(Form::EqualLength, {a.u, a.v, as.u, as.v, b.u, b.v, bs.u, bs.v});
        return true;
      }
      case kArcLineTangent: {
        // The line is square to the radius at the arc's end it touches.
        Point centre, start, end;
        if (!arc(c.entityA, &centre, &start, &end) || !line(c.entityB, &a, &b)) return false;
        const Point& touch = c.other ? end : start;
        add(Form::Dot, {a.u, a.v, b.u, b.v, centre.u, centre.v, touch.u, touch.v});
        return true;
      }
      case kCurveCurveTangent: {
        // Two arcs: the radii to the shared end are parallel.
        Point c1, s1, e1, c2, s2, e2;
        if (!arc(c.entityA, &c1, &s1, &e1) || !arc(c.entityB, &c2, &s2, &e2)) return false;
        const Point& t1 = c.other ? e1 : s1;
        const Point& t2 = c.other2 ? e2 : s2;
        add(Form::Parallel, {t1.u, t1.v, c1.u, c1.v, t2.u, t2.v, c2.u, c2.v});
        return true;
      }
      case kAtMidpoint:
        if (!point(c.ptA, &p) || !line(c.entityA, &a, &b)) return false;
        add(Form::Midpoint, {p.u, a.u, b.u});
        add(Form::Midpoint, {p.v, a.v, b.v});
        return true;
      case kSymmetricHoriz:
      case kSymmetricVert:
        if (!point(c.ptA, &a) || !point(c.ptB, &b)) return false;
        if (c.type == kSymmetricHoriz) {
          add(Form::Difference, {a.v, b.v});
          add(Form::Sum, {a.u, b.u});
        } else {
          add(Form::Difference, {a.u, b.u});
          add(Form::Sum, {a.v, b.v});
        }
        return true;
      case kSymmetricLine:
        if (!point(c.ptA, &a) || !point(c.ptB, &b) || !line(c.entityA, &p, &q)) return false;
        add(Form::MirrorSquare, {a.u, a.v, b.u, b.v, p.u, p.v, q.u, q.v});
        add(Form::MirrorDistance, {a.u, a.v, b.u, b.v, p.u, p.v, q.u, q.v});
        return true;
      case kHorizontal:
      case kVertical:
        if (c.entityA != 0) {
          if (!line(c.entityA, &a, &b)) return false;
        } else if (!point(c.ptA, &a) || !point(c.ptB, &b)) {
          return false;
        }
        if (c.type == kHorizontal) add(Form::Difference, {a.v, b.v});
        else add(Form::Difference, {a.u, b.u});
        return true;
      case kParallel:
        if (!line(c.entityA, &a, &b) || !line(c.entityB, &p, &q)) return false;
        add(Form::Parallel, {a.u, a.v, b.u, b.v, p.u, p.v, q.u, q.v});
        return true;
      case kPerpendicular:
      case kAngle: {
        if (c.other != 0 || !line(c.entityA, &a, &b) || !line(c.entityB, &p, &q)) return false;
        double k = 0, factor = 1;
        if (c.type == kAngle) {
          k = std::cos(c.valA * (kPi / 180));
          const double arc = std::fabs(k);
          factor = arc > 0.99 ? 0.01 / (1.00001 - arc) : 1;
          // The library drops a factor this close to 1 when it simplifies the equation.
          if (std::fabs(factor - 1) < kFoldTolerance) factor = 1;
        }
        add(Form::Cosine, {a.u, a.v, b.u, b.v, p.u, p.v, q.u, q.v}, k, factor);
        return true;
      }
      default:
        return false;
    }
  }

  // The end of a parameter's substitution chain, breaking a loop back to it.
  int last(int p) {
    int current = p;
    int steps = 0;
    while (vars_[current].substd >= 0) {
      current = vars_[current].substd;
      if (current == p) {
        vars_[current].substd = -1;
        break;
      }
      if (++steps > static_cast<int>(vars_.size())) return current;  // cannot happen: loops run through p
    }
    return current;
  }

  // Equations of two unknowns, a - b, make one of them stand for the other (the library's
  // substitution, step for step, so that the same unknown survives).
  void substitute() {
    for (Equation& e : eqs_) {
      if (e.form != Form::Difference) continue;
      const int a = e.slot[0], b = e.slot[1];
      if (!vars_[a].solver || !vars_[b].solver) continue;
      if (a == b) {
        e.tag = kEqSubstituted;
        continue;
      }
      const int end = last(a);
      vars_[end].substd = b;
      vars_[end].tag = kVarSubstituted;
      if (vars_[b].substd >= 0) {
        last(b);
        if (vars_[b].substd < 0) vars_[b].tag = 0;
      }
      e.tag = kEqSubstituted;
    }
    // Each chain ends at its dragged unknown, or else at the unknown it is walked from.
    std::vector<int> chain;
    for (int p = 0; p < static_cast<int>(vars_.size()); p++) {
      if (!vars_[p].solver) continue;
      chain.clear();
      int by = -1;
      for (int current = p; current >= 0; current = vars_[current].substd) {
        chain.push_back(current);
        if (vars_[current].dragged) by = current;
        if (chain.size() > vars_.size()) break;
      }
      if (by < 0) by = p;
      for (int c : chain) {
        if (c == by) continue;
        vars_[c].substd = by;
        vars_[c].tag = kVarSubstituted;
      }
      vars_[by].substd = -1;
      vars_[by].tag = 0;
    }
    for (Equation& e : eqs_)
      for (int i = 0; i < e.slots; i++)
        if (vars_[e.slot[i]].solver) e.slot[i] = last(e.slot[i]);
    for (Var& v : vars_)
      if (v.substd >= 0) v.substd = last(v.substd);
  }

  // The unknown an equation names alone: -1 for none, -2 for several.
  int referenced(const Equation& e) const {
    int found = -1;
    for (int i = 0; i < e.slots; i++) {
      const int s = e.slot[i];
      if (!vars_[s].solver) continue;
      if (found == -1) found = s;
      else if (found != s) return -2;
    }
    return found;
  }

  // Equations soluble alone first, each with its one unknown.
  bool aloneFirst() {
    int alone = 1;
    for (std::size_t i = 0; i < eqs_.size(); i++) {
      Equation& e = eqs_[i];
      if (e.tag != 0) continue;
      const int p = referenced(e);
      if (p < 0 || vars_[p].tag != 0) continue;
      e.tag = alone;
      vars_[p].tag = alone;
      if (!newton({p}, {static_cast<int>(i)})) return false;
      alone++;
    }
    return true;
  }

  void select(int tag, std::vector<int>* cols, std::vector<int>* rows) const {
    for (int p = 0; p < static_cast<int>(vars_.size()); p++)
      if (vars_[p].solver && vars_[p].tag == tag) cols->push_back(p);
    for (int i = 0; i < static_cast<int>(eqs_.size()); i++)
      if (eqs_[i].tag == tag) rows->push_back(i);
  }

  // The Jacobian of the rows over the columns, row-major; false on a value that is not finite.
  bool jacobian(const std::vector<int>& cols, const std::vector<int>& rows, std::vector<double>* a) const {
    const std::size_t n = cols.size();
    a->assign(rows.size() * n, 0.0);
    for (std::size_t r = 0; r < rows.size(); r++) {
      const Equation& e = eqs_[rows[r]];
      Dual x[kSlots];
      double at[kSlots];
      for (int i = 0; i < e.slots; i++) {
        at[i] = vars_[e.slot[i]].val;
        x[i] = Dual(at[i]);
        x[i].d[i] = 1;
      }
      if (degenerate(e, at)) return false;
      const Dual f = evaluate(e, x);
      for (int i = 0; i < e.slots; i++) {
        const auto it = std::lower_bound(cols.begin(), cols.end(), e.slot[i]);
        if (it == cols.end() || *it != e.slot[i]) continue;
        if (!std::isfinite(f.d[i])) return false;
        (*a)[r * n + static_cast<std::size_t>(it - cols.begin())] += f.d[i];
      }
    }
    return true;
  }

  // Cholesky factor of a a^T (a is m x n), in place in `l` (lower, row-major m x m); false when
  // a pivot is not clearly positive.
  static bool factor(const std::vector<double>& a, std::size_t m, std::size_t n, std::vector<double>* l) {
    l->assign(m * m, 0.0);
    double largest = 0;
    for (std::size_t i = 0; i < m; i++)
      for (std::size_t j = 0; j <= i; j++) {
        double s = 0;
        for (std::size_t k = 0; k < n; k++) s += a[i * n + k] * a[j * n + k];
        (*l)[i * m + j] = s;
        if (i == j) largest = std::max(largest, s);
      }
    if (!(largest > 0) || !std::isfinite(largest)) return false;
    for (std::size_t j = 0; j < m; j++) {
      double d = (*l)[j * m + j];
      for (std::size_t k = 0; k < j; k++) d -= (*l)[j * m + k] * (*l)[j * m + k];
      if (!(d > kClearPivot * largest)) return false;
      const double root = std::sqrt(d);
      (*l)[j * m + j] = root;
      for (std::size_t i = j + 1; i < m; i++) {
        double s = (*l)[i * m + j];
        for (std::size_t k = 0; k < j; k++) s -= (*l)[i * m + k] * (*l)[j * m + k];
        (*l)[i * m + j] = s / root;
      }
    }
    return true;
  }

  // Full row rank, clearly, and by the library's own test: a sparse QR of the Jacobian without
  // its exact zeros, whose rank can fall short for a wide matrix that is well conditioned.
  static bool fullRowRank(const std::vector<double>& a, std::size_t m, std::size_t n) {
    std::vector<double> l;
    if (!factor(a, m, n, &l)) return false;
    std::vector<Eigen::Triplet<double>> entries;
    for (std::size_t i = 0; i < m; i++)
      for (std::size_t c = 0; c < n; c++)
        if (a[i * n + c] != 0) entries.emplace_back(static_cast<int>(i), static_cast<int>(c), a[i * n + c]);
    Eigen::SparseMatrix<double> jacobian(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(n));
    jacobian.setFromTriplets(entries.begin(), entries.end());
    jacobian.makeCompressed();
    Eigen::SparseQR<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> qr;
    qr.compute(jacobian);
    return static_cast<std::size_t>(qr.rank()) == m;
  }

  // The library's Newton iteration: least-squares steps x -= S^2 A^T (A S^2 A^T)^-1 F, dragged
  // unknowns scaled by 1/20, always at least one step, at most 51.
  bool newton(const std::vector<int>& cols, const std::vector<int>& rows) {
    const std::size_t m = rows.size(), n = cols.size();
    std::vector<double> f(m), a, l, z(m);
    std::vector<double> scale(n, 1.0);
    for (std::size_t c = 0; c < n; c++)
      if (vars_[cols[c]].dragged) scale[c] = 1 / 20.0;
    for (std::size_t i = 0; i < m; i++) f[i] = value(eqs_[rows[i]]);
    bool converged = false;
    int iter = 0;
    do {
      if (!jacobian(cols, rows, &a)) return false;
      for (std::size_t i = 0; i < m; i++)
        for (std::size_t c = 0; c < n; c++) a[i * n + c] *= scale[c];
      if (!factor(a, m, n, &l)) return false;
      // z = (A A^T)^-1 f by the two triangular solves.
      for (std::size_t i = 0; i < m; i++) {
        double s = f[i];
        for (std::size_t k = 0; k < i; k++) s -= l[i * m + k] * z[k];
        z[i] = s / l[i * m + i];
      }
      for (std::size_t i = m; i-- > 0;) {
        double s = z[i];
        for (std::size_t k = i + 1; k < m; k++) s -= l[k * m + i] * z[k];
        z[i] = s / l[i * m + i];
      }
      for (std::size_t c = 0; c < n; c++) {
        double x = 0;
        for (std::size_t i = 0; i < m; i++) x += a[i * n + c] * z[i];
        Var& v = vars_[cols[c]];
        v.val -= x * scale[c];
        if (unreasonable(v.val)) return false;
      }
      converged = true;
      for (std::size_t i = 0; i < m; i++) {
        f[i] = value(eqs_[rows[i]]);
        if (unreasonable(f[i]) || nearTolerance(f[i])) return false;
        if (std::fabs(f[i]) > kConverge) converged = false;
      }
      // A long search amplifies the rounding in which this and the library differ: past a
      // few steps the two need not land within the tolerance of each other, so leave it.
      if (!converged && iter + 1 >= kMaxSteps) return false;
    } while (iter++ < kMaxIterations && !converged);
    return converged;
  }

  System* sys_;
  hGroup group_;
  hEntity workplane_ = 0;
  hEntity normal_ = 0;
  std::vector<Var> vars_;  // the records' parameters by handle - 1, then the constraints' own
  std::vector<Equation> eqs_;
};

}  // namespace

bool solveNumerically(System* system, hGroup group) {
  // Nothing is written to the records before the solve is known to stand.
  return Numeric(system, group).run();
}

}  // namespace dulko::slvs
