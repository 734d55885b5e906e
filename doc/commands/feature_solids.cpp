// Extrude, revolve, sweep and thread: the features that make or change a body from sketch
// profiles or from faces of a body.
#include "doc/commands/feature_kinds.h"

namespace dulko::doc::feature_kinds {
namespace {

// Creates extrudes, revolves, sweeps and threads from checked commands. The first three share a
// course: profiles are checked first, then the body targets and whatever else the kind needs, and
// the profiles are stamped into the payload once the id is drawn. A thread instead stamps faces of
// one body before it makes its dimensions. Extrude has the most combinations to refuse, so
// checkExtrudeSides settles them from the command alone, and the code after it can rely on the
// ends and texts agreeing.
constexpr const char* kReversalOnlyThroughAll =
    "only a one-sided extrude through all bodies can be reversed — a distance carries its sign and an object its "
    "side";
constexpr const char* kThroughAllNeedsOperation =
    "an extrude through all bodies joins or cuts them — pick a body operation";
constexpr const char* kNoDistanceToGive =
    "a side that stops at an object or sweeps through all has no distance to give";

// The rules that tie an extrude's direction, its two sides' ends and texts, `reversed` and the
// body operation together, in the order a user meets them.
Result<Done, Error> checkExtrudeSides(const Command& c) {
  // The second side is consulted for a two-sided extrude only; for the other directions it must
  // stay at its neutral values, as checked further down.
  const bool twoSides = c.direction == ExtrudeDirection::twoSides;
  // Text and end go together: a distance end needs a text, and an end at an object or through all
  // must have none.
  if (c.extent == ExtrudeExtent::distance && c.expression.empty()) {
    return invalid(twoSides ? "side 1 needs a distance" : "an extrude needs a distance");
  }
  if (c.extent != ExtrudeExtent::distance && !c.expression.empty()) return invalid(kNoDistanceToGive);
  // One side through all is enough. A two-sided extrude with 10 mm on side 1 and all on side 2
  // counts, so newBody is refused for it.
  const bool throughAll = c.extent == ExtrudeExtent::all || (twoSides && c.extent2 == ExtrudeExtent::all);
  if (twoSides) {
    if (c.extent2 == ExtrudeExtent::distance && c.expression2.empty()) {
      return invalid("a two-sided extrude needs a distance for each side");
    }
    if (c.extent2 != ExtrudeExtent::distance && !c.expression2.empty()) return invalid(kNoDistanceToGive);
    if (c.reversed) return invalid(kReversalOnlyThroughAll);
    if (throughAll && c.op == ExtrudeOp::newBody) return invalid(kThroughAllNeedsOperation);
    return Done{};
  }
  if (!c.expression2.empty()) return invalid("only a two-sided extrude has a second distance");
  // Past the two-sided branch, the distance end with an empty text stands for "no second side", so
  // anything else is refused and not silently dropped.
  if (c.extent2 != ExtrudeExtent::distance) return invalid("only a two-sided extrude has a second side");
  // Symmetric returns from its own branch without the through-all test, because a distance end is
  // the only one it lets past.
  if (c.direction == ExtrudeDirection::symmetric) {
    if (c.extent != ExtrudeExtent::distance) {
      return invalid(
          "a symmetric extrude sweeps one distance each way — pick One Side or Two Sides to stop at an object or "
          "sweep through all");
    }
    if (c.reversed) return invalid(kReversalOnlyThroughAll);
    return Done{};
  }
  // Only one-sided extrudes get here, and through all is the single end that carries no sign or
  // side of its own.
  if (c.reversed && c.extent != ExtrudeExtent::all) return invalid(kReversalOnlyThroughAll);
  if (throughAll && c.op == ExtrudeOp::newBody) return invalid(kThroughAllNeedsOperation);
  return Done{};
}

}  // namespace

// Resolves the objects a side stops at before any dimension is made, so an unusable object leaves
// nothing to take back. Dimensions are then made only for sides that end at a distance, which
// gives none, one or two.
Result<Done, Error> extrude(Document& d, const Command& c, Out& out) {
  if (auto checked = d.checkProfiles(c.refs, "extrude"); !checked) return checked;
  if (auto checked = d.checkBodyTargets(c.op, c.ids, "extrude"); !checked) return checked;
  if (auto checked = checkExtrudeSides(c); !checked) return checked;
  const bool twoSides = c.direction == ExtrudeDirection::twoSides;
  ExtrudePayload p;
  // c.to is read for this end only; with another end its content is ignored and p.to keeps its
  // default.
  if (c.extent == ExtrudeExtent::toObject) {
    auto side = d.checkPlaneSide(c.to, Document::PlaneSideUse::ExtrudeObject);
    if (!side) return *side.error;
    p.to = std::move(*side);
  }
  if (twoSides && c.extent2 == ExtrudeExtent::toObject) {
    auto side = d.checkPlaneSide(c.to2, Document::PlaneSideUse::ExtrudeObject);
    if (!side) return *side.error;
    p.to2 = std::move(*side);
  }

  NewFeature made(d, out);
  if (c.extent == ExtrudeExtent::distance) {
    auto distance = made.dimension(c.expression, expr::Unit::Length);
    if (!distance) return *distance.error;
    p.distance = *distance;
  }
  // Made after side 1's dimension, so that the latest-first undo list removes this one before the
  // one its text may use.
  if (twoSides && c.extent2 == ExtrudeExtent::distance) {
    auto distance = made.dimension(c.expression2, expr::Unit::Length);
    if (!distance) return *distance.error;
    p.distance2 = *distance;
  }
  if (auto id = made.id(); !id) return *id.error;
  p.profiles = stampedProfiles(d, c.refs);
  p.direction = c.direction;
  p.extent = c.extent;
  // checkExtrudeSides has already required the distance end when there is one side or a symmetric
  // sweep, so the fallback agrees with the command.
  p.extent2 = twoSides ? c.extent2 : ExtrudeExtent::distance;
  p.reversed = c.reversed;
  p.op = c.op;
  p.targets = wholeRefs(c.ids);
  // Latest first, like every kind with several dimensions: side 2's text may use side 1's.
  made.finish(FeatureKind::extrude, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

// Needs an axis line from the same sketch as the first profile, and makes one angle dimension.
Result<Done, Error> revolve(Document& d, const Command& c, Out& out) {
  if (auto checked = d.checkProfiles(c.refs, "revolve"); !checked) return checked;
  // An unset anchor skips the lookup and falls into the same refusal as a line no sketch owns.
  const Feature* holder = c.axis.anchor != kNoId ? d.sketchOwningLine(c.axis.anchor) : nullptr;
  // The anchor's kind is tested as well, since finding an owner for the id does not show that the
  // reference was meant as a sketch entity.
  if (holder == nullptr || c.axis.anchorKind != AnchorKind::sketchEntity) {
    return invalid("a revolve's axis is a line in a sketch");
  }
  // checkProfiles has made sure there is a first profile.
  if (holder->id != c.refs.front().anchor) return invalid("a revolve's axis must be a line in the profile's own sketch");
  if (auto checked = d.checkBodyTargets(c.op, c.ids, "revolve"); !checked) return checked;

  NewFeature made(d, out);
  auto angle = made.dimension(c.expression, expr::Unit::Angle);
  if (!angle) return *angle.error;
  if (auto id = made.id(); !id) return *id.error;
  RevolvePayload p;
  p.profiles = stampedProfiles(d, c.refs);
  p.axis = c.axis;
  p.angle = *angle;
  p.op = c.op;
  p.targets = wholeRefs(c.ids);
  made.finish(FeatureKind::revolve, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

// Takes its shape entirely from references: the path check also receives the profiles, so it runs
// after they have passed. With no dimension made, undo has none to remove.
Result<Done, Error> sweep(Document& d, const Command& c, Out& out) {
  if (auto checked = d.checkProfiles(c.refs, "sweep"); !checked) return checked;
  if (auto checked = d.checkSweepPath(c.refs, c.path); !checked) return checked;
  if (auto checked = d.checkBodyTargets(c.op, c.ids, "sweep"); !checked) return checked;

  NewFeature made(d, out);
  if (auto id = made.id(); !id) return *id.error;
  SweepPayload p;
  p.profiles = stampedProfiles(d, c.refs);
  p.path = c.path;
  p.op = c.op;
  p.targets = wholeRefs(c.ids);
  made.finish(FeatureKind::sweep, std::move(p), {});
  return Done{};
}

// Picks faces of one body and makes three lengths in a fixed order: pitch, length, clearance.
Result<Done, Error> thread(Document& d, const Command& c, Out& out) {
  if (c.ids.empty()) return invalid("a thread needs at least one face");
  auto body = bodyFeature(d, c.subject, false);
  if (!body) return *body.error;
  if (auto inPart = d.checkFeatureInActivePart(**body); !inPart) return inPart;
  if (hasRepeat(c.ids)) return invalid("that face is picked twice");
  // The loop below reads texts 0 to 2 directly, so the count must be exact before it runs.
  if (c.expressions.size() != 3) return invalid("a thread takes a pitch, a length and a clearance");
  ThreadPayload p;
  for (Id face : c.ids) {
    auto picked = d.stampFace(c.subject, d.features.size(), ordinal(face), false);
    if (!picked) return *picked.error;
    p.faces.push_back(std::move(*picked));
  }

  NewFeature made(d, out);
  // The clearance, third in the command, is stored as p.offset. These pointers lead into p, which
  // therefore has to stay in place until finish.
  Id* sizes[] = {&p.pitch, &p.length, &p.offset};
  for (std::size_t k = 0; k < 3; ++k) {
    auto size = made.dimension(c.expressions[k], expr::Unit::Length);
    if (!size) return *size.error;
    *sizes[k] = *size;
  }
  if (auto id = made.id(); !id) return *id.error;
  p.leftHanded = c.leftHanded;
  // The two switches are separate: c.flag reverses the thread, while its hand comes from
  // c.leftHanded.
  p.reversed = c.flag;
  made.finish(FeatureKind::thread, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

}  // namespace dulko::doc::feature_kinds
