// Command constructors and reference builders. Each constructor checks only the pointers it
// needs; the document judges ids, kinds and expressions when the command is submitted.
#include <new>
#include <utility>

#include "capi/engine.h"

namespace dulko::capi {

namespace {

using doc::CommandKind;

// A fresh command of that kind, or null when out of memory.
DkCommand* make(CommandKind kind) noexcept {
  DkCommand* command = new (std::nothrow) DkCommand{};
  if (command != nullptr) command->kind = kind;
  return command;
}

// Fills a fresh command; a fill that runs out of memory frees it and gives null.
template <class Fill>
DkCommand* build(CommandKind kind, Fill&& fill) noexcept {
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

DkCommand* onSubject(CommandKind kind, Id subject) noexcept {
  DkCommand* command = make(kind);
  if (command != nullptr) command->subject = subject;
  return command;
}

expr::Unit unitOf(int unit) { return unit >= 0 && unit <= 3 ? static_cast<expr::Unit>(unit) : expr::Unit::Length; }

doc::ExtrudeOp opOf(int op) { return op >= 1 && op <= 3 ? static_cast<doc::ExtrudeOp>(op) : doc::ExtrudeOp::newBody; }

doc::ExtrudeExtent extentOf(int extent) {
  return extent == 1 || extent == 2 ? static_cast<doc::ExtrudeExtent>(extent) : doc::ExtrudeExtent::distance;
}

doc::Ref faceRef(Id body, std::uint32_t face) {
  doc::Ref ref;
  ref.anchorKind = doc::AnchorKind::feature;
  ref.anchor = body;
  ref.selector = doc::Selector::faceIndex;
  ref.selectorIndex = face;
  return ref;
}

void fillSide(const DkExtrudeSide& side, doc::ExtrudeExtent& extent, std::string& expression, doc::Ref& to) {
  extent = extentOf(side.extent);
  expression.clear();
  if (side.distance != nullptr) expression = side.distance;
  to = extent == doc::ExtrudeExtent::toObject ? refFor(side.target) : doc::Ref{};
}

}  // namespace

doc::Ref refFor(const DkRef& ref) {
  doc::Ref out;
  out.anchorKind = ref.kind >= 1 && ref.kind <= 3 ? static_cast<doc::AnchorKind>(ref.kind) : doc::AnchorKind::none;
  out.anchor = ref.id;
  out.selector = ref.sub >= 1 && ref.sub <= 3 ? static_cast<doc::Selector>(ref.sub) : doc::Selector::whole;
  out.selectorIndex = ref.index;
  return out;
}

}  // namespace dulko::capi

extern "C" {

using dulko::doc::CommandKind;
namespace capi = dulko::capi;

DkRef dk_ref_plane(uint64_t plane) { return DkRef{DK_REF_PLANE, plane, DK_REF_SUB_NONE, 0}; }
DkRef dk_ref_sketch_profile(uint64_t sketch, uint32_t region) {
  return DkRef{DK_REF_FEATURE, sketch, DK_REF_SUB_PROFILE, region};
}
DkRef dk_ref_sketch_entity(uint64_t entity) { return DkRef{DK_REF_SKETCH_ENTITY, entity, DK_REF_SUB_NONE, 0}; }
DkRef dk_ref_body_face(uint64_t body, uint32_t face) { return DkRef{DK_REF_FEATURE, body, DK_REF_SUB_FACE, face}; }
DkRef dk_ref_body_edge(uint64_t body, uint32_t edge) { return DkRef{DK_REF_FEATURE, body, DK_REF_SUB_EDGE, edge}; }

void dk_cmd_free(DkCommand* command) { delete command; }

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
  DkCommand* command = capi::make(CommandKind::CreateSketch);
  if (command != nullptr) command->plane = plane;
  return command;
}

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

DkCommand* dk_cmd_create_extrude(const DkRef* profiles, uint32_t profileCount, int direction,
                                 const DkExtrudeSide* side1, const DkExtrudeSide* side2, int reversed, int op,
                                 const uint64_t* targets, uint32_t targetCount) {
  if (side1 == nullptr || (profiles == nullptr && profileCount > 0) || (targets == nullptr && targetCount > 0)) {
    return nullptr;
  }
  return capi::build(CommandKind::CreateExtrude, [&](DkCommand& c) {
    c.refs.reserve(profileCount);
    for (uint32_t i = 0; i < profileCount; ++i) c.refs.push_back(capi::refFor(profiles[i]));
    c.direction = direction == 1 || direction == 2 ? static_cast<dulko::doc::ExtrudeDirection>(direction)
                                                   : dulko::doc::ExtrudeDirection::oneSide;
    capi::fillSide(*side1, c.extent, c.expression, c.to);
    if (side2 != nullptr) capi::fillSide(*side2, c.extent2, c.expression2, c.to2);
    c.reversed = reversed != 0;
    c.op = capi::opOf(op);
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
  return capi::build(CommandKind::CreateSketchOnFace, [&](DkCommand& c) { c.refs.push_back(capi::faceRef(body, face)); });
}

DkCommand* dk_cmd_paste_body(uint64_t body) { return capi::onSubject(CommandKind::PasteBody, body); }

}  // extern "C"
