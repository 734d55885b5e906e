// Grid and circular patterns and the mirror. Besides their own checks they work out, once at
// creation, which bodies their copies land in and whether the copies form a new body.
#include <array>
#include <span>

#include "doc/commands/feature_kinds.h"

namespace dulko::doc::feature_kinds {
namespace {

// Builds pattern and mirror features from seeds that are either features or whole bodies, as
// c.flag says. Both commands have their seeds checked first, because landingOf looks each one up
// and dereferences it unchecked. The resulting Landing carries the seed references, the bodies the
// copies change and whether a new body arises, and its parts are moved into the payload. Only then
// does NewFeature mint dimensions and an id.
struct Landing {
  std::vector<Ref> seeds;
  // Filled through addRefOnce, so a body that several seeds act on is listed once.
  std::vector<Ref> targets;
  bool mintsBody = false;
};

// A feature without a body operation counts as not making a body.
bool makesNewBody(const Feature& f) {
  auto operation = f.bodyOperation();
  return operation && operation->op == ExtrudeOp::newBody;
}

// `joinSeeds`: a body mirror that joins each copy to the body it was made from. The seeds must
// all name features (the seed check has made sure of it).
Landing landingOf(const Document& d, const std::vector<Id>& ids, bool bodies, bool joinSeeds) {
  Landing landing;
  // For body seeds this is the final answer; for feature seeds it starts false, and one seed that
  // makes a new body turns it true.
  landing.mintsBody = bodies && !joinSeeds;
  for (Id id : ids) {
    if (!bodies) {
      if (auto operation = d.feature(id)->bodyOperation()) {
        if (operation->op == ExtrudeOp::newBody) {
          landing.mintsBody = true;
        } else {
          // A seed that joins, cuts or intersects sends its copies to the same bodies it acts on
          // itself.
          for (const Ref& target : *operation->targets) Document::addRefOnce(landing.targets, target);
        }
      }
    }
    if (joinSeeds) Document::addRefOnce(landing.targets, wholeFeatureRef(id));
    landing.seeds.push_back(wholeFeatureRef(id));
  }
  if (bodies) return landing;
  // A repeated fillet or chamfer lands on the body its edges lie on, unless the repeat makes
  // that very body anew.
  for (Id id : ids) {
    const auto* bevel = std::get_if<BevelPayload>(&d.feature(id)->payload);
    if (bevel == nullptr || bevel->edges.empty()) continue;
    // The first edge can speak for the whole feature, since bevel picks its edges from one body.
    const Id body = bevel->edges.front().anchor;
    bool remade = false;
    for (Id seed : ids) {
      // Say feature 3 extrudes a new body and 5 fillets it. Seeds 3 and 5 together give no target,
      // as the fillet's copies belong to the copies of 3; seed 5 alone gives body 3 as target and
      // mints no body.
      if (seed == body && makesNewBody(*d.feature(seed))) remade = true;
    }
    if (!remade) Document::addRefOnce(landing.targets, wholeFeatureRef(body));
  }
  return landing;
}

}  // namespace

Result<Done, Error> pattern(Document& d, const Command& c, Out& out) {
  const bool grid = c.kind == CommandKind::CreatePatternGrid;
  if (auto checked = d.checkPatternSeeds(c.ids, c.flag, "pattern"); !checked) return checked;
  if (!grid) {
    if (auto checked = d.checkPatternAxis(c.axis); !checked) return checked;
  }
  Landing landing = landingOf(d, c.ids, c.flag, false);
  // The loop below indexes c.expressions by the number of dimensions, 8 for a grid and 2 for a
  // circle, so a wrong count must be refused here.
  if (grid && c.expressions.size() != kGridUnits.size()) {
    return invalid("a grid pattern takes two counts and two step vectors");
  }
  if (!grid && c.expressions.size() != kCircularUnits.size()) {
    return invalid("a circular pattern takes a count and an angle");
  }

  PatternPayload p;
  p.seeds = std::move(landing.seeds);
  p.targets = std::move(landing.targets);
  p.mintsBody = landing.mintsBody;
  p.bodies = c.flag;
  // The order has to match kGridUnits slot by slot: slots 0 and 4 are the plain-number counts and
  // the other six are lengths. The pointers lead into p, so p may not be moved until the loop has
  // written through them.
  const std::array<Id*, 8> gridDimensions = {&p.count,  &p.stepX,  &p.stepY,  &p.stepZ,
                                             &p.countV, &p.stepVX, &p.stepVY, &p.stepVZ};
  const std::array<Id*, 2> circularDimensions = {&p.count, &p.angle};
  const std::span<Id* const> dimensions = grid ? std::span<Id* const>(gridDimensions)
                                                : std::span<Id* const>(circularDimensions);
  const std::span<const expr::Unit> units = grid ? std::span<const expr::Unit>(kGridUnits)
                                                 : std::span<const expr::Unit>(kCircularUnits);
  NewFeature made(d, out);
  for (std::size_t k = 0; k < dimensions.size(); ++k) {
    auto dimension = made.dimension(c.expressions[k], units[k]);
    if (!dimension) return *dimension.error;
    *dimensions[k] = *dimension;
  }
  if (auto id = made.id(); !id) return *id.error;
  // A grid command's axis is neither checked nor stored; only the circular kind has passed
  // checkPatternAxis.
  if (!grid) p.axis = c.axis;
  made.finish(FeatureKind::pattern, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

Result<Done, Error> mirror(Document& d, const Command& c, Out& out) {
  const bool bodies = c.flag;
  if (auto checked = d.checkPatternSeeds(c.ids, bodies, "mirror"); !checked) return checked;
  // Guards the refs.front() below, which is undefined on an empty list.
  if (c.refs.size() != 1) return invalid("a mirror stands about exactly one plane or face");
  if (bodies && (c.op == ExtrudeOp::cut || c.op == ExtrudeOp::intersect)) {
    return invalid("a body mirror makes a new body or joins each copy to its body — it cannot cut or intersect");
  }
  auto plane = d.checkPlaneSide(c.refs.front(), Document::PlaneSideUse::MirrorPlane);
  if (!plane) return *plane.error;
  // With bodies 2 and 6, a join makes both of them targets and mints no body, while a new-body
  // mirror has no targets and mints one.
  Landing landing = landingOf(d, c.ids, bodies, bodies && c.op == ExtrudeOp::join);

  NewFeature made(d, out);
  if (auto id = made.id(); !id) return *id.error;
  MirrorPayload p;
  p.seeds = std::move(landing.seeds);
  p.targets = std::move(landing.targets);
  p.mintsBody = landing.mintsBody;
  p.bodies = bodies;
  p.plane = std::move(*plane);
  // The operation matters to body mirrors alone, so a feature mirror records newBody whatever the
  // command carried.
  p.op = bodies ? c.op : ExtrudeOp::newBody;
  made.finish(FeatureKind::mirror, std::move(p), {});
  return Done{};
}

}  // namespace dulko::doc::feature_kinds
