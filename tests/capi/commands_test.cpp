// Command constructors: each one's public kind and the record it builds, the codes it
// normalises, the texts it defaults, the pointers and counts it refuses, and the conversions
// between public and stored references.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capi/dulko.h"
#include "capi/engine.h"

namespace dulko::capi {
namespace {

using doc::AnchorKind;
using doc::Command;
using doc::CommandKind;
using doc::Ref;
using doc::Selector;

Ref ref(AnchorKind kind, Id anchor, Selector selector = Selector::whole, std::uint32_t index = 0) {
  Ref r;
  r.anchorKind = kind;
  r.anchor = anchor;
  r.selector = selector;
  r.selectorIndex = index;
  return r;
}

Ref face(Id body, std::uint32_t index) { return ref(AnchorKind::feature, body, Selector::faceIndex, index); }

// Takes the handle and gives back its record.
Command take(DkCommand* handle) {
  EXPECT_NE(handle, nullptr);
  if (handle == nullptr) return Command{};
  Command out = *handle;
  dk_cmd_free(handle);
  return out;
}

struct Row {
  const char* name;
  std::function<DkCommand*()> make;
  std::int32_t kind;
  std::function<Command()> expected;
};

Command with(CommandKind kind, const std::function<void(Command&)>& fill) {
  Command c(kind);
  fill(c);
  return c;
}

const std::uint64_t kIds[] = {1030, 1031};
const std::uint32_t kIndices[] = {4, 9};
const double kPoints[] = {1.5, -2, 3, 4.25};
const char* const kSizes[] = {"2", nullptr};
const double kSeat[] = {1, 2, 3};

std::vector<Row> rows() {
  const DkRef profile = dk_ref_sketch_profile(1024, 1);
  const Ref storedProfile = ref(AnchorKind::feature, 1024, Selector::profileIndex, 1);
  const DkRef edge = dk_ref_body_edge(1040, 3);
  const Ref storedEdge = ref(AnchorKind::feature, 1040, Selector::edgeIndex, 3);
  DkExtrudeSide one{DK_EXTENT_DISTANCE, "10", {}};
  DkExtrudeSide two{DK_EXTENT_TO_OBJECT, nullptr, dk_ref_body_face(1040, 2)};
  using K = CommandKind;
  return {
      {"create_parameter", [] { return dk_cmd_create_parameter("w", "10 mm", DK_UNIT_ANGLE); }, DK_CMD_CREATE_PARAMETER,
       [] { return with(K::CreateParameter, [](Command& c) { c.name = "w", c.expression = "10 mm", c.unit = expr::Unit::Angle; }); }},
      {"set_parameter_expression", [] { return dk_cmd_set_parameter_expression(1025, "w*2"); },
       DK_CMD_SET_PARAMETER_EXPRESSION,
       [] { return with(K::SetParameterExpression, [](Command& c) { c.subject = 1025, c.expression = "w*2"; }); }},
      {"rename_parameter", [] { return dk_cmd_rename_parameter(1025, "h"); }, DK_CMD_RENAME_PARAMETER,
       [] { return with(K::RenameParameter, [](Command& c) { c.subject = 1025, c.name = "h"; }); }},
      {"delete_parameter", [] { return dk_cmd_delete_parameter(1025); }, DK_CMD_DELETE_PARAMETER,
       [] { return with(K::DeleteParameter, [](Command& c) { c.subject = 1025; }); }},
      {"create_dimension", [] { return dk_cmd_create_dimension("3", DK_UNIT_NUMBER); }, DK_CMD_CREATE_DIMENSION,
       [] { return with(K::CreateDimension, [](Command& c) { c.expression = "3", c.unit = expr::Unit::Number; }); }},
      {"set_dimension_expression", [] { return dk_cmd_set_dimension_expression(1026, "4"); },
       DK_CMD_SET_DIMENSION_EXPRESSION,
       [] { return with(K::SetDimensionExpression, [](Command& c) { c.subject = 1026, c.expression = "4"; }); }},
      {"delete_dimension", [] { return dk_cmd_delete_dimension(1026); }, DK_CMD_DELETE_DIMENSION,
       [] { return with(K::DeleteDimension, [](Command& c) { c.subject = 1026; }); }},
      {"create_sketch", [] { return dk_cmd_create_sketch(2); }, DK_CMD_CREATE_SKETCH,
       [] { return with(K::CreateSketch, [](Command& c) { c.plane = 2; }); }},
      {"sketch_add_rectangle", [] { return dk_cmd_sketch_add_rectangle(1024, "10", "20", 1, 2); },
       DK_CMD_SKETCH_ADD_RECTANGLE,
       [] {
         return with(K::SketchAddRectangle, [](Command& c) {
           c.subject = 1024, c.expression = "10", c.expression2 = "20", c.x = 1, c.y = 2;
         });
       }},
      {"sketch_add_circle", [] { return dk_cmd_sketch_add_circle(1024, "5", 1, 2); }, DK_CMD_SKETCH_ADD_CIRCLE,
       [] { return with(K::SketchAddCircle, [](Command& c) { c.subject = 1024, c.expression = "5", c.x = 1, c.y = 2; }); }},
      {"create_extrude", [=] { return dk_cmd_create_extrude(&profile, 1, DK_DIRECTION_TWO_SIDES, &one, &two, 5, DK_OP_CUT, kIds, 2); },
       DK_CMD_CREATE_EXTRUDE,
       [=] {
         return with(K::CreateExtrude, [=](Command& c) {
           c.refs = {storedProfile};
           c.direction = doc::ExtrudeDirection::twoSides;
           c.expression = "10";
           c.extent2 = doc::ExtrudeExtent::toObject;
           c.to2 = face(1040, 2);
           c.reversed = true;
           c.op = doc::ExtrudeOp::cut;
           c.ids = {1030, 1031};
         });
       }},
      {"delete_feature", [] { return dk_cmd_delete_feature(1040); }, DK_CMD_DELETE_FEATURE,
       [] { return with(K::DeleteFeature, [](Command& c) { c.subject = 1040; }); }},
      {"sketch_add_point", [] { return dk_cmd_sketch_add_point(1024, 3, 4); }, DK_CMD_SKETCH_ADD_POINT,
       [] { return with(K::SketchAddPoint, [](Command& c) { c.subject = 1024, c.x = 3, c.y = 4; }); }},
      {"sketch_add_line", [] { return dk_cmd_sketch_add_line(1024, 7, 8); }, DK_CMD_SKETCH_ADD_LINE,
       [] { return with(K::SketchAddLine, [](Command& c) { c.subject = 1024, c.entity = 7, c.entity2 = 8; }); }},
      {"sketch_add_arc", [] { return dk_cmd_sketch_add_arc(1024, 6, 7, 8); }, DK_CMD_SKETCH_ADD_ARC,
       [] {
         return with(K::SketchAddArc, [](Command& c) { c.subject = 1024, c.entity3 = 6, c.entity = 7, c.entity2 = 8; });
       }},
      {"sketch_add_constraint", [] { return dk_cmd_sketch_add_constraint(1024, DK_CONSTRAINT_SYMMETRIC, 6, 7, 8); },
       DK_CMD_SKETCH_ADD_CONSTRAINT,
       [] {
         return with(K::SketchAddConstraint, [](Command& c) {
           c.subject = 1024, c.constraint = doc::ConstraintKind::symmetric, c.entity = 6, c.entity2 = 7, c.entity3 = 8;
         });
       }},
      {"sketch_add_dimension", [] { return dk_cmd_sketch_add_dimension(1024, 6, 7, "12"); },
       DK_CMD_SKETCH_ADD_DIMENSION,
       [] {
         return with(K::SketchAddDimension, [](Command& c) { c.subject = 1024, c.entity = 6, c.entity2 = 7, c.expression = "12"; });
       }},
      {"sketch_set_positions", [] { return dk_cmd_sketch_set_positions(1024, kIds, kPoints, 2); },
       DK_CMD_SKETCH_SET_POSITIONS,
       [] {
         return with(K::SketchSetPositions, [](Command& c) {
           c.subject = 1024, c.ids = {1030, 1031}, c.coordinates = {1.5, -2, 3, 4.25};
         });
       }},
      {"sketch_add_circle_free", [] { return dk_cmd_sketch_add_circle_free(1024, 1, 2, 3); },
       DK_CMD_SKETCH_ADD_CIRCLE_FREE,
       [] { return with(K::SketchAddCircleFree, [](Command& c) { c.subject = 1024, c.x = 1, c.y = 2, c.number = 3; }); }},
      {"sketch_set_construction", [] { return dk_cmd_sketch_set_construction(1024, 7, -3); },
       DK_CMD_SKETCH_SET_CONSTRUCTION,
       [] { return with(K::SketchSetConstruction, [](Command& c) { c.subject = 1024, c.entity = 7, c.flag = true; }); }},
      {"sketch_delete", [] { return dk_cmd_sketch_delete(1024, 7); }, DK_CMD_SKETCH_DELETE,
       [] { return with(K::SketchDelete, [](Command& c) { c.subject = 1024, c.entity = 7; }); }},
      {"create_plane", [] { return dk_cmd_create_plane(1, "1", "2", "3", "4", "5", "6"); }, DK_CMD_CREATE_PLANE,
       [] { return with(K::CreatePlane, [](Command& c) { c.plane = 1, c.expressions = {"1", "2", "3", "4", "5", "6"}; }); }},
      {"create_revolve", [=] { return dk_cmd_create_revolve(&profile, 1, "90", DK_OP_JOIN, kIds, 1, edge); },
       DK_CMD_CREATE_REVOLVE,
       [=] {
         return with(K::CreateRevolve, [=](Command& c) {
           c.refs = {storedProfile}, c.expression = "90", c.op = doc::ExtrudeOp::join, c.ids = {1030}, c.axis = storedEdge;
         });
       }},
      {"set_feature_suppressed", [] { return dk_cmd_set_feature_suppressed(1040, 1); }, DK_CMD_SET_FEATURE_SUPPRESSED,
       [] { return with(K::SetFeatureSuppressed, [](Command& c) { c.subject = 1040, c.flag = true; }); }},
      {"accept_profile", [] { return dk_cmd_accept_profile(1040); }, DK_CMD_ACCEPT_PROFILE,
       [] { return with(K::AcceptProfile, [](Command& c) { c.subject = 1040; }); }},
      {"create_combine", [] { return dk_cmd_create_combine(DK_OP_INTERSECT, kIds, 2); }, DK_CMD_CREATE_COMBINE,
       [] { return with(K::CreateCombine, [](Command& c) { c.op = doc::ExtrudeOp::intersect, c.ids = {1030, 1031}; }); }},
      {"sketch_fillet", [] { return dk_cmd_sketch_fillet(1024, 7, nullptr); }, DK_CMD_SKETCH_FILLET,
       [] { return with(K::SketchFillet, [](Command& c) { c.subject = 1024, c.entity = 7; }); }},
      {"sketch_fillet_free", [] { return dk_cmd_sketch_fillet_free(1024, 7, 2.5); }, DK_CMD_SKETCH_FILLET_FREE,
       [] { return with(K::SketchFilletFree, [](Command& c) { c.subject = 1024, c.entity = 7, c.number = 2.5; }); }},
      {"sketch_reverse_arc", [] { return dk_cmd_sketch_reverse_arc(1024, 7); }, DK_CMD_SKETCH_REVERSE_ARC,
       [] { return with(K::SketchReverseArc, [](Command& c) { c.subject = 1024, c.entity = 7; }); }},
      {"create_part", [] { return dk_cmd_create_part(); }, DK_CMD_CREATE_PART,
       [] { return Command(K::CreatePart); }},
      {"rename_part", [] { return dk_cmd_rename_part(4, "Lid"); }, DK_CMD_RENAME_PART,
       [] { return with(K::RenamePart, [](Command& c) { c.subject = 4, c.name = "Lid"; }); }},
      {"delete_part", [] { return dk_cmd_delete_part(4); }, DK_CMD_DELETE_PART,
       [] { return with(K::DeletePart, [](Command& c) { c.subject = 4; }); }},
      {"activate_part", [] { return dk_cmd_activate_part(4); }, DK_CMD_ACTIVATE_PART,
       [] { return with(K::ActivatePart, [](Command& c) { c.subject = 4; }); }},
      {"set_part_frame", [] { return dk_cmd_set_part_frame(4, "1", "2", "3", "4", "5", "6"); }, DK_CMD_SET_PART_FRAME,
       [] { return with(K::SetPartFrame, [](Command& c) { c.subject = 4, c.expressions = {"1", "2", "3", "4", "5", "6"}; }); }},
      {"sketch_mirror", [] { return dk_cmd_sketch_mirror(1024, kIds, 2, 9); }, DK_CMD_SKETCH_MIRROR,
       [] { return with(K::SketchMirror, [](Command& c) { c.subject = 1024, c.ids = {1030, 1031}, c.entity = 9; }); }},
      {"sketch_trim", [] { return dk_cmd_sketch_trim(1024, 7, 1, 2); }, DK_CMD_SKETCH_TRIM,
       [] { return with(K::SketchTrim, [](Command& c) { c.subject = 1024, c.entity = 7, c.x = 1, c.y = 2; }); }},
      {"create_sketch_on_face", [] { return dk_cmd_create_sketch_on_face(1040, 5); }, DK_CMD_CREATE_SKETCH_ON_FACE,
       [] { return with(K::CreateSketchOnFace, [](Command& c) { c.refs = {face(1040, 5)}; }); }},
      {"accept_face", [] { return dk_cmd_accept_face(1040); }, DK_CMD_ACCEPT_FACE,
       [] { return with(K::AcceptFace, [](Command& c) { c.subject = 1040; }); }},
      {"set_sketch_plane", [] { return dk_cmd_set_sketch_plane(1024, 3); }, DK_CMD_SET_SKETCH_PLANE,
       [] { return with(K::SetSketchPlane, [](Command& c) { c.subject = 1024, c.plane = 3; }); }},
      {"set_sketch_face", [] { return dk_cmd_set_sketch_face(1024, 1040, 5); }, DK_CMD_SET_SKETCH_FACE,
       [] { return with(K::SetSketchFace, [](Command& c) { c.subject = 1024, c.refs = {face(1040, 5)}; }); }},
      {"create_fillet", [] { return dk_cmd_create_fillet(1040, kIndices, kSizes, 2); }, DK_CMD_CREATE_FILLET,
       [] {
         return with(K::CreateFillet, [](Command& c) { c.subject = 1040, c.ids = {4, 9}, c.expressions = {"2", ""}, c.expression = "2"; });
       }},
      {"accept_edge", [] { return dk_cmd_accept_edge(1040); }, DK_CMD_ACCEPT_EDGE,
       [] { return with(K::AcceptEdge, [](Command& c) { c.subject = 1040; }); }},
      {"rename_body", [] { return dk_cmd_rename_body(1040, "Base"); }, DK_CMD_RENAME_BODY,
       [] { return with(K::RenameBody, [](Command& c) { c.subject = 1040, c.name = "Base"; }); }},
      {"create_chamfer", [] { return dk_cmd_create_chamfer(1040, kIndices, kSizes, 1); }, DK_CMD_CREATE_CHAMFER,
       [] {
         return with(K::CreateChamfer, [](Command& c) { c.subject = 1040, c.ids = {4}, c.expressions = {"2"}, c.expression = "2"; });
       }},
      {"sketch_add_polygon", [] { return dk_cmd_sketch_add_polygon(1024, 6, 1, 1, 2, 3, 4); }, DK_CMD_SKETCH_ADD_POLYGON,
       [] {
         return with(K::SketchAddPolygon, [](Command& c) {
           c.subject = 1024, c.count = 6, c.flag = true, c.x = 1, c.y = 2, c.x2 = 3, c.y2 = 4;
         });
       }},
      {"sketch_project", [=] { return dk_cmd_sketch_project(1024, &edge, 1); }, DK_CMD_SKETCH_PROJECT,
       [=] { return with(K::SketchProject, [=](Command& c) { c.subject = 1024, c.refs = {storedEdge}; }); }},
      {"sketch_pattern_grid", [] { return dk_cmd_sketch_pattern_grid(1024, kIds, 1, 3, 2, 1, 2, 3, 4); },
       DK_CMD_SKETCH_PATTERN_GRID,
       [] {
         return with(K::SketchPatternGrid, [](Command& c) {
           c.subject = 1024, c.ids = {1030}, c.count = 3, c.count2 = 2, c.x = 1, c.y = 2, c.x2 = 3, c.y2 = 4;
         });
       }},
      {"sketch_pattern_ring", [] { return dk_cmd_sketch_pattern_ring(1024, kIds, 2, 9, 5, 30); },
       DK_CMD_SKETCH_PATTERN_RING,
       [] {
         return with(K::SketchPatternRing, [](Command& c) {
           c.subject = 1024, c.ids = {1030, 1031}, c.entity = 9, c.count = 5, c.number = 30;
         });
       }},
      {"create_shell", [] { return dk_cmd_create_shell(1040, kIndices, 2, nullptr); }, DK_CMD_CREATE_SHELL,
       [] { return with(K::CreateShell, [](Command& c) { c.subject = 1040, c.ids = {4, 9}; }); }},
      {"sketch_offset", [] { return dk_cmd_sketch_offset(1024, kIds, 2, "1", 5, 6); }, DK_CMD_SKETCH_OFFSET,
       [] {
         return with(K::SketchOffset, [](Command& c) { c.subject = 1024, c.ids = {1030, 1031}, c.expression = "1", c.x = 5, c.y = 6; });
       }},
      {"create_move", [] { return dk_cmd_create_move(kIds, 1, "1", "2", "3", "4", "5", "6"); }, DK_CMD_CREATE_MOVE,
       [] {
         return with(K::CreateMove, [](Command& c) { c.ids = {1030}, c.subject = 1030, c.expressions = {"1", "2", "3", "4", "5", "6"}; });
       }},
      {"create_copy", [] { return dk_cmd_create_copy(kIds, 2, "1", "2", "3", "4", "5", "6"); }, DK_CMD_CREATE_COPY,
       [] { return with(K::CreateCopy, [](Command& c) { c.ids = {1030, 1031}, c.expressions = {"1", "2", "3", "4", "5", "6"}; }); }},
      {"create_pattern_grid", [] { return dk_cmd_create_pattern_grid(kIds, 1, 1, "3", "1", "2", "3", "2", "4", "5", "6"); },
       DK_CMD_CREATE_PATTERN_GRID,
       [] {
         return with(K::CreatePatternGrid, [](Command& c) {
           c.ids = {1030}, c.flag = true, c.expressions = {"3", "1", "2", "3", "2", "4", "5", "6"};
         });
       }},
      {"create_pattern_circular", [=] { return dk_cmd_create_pattern_circular(kIds, 1, 0, "4", "360", edge); },
       DK_CMD_CREATE_PATTERN_CIRCULAR,
       [=] { return with(K::CreatePatternCircular, [=](Command& c) { c.ids = {1030}, c.expressions = {"4", "360"}, c.axis = storedEdge; }); }},
      {"create_import", [] { return dk_cmd_create_import("abc", nullptr, "part.step"); }, DK_CMD_CREATE_IMPORT,
       [] { return with(K::CreateImport, [](Command& c) { c.asset = "abc", c.fileName = "part.step"; }); }},
      {"create_mate", [] { return dk_cmd_create_mate(1040, 1, kSeat, 1041, 2, nullptr, 1); }, DK_CMD_CREATE_MATE,
       [] {
         return with(K::CreateMate, [](Command& c) {
           c.refs = {face(1040, 1), face(1041, 2)}, c.hasMovedAt = true, c.flag = true;
           c.movedAt[0] = 1, c.movedAt[1] = 2, c.movedAt[2] = 3;
         });
       }},
      {"delete_relation", [] { return dk_cmd_delete_relation(1050); }, DK_CMD_DELETE_RELATION,
       [] { return with(K::DeleteRelation, [](Command& c) { c.subject = 1050; }); }},
      {"set_relation_suppressed", [] { return dk_cmd_set_relation_suppressed(1050, 1); }, DK_CMD_SET_RELATION_SUPPRESSED,
       [] { return with(K::SetRelationSuppressed, [](Command& c) { c.subject = 1050, c.flag = true; }); }},
      {"set_body_material", [] { return dk_cmd_set_body_material(1040, "Steel", 0x808080); }, DK_CMD_SET_BODY_MATERIAL,
       [] { return with(K::SetBodyMaterial, [](Command& c) { c.subject = 1040, c.name = "Steel", c.rgb = 0x808080; }); }},
      {"set_relation_offset", [] { return dk_cmd_set_relation_offset(1050, "2"); }, DK_CMD_SET_RELATION_OFFSET,
       [] { return with(K::SetRelationOffset, [](Command& c) { c.subject = 1050, c.expression = "2"; }); }},
      {"rename_feature", [] { return dk_cmd_rename_feature(1040, "Base"); }, DK_CMD_RENAME_FEATURE,
       [] { return with(K::RenameFeature, [](Command& c) { c.subject = 1040, c.name = "Base"; }); }},
      {"duplicate_part", [] { return dk_cmd_duplicate_part(4); }, DK_CMD_DUPLICATE_PART,
       [] { return with(K::DuplicatePart, [](Command& c) { c.subject = 4; }); }},
      {"create_sweep", [=] { return dk_cmd_create_sweep(&profile, 1, 9, nullptr, 0, edge); }, DK_CMD_CREATE_SWEEP,
       [=] { return with(K::CreateSweep, [=](Command& c) { c.refs = {storedProfile}, c.path = storedEdge; }); }},
      {"create_plane_along_path", [=] { return dk_cmd_create_plane_along_path(1, "0.5", edge); },
       DK_CMD_CREATE_PLANE_ALONG_PATH,
       [=] { return with(K::CreatePlaneAlongPath, [=](Command& c) { c.flag = true, c.expression = "0.5", c.path = storedEdge; }); }},
      {"create_thread", [] { return dk_cmd_create_thread(1040, kIndices, 1, "1.5", nullptr, "0", 1, 0); },
       DK_CMD_CREATE_THREAD,
       [] {
         return with(K::CreateThread, [](Command& c) {
           c.subject = 1040, c.ids = {4}, c.expressions = {"1.5", "", "0"}, c.leftHanded = true;
         });
       }},
      {"sketch_add_slot", [] { return dk_cmd_sketch_add_slot(1024, "20", "4", 1, 2, 3, 4); }, DK_CMD_SKETCH_ADD_SLOT,
       [] {
         return with(K::SketchAddSlot, [](Command& c) {
           c.subject = 1024, c.expression = "20", c.expression2 = "4", c.x = 1, c.y = 2, c.x2 = 3, c.y2 = 4;
         });
       }},
      {"sketch_add_slot_free", [] { return dk_cmd_sketch_add_slot_free(1024, 1, 2, 3, 4, 5); },
       DK_CMD_SKETCH_ADD_SLOT_FREE,
       [] {
         return with(K::SketchAddSlotFree, [](Command& c) { c.subject = 1024, c.x = 1, c.y = 2, c.x2 = 3, c.y2 = 4, c.number = 5; });
       }},
      {"create_plane_between", [=] { return dk_cmd_create_plane_between(dk_ref_plane(1), edge); },
       DK_CMD_CREATE_PLANE_BETWEEN,
       [=] { return with(K::CreatePlaneBetween, [=](Command& c) { c.refs = {doc::planeRef(1), storedEdge}; }); }},
      {"create_mirror", [] { return dk_cmd_create_mirror(kIds, 2, 1, DK_OP_JOIN, dk_ref_plane(3)); }, DK_CMD_CREATE_MIRROR,
       [] {
         return with(K::CreateMirror, [](Command& c) {
           c.ids = {1030, 1031}, c.flag = true, c.refs = {doc::planeRef(3)}, c.op = doc::ExtrudeOp::join;
         });
       }},
      {"create_canvas", [] { return dk_cmd_create_canvas("img", 2, "1", nullptr, nullptr, "50", nullptr, nullptr); },
       DK_CMD_CREATE_CANVAS,
       [] { return with(K::CreateCanvas, [](Command& c) { c.asset = "img", c.expressions = {"1", "0", "0", "50", "1"}, c.plane = 2; }); }},
      {"create_canvas_on_face",
       [] { return dk_cmd_create_canvas_on_face("img", 1040, 5, nullptr, nullptr, nullptr, nullptr, nullptr, "a.png"); },
       DK_CMD_CREATE_CANVAS,
       [] {
         return with(K::CreateCanvas, [](Command& c) {
           c.asset = "img", c.fileName = "a.png", c.expressions = {"0", "0", "0", "100", "1"}, c.refs = {face(1040, 5)};
         });
       }},
      {"create_remove", [] { return dk_cmd_create_remove(kIds, 2); }, DK_CMD_CREATE_REMOVE,
       [] { return with(K::CreateRemove, [](Command& c) { c.ids = {1030, 1031}; }); }},
      {"paste_body", [] { return dk_cmd_paste_body(1040); }, DK_CMD_PASTE_BODY,
       [] { return with(K::PasteBody, [](Command& c) { c.subject = 1040; }); }},
      {"sketch_add_cubic", [] { return dk_cmd_sketch_add_cubic(1024, 5, 6, 7, 8); }, DK_CMD_SKETCH_ADD_CUBIC,
       [] {
         return with(K::SketchAddCubic, [](Command& c) { c.subject = 1024, c.entity = 5, c.entity3 = 6, c.entity4 = 7, c.entity2 = 8; });
       }},
      {"sketch_add_text", [] { return dk_cmd_sketch_add_text(1024, 5, "Hi", "", 1, nullptr, nullptr, DK_ALIGN_RIGHT); },
       DK_CMD_SKETCH_ADD_TEXT,
       [] {
         return with(K::SketchAddText, [](Command& c) {
           c.subject = 1024, c.entity = 5, c.textContent = "Hi", c.font = "inter", c.bold = 1, c.expression2 = "0", c.align = 2;
         });
       }},
      {"sketch_set_text", [] { return dk_cmd_sketch_set_text(1024, 5, nullptr, nullptr, -1, DK_ALIGN_UNCHANGED); }, DK_CMD_SKETCH_SET_TEXT,
       [] { return with(K::SketchSetText, [](Command& c) { c.subject = 1024, c.entity = 5, c.bold = -1, c.align = -1; }); }},
  };
}

TEST(CommandConstructors, EachBuildsItsKindAndFields) {
  const std::vector<Row> table = rows();
  ASSERT_EQ(table.size(), 76u);
  std::vector<bool> seen(76, false);
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    DkCommand* handle = row.make();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(dk_cmd_kind(handle), row.kind);
    seen[static_cast<std::size_t>(row.kind)] = true;
    EXPECT_EQ(take(handle), row.expected());
  }
  // Every public kind from 1 to 75 has a constructor.
  for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_TRUE(seen[k]) << k;
}

TEST(CommandConstructors, KindOfNullAndOfUnknownRecordsIsCreateParameter) {
  EXPECT_EQ(dk_cmd_kind(nullptr), DK_CMD_CREATE_PARAMETER);
  DkCommand unknown;
  unknown.kind = static_cast<CommandKind>(75);
  EXPECT_EQ(dk_cmd_kind(&unknown), DK_CMD_CREATE_PARAMETER);
  dk_cmd_free(nullptr);
}

TEST(CommandConstructors, CodesOutsideTheirRangeTakeTheirDefaults) {
  EXPECT_EQ(take(dk_cmd_create_parameter("a", "1", 7)).unit, expr::Unit::Length);
  EXPECT_EQ(take(dk_cmd_create_dimension("1", -1)).unit, expr::Unit::Length);
  EXPECT_EQ(take(dk_cmd_create_combine(4, kIds, 1)).op, doc::ExtrudeOp::newBody);
  EXPECT_EQ(take(dk_cmd_create_combine(DK_OP_NEW_BODY, kIds, 1)).op, doc::ExtrudeOp::newBody);
  EXPECT_EQ(take(dk_cmd_create_combine(-2, kIds, 1)).op, doc::ExtrudeOp::newBody);
  EXPECT_EQ(take(dk_cmd_sketch_add_constraint(1024, 11, 1, 0, 0)).constraint, doc::ConstraintKind::horizontal);
  EXPECT_EQ(take(dk_cmd_sketch_add_constraint(1024, -1, 1, 0, 0)).constraint, doc::ConstraintKind::horizontal);
  EXPECT_EQ(take(dk_cmd_sketch_add_constraint(1024, DK_CONSTRAINT_FIXED, 1, 0, 0)).constraint,
            doc::ConstraintKind::fixed);
  DkExtrudeSide side{DK_EXTENT_DISTANCE, "5", {}};
  EXPECT_EQ(take(dk_cmd_create_extrude(nullptr, 0, 3, &side, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0)).direction,
            doc::ExtrudeDirection::oneSide);
}

TEST(CommandConstructors, ExtrudeSidesKeepATargetOnlyUpToAnObject) {
  const DkRef target = dk_ref_body_face(1040, 2);
  DkExtrudeSide byDistance{DK_EXTENT_DISTANCE, "5", target};
  DkExtrudeSide unknownExtent{9, nullptr, target};
  DkExtrudeSide upTo{DK_EXTENT_TO_OBJECT, "3", target};
  DkExtrudeSide all{DK_EXTENT_ALL, nullptr, target};

  Command c = take(
      dk_cmd_create_extrude(nullptr, 0, DK_DIRECTION_ONE_SIDE, &byDistance, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0));
  EXPECT_EQ(c.to, Ref{});
  EXPECT_EQ(c.expression, "5");
  // With no second side its fields stay empty.
  EXPECT_EQ(c.extent2, doc::ExtrudeExtent::distance);
  EXPECT_EQ(c.expression2, "");
  EXPECT_EQ(c.to2, Ref{});

  c = take(
      dk_cmd_create_extrude(nullptr, 0, DK_DIRECTION_TWO_SIDES, &unknownExtent, &all, 0, DK_OP_NEW_BODY, nullptr, 0));
  EXPECT_EQ(c.extent, doc::ExtrudeExtent::distance);
  EXPECT_EQ(c.to, Ref{});
  EXPECT_EQ(c.extent2, doc::ExtrudeExtent::all);
  EXPECT_EQ(c.to2, Ref{});

  c = take(dk_cmd_create_extrude(nullptr, 0, DK_DIRECTION_ONE_SIDE, &upTo, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0));
  EXPECT_EQ(c.extent, doc::ExtrudeExtent::toObject);
  EXPECT_EQ(c.to, face(1040, 2));
  EXPECT_EQ(c.expression, "3");
}

TEST(CommandConstructors, EmptyListsAndDefaultTexts) {
  Command fillet = take(dk_cmd_create_fillet(1040, nullptr, nullptr, 0));
  EXPECT_TRUE(fillet.ids.empty());
  EXPECT_TRUE(fillet.expressions.empty());
  EXPECT_EQ(fillet.expression, "");

  Command move = take(dk_cmd_create_move(kIds, 2, "1", "0", "0", "0", "0", "0"));
  EXPECT_EQ(move.subject, kNoId);
  EXPECT_EQ(move.ids, (std::vector<Id>{1030, 1031}));

  Command canvas = take(dk_cmd_create_canvas("img", 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(canvas.expressions, (std::vector<std::string>{"0", "0", "0", "100", "1"}));
  EXPECT_EQ(canvas.fileName, "");

  Command text = take(dk_cmd_sketch_add_text(1024, 5, nullptr, nullptr, 0, nullptr, nullptr, DK_ALIGN_LEFT));
  EXPECT_EQ(text.font, "inter");
  EXPECT_EQ(text.textContent, "");
  EXPECT_EQ(text.expression, "");
  EXPECT_EQ(text.expression2, "0");
}

TEST(CommandConstructors, RefuseMissingPointersAndRequiredCounts) {
  const DkRef profile = dk_ref_sketch_profile(1024, 0);
  DkExtrudeSide side{DK_EXTENT_DISTANCE, "5", {}};
  const char* x = "1";
  const std::vector<std::pair<const char*, std::function<DkCommand*()>>> refused = {
      {"parameter without a name", [] { return dk_cmd_create_parameter(nullptr, "1", DK_UNIT_LENGTH); }},
      {"parameter without an expression", [] { return dk_cmd_create_parameter("a", nullptr, DK_UNIT_LENGTH); }},
      {"rename without a name", [] { return dk_cmd_rename_body(1040, nullptr); }},
      {"material without a name", [] { return dk_cmd_set_body_material(1040, nullptr, 0); }},
      {"extrude without side 1", [&] { return dk_cmd_create_extrude(&profile, 1, DK_DIRECTION_ONE_SIDE, nullptr, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0); }},
      {"extrude with profiles missing", [&] { return dk_cmd_create_extrude(nullptr, 1, DK_DIRECTION_ONE_SIDE, &side, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0); }},
      {"extrude with targets missing", [&] { return dk_cmd_create_extrude(&profile, 1, DK_DIRECTION_ONE_SIDE, &side, nullptr, 0, DK_OP_NEW_BODY, nullptr, 2); }},
      {"set positions of no point", [] { return dk_cmd_sketch_set_positions(1024, kIds, kPoints, 0); }},
      {"set positions without positions", [] { return dk_cmd_sketch_set_positions(1024, kIds, nullptr, 1); }},
      {"mirror of nothing", [] { return dk_cmd_sketch_mirror(1024, kIds, 0, 9); }},
      {"grid of nothing", [] { return dk_cmd_sketch_pattern_grid(1024, kIds, 0, 2, 2, 1, 0, 0, 1); }},
      {"ring of nothing", [] { return dk_cmd_sketch_pattern_ring(1024, nullptr, 0, 9, 3, 10); }},
      {"offset of nothing", [] { return dk_cmd_sketch_offset(1024, kIds, 0, "1", 0, 0); }},
      {"fillet with radii missing", [] { return dk_cmd_create_fillet(1040, kIndices, nullptr, 2); }},
      {"shell with faces missing", [] { return dk_cmd_create_shell(1040, nullptr, 1, "1"); }},
      {"move with a text missing", [&] { return dk_cmd_create_move(kIds, 1, x, x, x, x, x, nullptr); }},
      {"plane with a text missing", [&] { return dk_cmd_create_plane(1, nullptr, x, x, x, x, x); }},
      {"grid pattern with a text missing", [&] { return dk_cmd_create_pattern_grid(kIds, 1, 0, x, x, x, x, x, x, x, nullptr); }},
      {"circular pattern without an angle", [] { return dk_cmd_create_pattern_circular(kIds, 1, 0, "3", nullptr, DkRef{}); }},
      {"import without an asset", [] { return dk_cmd_create_import(nullptr, "s", "f"); }},
      {"canvas without an image", [&] { return dk_cmd_create_canvas(nullptr, 1, x, x, x, x, x, nullptr); }},
      {"remove with bodies missing", [] { return dk_cmd_create_remove(nullptr, 1); }},
      {"project with refs missing", [] { return dk_cmd_sketch_project(1024, nullptr, 1); }},
      {"slot without a width", [] { return dk_cmd_sketch_add_slot(1024, "1", nullptr, 0, 0, 1, 1); }},
  };
  for (const auto& [name, make] : refused) EXPECT_EQ(make(), nullptr) << name;
}

TEST(References, BuildersAndConversionsBothWays) {
  const DkRef edge = dk_ref_body_edge(7, 3);
  EXPECT_EQ(edge.kind, DK_REF_FEATURE);
  EXPECT_EQ(edge.id, 7u);
  EXPECT_EQ(edge.sub, DK_REF_SUB_EDGE);
  EXPECT_EQ(edge.index, 3u);

  const std::vector<std::pair<DkRef, Ref>> table = {
      {dk_ref_plane(2), doc::planeRef(2)},
      {dk_ref_sketch_profile(1024, 1), ref(AnchorKind::feature, 1024, Selector::profileIndex, 1)},
      {dk_ref_sketch_entity(1030), doc::sketchEntityRef(1030)},
      {dk_ref_body_face(1040, 5), face(1040, 5)},
      {edge, ref(AnchorKind::feature, 7, Selector::edgeIndex, 3)},
      {DkRef{}, Ref{}},
  };
  for (const auto& [pub, stored] : table) {
    EXPECT_EQ(refFor(pub), stored) << pub.kind << " " << pub.id;
    const DkRef back = publicRef(stored);
    EXPECT_EQ(back.kind, pub.kind);
    EXPECT_EQ(back.id, pub.id);
    EXPECT_EQ(back.sub, pub.sub);
    EXPECT_EQ(back.index, pub.index);
  }

  // Kinds and selectors outside the public set are none and whole.
  EXPECT_EQ(refFor(DkRef{9, 5, 7, 2}), ref(AnchorKind::none, 5, Selector::whole, 2));
  EXPECT_EQ(publicRef(ref(AnchorKind::dimension, 1100)).kind, 0);
  EXPECT_EQ(publicRef(ref(AnchorKind::parameter, 1100)).kind, 0);

  // The stamped identity of a stored reference is not reported and not needed to convert back.
  Ref stamped = face(1040, 5);
  stamped.profileEntities = {1, 2};
  stamped.hasFaceWitness = true;
  EXPECT_EQ(refFor(publicRef(stamped)), face(1040, 5));
}

}  // namespace
}  // namespace dulko::capi
