#pragma once
// The command kinds in one table: for each kind, in `CommandKind` order, the first word of its
// script line, its public code (`DK_CMD_*`, numbered in an order of its own), the interpreter
// group that runs it and whether the active-part guard runs first. The interpreter's dispatch,
// the public kind codes and the script reader's command words all come from here, so a new kind
// is one new row (and its handler case). The table is checked below to be complete and in order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doc/model/command.h"

namespace dulko::doc {

// Which of the interpreter's source files runs a kind.
enum class KindGroup : std::uint8_t { symbols, sketch, sketchTools, features, parts };

inline constexpr int kKindGroupCount = 5;

struct CommandKindInfo {
  CommandKind kind;
  std::string_view word;    // first word of the script line; several kinds share one
  std::int32_t publicCode;  // DK_CMD_* of the C interface, 1 to 75
  KindGroup group;
  // Acts on a feature of the active part only: when the subject is a feature, it must lie in the
  // active part before anything else is looked at.
  bool activePartOnly;
};

inline constexpr std::array<CommandKindInfo, kCommandKindCount> kCommandKinds = {{
    {CommandKind::CreateParameter, "param", 1, KindGroup::symbols, false},  // DK_CMD_CREATE_PARAMETER
    {CommandKind::SetParameterExpression, "set", 2, KindGroup::symbols, false},  // DK_CMD_SET_PARAMETER_EXPRESSION
    {CommandKind::RenameParameter, "rename", 3, KindGroup::symbols, false},  // DK_CMD_RENAME_PARAMETER
    {CommandKind::DeleteParameter, "delete", 4, KindGroup::symbols, false},  // DK_CMD_DELETE_PARAMETER
    {CommandKind::CreateDimension, "dim", 5, KindGroup::symbols, false},  // DK_CMD_CREATE_DIMENSION
    {CommandKind::SetDimensionExpression, "set", 6, KindGroup::symbols, false},  // DK_CMD_SET_DIMENSION_EXPRESSION
    {CommandKind::DeleteDimension, "delete", 7, KindGroup::symbols, false},  // DK_CMD_DELETE_DIMENSION
    {CommandKind::CreateSketch, "sketch", 8, KindGroup::sketch, false},  // DK_CMD_CREATE_SKETCH
    {CommandKind::SketchAddPoint, "point", 13, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_POINT
    {CommandKind::SketchAddLine, "line", 14, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_LINE
    {CommandKind::SketchAddArc, "arc", 15, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_ARC
    {CommandKind::SketchAddCircle, "circle", 10, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_CIRCLE
    {CommandKind::SketchAddCircleFree, "circle", 19, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_CIRCLE_FREE
    {CommandKind::SketchAddRectangle, "rect", 9, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_RECTANGLE
    {CommandKind::SketchAddConstraint, "constrain", 16, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_CONSTRAINT
    {CommandKind::SketchAddDimension, "dim", 17, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_DIMENSION
    {CommandKind::SketchSetConstruction, "construction", 20, KindGroup::sketch, true},  // DK_CMD_SKETCH_SET_CONSTRUCTION
    {CommandKind::SketchSetPositions, "positions", 18, KindGroup::sketch, true},  // DK_CMD_SKETCH_SET_POSITIONS
    {CommandKind::SketchDelete, "delete", 21, KindGroup::sketch, true},  // DK_CMD_SKETCH_DELETE
    {CommandKind::CreateExtrude, "extrude", 11, KindGroup::features, false},  // DK_CMD_CREATE_EXTRUDE
    {CommandKind::DeleteFeature, "delete", 12, KindGroup::features, true},  // DK_CMD_DELETE_FEATURE
    {CommandKind::CreatePlane, "plane", 22, KindGroup::features, false},  // DK_CMD_CREATE_PLANE
    {CommandKind::CreateRevolve, "revolve", 23, KindGroup::features, false},  // DK_CMD_CREATE_REVOLVE
    {CommandKind::SetFeatureSuppressed, "suppress", 24, KindGroup::features, true},  // DK_CMD_SET_FEATURE_SUPPRESSED
    {CommandKind::AcceptProfile, "accept", 25, KindGroup::parts, true},  // DK_CMD_ACCEPT_PROFILE
    {CommandKind::CreateCombine, "combine", 26, KindGroup::features, false},  // DK_CMD_CREATE_COMBINE
    {CommandKind::SketchFillet, "fillet", 27, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_FILLET
    {CommandKind::SketchFilletFree, "fillet", 28, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_FILLET_FREE
    {CommandKind::SketchReverseArc, "reverse", 29, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_REVERSE_ARC
    {CommandKind::SketchMirror, "mirror", 35, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_MIRROR
    {CommandKind::SketchTrim, "trim", 36, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_TRIM
    {CommandKind::CreatePart, "part", 30, KindGroup::parts, false},  // DK_CMD_CREATE_PART
    {CommandKind::RenamePart, "rename", 31, KindGroup::parts, false},  // DK_CMD_RENAME_PART
    {CommandKind::DeletePart, "delete", 32, KindGroup::parts, false},  // DK_CMD_DELETE_PART
    {CommandKind::ActivatePart, "activate", 33, KindGroup::parts, false},  // DK_CMD_ACTIVATE_PART
    {CommandKind::SetPartFrame, "frame", 34, KindGroup::parts, false},  // DK_CMD_SET_PART_FRAME
    {CommandKind::CreateSketchOnFace, "sketch", 37, KindGroup::sketch, false},  // DK_CMD_CREATE_SKETCH_ON_FACE
    {CommandKind::AcceptFace, "accept", 38, KindGroup::parts, true},  // DK_CMD_ACCEPT_FACE
    {CommandKind::SetSketchPlane, "set", 39, KindGroup::parts, false},  // DK_CMD_SET_SKETCH_PLANE
    {CommandKind::SetSketchFace, "set", 40, KindGroup::parts, false},  // DK_CMD_SET_SKETCH_FACE
    {CommandKind::CreateFillet, "fillet", 41, KindGroup::features, false},  // DK_CMD_CREATE_FILLET
    {CommandKind::CreateChamfer, "chamfer", 44, KindGroup::features, false},  // DK_CMD_CREATE_CHAMFER
    {CommandKind::AcceptEdge, "accept", 42, KindGroup::parts, true},  // DK_CMD_ACCEPT_EDGE
    {CommandKind::RenameBody, "rename", 43, KindGroup::features, true},  // DK_CMD_RENAME_BODY
    {CommandKind::SketchAddPolygon, "polygon", 45, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_ADD_POLYGON
    {CommandKind::SketchAddSlot, "slot", 66, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_ADD_SLOT
    {CommandKind::SketchAddSlotFree, "slot", 67, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_ADD_SLOT_FREE
    {CommandKind::SketchProject, "project", 46, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_PROJECT
    {CommandKind::SketchPatternGrid, "pattern", 47, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_PATTERN_GRID
    {CommandKind::SketchPatternRing, "pattern", 48, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_PATTERN_RING
    {CommandKind::CreateShell, "shell", 49, KindGroup::features, false},  // DK_CMD_CREATE_SHELL
    {CommandKind::SketchOffset, "offset", 50, KindGroup::sketchTools, true},  // DK_CMD_SKETCH_OFFSET
    {CommandKind::CreateMove, "move", 51, KindGroup::features, true},  // DK_CMD_CREATE_MOVE
    {CommandKind::CreateCopy, "copy", 52, KindGroup::features, true},  // DK_CMD_CREATE_COPY
    {CommandKind::CreatePatternGrid, "pattern", 53, KindGroup::features, false},  // DK_CMD_CREATE_PATTERN_GRID
    {CommandKind::CreatePatternCircular, "pattern", 54, KindGroup::features, false},  // DK_CMD_CREATE_PATTERN_CIRCULAR
    {CommandKind::CreateImport, "import", 55, KindGroup::features, false},  // DK_CMD_CREATE_IMPORT
    {CommandKind::CreateMate, "mate", 56, KindGroup::parts, false},  // DK_CMD_CREATE_MATE
    {CommandKind::DeleteRelation, "delete", 57, KindGroup::parts, false},  // DK_CMD_DELETE_RELATION
    {CommandKind::SetRelationSuppressed, "suppress", 58, KindGroup::parts, false},  // DK_CMD_SET_RELATION_SUPPRESSED
    {CommandKind::SetBodyMaterial, "material", 59, KindGroup::features, true},  // DK_CMD_SET_BODY_MATERIAL
    {CommandKind::SetRelationOffset, "offset", 60, KindGroup::parts, false},  // DK_CMD_SET_RELATION_OFFSET
    {CommandKind::RenameFeature, "rename", 61, KindGroup::features, true},  // DK_CMD_RENAME_FEATURE
    {CommandKind::DuplicatePart, "duplicate", 62, KindGroup::parts, false},  // DK_CMD_DUPLICATE_PART
    {CommandKind::CreateSweep, "sweep", 63, KindGroup::features, false},  // DK_CMD_CREATE_SWEEP
    {CommandKind::CreatePlaneAlongPath, "plane", 64, KindGroup::features, false},  // DK_CMD_CREATE_PLANE_ALONG_PATH
    {CommandKind::CreateThread, "thread", 65, KindGroup::features, false},  // DK_CMD_CREATE_THREAD
    {CommandKind::CreatePlaneBetween, "plane", 68, KindGroup::features, false},  // DK_CMD_CREATE_PLANE_BETWEEN
    {CommandKind::CreateMirror, "mirror", 69, KindGroup::features, false},  // DK_CMD_CREATE_MIRROR
    {CommandKind::CreateCanvas, "canvas", 70, KindGroup::features, false},  // DK_CMD_CREATE_CANVAS
    {CommandKind::CreateRemove, "remove", 71, KindGroup::features, false},  // DK_CMD_CREATE_REMOVE
    {CommandKind::PasteBody, "paste", 72, KindGroup::features, false},  // DK_CMD_PASTE_BODY
    {CommandKind::SketchAddCubic, "cubic", 73, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_CUBIC
    {CommandKind::SketchAddText, "text", 74, KindGroup::sketch, true},  // DK_CMD_SKETCH_ADD_TEXT
    {CommandKind::SketchSetText, "set", 75, KindGroup::sketch, true},  // DK_CMD_SKETCH_SET_TEXT
}};

// The row of a kind, null for a value outside the table.
constexpr const CommandKindInfo* commandKindInfo(CommandKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kCommandKinds.size() ? &kCommandKinds[i] : nullptr;
}

namespace kind_table_checks {

constexpr bool inOrder() {
  for (std::size_t i = 0; i < kCommandKinds.size(); ++i) {
    if (static_cast<std::size_t>(kCommandKinds[i].kind) != i) return false;
  }
  return true;
}

// Every public code from 1 to the number of kinds, each exactly once.
constexpr bool publicCodesArePermutation() {
  std::array<bool, kCommandKindCount + 1> seen{};
  for (const CommandKindInfo& row : kCommandKinds) {
    if (row.publicCode < 1 || row.publicCode > kCommandKindCount || seen[row.publicCode]) return false;
    seen[row.publicCode] = true;
  }
  return true;
}

constexpr bool wordsAndGroupsGiven() {
  for (const CommandKindInfo& row : kCommandKinds) {
    if (row.word.empty() || static_cast<int>(row.group) >= kKindGroupCount) return false;
  }
  return true;
}

}  // namespace kind_table_checks

static_assert(kind_table_checks::inOrder(), "kCommandKinds must list every kind once, in CommandKind order");
static_assert(kind_table_checks::publicCodesArePermutation(), "each public kind code must be used exactly once");
static_assert(kind_table_checks::wordsAndGroupsGiven(), "every kind needs a script word and a group");
static_assert(kCommandKinds.back().kind == CommandKind::SketchSetText, "the table ends at the last kind");

}  // namespace dulko::doc
