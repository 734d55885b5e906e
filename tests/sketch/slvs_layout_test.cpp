// Our solve entry point takes the library's published records: the published system record's
// fields must sit exactly where the library reads them, with the three added fields after them.
#include <cstring>  // the published header uses memset without including it
#include <slvs.h>

#include <cstddef>

#include <gtest/gtest.h>

#include "sketch/slvs_records.h"

namespace {

namespace S = dulko::slvs;

// Compares offset and size at compile time, so a mismatch stops the build and the message names
// the field. Types are not compared: two different types of equal size would pass. The last
// semicolon is left to the place of use.
#define SAME_FIELD(Ours, Theirs, field)                                   \
  static_assert(offsetof(Ours, field) == offsetof(Theirs, field), #field); \
  static_assert(sizeof(Ours::field) == sizeof(Theirs::field), #field)

SAME_FIELD(S::Param, Slvs_Param, h);
SAME_FIELD(S::Param, Slvs_Param, group);
SAME_FIELD(S::Param, Slvs_Param, val);
// Tables are passed as arrays, so the whole size matters as well: with matching fields but a
// different stride, every element after the first would be read from the wrong place.
static_assert(sizeof(S::Param) == sizeof(Slvs_Param));

SAME_FIELD(S::Entity, Slvs_Entity, h);
SAME_FIELD(S::Entity, Slvs_Entity, group);
SAME_FIELD(S::Entity, Slvs_Entity, type);
SAME_FIELD(S::Entity, Slvs_Entity, wrkpl);
SAME_FIELD(S::Entity, Slvs_Entity, point);
SAME_FIELD(S::Entity, Slvs_Entity, normal);
SAME_FIELD(S::Entity, Slvs_Entity, distance);
// For an array field such as this one, sizeof covers the whole array, so a change in the number of
// elements fails too.
SAME_FIELD(S::Entity, Slvs_Entity, param);
static_assert(sizeof(S::Entity) == sizeof(Slvs_Entity));

SAME_FIELD(S::Constraint, Slvs_Constraint, h);
SAME_FIELD(S::Constraint, Slvs_Constraint, group);
SAME_FIELD(S::Constraint, Slvs_Constraint, type);
SAME_FIELD(S::Constraint, Slvs_Constraint, wrkpl);
SAME_FIELD(S::Constraint, Slvs_Constraint, valA);
SAME_FIELD(S::Constraint, Slvs_Constraint, ptA);
SAME_FIELD(S::Constraint, Slvs_Constraint, ptB);
SAME_FIELD(S::Constraint, Slvs_Constraint, entityA);
SAME_FIELD(S::Constraint, Slvs_Constraint, entityB);
SAME_FIELD(S::Constraint, Slvs_Constraint, entityC);
SAME_FIELD(S::Constraint, Slvs_Constraint, entityD);
SAME_FIELD(S::Constraint, Slvs_Constraint, other);
SAME_FIELD(S::Constraint, Slvs_Constraint, other2);
static_assert(sizeof(S::Constraint) == sizeof(Slvs_Constraint));

// No equal-size check closes this group, since our record is longer; matching the published fields
// one by one is what lets a pointer to ours be read as theirs.
SAME_FIELD(S::System, Slvs_System, param);
SAME_FIELD(S::System, Slvs_System, params);
SAME_FIELD(S::System, Slvs_System, entity);
SAME_FIELD(S::System, Slvs_System, entities);
SAME_FIELD(S::System, Slvs_System, constraint);
SAME_FIELD(S::System, Slvs_System, constraints);
SAME_FIELD(S::System, Slvs_System, dragged);
SAME_FIELD(S::System, Slvs_System, calculateFaileds);
SAME_FIELD(S::System, Slvs_System, failed);
SAME_FIELD(S::System, Slvs_System, faileds);
SAME_FIELD(S::System, Slvs_System, dof);
SAME_FIELD(S::System, Slvs_System, result);

#undef SAME_FIELD

TEST(SlvsLayout, AddedFieldsFollowThePublishedRecord) {
  // calculateFrees takes the published record's tail padding, right after `result`.
  EXPECT_EQ(offsetof(S::System, calculateFrees), offsetof(Slvs_System, result) + sizeof(int));
  EXPECT_EQ(sizeof(S::System::calculateFrees), sizeof(int));
  // These numbers assume 8-byte pointers: freeParam fills bytes 88 to 95, freeParams 96 to 99, and
  // alignment to 8 rounds the total of 100 up to 104.
  EXPECT_EQ(offsetof(S::System, freeParam), 88u);
  EXPECT_EQ(sizeof(S::System::freeParam), sizeof(void*));
  EXPECT_EQ(offsetof(S::System, freeParams), 96u);
  EXPECT_EQ(sizeof(S::System::freeParams), sizeof(int));
  EXPECT_EQ(sizeof(S::System), 104u);
  // The published record ends exactly where freeParam starts, so storage of only that size has no
  // room for freeParam or freeParams.
  EXPECT_EQ(sizeof(Slvs_System), 88u);
}

// Type codes travel as plain integers, so the compiler would not notice a wrong one, and the
// solver would take the record for another kind. EXPECT rather than ASSERT lets one run list every
// mismatch.
TEST(SlvsLayout, TypeCodesMatchThePublishedOnes) {
  EXPECT_EQ(S::kPointIn3d, SLVS_E_POINT_IN_3D);
  EXPECT_EQ(S::kPointIn2d, SLVS_E_POINT_IN_2D);
  EXPECT_EQ(S::kNormalIn3d, SLVS_E_NORMAL_IN_3D);
  EXPECT_EQ(S::kDistance, SLVS_E_DISTANCE);
  EXPECT_EQ(S::kWorkplane, SLVS_E_WORKPLANE);
  EXPECT_EQ(S::kLineSegment, SLVS_E_LINE_SEGMENT);
  EXPECT_EQ(S::kCubic, SLVS_E_CUBIC);
  EXPECT_EQ(S::kCircle, SLVS_E_CIRCLE);
  EXPECT_EQ(S::kArcOfCircle, SLVS_E_ARC_OF_CIRCLE);
  EXPECT_EQ(S::kPointsCoincident, SLVS_C_POINTS_COINCIDENT);
  EXPECT_EQ(S::kPtPtDistance, SLVS_C_PT_PT_DISTANCE);
  EXPECT_EQ(S::kPtLineDistance, SLVS_C_PT_LINE_DISTANCE);
  EXPECT_EQ(S::kPtOnLine, SLVS_C_PT_ON_LINE);
  EXPECT_EQ(S::kEqualLengthLines, SLVS_C_EQUAL_LENGTH_LINES);
  EXPECT_EQ(S::kSymmetricHoriz, SLVS_C_SYMMETRIC_HORIZ);
  EXPECT_EQ(S::kSymmetricVert, SLVS_C_SYMMETRIC_VERT);
  EXPECT_EQ(S::kSymmetricLine, SLVS_C_SYMMETRIC_LINE);
  EXPECT_EQ(S::kAtMidpoint, SLVS_C_AT_MIDPOINT);
  EXPECT_EQ(S::kHorizontal, SLVS_C_HORIZONTAL);
  EXPECT_EQ(S::kVertical, SLVS_C_VERTICAL);
  EXPECT_EQ(S::kPtOnCircle, SLVS_C_PT_ON_CIRCLE);
  EXPECT_EQ(S::kAngle, SLVS_C_ANGLE);
  EXPECT_EQ(S::kParallel, SLVS_C_PARALLEL);
  EXPECT_EQ(S::kPerpendicular, SLVS_C_PERPENDICULAR);
  EXPECT_EQ(S::kArcLineTangent, SLVS_C_ARC_LINE_TANGENT);
  EXPECT_EQ(S::kCubicLineTangent, SLVS_C_CUBIC_LINE_TANGENT);
  EXPECT_EQ(S::kEqualRadius, SLVS_C_EQUAL_RADIUS);
  EXPECT_EQ(S::kCurveCurveTangent, SLVS_C_CURVE_CURVE_TANGENT);
  EXPECT_EQ(S::kArcLineDifference, SLVS_C_ARC_LINE_DIFFERENCE);
  // These travel the other way: the solve writes one into result, and callers compare it with our
  // constants.
  EXPECT_EQ(S::kResultOkay, SLVS_RESULT_OKAY);
  EXPECT_EQ(S::kResultInconsistent, SLVS_RESULT_INCONSISTENT);
  EXPECT_EQ(S::kResultDidntConverge, SLVS_RESULT_DIDNT_CONVERGE);
  EXPECT_EQ(S::kResultTooManyUnknowns, SLVS_RESULT_TOO_MANY_UNKNOWNS);
}

}  // namespace
