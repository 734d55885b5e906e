// Sketch creation and the commands that add points and curves. A sketch command works in the
// sketch its subject names; ids inside it name only that sketch's items.
#include <cmath>
#include <utility>

#include "doc/model/sketch_items.h"
#include "doc/commands/sketch_kinds.h"
#include "sketch/solve.h"

namespace dulko::doc {

namespace kinds = sketch_kinds;

// Each case hands over the whole command and the same output, and the called function does its own
// checking. A kind without a case here leaves the document and the output as they were and still
// returns success.
Result<Done, Error> Document::runSketchCommand(const Command& c, RunOutput& out) {
  switch (c.kind) {
    case CommandKind::CreateSketch: return kinds::createSketch(*this, c, out);
    case CommandKind::CreateSketchOnFace: return kinds::createSketchOnFace(*this, c, out);
    case CommandKind::SketchAddPoint: return kinds::addPoint(*this, c, out);
    case CommandKind::SketchAddLine: return kinds::addLine(*this, c, out);
    case CommandKind::SketchAddArc: return kinds::addArc(*this, c, out);
    case CommandKind::SketchAddCircle: return kinds::addCircle(*this, c, out);
    case CommandKind::SketchAddCircleFree: return kinds::addCircleFree(*this, c, out);
    case CommandKind::SketchAddCubic: return kinds::addCubic(*this, c, out);
    case CommandKind::SketchAddRectangle: return kinds::addRectangle(*this, c, out);
    case CommandKind::SketchAddConstraint: return kinds::addConstraint(*this, c, out);
    case CommandKind::SketchAddDimension: return kinds::addDimension(*this, c, out);
    case CommandKind::SketchSetConstruction: return kinds::setConstruction(*this, c, out);
    case CommandKind::SketchSetPositions: return kinds::setPositions(*this, c, out);
    case CommandKind::SketchDelete: return kinds::deleteItem(*this, c, out);
    case CommandKind::SketchAddText: return kinds::addText(*this, c, out);
    case CommandKind::SketchSetText: return kinds::setText(*this, c, out);
    default: break;
  }
  return Done{};
}

// An unknown id and a feature of another kind give different errors, so callers pass the error on
// unchanged. The pointer on success leads to the sketch inside its feature, not to a copy: writing
// through it changes the document at once, which is why callers finish their checks first.
Result<Sketch*, Error> Document::commandSketch(Id subject) {
  Feature* f = findFeature(subject);
  if (f == nullptr) return notFound("feature");
  Sketch* s = f->sketch();
  if (s == nullptr) return makeError(ErrorCode::WrongFeatureKind, "not a sketch");
  return s;
}

// Fills the output for a command that made exactly one item. Both lists are assigned, not appended
// to, so a command that makes two items, such as a circle with its centre, has to fill in its
// inverse itself.
void Document::oneItemResult(Id sketch, Id item, RunOutput& out) {
  out.subject = sketch;
  out.mintedIds = {item};
  out.inverse.kind = InverseKind::RemoveSketchItems;
  out.inverse.subject = sketch;
  out.inverse.createdItems = {item};
}

// Builds a sketch feature with its own frame of three points and two axis lines. Callers pass
// either a plane or a host face and leave the other empty.
Result<Done, Error> Document::mintSketch(Id plane, Ref host, RunOutput& out) {
  Id ids[6] = {};
  // All six ids are drawn before anything is built, so running out of ids halfway adds no feature.
  for (std::size_t k = 0; k < 6; ++k) {
    auto id = mintId();
    if (!id) return *id.error;
    ids[k] = *id;
  }
  // The order of these names fixes which id plays which part, and mintedIds reports the ids in the
  // same order: the feature first, then origin, x point, y point, x axis and y axis.
  const auto [id, origin, xPoint, yPoint, xAxis, yAxis] = ids;

  Sketch s;
  s.plane = plane;
  s.face = std::move(host);
  s.origin = origin;
  s.xAxis = xAxis;
  s.yAxis = yAxis;
  // The frame is the origin (0, 0) and the unit points (1, 0) and (0, 1). Both flags are set on
  // its points and lines: construction, and datum, by which setConstruction and deleteItem refuse
  // to touch them.
  s.points = {{origin, 0, 0, true, true}, {xPoint, 1, 0, true, true}, {yPoint, 0, 1, true, true}};
  s.lines = {{xAxis, origin, xPoint, true, true}, {yAxis, origin, yPoint, true, true}};

  Feature f;
  f.id = id;
  f.kind = FeatureKind::sketch;
  f.name = mintFeatureName(FeatureKind::sketch);
  f.part = activePart;
  f.payload = std::move(s);
  // The name is copied out here because the next line moves the feature away.
  out.mintedName = f.name;
  features.push_back(std::move(f));

  out.subject = id;
  out.mintedIds.assign(std::begin(ids), std::end(ids));
  // Undo takes away the whole feature, and the frame goes with it, so its items are not listed one
  // by one.
  out.inverse.kind = InverseKind::RemoveFeature;
  out.inverse.subject = id;
  return Done{};
}

namespace sketch_kinds {

namespace {

bool finite(double u, double v) { return std::isfinite(u) && std::isfinite(v); }

Error refuse(ErrorCode code, const char* message) { return makeError(code, message); }

// Datum points are found too, so a curve may start at the sketch's origin.
bool isPoint(const Sketch& s, Id id) { return findItem(s.points, id) != nullptr; }

}  // namespace

Result<Done, Error> createSketch(Document& d, const Command& c, Out& out) {
  const Feature* planeFeature = d.feature(c.plane);
  // A plane id may belong to a part or be a plane feature of its own; either will do. The empty id
  // is ruled out whatever the lookups return.
  const bool datum = c.plane != kNoId && (d.partOwningPlane(c.plane) != nullptr ||
                                          (planeFeature != nullptr && planeFeature->kind == FeatureKind::plane));
  if (!datum) return d.notADatumPlane(c.plane);
  if (auto inPart = d.checkPlaneInActivePart(c.plane, "that plane"); !inPart) return inPart;
  return d.mintSketch(c.plane, Ref{}, out);
}

Result<Done, Error> createSketchOnFace(Document& d, const Command& c, Out& out) {
  if (c.refs.size() != 1 || c.refs[0].selector != Selector::faceIndex) {
    return refuse(ErrorCode::InvalidArgument, "a sketch sits on one face");
  }
  const Ref& pick = c.refs[0];
  const Feature* body = d.feature(pick.anchor);
  if (body == nullptr) return Document::notFound("body");
  if (!body->bodyOperation()) return makeError(ErrorCode::WrongFeatureKind, "'" + body->name + "' is not a body");
  if (auto inPart = d.checkFeatureInActivePart(*body); !inPart) return inPart;
  // Stamping comes before mintSketch, so a face that cannot be stamped costs no ids, and the
  // feature count passed here does not yet include the new sketch.
  auto stamped = d.stampFace(body->id, d.features.size(), pick.selectorIndex, true);
  if (!stamped) return *stamped.error;
  // With a host face the plane stays kNoId; the filled face reference is what marks the sketch as
  // sitting on a body.
  return d.mintSketch(kNoId, std::move(*stamped), out);
}

Result<Done, Error> addPoint(Document& d, const Command& c, Out& out) {
  auto s = d.commandSketch(c.subject);
  if (!s) return *s.error;
  if (!finite(c.x, c.y)) return refuse(ErrorCode::InvalidArgument, "a point needs finite coordinates");
  // The id is drawn after the checks, so a refused point uses none up.
  auto id = d.mintId();
  if (!id) return *id.error;
  (*s)->points.push_back({*id, c.x, c.y, false, false});
  Document::oneItemResult(c.subject, *id, out);
  return Done{};
}

Result<Done, Error> addLine(Document& d, const Command& c, Out& out) {
  auto s = d.commandSketch(c.subject);
  if (!s) return *s.error;
  Sketch& sketch = **s;
  if (!isPoint(sketch, c.entity) || !isPoint(sketch, c.entity2)) {
    return Document::notFound("point — a line joins existing points");
  }
  // The ids are compared, not the coordinates.
  if (c.entity == c.entity2) return refuse(ErrorCode::SolverDegenerate, "a line needs two distinct points");
  auto id = d.mintId();
  if (!id) return *id.error;
  sketch.lines.push_back({*id, c.entity, c.entity2, false, false});
  Document::oneItemResult(c.subject, *id, out);
  return Done{};
}

Result<Done, Error> addArc(Document& d, const Command& c, Out& out) {
  auto s = d.commandSketch(c.subject);
  if (!s) return *s.error;
  Sketch& sketch = **s;
  // The command carries the ends in entity and entity2, as for a line, and the centre in entity3,
  // while the stored arc lists the centre first.
  const Id centre = c.entity3, start = c.entity, end = c.entity2;
  if (!isPoint(sketch, centre) || !isPoint(sketch, start) || !isPoint(sketch, end)) {
    return Document::notFound("point — an arc joins existing points");
  }
  if (centre == start || start == end || centre == end) {
    return refuse(ErrorCode::SolverDegenerate, "an arc needs three distinct points");
  }
  auto id = d.mintId();
  if (!id) return *id.error;
  sketch.arcs.push_back({*id, centre, start, end, false});
  Document::oneItemResult(c.subject, *id, out);
  return Done{};
}

Result<Done, Error> addCubic(Document& d, const Command& c, Out& out) {
  auto s = d.commandSketch(c.subject);
  if (!s) return *s.error;
  Sketch& sketch = **s;
  // The array follows the curve from end to end, so the command's fields are out of sequence:
  // entity and entity2 are the ends, entity3 and entity4 the two points between.
  const Id p[4] = {c.entity, c.entity3, c.entity4, c.entity2};  // p0, c0, c1, p1
  for (Id point : p) {
    if (!isPoint(sketch, point)) return Document::notFound("point — a cubic joins existing points");
  }
  // Compares the six possible pairs, so p0 and p1 may not be the same point either: a cubic cannot
  // close on itself through a shared end.
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      if (p[i] == p[j]) return refuse(ErrorCode::SolverDegenerate, "a cubic needs four distinct points");
    }
  }
  auto id = d.mintId();
  if (!id) return *id.error;
  sketch.cubics.push_back({*id, p[0], p[1], p[2], p[3], false});
  Document::oneItemResult(c.subject, *id, out);
  return Done{};
}

Result<Done, Error> addCircleFree(Document& d, const Command& c, Out& out) {
  auto s = d.commandSketch(c.subject);
  if (!s) return *s.error;
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
  // Infinity passes here and is caught by the next check.
  if (!(c.number > 0)) return refuse(ErrorCode::SolverDegenerate, "a circle needs a positive radius");
  if (!std::isfinite(c.number)) return refuse(ErrorCode::SolverDegenerate, "a circle needs a finite radius");
  if (!finite(c.x, c.y)) return refuse(ErrorCode::InvalidArgument, "a circle needs finite coordinates");
  // Both ids are in hand before either item is added, so a failure on the second leaves no lone
  // centre point in the sketch.
  auto centre = d.mintNext(out);
  if (!centre) return *centre.error;
  auto circle = d.mintNext(out);
  if (!circle) return *circle.error;
  (*s)->points.push_back({*centre, c.x, c.y, false, false});
  (*s)->circles.push_back({*circle, *centre, kNoId, c.number, false});
  out.subject = c.subject;
  out.inverse.kind = InverseKind::RemoveSketchItems;
  out.inverse.subject = c.subject;
  out.inverse.createdItems = {*centre, *circle};
  return Done{};
}

// Adds a circle whose radius is a dimension compiled from an expression, where addCircleFree
// stores a plain number and kNoId as its radius dimension. The dimension lives in the document's
// symbols, outside the sketch, so each failure after it is made has to remove it again.
Result<Done, Error> addCircle(Document& d, const Command& c, Out& out) {
  auto s = d.commandSketch(c.subject);
  if (!s) return *s.error;
  if (!finite(c.x, c.y)) return refuse(ErrorCode::InvalidArgument, "a circle needs finite coordinates");
  // The two ids are drawn before the radius is tried and stay drawn when it is refused.
  auto centre = d.mintNext(out);
  if (!centre) return *centre.error;
  auto circle = d.mintNext(out);
  if (!circle) return *circle.error;
  auto radius = d.mintDimension(c.expression, expr::Unit::Length, out);
  if (!radius) return *radius.error;
  auto value = d.symbols.valueOf(*radius);
  if (!value) {
    (void)d.symbols.remove(*radius);
    return *value.error;
  }
  // Solved on a copy, kept only when the solve succeeds.
  Sketch work = **s;
  work.points.push_back({*centre, c.x, c.y, false, false});
  // The evaluated value is the starting size for the solve, and the radius id ties the circle to
  // its dimension.
  work.circles.push_back({*circle, *centre, *radius, value->value, false});
  if (auto solved = sketch::solve(work, d.symbols); !solved) {
    (void)d.symbols.remove(*radius);
    return solved;
  }
  // Needs the sketch both before and after the solve, so it must run before the solved copy
  // replaces the old one.
  Document::keepMoved(**s, work, out.inverse);
  **s = std::move(work);
  out.subject = c.subject;
  out.inverse.kind = InverseKind::RemoveSketchItems;
  out.inverse.subject = c.subject;
  out.inverse.createdItems = {*centre, *circle};
  // The dimension is listed apart from the items because undo has to take it out of the symbols,
  // not out of the sketch.
  out.inverse.createdSymbols = {*radius};
  return Done{};
}

}  // namespace sketch_kinds

}  // namespace dulko::doc
