// Our solve entry point, compiled against the solver library's internal interface with the
// library's own defines and linked with the library itself. It fills the library's exported
// sketch tables and runs the library's system solve on a working system of our own, so that it
// can set the failing-constraint search's time limit and read each parameter's free flag, which
// the published entry point does not offer.
#include "solvespace.h"

#include <Eigen/SparseQR>

#include <cmath>
#include <vector>

#include "sketch/slvs_solve.h"

namespace {

namespace S = dulko::slvs;

// The working system of this entry point; the library keeps its own for its own entry point.
SolveSpace::System gSys;

// Leaves every table of the library and of the working system empty, as between calls.
void clearTables() {
  gSys.param.Clear();
  gSys.entity.Clear();
  gSys.eq.Clear();
  gSys.dragged.Clear();
  SolveSpace::SK.param.Clear();
  SolveSpace::SK.entity.Clear();
  SolveSpace::SK.constraint.Clear();
  SolveSpace::FreeAllTemporary();
}

bool entityType(int type, SolveSpace::EntityBase::Type* out) {
  using T = SolveSpace::EntityBase::Type;
  switch (type) {
    case S::kPointIn3d: *out = T::POINT_IN_3D; return true;
    case S::kPointIn2d: *out = T::POINT_IN_2D; return true;
    case S::kNormalIn3d: *out = T::NORMAL_IN_3D; return true;
    case S::kNormalIn2d: *out = T::NORMAL_IN_2D; return true;
    case S::kDistance: *out = T::DISTANCE; return true;
    case S::kWorkplane: *out = T::WORKPLANE; return true;
    case S::kLineSegment: *out = T::LINE_SEGMENT; return true;
    case S::kCubic: *out = T::CUBIC; return true;
    case S::kCircle: *out = T::CIRCLE; return true;
    case S::kArcOfCircle: *out = T::ARC_OF_CIRCLE; return true;
    default: return false;
  }
}

bool constraintType(int type, SolveSpace::ConstraintBase::Type* out) {
  using T = SolveSpace::ConstraintBase::Type;
  switch (type) {
    case S::kPointsCoincident: *out = T::POINTS_COINCIDENT; return true;
    case S::kPtPtDistance: *out = T::PT_PT_DISTANCE; return true;
    case S::kPtPlaneDistance: *out = T::PT_PLANE_DISTANCE; return true;
    case S::kPtLineDistance: *out = T::PT_LINE_DISTANCE; return true;
    case S::kPtFaceDistance: *out = T::PT_FACE_DISTANCE; return true;
    case S::kPtInPlane: *out = T::PT_IN_PLANE; return true;
    case S::kPtOnLine: *out = T::PT_ON_LINE; return true;
    case S::kPtOnFace: *out = T::PT_ON_FACE; return true;
    case S::kEqualLengthLines: *out = T::EQUAL_LENGTH_LINES; return true;
    case S::kLengthRatio: *out = T::LENGTH_RATIO; return true;
    case S::kArcArcLenRatio: *out = T::ARC_ARC_LEN_RATIO; return true;
    case S::kArcLineLenRatio: *out = T::ARC_LINE_LEN_RATIO; return true;
    case S::kEqLenPtLineD: *out = T::EQ_LEN_PT_LINE_D; return true;
    case S::kEqPtLnDistances: *out = T::EQ_PT_LN_DISTANCES; return true;
    case S::kEqualAngle: *out = T::EQUAL_ANGLE; return true;
    case S::kEqualLineArcLen: *out = T::EQUAL_LINE_ARC_LEN; return true;
    case S::kLengthDifference: *out = T::LENGTH_DIFFERENCE; return true;
    case S::kArcArcDifference: *out = T::ARC_ARC_DIFFERENCE; return true;
    case S::kArcLineDifference: *out = T::ARC_LINE_DIFFERENCE; return true;
    case S::kSymmetric: *out = T::SYMMETRIC; return true;
    case S::kSymmetricHoriz: *out = T::SYMMETRIC_HORIZ; return true;
    case S::kSymmetricVert: *out = T::SYMMETRIC_VERT; return true;
    case S::kSymmetricLine: *out = T::SYMMETRIC_LINE; return true;
    case S::kAtMidpoint: *out = T::AT_MIDPOINT; return true;
    case S::kHorizontal: *out = T::HORIZONTAL; return true;
    case S::kVertical: *out = T::VERTICAL; return true;
    case S::kDiameter: *out = T::DIAMETER; return true;
    case S::kPtOnCircle: *out = T::PT_ON_CIRCLE; return true;
    case S::kSameOrientation: *out = T::SAME_ORIENTATION; return true;
    case S::kAngle: *out = T::ANGLE; return true;
    case S::kParallel: *out = T::PARALLEL; return true;
    case S::kPerpendicular: *out = T::PERPENDICULAR; return true;
    case S::kArcLineTangent: *out = T::ARC_LINE_TANGENT; return true;
    case S::kCubicLineTangent: *out = T::CUBIC_LINE_TANGENT; return true;
    case S::kEqualRadius: *out = T::EQUAL_RADIUS; return true;
    case S::kProjPtDistance: *out = T::PROJ_PT_DISTANCE; return true;
    case S::kWhereDragged: *out = T::WHERE_DRAGGED; return true;
    case S::kCurveCurveTangent: *out = T::CURVE_CURVE_TANGENT; return true;
    default: return false;
  }
}

// The rank of a Jacobian, computed as the library computes it.
int rankOf(const Eigen::SparseMatrix<double>& a) {
  if (a.rows() == 0 || a.cols() == 0) return 0;
  Eigen::SparseQR<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> qr;
  qr.compute(a);
  return static_cast<int>(qr.rank());
}

// Marks the free parameters of a solved system as the library's analysis does: a parameter of
// the big system is free when the Jacobian without its column keeps the full row rank. The
// Jacobian left by the solve is the one at the solution, which is what the library evaluates
// for each parameter again; dropping a column of it gives the very matrix the library builds.
void markFree() {
  const Eigen::SparseMatrix<double>& jacobian = gSys.mat.A.num;
  const int m = gSys.mat.m;
  const int n = gSys.mat.n;
  std::vector<Eigen::Triplet<double>> entries;
  for (int skip = 0; skip < n; skip++) {
    entries.clear();
    for (int col = 0; col < n; col++) {
      if (col == skip) continue;
      const int to = col < skip ? col : col - 1;
      for (Eigen::SparseMatrix<double>::InnerIterator it(jacobian, col); it; ++it)
        entries.emplace_back(static_cast<int>(it.row()), to, it.value());
    }
    Eigen::SparseMatrix<double> without(m, n - 1);
    without.setFromTriplets(entries.begin(), entries.end());
    SolveSpace::SK.GetParam(gSys.mat.param[skip])->free = rankOf(without) == m;
  }
}

// The parameters of the held 3-D frame (the workplane's origin and normal) as constants in
// every equation, folded away: each planar point's expression otherwise carries the whole
// quaternion rotation, which every Jacobian entry and every evaluation walks again. Only frames
// whose parameters are exactly 0 or +-1 are folded, so that folding changes no value.
void foldFrame(hGroup solved) {
  std::vector<std::pair<hParam, double>> frame;
  for (const EntityBase& e : SK.entity) {
    if (e.group == solved) continue;
    int count = 0;
    if (e.type == EntityBase::Type::POINT_IN_3D) count = 3;
    if (e.type == EntityBase::Type::NORMAL_IN_3D) count = 4;
    for (int k = 0; k < count; k++) {
      const double v = SK.GetParam(e.param[k])->val;
      if (v != 0 && v != 1 && v != -1) return;
      frame.emplace_back(e.param[k], v);
    }
  }
  if (frame.empty()) return;
  auto constantOf = [&](hParam h, double* v) {
    for (const auto& [p, value] : frame) {
      if (p != h) continue;
      *v = value;
      return true;
    }
    return false;
  };
  std::vector<Expr*> pending;
  for (Equation& eq : gSys.eq) {
    bool folded = false;
    pending.push_back(eq.e);
    while (!pending.empty()) {
      Expr* e = pending.back();
      pending.pop_back();
      double v = 0;
      if (e->op == Expr::Op::PARAM && constantOf(e->parh, &v)) {
        e->op = Expr::Op::CONSTANT;
        e->v = v;
        folded = true;
        continue;
      }
      const int children = e->Children();
      if (children >= 1) pending.push_back(e->a);
      if (children >= 2) pending.push_back(e->b);
    }
    if (folded) eq.e = eq.e->FoldConstants();
  }
}

// The library's system solve, step for step (no rank asked, nothing suppressed, nothing
// relaxed, no free-parameter search), with two additions: the frame is folded into the
// equations once, and `heldAtStart` tells whether every equation already held at the start.
SolveResult solveSystem(Group* g, int* dof, List<hConstraint>* bad, bool andFindBad, bool forceDofCheck,
                        bool* heldAtStart) {
  System& sys = gSys;
  sys.WriteEquationsExceptFor(Constraint::NO_CONSTRAINT, g);
  foldFrame(g->h);
  *heldAtStart = true;
  for (Equation& e : sys.eq) {
    if (!(std::fabs(e.e->Eval()) <= System::CONVERGE_TOLERANCE)) {
      *heldAtStart = false;
      break;
    }
  }

  sys.param.ClearTags();
  sys.eq.ClearTags();
  if (!forceDofCheck) sys.SolveBySubstitution();

  // Equations soluble alone first, each with its one parameter.
  bool rankOk = true;
  int alone = 1;
  for (Equation& e : sys.eq) {
    if (e.tag != 0) continue;
    const hParam hp = e.e->ReferencedParams(&sys.param);
    if (hp == Expr::NO_PARAMS || hp == Expr::MULTIPLE_PARAMS) continue;
    Param* p = sys.param.FindById(hp);
    if (p->tag != 0) continue;  // the rank test catches an inconsistency
    e.tag = alone;
    p->tag = alone;
    sys.WriteJacobian(alone);
    if (!sys.NewtonSolve(alone)) goto didntConverge;
    alone++;
  }

  if (!sys.WriteJacobian(0)) return SolveResult::TOO_MANY_UNKNOWNS;
  if (dof) *dof = -1;
  rankOk = sys.TestRank(dof);
  if (!sys.NewtonSolve(0)) goto didntConverge;
  rankOk = sys.TestRank(dof);
  if (!rankOk) {
    if (andFindBad) sys.FindWhichToRemoveToFixJacobian(g, bad, forceDofCheck);
  } else {
    sys.MarkParamsFree(false);
  }
  for (Param& p : sys.param) {
    Param* pp = SK.GetParam(p.h);
    pp->val = p.tag == System::VAR_SUBSTITUTED ? p.substd->val : p.val;
    pp->known = true;
    pp->free = p.free;
  }
  return rankOk ? SolveResult::OKAY : SolveResult::REDUNDANT_OKAY;

didntConverge:
  SK.constraint.ClearTags();
  for (std::size_t i = 0; i < sys.mat.eq.size(); i++) {
    if (std::fabs(sys.mat.B.num[i]) > System::CONVERGE_TOLERANCE || IsReasonable(sys.mat.B.num[i])) {
      if (!sys.mat.eq[i]->h.isFromConstraint()) continue;
      ConstraintBase* c = SK.constraint.FindByIdNoOops(sys.mat.eq[i]->h.constraint());
      if (!c || c->tag) continue;
      bad->Add(&c->h);
      c->tag = 1;
    }
  }
  return rankOk ? SolveResult::DIDNT_CONVERGE : SolveResult::REDUNDANT_DIDNT_CONVERGE;
}

}  // namespace

extern "C" void Slvs_Solve(S::System* ssys, S::hGroup shg) {
  using namespace SolveSpace;

  for (int i = 0; i < ssys->params; i++) {
    const S::Param& sp = ssys->param[i];
    Param p = {};
    p.h.v = sp.h;
    p.val = sp.val;
    SK.param.Add(&p);
    if (sp.group == shg) gSys.param.Add(&p);
  }

  for (int i = 0; i < ssys->entities; i++) {
    const S::Entity& se = ssys->entity[i];
    EntityBase e = {};
    if (!entityType(se.type, &e.type)) {
      dbp("bad entity type %d", se.type);
      // Unlike the published entry point, leave the tables empty for the next call.
      clearTables();
      return;
    }
    e.h.v = se.h;
    e.group.v = se.group;
    e.workplane.v = se.wrkpl;
    for (int k = 0; k < 4; k++) e.point[k].v = se.point[k];
    e.normal.v = se.normal;
    e.distance.v = se.distance;
    for (int k = 0; k < 4; k++) e.param[k].v = se.param[k];
    SK.entity.Add(&e);
  }

  IdList<Param, hParam> params = {};
  for (int i = 0; i < ssys->constraints; i++) {
    const S::Constraint& sc = ssys->constraint[i];
    ConstraintBase c = {};
    if (!constraintType(sc.type, &c.type)) {
      dbp("bad constraint type %d", sc.type);
      params.Clear();
      clearTables();
      return;
    }
    c.h.v = sc.h;
    c.group.v = sc.group;
    c.workplane.v = sc.wrkpl;
    c.valA = sc.valA;
    c.ptA.v = sc.ptA;
    c.ptB.v = sc.ptB;
    c.entityA.v = sc.entityA;
    c.entityB.v = sc.entityB;
    c.entityC.v = sc.entityC;
    c.entityD.v = sc.entityD;
    c.other = sc.other != 0;
    c.other2 = sc.other2 != 0;

    // A constraint that needs unknowns of its own gets them with fresh handles.
    c.Generate(&params);
    if (!params.IsEmpty()) {
      for (Param& p : params) {
        p.h = SK.param.AddAndAssignId(&p);
        c.valP = p.h;
        gSys.param.Add(&p);
      }
      params.Clear();
      c.ModifyToSatisfy();
      // The solver's copy starts where the constraint holds, so that a held constraint moves nothing.
      if (Param* own = gSys.param.FindByIdNoOops(c.valP)) own->val = SK.GetParam(c.valP)->val;
    }
    SK.constraint.Add(&c);
  }

  for (int i = 0; i < 4; i++) {
    if (ssys->dragged[i]) {
      hParam hp = {ssys->dragged[i]};
      gSys.dragged.Add(&hp);
    }
  }

  Group g = {};
  g.h.v = shg;
  g.solved.findToFixTimeout = dulko::slvs::kFindToFixTimeoutMs;

  List<hConstraint> bad = {};
  const bool andFindBad = ssys->calculateFaileds != 0;
  const bool andFindFree = ssys->calculateFrees != 0;
  bool heldAtStart = false;
  // The library's own free-parameter search re-derives the whole Jacobian symbolically once per
  // parameter; markFree reaches the same verdicts from the one Jacobian of the solution.
  const SolveResult how = solveSystem(&g, &ssys->dof, &bad, andFindBad, /*forceDofCheck=*/andFindFree, &heldAtStart);
  if (andFindFree && how == SolveResult::OKAY) markFree();

  switch (how) {
    case SolveResult::OKAY: ssys->result = S::kResultOkay; break;
    case SolveResult::DIDNT_CONVERGE: ssys->result = S::kResultDidntConverge; break;
    case SolveResult::REDUNDANT_DIDNT_CONVERGE:
    case SolveResult::REDUNDANT_OKAY: ssys->result = S::kResultInconsistent; break;
    case SolveResult::TOO_MANY_UNKNOWNS: ssys->result = S::kResultTooManyUnknowns; break;
  }

  // A system that already held at its start keeps its start bit for bit: the solve always takes
  // one Newton step, which nudges the last bits of the parameters, so a document loaded and
  // solved again would never settle.
  if (!(heldAtStart && how == SolveResult::OKAY)) {
    for (int i = 0; i < ssys->params; i++) {
      S::Param& sp = ssys->param[i];
      sp.val = SK.GetParam(hParam{sp.h})->val;
    }
  }

  if (ssys->failed) {
    for (int i = 0; i < ssys->faileds && i < bad.n; i++) ssys->failed[i] = bad[i].v;
    ssys->faileds = bad.n;
  }

  if (ssys->freeParam) {
    int found = 0;
    for (int i = 0; i < ssys->params; i++) {
      if (!SK.GetParam(hParam{ssys->param[i].h})->free) continue;
      if (found < ssys->freeParams) ssys->freeParam[found] = ssys->param[i].h;
      found++;
    }
    ssys->freeParams = found;
  }

  bad.Clear();
  clearTables();
}
