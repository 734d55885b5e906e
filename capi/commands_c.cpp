// Command constructors and reference builders. Each constructor checks only the pointers it
// needs; the document judges ids, kinds and expressions when the command is submitted.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "capi/engine.h"
#include "doc/commands/command_kinds.h"

namespace dulko::capi {

namespace {

using doc::CommandKind;

// A fresh command of that kind, or null when out of memory.
DkCommand* make(CommandKind kind) noexcept {
  // Plain `new` would throw, and these functions are noexcept and serve C callers, so failure has
  // to come back as null. The braces value-initialise the command, so fields that a constructor
  // leaves alone have their defaults.
  DkCommand* command = new (std::nothrow) DkCommand{};
  if (command != nullptr) command->kind = kind;
  return command;
}

// Fills a fresh command; a fill that runs out of memory frees it and gives null.
template <class Fill>
DkCommand* build(CommandKind kind, Fill&& fill) noexcept {
  // For commands that copy text or fill vectors, which may allocate and so throw. The command is
  // freed whatever the fill throws, so callers see either a complete command or null, never a
  // half-filled one.
  DkCommand* command = make(kind);
  if (command == nullptr) return nullptr;
  try {
    fill(*command);
  } catch (...) {
    delete command;
    return nullptr;
  }
  return command;
}

// For commands that need no more than ids, numbers and flags. Setting those cannot throw, so
// callers add further plain fields after a null check and do without build. A field that allocates
// belongs in build instead.
DkCommand* onSubject(CommandKind kind, Id subject) noexcept {
  DkCommand* command = make(kind);
  if (command != nullptr) command->subject = subject;
  return command;
}

// Codes 0 to 3 are cast to the enum and other values become Length: 2 keeps its meaning, while 7
// and -1 are read as Length. The range must grow with the enum, or a new unit would silently turn
// into Length.
expr::Unit unitOf(int unit) { return unit >= 0 && unit <= 3 ? static_cast<expr::Unit>(unit) : expr::Unit::Length; }

// Only 1 to 3 are cast; 0, negative and larger codes all give newBody. As with unitOf, a new
// operation needs the range widened.
doc::ExtrudeOp opOf(int op) { return op >= 1 && op <= 3 ? static_cast<doc::ExtrudeOp>(op) : doc::ExtrudeOp::newBody; }

// Names a face by its index on the body. Whether the body or the face exists is left to the
// document.
doc::Ref faceRef(Id body, std::uint32_t face) {
  doc::Ref ref;
  ref.anchorKind = doc::AnchorKind::feature;
  ref.anchor = body;
  ref.selector = doc::Selector::faceIndex;
  ref.selectorIndex = face;
  return ref;
}

// A constructor reads an unknown extent as a distance; only the span query refuses one.
void fillSide(const DkExtrudeSide& side, doc::ExtrudeExtent& extent, std::string& expression, doc::Ref& to) {
  extent = extentOf(side.extent).value.value_or(doc::ExtrudeExtent::distance);
  // Cleared first, so a null distance gives an empty expression. The text is taken for every
  // extent, not just for a distance.
  expression.clear();
  if (side.distance != nullptr) expression = side.distance;
  // The target counts only for toObject. For the other extents an empty reference is recorded, so
  // whatever the caller left in side.target does not reach the command.
  to = extent == doc::ExtrudeExtent::toObject ? refFor(side.target) : doc::Ref{};
}

// The public codes come from the kind table; these pin its numbering to the header's.
static_assert(doc::commandKindInfo(CommandKind::CreateParameter)->publicCode == DK_CMD_CREATE_PARAMETER);
static_assert(doc::commandKindInfo(CommandKind::SketchAddPoint)->publicCode == DK_CMD_SKETCH_ADD_POINT);
static_assert(doc::commandKindInfo(CommandKind::SketchAddSlot)->publicCode == DK_CMD_SKETCH_ADD_SLOT);
static_assert(doc::commandKindInfo(CommandKind::SketchSetText)->publicCode == DK_CMD_SKETCH_SET_TEXT);

// The fallback replaces null only; an empty string is kept. textOr(nullptr, "0") gives "0", but
// textOr("", "0") gives "".
std::string textOr(const char* text, const char* fallback) { return text != nullptr ? text : fallback; }

// A null array is fine as long as its count is 0, because the loops and copies then never read it.
// This must be checked before the filling helpers run, as they do not test the pointer.
bool arrayOk(const void* array, std::uint32_t count) { return array != nullptr || count == 0; }

// Tests for null alone; empty texts count as given.
bool allGiven(std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    if (text == nullptr) return false;
  }
  return true;
}

// Meant for the empty vector of a fresh command, where reserving `count` is exactly enough. Order
// and duplicates are kept as given.
void appendRefs(std::vector<doc::Ref>& out, const DkRef* refs, std::uint32_t count) {
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(refFor(refs[i]));
}

// A count of 0 leaves the vector empty and the pointer unread, which is the case arrayOk lets
// through with null.
void assignIds(std::vector<Id>& out, const std::uint64_t* ids, std::uint32_t count) {
  if (count > 0) out.assign(ids, ids + count);
}

// Face and edge indices are stored widened among the ids.
void assignIndices(std::vector<Id>& out, const std::uint32_t* indices, std::uint32_t count) {
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(indices[i]);
}

// Meaning goes by position, so the order of the list is part of the command's format. A null
// becomes an empty text in its place, rather than being skipped, so that later texts do not shift.
// Callers that want null refused use allGiven first.
void assignTexts(std::vector<std::string>& out, std::initializer_list<const char*> texts) {
  out.reserve(texts.size());
  for (const char* text : texts) out.emplace_back(text != nullptr ? text : "");
}

// A code outside the table is read as horizontal, not refused, since a constructor has no way to
// report why it gave null.
doc::ConstraintKind constraintOf(int kind) {
  return kind >= 0 && kind < doc::kConstraintKindCount ? static_cast<doc::ConstraintKind>(kind)
                                                        : doc::ConstraintKind::horizontal;
}

// Fillet and chamfer: one size expression per edge, the first also as the feature's size.
DkCommand* bevel(CommandKind kind, Id body, const std::uint32_t* edges, const char* const* sizes,
                 std::uint32_t count) noexcept {
  // The two arrays run in parallel and share `count`. A null array with a count above 0 gives no
  // command, while a null entry inside `sizes` becomes an empty expression.
  if (!arrayOk(edges, count) || !arrayOk(sizes, count)) return nullptr;
  return build(kind, [&](DkCommand& c) {
    c.subject = body;
    c.ids.reserve(count);
    c.expressions.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      c.ids.push_back(edges[i]);
      c.expressions.emplace_back(sizes[i] != nullptr ? sizes[i] : "");
    }
    // front() needs an element, hence the check. Edges {4, 9} with sizes {"2", "3"} give ids {4,
    // 9}, expressions {"2", "3"} and the single expression "2".
    if (count > 0) c.expression = c.expressions.front();
  });
}

// Move and copy: the body is the subject as well when it is the only one.
DkCommand* transform(CommandKind kind, const std::uint64_t* bodies, std::uint32_t count, const char* ox,
                     const char* oy, const char* oz, const char* rx, const char* ry, const char* rz) noexcept {
  // All six texts must be given; for no shift or turn the caller has to pass an expression, as
  // null is not taken as zero. No bodies at all is let through to the document.
  if (!arrayOk(bodies, count) || !allGiven({ox, oy, oz, rx, ry, rz})) return nullptr;
  return build(kind, [&](DkCommand& c) {
    assignIds(c.ids, bodies, count);
    // bodies[0] is read only when the count is 1, so an empty or null array is never touched. With
    // two bodies or more the subject is kNoId and `ids` alone names them.
    c.subject = count == 1 ? bodies[0] : kNoId;
    assignTexts(c.expressions, {ox, oy, oz, rx, ry, rz});
  });
}

// Both canvas constructors; `onFace` picks a face of `host` instead of the plane `host`.
DkCommand* canvas(const char* image, Id host, bool onFace, std::uint32_t face, const char* offsetU,
                  const char* offsetV, const char* angle, const char* width, const char* opacity,
                  const char* fileName) noexcept {
  // The image id is the one text that must be given; the others have fallbacks or may stay empty.
  if (image == nullptr) return nullptr;
  return build(CommandKind::CreateCanvas, [&](DkCommand& c) {
    c.asset = image;
    if (fileName != nullptr) c.fileName = fileName;
    // Positions are fixed: 0 and 1 the offsets, 2 the angle, 3 the width, 4 the opacity. With
    // nulls throughout, the list is {"0", "0", "0", "100", "1"}.
    c.expressions = {textOr(offsetU, "0"), textOr(offsetV, "0"), textOr(angle, "0"), textOr(width, "100"),
                     textOr(opacity, "1")};
    // Just one of the two is set: a face goes into refs and leaves `plane` at its default, a plane
    // leaves refs empty. `face` is ignored when onFace is false.
    if (onFace) {
      c.refs.push_back(faceRef(host, face));
    } else {
      c.plane = host;
    }
  });
}

// Any non-zero int counts as true, following C.
DkCommand* withFlag(CommandKind kind, Id subject, int flag) noexcept {
  DkCommand* command = onSubject(kind, subject);
  if (command != nullptr) command->flag = flag != 0;
  return command;
}

// A null name gives no command, but an empty one is passed on for the document to judge. Copying
// the text may allocate, which is why this goes through build.
DkCommand* withName(CommandKind kind, Id subject, const char* name) noexcept {
  if (name == nullptr) return nullptr;
  return build(kind, [&](DkCommand& c) {
    c.subject = subject;
    c.name = name;
  });
}

// As in withName, null is refused here and an empty or malformed expression is not, since nothing
// is parsed at this stage.
DkCommand* withExpression(CommandKind kind, Id subject, const char* expression) noexcept {
  if (expression == nullptr) return nullptr;
  return build(kind, [&](DkCommand& c) {
    c.subject = subject;
    c.expression = expression;
  });
}

// The sketch becomes the subject and the entity the first entity slot. Callers that take more
// entities fill entity2 to entity4 themselves, not always in the order of their parameters.
DkCommand* onEntity(CommandKind kind, Id sketch, Id entity) noexcept {
  DkCommand* command = onSubject(kind, sketch);
  if (command != nullptr) command->entity = entity;
  return command;
}

}  // namespace

// Turns a caller's reference into the document's without failing. Kinds and subs outside 1 to 3
// become none and whole: kind 9 with sub 0 gives no anchor kind and the whole. The id and index
// are copied even then.
doc::Ref refFor(const DkRef& ref) {
  doc::Ref out;
  // The cast relies on the public codes 1 to 3 having the same numbers as the enum's values.
  out.anchorKind = ref.kind >= 1 && ref.kind <= 3 ? static_cast<doc::AnchorKind>(ref.kind) : doc::AnchorKind::none;
  out.anchor = ref.id;
  out.selector = ref.sub >= 1 && ref.sub <= 3 ? static_cast<doc::Selector>(ref.sub) : doc::Selector::whole;
  out.selectorIndex = ref.index;
  return out;
}

// Ties the public extent codes to the enum's numbers; renumbering either side stops the build
// instead of changing what a caller's code means.
static_assert(DK_EXTENT_DISTANCE == static_cast<int>(doc::ExtrudeExtent::distance) &&
              DK_EXTENT_TO_OBJECT == static_cast<int>(doc::ExtrudeExtent::toObject) &&
              DK_EXTENT_ALL == static_cast<int>(doc::ExtrudeExtent::all));

// Unlike unitOf and opOf, this can answer with an error, so each caller decides what an unknown
// code means; fillSide takes the distance.
Result<doc::ExtrudeExtent, Error> extentOf(std::int32_t extent) { return doc::extrudeExtentFromCode(extent); }

// The way back from refFor. It maps by name where refFor casts, so an anchor kind or selector
// without a public code falls to the defaults below and does not leak its internal number.
DkRef publicRef(const doc::Ref& ref) {
  // Starts as kind 0 with no sub. refFor reads kind 0 as none, so a reference without an anchor
  // kind survives the trip there and back. The index is copied whatever the selector.
  DkRef out{0, ref.anchor, DK_REF_SUB_NONE, ref.selectorIndex};
  switch (ref.anchorKind) {
    case doc::AnchorKind::plane: out.kind = DK_REF_PLANE; break;
    case doc::AnchorKind::feature: out.kind = DK_REF_FEATURE; break;
    case doc::AnchorKind::sketchEntity: out.kind = DK_REF_SKETCH_ENTITY; break;
    default: break;
  }
  switch (ref.selector) {
    case doc::Selector::profileIndex: out.sub = DK_REF_SUB_PROFILE; break;
    case doc::Selector::faceIndex: out.sub = DK_REF_SUB_FACE; break;
    case doc::Selector::edgeIndex: out.sub = DK_REF_SUB_EDGE; break;
    default: break;
  }
  return out;
}

}  // namespace dulko::capi

extern "C" {

using dulko::doc::CommandKind;
namespace capi = dulko::capi;

// The fields are kind, id, sub and index, in that order. The reference builders allocate nothing
// and check nothing: an id that does not exist yields a reference all the same, for the document
// to refuse.
DkRef dk_ref_plane(uint64_t plane) { return DkRef{DK_REF_PLANE, plane, DK_REF_SUB_NONE, 0}; }
DkRef dk_ref_sketch_profile(uint64_t sketch, uint32_t region) {
  return DkRef{DK_REF_FEATURE, sketch, DK_REF_SUB_PROFILE, region};
}
// The entity's id is enough; the sketch it belongs to is not recorded.
DkRef dk_ref_sketch_entity(uint64_t entity) { return DkRef{DK_REF_SKETCH_ENTITY, entity, DK_REF_SUB_NONE, 0}; }
DkRef dk_ref_body_face(uint64_t body, uint32_t face) { return DkRef{DK_REF_FEATURE, body, DK_REF_SUB_FACE, face}; }
DkRef dk_ref_body_edge(uint64_t body, uint32_t edge) { return DkRef{DK_REF_FEATURE, body, DK_REF_SUB_EDGE, edge}; }

// Pairs with the `new` in make, so commands must come back here and not go to free(). Null is
// allowed, as deleting it does nothing.
void dk_cmd_free(DkCommand* command) { delete command; }

// Looks the public code up in the kind table rather than casting the enum. Null, or a kind without
// an entry, gives DK_CMD_CREATE_PARAMETER, so check the pointer before relying on that answer.
int32_t dk_cmd_kind(const DkCommand* command) {
  if (command == nullptr) return DK_CMD_CREATE_PARAMETER;
  const dulko::doc::CommandKindInfo* info = dulko::doc::commandKindInfo(command->kind);
  return info != nullptr ? info->publicCode : DK_CMD_CREATE_PARAMETER;
}

// Both texts must be non-null. An unknown unit code does not fail the call but becomes Length,
// through unitOf.
DkCommand* dk_cmd_create_parameter(const char* name, const char* expression, int unit) {
  if (name == nullptr || expression == nullptr) return nullptr;
  return capi::build(CommandKind::CreateParameter, [&](DkCommand& c) {
    c.name = name;
    c.expression = expression;
    c.unit = capi::unitOf(unit);
  });
}

DkCommand* dk_cmd_create_dimension(const char* expression, int unit) {
  if (expression == nullptr) return nullptr;
  return capi::build(CommandKind::CreateDimension, [&](DkCommand& c) {
    c.expression = expression;
    c.unit = capi::unitOf(unit);
  });
}

DkCommand* dk_cmd_create_sketch(uint64_t plane) {
  // Setting an id cannot throw, so make is enough and build is not needed.
  DkCommand* command = capi::make(CommandKind::CreateSketch);
  if (command != nullptr) command->plane = plane;
  return command;
}

// Both sizes are expressions kept as text: the width in `expression`, the height in `expression2`.
// The position is plain numbers.
DkCommand* dk_cmd_sketch_add_rectangle(uint64_t sketch, const char* width, const char* height, double u, double v) {
  if (width == nullptr || height == nullptr) return nullptr;
  return capi::build(CommandKind::SketchAddRectangle, [&](DkCommand& c) {
    c.subject = sketch;
    c.expression = width;
    c.expression2 = height;
    c.x = u;
    c.y = v;
  });
}

DkCommand* dk_cmd_sketch_add_circle(uint64_t sketch, const char* radius, double u, double v) {
  if (radius == nullptr) return nullptr;
  return capi::build(CommandKind::SketchAddCircle, [&](DkCommand& c) {
    c.subject = sketch;
    c.expression = radius;
    c.x = u;
    c.y = v;
  });
}

// side1 is required and side2 may be null, which leaves extent2, expression2 and to2 at their
// defaults. Empty profile or target lists pass with null arrays.
DkCommand* dk_cmd_create_extrude(const DkRef* profiles, uint32_t profileCount, int direction,
                                 const DkExtrudeSide* side1, const DkExtrudeSide* side2, int reversed, int op,
                                 const uint64_t* targets, uint32_t targetCount) {
  if (side1 == nullptr || (profiles == nullptr && profileCount > 0) || (targets == nullptr && targetCount > 0)) {
    return nullptr;
  }
  return capi::build(CommandKind::CreateExtrude, [&](DkCommand& c) {
    c.refs.reserve(profileCount);
    for (uint32_t i = 0; i < profileCount; ++i) c.refs.push_back(capi::refFor(profiles[i]));
    // Only 1 and 2 are cast; anything else means one side.
    c.direction = direction == 1 || direction == 2 ? static_cast<dulko::doc::ExtrudeDirection>(direction)
                                                   : dulko::doc::ExtrudeDirection::oneSide;
    capi::fillSide(*side1, c.extent, c.expression, c.to);
    // Recorded whenever it is given, whatever the direction says: a call with direction 0 and a
    // side2 still carries both sides.
    if (side2 != nullptr) capi::fillSide(*side2, c.extent2, c.expression2, c.to2);
    c.reversed = reversed != 0;
    c.op = capi::opOf(op);
    // The bodies the operation acts on go into `ids`; the profiles are in `refs`.
    if (targetCount > 0) c.ids.assign(targets, targets + targetCount);
  });
}

DkCommand* dk_cmd_delete_feature(uint64_t feature) { return capi::onSubject(CommandKind::DeleteFeature, feature); }

DkCommand* dk_cmd_set_feature_suppressed(uint64_t feature, int suppressed) {
  DkCommand* command = capi::onSubject(CommandKind::SetFeatureSuppressed, feature);
  if (command != nullptr) command->flag = suppressed != 0;
  return command;
}

DkCommand* dk_cmd_create_part(void) { return capi::make(CommandKind::CreatePart); }

DkCommand* dk_cmd_rename_part(uint64_t part, const char* name) {
  if (name == nullptr) return nullptr;
  return capi::build(CommandKind::RenamePart, [&](DkCommand& c) {
    c.subject = part;
    c.name = name;
  });
}

DkCommand* dk_cmd_activate_part(uint64_t part) { return capi::onSubject(CommandKind::ActivatePart, part); }

DkCommand* dk_cmd_duplicate_part(uint64_t part) { return capi::onSubject(CommandKind::DuplicatePart, part); }

DkCommand* dk_cmd_create_sketch_on_face(uint64_t body, uint32_t face) {
  // The body is named inside the reference, not as the subject. A vector push may allocate, so
  // this goes through build, unlike dk_cmd_create_sketch.
  return capi::build(CommandKind::CreateSketchOnFace, [&](DkCommand& c) { c.refs.push_back(capi::faceRef(body, face)); });
}

DkCommand* dk_cmd_paste_body(uint64_t body) { return capi::onSubject(CommandKind::PasteBody, body); }

// A null expression gives a null command; an empty one is passed on for the document to judge.
DkCommand* dk_cmd_set_parameter_expression(uint64_t parameter, const char* expression) {
  return capi::withExpression(CommandKind::SetParameterExpression, parameter, expression);
}

DkCommand* dk_cmd_rename_parameter(uint64_t parameter, const char* name) {
  return capi::withName(CommandKind::RenameParameter, parameter, name);
}

DkCommand* dk_cmd_delete_parameter(uint64_t parameter) {
  return capi::onSubject(CommandKind::DeleteParameter, parameter);
}

DkCommand* dk_cmd_set_dimension_expression(uint64_t dimension, const char* expression) {
  return capi::withExpression(CommandKind::SetDimensionExpression, dimension, expression);
}

DkCommand* dk_cmd_delete_dimension(uint64_t dimension) {
  return capi::onSubject(CommandKind::DeleteDimension, dimension);
}

// A free point: its coordinates are plain numbers, so no text is copied and onSubject is enough.
DkCommand* dk_cmd_sketch_add_point(uint64_t sketch, double u, double v) {
  DkCommand* command = capi::onSubject(CommandKind::SketchAddPoint, sketch);
  if (command != nullptr) {
    command->x = u;
    command->y = v;
  }
  return command;
}

// Takes the ids of two points, not coordinates; the start goes to `entity` and the end to
// `entity2`.
DkCommand* dk_cmd_sketch_add_line(uint64_t sketch, uint64_t start, uint64_t end) {
  DkCommand* command = capi::onEntity(CommandKind::SketchAddLine, sketch, start);
  if (command != nullptr) command->entity2 = end;
  return command;
}

DkCommand* dk_cmd_sketch_add_arc(uint64_t sketch, uint64_t centre, uint64_t start, uint64_t end) {
  // The slots do not follow the parameters: the start is in `entity`, the end in `entity2` and the
  // centre in `entity3`. That keeps the start and end where dk_cmd_sketch_add_line puts them.
  DkCommand* command = capi::onEntity(CommandKind::SketchAddArc, sketch, start);
  if (command != nullptr) {
    command->entity2 = end;
    command->entity3 = centre;
  }
  return command;
}

// The entities keep the caller's order a, b, c. How many of them a kind needs is not checked here,
// and a kind out of range becomes horizontal.
DkCommand* dk_cmd_sketch_add_constraint(uint64_t sketch, int kind, uint64_t a, uint64_t b, uint64_t c) {
  DkCommand* command = capi::onEntity(CommandKind::SketchAddConstraint, sketch, a);
  if (command != nullptr) {
    command->constraint = capi::constraintOf(kind);
    command->entity2 = b;
    command->entity3 = c;
  }
  return command;
}

// Unlike a constraint, a dimension carries an expression, so it is built with build and refuses a
// null text.
DkCommand* dk_cmd_sketch_add_dimension(uint64_t sketch, uint64_t a, uint64_t b, const char* expression) {
  if (expression == nullptr) return nullptr;
  return capi::build(CommandKind::SketchAddDimension, [&](DkCommand& c) {
    c.subject = sketch;
    c.entity = a;
    c.entity2 = b;
    c.expression = expression;
  });
}

DkCommand* dk_cmd_sketch_set_positions(uint64_t sketch, const uint64_t* points, const double* positions,
                                       uint32_t count) {
  // An empty list is refused here, whereas many of the feature constructors let it through.
  if (points == nullptr || positions == nullptr || count == 0) return nullptr;
  return capi::build(CommandKind::SketchSetPositions, [&](DkCommand& c) {
    c.subject = sketch;
    c.ids.assign(points, points + count);
    // Two numbers per point: point i is at positions[2i] and positions[2i + 1], so 3 points read 6
    // doubles. The cast comes before the doubling because 2 * count in 32 bits would wrap from
    // 2147483648 points on.
    c.coordinates.assign(positions, positions + 2 * static_cast<std::size_t>(count));
  });
}

// The radius is a plain number in `number`, where dk_cmd_sketch_add_circle keeps an expression. It
// needs no copy of text and so no build.
DkCommand* dk_cmd_sketch_add_circle_free(uint64_t sketch, double u, double v, double radius) {
  DkCommand* command = capi::onSubject(CommandKind::SketchAddCircleFree, sketch);
  if (command != nullptr) {
    command->x = u;
    command->y = v;
    command->number = radius;
  }
  return command;
}

DkCommand* dk_cmd_sketch_set_construction(uint64_t sketch, uint64_t entity, int construction) {
  DkCommand* command = capi::onEntity(CommandKind::SketchSetConstruction, sketch, entity);
  if (command != nullptr) command->flag = construction != 0;
  return command;
}

DkCommand* dk_cmd_sketch_delete(uint64_t sketch, uint64_t entity) {
  return capi::onEntity(CommandKind::SketchDelete, sketch, entity);
}

// The base plane and six expressions, offsets X, Y, Z and then rotations X, Y, Z. A null among
// them gives no command: an unused one still has to be passed as text.
DkCommand* dk_cmd_create_plane(uint64_t base, const char* offsetX, const char* offsetY, const char* offsetZ,
                               const char* rotateX, const char* rotateY, const char* rotateZ) {
  if (!capi::allGiven({offsetX, offsetY, offsetZ, rotateX, rotateY, rotateZ})) return nullptr;
  return capi::build(CommandKind::CreatePlane, [&](DkCommand& c) {
    c.plane = base;
    capi::assignTexts(c.expressions, {offsetX, offsetY, offsetZ, rotateX, rotateY, rotateZ});
  });
}

// Profiles go into `refs`, target bodies into `ids`, and the axis has its own field. The axis
// comes by value, so it cannot be null; one of an unknown kind becomes a reference without an
// anchor.
DkCommand* dk_cmd_create_revolve(const DkRef* profiles, uint32_t profileCount, const char* angle, int op,
                                 const uint64_t* targets, uint32_t targetCount, DkRef axis) {
  if (angle == nullptr || !capi::arrayOk(profiles, profileCount) || !capi::arrayOk(targets, targetCount)) {
    return nullptr;
  }
  return capi::build(CommandKind::CreateRevolve, [&](DkCommand& c) {
    capi::appendRefs(c.refs, profiles, profileCount);
    c.expression = angle;
    c.op = capi::opOf(op);
    capi::assignIds(c.ids, targets, targetCount);
    c.axis = capi::refFor(axis);
  });
}

DkCommand* dk_cmd_accept_profile(uint64_t feature) { return capi::onSubject(CommandKind::AcceptProfile, feature); }

// There is no subject: the bodies keep the caller's order in `ids`. An empty list is accepted here
// and left to the document.
DkCommand* dk_cmd_create_combine(int op, const uint64_t* bodies, uint32_t count) {
  if (!capi::arrayOk(bodies, count)) return nullptr;
  return capi::build(CommandKind::CreateCombine, [&](DkCommand& c) {
    c.op = capi::opOf(op);
    capi::assignIds(c.ids, bodies, count);
  });
}

DkCommand* dk_cmd_sketch_fillet(uint64_t sketch, uint64_t corner, const char* radius) {
  return capi::build(CommandKind::SketchFillet, [&](DkCommand& c) {
    c.subject = sketch;
    c.entity = corner;
    // A null radius becomes an empty expression and the command is still made, unlike in
    // dk_cmd_sketch_add_circle, which gives null.
    c.expression = capi::textOr(radius, "");
  });
}

DkCommand* dk_cmd_sketch_fillet_free(uint64_t sketch, uint64_t corner, double radius) {
  DkCommand* command = capi::onEntity(CommandKind::SketchFilletFree, sketch, corner);
  if (command != nullptr) command->number = radius;
  return command;
}

DkCommand* dk_cmd_sketch_reverse_arc(uint64_t sketch, uint64_t arc) {
  return capi::onEntity(CommandKind::SketchReverseArc, sketch, arc);
}

DkCommand* dk_cmd_delete_part(uint64_t part) { return capi::onSubject(CommandKind::DeletePart, part); }

// The same six expressions in the same order as dk_cmd_create_plane, with the part as the subject
// in place of a base plane.
DkCommand* dk_cmd_set_part_frame(uint64_t part, const char* offsetX, const char* offsetY, const char* offsetZ,
                                 const char* rotateX, const char* rotateY, const char* rotateZ) {
  if (!capi::allGiven({offsetX, offsetY, offsetZ, rotateX, rotateY, rotateZ})) return nullptr;
  return capi::build(CommandKind::SetPartFrame, [&](DkCommand& c) {
    c.subject = part;
    capi::assignTexts(c.expressions, {offsetX, offsetY, offsetZ, rotateX, rotateY, rotateZ});
  });
}

// At least one entity is required. The line to mirror over goes into `entity`, apart from the
// mirrored ones in `ids`.
DkCommand* dk_cmd_sketch_mirror(uint64_t sketch, const uint64_t* entities, uint32_t count, uint64_t line) {
  if (entities == nullptr || count == 0) return nullptr;
  return capi::build(CommandKind::SketchMirror, [&](DkCommand& c) {
    c.subject = sketch;
    capi::assignIds(c.ids, entities, count);
    c.entity = line;
  });
}

// The point (u, v) goes with the entity's id as plain coordinates; nothing here checks that it
// lies on the entity.
DkCommand* dk_cmd_sketch_trim(uint64_t sketch, uint64_t entity, double u, double v) {
  DkCommand* command = capi::onEntity(CommandKind::SketchTrim, sketch, entity);
  if (command != nullptr) {
    command->x = u;
    command->y = v;
  }
  return command;
}

DkCommand* dk_cmd_accept_face(uint64_t feature) { return capi::onSubject(CommandKind::AcceptFace, feature); }

// The counterpart of dk_cmd_set_sketch_face: here the sketch is the subject and the new plane sits
// in `plane`.
DkCommand* dk_cmd_set_sketch_plane(uint64_t sketch, uint64_t plane) {
  DkCommand* command = capi::onSubject(CommandKind::SetSketchPlane, sketch);
  if (command != nullptr) command->plane = plane;
  return command;
}

DkCommand* dk_cmd_set_sketch_face(uint64_t sketch, uint64_t body, uint32_t face) {
  return capi::build(CommandKind::SetSketchFace, [&](DkCommand& c) {
    c.subject = sketch;
    // The face travels as a reference and `plane` keeps its default. The subject is the sketch, so
    // the body is found only in the reference.
    c.refs.push_back(capi::faceRef(body, face));
  });
}

// `edges` and `radii` must each hold `count` entries, one radius per edge. For one radius
// throughout, the caller repeats the text.
DkCommand* dk_cmd_create_fillet(uint64_t body, const uint32_t* edges, const char* const* radii, uint32_t count) {
  return capi::bevel(CommandKind::CreateFillet, body, edges, radii, count);
}

DkCommand* dk_cmd_accept_edge(uint64_t feature) { return capi::onSubject(CommandKind::AcceptEdge, feature); }

DkCommand* dk_cmd_rename_body(uint64_t body, const char* name) {
  return capi::withName(CommandKind::RenameBody, body, name);
}

DkCommand* dk_cmd_create_chamfer(uint64_t body, const uint32_t* edges, const char* const* distances,
                                 uint32_t count) {
  return capi::bevel(CommandKind::CreateChamfer, body, edges, distances, count);
}

// (cu, cv) goes to x and y, (pu, pv) to x2 and y2, and a non-zero `corner` sets the flag. The
// number of sides is stored as given, even 0 or 2.
DkCommand* dk_cmd_sketch_add_polygon(uint64_t sketch, uint32_t sides, int corner, double cu, double cv, double pu,
                                     double pv) {
  DkCommand* command = capi::onSubject(CommandKind::SketchAddPolygon, sketch);
  if (command != nullptr) {
    command->count = sides;
    command->flag = corner != 0;
    command->x = cu;
    command->y = cv;
    command->x2 = pu;
    command->y2 = pv;
  }
  return command;
}

DkCommand* dk_cmd_sketch_project(uint64_t sketch, const DkRef* refs, uint32_t count) {
  // A null array with a count of 0 is let through and gives a command without references.
  if (!capi::arrayOk(refs, count)) return nullptr;
  return capi::build(CommandKind::SketchProject, [&](DkCommand& c) {
    c.subject = sketch;
    capi::appendRefs(c.refs, refs, count);
  });
}

// The two counts and the two step vectors are plain numbers: countU goes with (x, y) and countV
// with (x2, y2). The body and feature pattern, dk_cmd_create_pattern_grid, takes expressions for
// them instead.
DkCommand* dk_cmd_sketch_pattern_grid(uint64_t sketch, const uint64_t* entities, uint32_t count, uint32_t countU,
                                      uint32_t countV, double stepU, double stepV, double stepU2, double stepV2) {
  if (entities == nullptr || count == 0) return nullptr;
  return capi::build(CommandKind::SketchPatternGrid, [&](DkCommand& c) {
    c.subject = sketch;
    capi::assignIds(c.ids, entities, count);
    c.count = countU;
    c.count2 = countV;
    c.x = stepU;
    c.y = stepV;
    c.x2 = stepU2;
    c.y2 = stepV2;
  });
}

// The centre is an entity id in `entity`, the patterned entities are in `ids`, and the angle is a
// plain number in `number`.
DkCommand* dk_cmd_sketch_pattern_ring(uint64_t sketch, const uint64_t* entities, uint32_t count, uint64_t centre,
                                      uint32_t copies, double angle) {
  if (entities == nullptr || count == 0) return nullptr;
  return capi::build(CommandKind::SketchPatternRing, [&](DkCommand& c) {
    c.subject = sketch;
    capi::assignIds(c.ids, entities, count);
    c.entity = centre;
    c.count = copies;
    c.number = angle;
  });
}

// The faces are bare indices on the subject body, widened into `ids`, so this list must not be
// read as feature ids. No faces, or a null thickness, still make a command.
DkCommand* dk_cmd_create_shell(uint64_t body, const uint32_t* faces, uint32_t count, const char* thickness) {
  if (!capi::arrayOk(faces, count)) return nullptr;
  return capi::build(CommandKind::CreateShell, [&](DkCommand& c) {
    c.subject = body;
    capi::assignIndices(c.ids, faces, count);
    c.expression = capi::textOr(thickness, "");
  });
}

// `chain` needs at least one entity, while a null distance merely becomes an empty expression. The
// point (u, v) is stored in x and y.
DkCommand* dk_cmd_sketch_offset(uint64_t sketch, const uint64_t* chain, uint32_t count, const char* distance,
                                double u, double v) {
  if (chain == nullptr || count == 0) return nullptr;
  return capi::build(CommandKind::SketchOffset, [&](DkCommand& c) {
    c.subject = sketch;
    capi::assignIds(c.ids, chain, count);
    c.expression = capi::textOr(distance, "");
    c.x = u;
    c.y = v;
  });
}

// Differs from dk_cmd_create_copy in the kind alone; transform does the checks and the filling for
// both.
DkCommand* dk_cmd_create_move(const uint64_t* bodies, uint32_t count, const char* offsetX, const char* offsetY,
                              const char* offsetZ, const char* rotateX, const char* rotateY, const char* rotateZ) {
  return capi::transform(CommandKind::CreateMove, bodies, count, offsetX, offsetY, offsetZ, rotateX, rotateY,
                         rotateZ);
}

DkCommand* dk_cmd_create_copy(const uint64_t* bodies, uint32_t count, const char* offsetX, const char* offsetY,
                              const char* offsetZ, const char* rotateX, const char* rotateY, const char* rotateZ) {
  return capi::transform(CommandKind::CreateCopy, bodies, count, offsetX, offsetY, offsetZ, rotateX, rotateY,
                         rotateZ);
}

DkCommand* dk_cmd_create_pattern_grid(const uint64_t* seeds, uint32_t count, int bodies, const char* countU,
                                      const char* stepX, const char* stepY, const char* stepZ, const char* countV,
                                      const char* stepVX, const char* stepVY, const char* stepVZ) {
  if (!capi::arrayOk(seeds, count) || !capi::allGiven({countU, stepX, stepY, stepZ, countV, stepVX, stepVY, stepVZ})) {
    return nullptr;
  }
  return capi::build(CommandKind::CreatePatternGrid, [&](DkCommand& c) {
    capi::assignIds(c.ids, seeds, count);
    c.flag = bodies != 0;
    // Eight texts by position: 0 is countU, 1 to 3 its step, 4 is countV, 5 to 7 its step.
    // Inserting one in the middle would shift the meaning of those after it.
    capi::assignTexts(c.expressions, {countU, stepX, stepY, stepZ, countV, stepVX, stepVY, stepVZ});
  });
}

DkCommand* dk_cmd_create_pattern_circular(const uint64_t* seeds, uint32_t count, int bodies, const char* copies,
                                          const char* angle, DkRef axis) {
  // The number of copies is an expression here, not an integer as in dk_cmd_sketch_pattern_ring,
  // so both texts must be non-null.
  if (!capi::arrayOk(seeds, count) || copies == nullptr || angle == nullptr) return nullptr;
  return capi::build(CommandKind::CreatePatternCircular, [&](DkCommand& c) {
    capi::assignIds(c.ids, seeds, count);
    c.flag = bodies != 0;
    capi::assignTexts(c.expressions, {copies, angle});
    c.axis = capi::refFor(axis);
  });
}

// `asset` is required and kept as text without being checked against the store. A null source or
// file name becomes an empty text.
DkCommand* dk_cmd_create_import(const char* asset, const char* source, const char* fileName) {
  if (asset == nullptr) return nullptr;
  return capi::build(CommandKind::CreateImport, [&](DkCommand& c) {
    c.asset = asset;
    c.source = capi::textOr(source, "");
    c.fileName = capi::textOr(fileName, "");
  });
}

DkCommand* dk_cmd_create_mate(uint64_t movedBody, uint32_t movedFace, const double* movedAt, uint64_t fixedBody,
                              uint32_t fixedFace, const double* fixedAt, int flipped) {
  return capi::build(CommandKind::CreateMate, [&](DkCommand& c) {
    // The order carries the meaning: refs[0] is the moved face and refs[1] the fixed one.
    c.refs.reserve(2);
    c.refs.push_back(capi::faceRef(movedBody, movedFace));
    c.refs.push_back(capi::faceRef(fixedBody, fixedFace));
    // The flag sets a point that was not given apart from one at (0, 0, 0). Three doubles are read
    // when the pointer is non-null; otherwise movedAt keeps its default and should not be read.
    c.hasMovedAt = movedAt != nullptr;
    if (movedAt != nullptr) std::copy(movedAt, movedAt + 3, c.movedAt);
    c.hasFixedAt = fixedAt != nullptr;
    if (fixedAt != nullptr) std::copy(fixedAt, fixedAt + 3, c.fixedAt);
    c.flag = flipped != 0;
  });
}

DkCommand* dk_cmd_delete_relation(uint64_t relation) { return capi::onSubject(CommandKind::DeleteRelation, relation); }

DkCommand* dk_cmd_set_relation_suppressed(uint64_t relation, int suppressed) {
  return capi::withFlag(CommandKind::SetRelationSuppressed, relation, suppressed);
}

DkCommand* dk_cmd_set_body_material(uint64_t body, const char* material, uint32_t rgb) {
  // The material travels in `name`, so withName does the null check and the copy. The colour is
  // set afterwards, and only if a command was made.
  DkCommand* command = capi::withName(CommandKind::SetBodyMaterial, body, material);
  if (command != nullptr) command->rgb = rgb;
  return command;
}

DkCommand* dk_cmd_set_relation_offset(uint64_t relation, const char* offset) {
  return capi::withExpression(CommandKind::SetRelationOffset, relation, offset);
}

DkCommand* dk_cmd_rename_feature(uint64_t feature, const char* name) {
  return capi::withName(CommandKind::RenameFeature, feature, name);
}

// Like a revolve without the angle: profiles in `refs`, targets in `ids`, and the path in a field
// of its own.
DkCommand* dk_cmd_create_sweep(const DkRef* profiles, uint32_t profileCount, int op, const uint64_t* targets,
                               uint32_t targetCount, DkRef path) {
  if (!capi::arrayOk(profiles, profileCount) || !capi::arrayOk(targets, targetCount)) return nullptr;
  return capi::build(CommandKind::CreateSweep, [&](DkCommand& c) {
    capi::appendRefs(c.refs, profiles, profileCount);
    c.op = capi::opOf(op);
    capi::assignIds(c.ids, targets, targetCount);
    c.path = capi::refFor(path);
  });
}

// The position along the path is an expression and must be non-null; the flag holds the reversal.
DkCommand* dk_cmd_create_plane_along_path(int reversed, const char* position, DkRef path) {
  if (position == nullptr) return nullptr;
  return capi::build(CommandKind::CreatePlaneAlongPath, [&](DkCommand& c) {
    c.flag = reversed != 0;
    c.expression = position;
    c.path = capi::refFor(path);
  });
}

DkCommand* dk_cmd_create_thread(uint64_t body, const uint32_t* faces, uint32_t count, const char* pitch,
                                const char* length, const char* offset, int leftHanded, int reversed) {
  if (!capi::arrayOk(faces, count)) return nullptr;
  return capi::build(CommandKind::CreateThread, [&](DkCommand& c) {
    c.subject = body;
    capi::assignIndices(c.ids, faces, count);
    // The three texts are not checked with allGiven, so a null one becomes an empty text in its
    // place: a null length gives {pitch, "", offset}.
    capi::assignTexts(c.expressions, {pitch, length, offset});
    // Two independent switches: the hand of the thread has its own field, and the flag is left for
    // the reversal.
    c.leftHanded = leftHanded != 0;
    c.flag = reversed != 0;
  });
}

// Both sizes are expressions, the distance first and the width second, and neither may be null.
// The two points go to x, y and x2, y2.
DkCommand* dk_cmd_sketch_add_slot(uint64_t sketch, const char* distance, const char* width, double u, double v,
                                  double u2, double v2) {
  if (distance == nullptr || width == nullptr) return nullptr;
  return capi::build(CommandKind::SketchAddSlot, [&](DkCommand& c) {
    c.subject = sketch;
    c.expression = distance;
    c.expression2 = width;
    c.x = u;
    c.y = v;
    c.x2 = u2;
    c.y2 = v2;
  });
}

// The slot without expressions: the width is a number, and no distance is taken besides the two
// points.
DkCommand* dk_cmd_sketch_add_slot_free(uint64_t sketch, double u, double v, double u2, double v2, double width) {
  DkCommand* command = capi::onSubject(CommandKind::SketchAddSlotFree, sketch);
  if (command != nullptr) {
    command->x = u;
    command->y = v;
    command->x2 = u2;
    command->y2 = v2;
    command->number = width;
  }
  return command;
}

// Keeps the caller's order, a and then b. Both come by value, so there is no pointer to check; a
// bad one is left to the document.
DkCommand* dk_cmd_create_plane_between(DkRef a, DkRef b) {
  return capi::build(CommandKind::CreatePlaneBetween, [&](DkCommand& c) {
    c.refs.reserve(2);
    c.refs.push_back(capi::refFor(a));
    c.refs.push_back(capi::refFor(b));
  });
}

// The mirror plane is the single entry in `refs`, not in `plane`, because it is a reference of any
// kind refFor accepts. The flag tells bodies from other seeds.
DkCommand* dk_cmd_create_mirror(const uint64_t* seeds, uint32_t count, int bodies, int op, DkRef plane) {
  if (!capi::arrayOk(seeds, count)) return nullptr;
  return capi::build(CommandKind::CreateMirror, [&](DkCommand& c) {
    capi::assignIds(c.ids, seeds, count);
    c.flag = bodies != 0;
    c.refs.push_back(capi::refFor(plane));
    c.op = capi::opOf(op);
  });
}

DkCommand* dk_cmd_create_canvas(const char* image, uint64_t plane, const char* offsetU, const char* offsetV,
                                const char* angle, const char* width, const char* opacity, const char* fileName) {
  // The face index 0 is a filler that canvas ignores when onFace is false.
  return capi::canvas(image, plane, false, 0, offsetU, offsetV, angle, width, opacity, fileName);
}

DkCommand* dk_cmd_create_canvas_on_face(const char* image, uint64_t body, uint32_t face, const char* offsetU,
                                        const char* offsetV, const char* angle, const char* width,
                                        const char* opacity, const char* fileName) {
  return capi::canvas(image, body, true, face, offsetU, offsetV, angle, width, opacity, fileName);
}

// `ids` is the whole content of the command; there is no subject, even for a single body, unlike
// dk_cmd_create_move.
DkCommand* dk_cmd_create_remove(const uint64_t* bodies, uint32_t count) {
  if (!capi::arrayOk(bodies, count)) return nullptr;
  return capi::build(CommandKind::CreateRemove, [&](DkCommand& c) { capi::assignIds(c.ids, bodies, count); });
}

DkCommand* dk_cmd_sketch_add_cubic(uint64_t sketch, uint64_t start, uint64_t control1, uint64_t control2,
                                   uint64_t end) {
  // The slots do not follow the parameters: start and end take `entity` and `entity2`, as for a
  // line, and the two controls follow in `entity3` and `entity4`.
  DkCommand* command = capi::onEntity(CommandKind::SketchAddCubic, sketch, start);
  if (command != nullptr) {
    command->entity2 = end;
    command->entity3 = control1;
    command->entity4 = control2;
  }
  return command;
}

// No null is refused here: a missing text or height becomes empty and a missing angle "0". `bold`
// and `align` are passed on as given, without a range check.
DkCommand* dk_cmd_sketch_add_text(uint64_t sketch, uint64_t anchor, const char* text, const char* font,
                                  int32_t bold, const char* height, const char* angle, int32_t align) {
  return capi::build(CommandKind::SketchAddText, [&](DkCommand& c) {
    c.subject = sketch;
    c.entity = anchor;
    c.textContent = capi::textOr(text, "");
    // An empty font name counts as none too, which textOr would not do, so both null and "" give
    // "inter".
    c.font = font != nullptr && *font != '\0' ? font : "inter";
    c.bold = bold;
    c.expression = capi::textOr(height, "");
    c.expression2 = capi::textOr(angle, "0");
    c.align = align;
  });
}

// Carries no height or angle, so those fields of the command stay at their defaults.
DkCommand* dk_cmd_sketch_set_text(uint64_t sketch, uint64_t entity, const char* text, const char* font,
                                  int32_t bold, int32_t align) {
  return capi::build(CommandKind::SketchSetText, [&](DkCommand& c) {
    c.subject = sketch;
    c.entity = entity;
    c.textContent = capi::textOr(text, "");
    // Here a missing font stays empty rather than becoming "inter" as in dk_cmd_sketch_add_text,
    // so the command still shows that no font was named.
    c.font = capi::textOr(font, "");
    c.bold = bold;
    c.align = align;
  });
}

}  // extern "C"
