#pragma once
// The one flat record every edit of a document's content travels in. Each kind reads only the
// members it needs; every other member keeps its default. Commands are values: the history
// keeps a full copy and a redo runs that copy.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ids.h"
#include "doc/model/feature.h"
#include "doc/records/ref.h"
#include "doc/records/sketch.h"
#include "expr/units.h"

namespace dulko::doc {

// The values are those of the script keywords; 75 and above are no command (running one
// changes nothing).
enum class CommandKind : std::uint8_t {
  CreateParameter = 0,
  SetParameterExpression = 1,
  RenameParameter = 2,
  DeleteParameter = 3,
  CreateDimension = 4,
  SetDimensionExpression = 5,
  DeleteDimension = 6,
  CreateSketch = 7,
  SketchAddPoint = 8,
  SketchAddLine = 9,
  SketchAddArc = 10,
  SketchAddCircle = 11,
  SketchAddCircleFree = 12,
  SketchAddRectangle = 13,
  SketchAddConstraint = 14,
  SketchAddDimension = 15,
  SketchSetConstruction = 16,
  SketchSetPositions = 17,
  SketchDelete = 18,
  CreateExtrude = 19,
  DeleteFeature = 20,
  CreatePlane = 21,
  CreateRevolve = 22,
  SetFeatureSuppressed = 23,
  AcceptProfile = 24,
  CreateCombine = 25,
  SketchFillet = 26,
  SketchFilletFree = 27,
  SketchReverseArc = 28,
  SketchMirror = 29,
  SketchTrim = 30,
  CreatePart = 31,
  RenamePart = 32,
  DeletePart = 33,
  ActivatePart = 34,
  SetPartFrame = 35,
  CreateSketchOnFace = 36,
  AcceptFace = 37,
  SetSketchPlane = 38,
  SetSketchFace = 39,
  CreateFillet = 40,
  CreateChamfer = 41,
  AcceptEdge = 42,
  RenameBody = 43,
  SketchAddPolygon = 44,
  SketchAddSlot = 45,
  SketchAddSlotFree = 46,
  SketchProject = 47,
  SketchPatternGrid = 48,
  SketchPatternRing = 49,
  CreateShell = 50,
  SketchOffset = 51,
  CreateMove = 52,
  CreateCopy = 53,
  CreatePatternGrid = 54,
  CreatePatternCircular = 55,
  CreateImport = 56,
  CreateMate = 57,
  DeleteRelation = 58,
  SetRelationSuppressed = 59,
  SetBodyMaterial = 60,
  SetRelationOffset = 61,
  RenameFeature = 62,
  DuplicatePart = 63,
  CreateSweep = 64,
  CreatePlaneAlongPath = 65,
  CreateThread = 66,
  CreatePlaneBetween = 67,
  CreateMirror = 68,
  CreateCanvas = 69,
  CreateRemove = 70,
  PasteBody = 71,
  SketchAddCubic = 72,
  SketchAddText = 73,
  SketchSetText = 74,
};

inline constexpr int kCommandKindCount = 75;

struct Command {
  CommandKind kind = CommandKind::CreateParameter;
  Id subject = kNoId;  // the symbol, sketch, feature, body, part or relation acted on
  Id plane = kNoId;    // host of a new sketch or canvas, new host of a sketch, parent of a plane
  std::string name;    // a new name, or a material name
  std::string expression;
  std::string expression2;
  double x = 0;  // a point in sketch coordinates, mm
  double y = 0;
  double x2 = 0;  // a second point
  double y2 = 0;
  double number = 0;  // a plain number: free radius, free slot width, ring angle
  std::uint32_t count = 0;
  std::uint32_t count2 = 0;
  std::uint32_t rgb = 0;  // 0xRRGGBB
  bool hasMovedAt = false;
  bool hasFixedAt = false;
  double movedAt[3] = {0, 0, 0};  // world point near which a mate's moved face is seated, mm
  double fixedAt[3] = {0, 0, 0};
  Id entity = kNoId;  // sketch entity ids
  Id entity2 = kNoId;
  Id entity3 = kNoId;
  Id entity4 = kNoId;
  ConstraintKind constraint = ConstraintKind::horizontal;
  bool flag = false;  // the kind's on/off argument
  bool leftHanded = false;
  std::vector<Ref> refs;  // profiles, face picks, plane sides, the mirror plane, mate faces
  Ref axis;               // revolve axis or circular pattern axis
  Ref path;               // sweep path or the path of a plane along a path
  ExtrudeOp op = ExtrudeOp::newBody;
  ExtrudeDirection direction = ExtrudeDirection::oneSide;
  ExtrudeExtent extent = ExtrudeExtent::distance;
  ExtrudeExtent extent2 = ExtrudeExtent::distance;
  Ref to;
  Ref to2;
  bool reversed = false;
  expr::Unit unit = expr::Unit::Length;  // the only default that is not zero
  std::vector<Id> ids;               // bodies, seeds, sketch entities, edge or face ordinals
  std::vector<double> coordinates;   // (u, v) per entry of `ids`
  std::vector<std::string> expressions;
  std::string source;       // digest of an import's STEP source
  std::string asset;        // digest of an imported shape or a canvas image
  std::string textContent;  // UTF-8
  std::string font;         // built-in font key
  std::int32_t bold = 0;    // 0 or 1; -1 on set-text leaves it unchanged
  std::int32_t align = 0;   // TextAlign; -1 on set-text leaves it unchanged
  std::string fileName;     // shown for an import or a canvas

  Command() = default;
  explicit Command(CommandKind k) : kind(k) {}

  friend bool operator==(const Command&, const Command&) = default;
};

}  // namespace dulko::doc
