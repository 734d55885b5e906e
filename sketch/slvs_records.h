#pragma once
// The solver library's C records as our own solve entry point takes them: the published layout
// of the parameter, entity, constraint and system records, the system record followed by the
// three fields of the free-parameter report. Kept in our namespace so that a translation unit
// can hold these next to the published header (the layout test does exactly that).
#include <cstdint>

namespace dulko::slvs {

using hParam = std::uint32_t;
using hEntity = std::uint32_t;
using hConstraint = std::uint32_t;
using hGroup = std::uint32_t;

struct Param {
  hParam h;
  hGroup group;
  double val;
};

struct Entity {
  hEntity h;
  hGroup group;
  int type;
  hEntity wrkpl;
  hEntity point[4];
  hEntity normal;
  hEntity distance;
  hParam param[4];
};

struct Constraint {
  hConstraint h;
  hGroup group;
  int type;
  hEntity wrkpl;
  double valA;
  hEntity ptA;
  hEntity ptB;
  hEntity entityA;
  hEntity entityB;
  hEntity entityC;
  hEntity entityD;
  int other;
  int other2;
};

struct System {
  Param* param;
  int params;
  Entity* entity;
  int entities;
  Constraint* constraint;
  int constraints;
  hParam dragged[4];  // 0 marks an empty slot
  int calculateFaileds;
  hConstraint* failed;
  int faileds;  // capacity in, number found out
  int dof;
  int result;
  // Added: the free-parameter report.
  int calculateFrees;   // run the free-parameter analysis (also forces the full freedom check)
  hParam* freeParam;    // caller-owned buffer, may be null
  int freeParams;       // capacity in, number of free parameters found out (may exceed capacity)
};

// Entity types.
inline constexpr int kPointIn3d = 50000;
inline constexpr int kPointIn2d = 50001;
inline constexpr int kNormalIn3d = 60000;
inline constexpr int kNormalIn2d = 60001;
inline constexpr int kDistance = 70000;
inline constexpr int kWorkplane = 80000;
inline constexpr int kLineSegment = 80001;
inline constexpr int kCubic = 80002;
inline constexpr int kCircle = 80003;
inline constexpr int kArcOfCircle = 80004;

// Constraint types.
inline constexpr int kPointsCoincident = 100000;
inline constexpr int kPtPtDistance = 100001;
inline constexpr int kPtPlaneDistance = 100002;
inline constexpr int kPtLineDistance = 100003;
inline constexpr int kPtFaceDistance = 100004;
inline constexpr int kPtInPlane = 100005;
inline constexpr int kPtOnLine = 100006;
inline constexpr int kPtOnFace = 100007;
inline constexpr int kEqualLengthLines = 100008;
inline constexpr int kLengthRatio = 100009;
inline constexpr int kEqLenPtLineD = 100010;
inline constexpr int kEqPtLnDistances = 100011;
inline constexpr int kEqualAngle = 100012;
inline constexpr int kEqualLineArcLen = 100013;
inline constexpr int kSymmetric = 100014;
inline constexpr int kSymmetricHoriz = 100015;
inline constexpr int kSymmetricVert = 100016;
inline constexpr int kSymmetricLine = 100017;
inline constexpr int kAtMidpoint = 100018;
inline constexpr int kHorizontal = 100019;
inline constexpr int kVertical = 100020;
inline constexpr int kDiameter = 100021;
inline constexpr int kPtOnCircle = 100022;
inline constexpr int kSameOrientation = 100023;
inline constexpr int kAngle = 100024;
inline constexpr int kParallel = 100025;
inline constexpr int kPerpendicular = 100026;
inline constexpr int kArcLineTangent = 100027;
inline constexpr int kCubicLineTangent = 100028;
inline constexpr int kEqualRadius = 100029;
inline constexpr int kProjPtDistance = 100030;
inline constexpr int kWhereDragged = 100031;
inline constexpr int kCurveCurveTangent = 100032;
inline constexpr int kLengthDifference = 100033;
inline constexpr int kArcArcLenRatio = 100034;
inline constexpr int kArcLineLenRatio = 100035;
inline constexpr int kArcArcDifference = 100036;
inline constexpr int kArcLineDifference = 100037;

// Values of System::result.
inline constexpr int kResultOkay = 0;
inline constexpr int kResultInconsistent = 1;
inline constexpr int kResultDidntConverge = 2;
inline constexpr int kResultTooManyUnknowns = 3;

}  // namespace dulko::slvs
