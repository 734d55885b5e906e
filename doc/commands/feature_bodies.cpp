// Fillet, chamfer and shell, which pick edges or faces of one body; combine, move, copy and
// remove, which act on whole bodies.
#include <string>

#include "doc/commands/feature_kinds.h"

namespace dulko::doc::feature_kinds {

// Turns a command that picks edges, faces or whole bodies into a new feature at the end of the
// timeline. The functions check the command and stamp its edge or face picks before they construct
// NewFeature, so a refused pick costs no dimension and no id. Whole bodies need no stamp and go in
// as plain feature references. Dimensions come next, then the id, and finish takes the payload by
// move, so a payload field has to be filled before that call.
Result<Done, Error> bevel(Document& d, const Command& c, Out& out) {
  const bool fillet = c.kind == CommandKind::CreateFillet;
  if (c.ids.empty()) return invalid(fillet ? "a fillet rounds at least one edge" : "a chamfer bevels at least one edge");
  auto body = bodyFeature(d, c.subject, false);
  if (!body) return *body.error;
  if (auto inPart = d.checkFeatureInActivePart(**body); !inPart) return inPart;
  if (hasRepeat(c.ids)) return invalid("that edge is picked twice");
  // Texts are compared as written: one size for the whole feature.
  for (const std::string& text : c.expressions) {
    // The comparison is textual, so "5" and "5.0" count as different sizes; an empty list passes,
    // and c.expression alone then gives the size.
    if (text != c.expression) {
      return invalid(fillet ? "every edge of a fillet takes the same radius"
                            : "every edge of a chamfer takes the same distance");
    }
  }
  BevelPayload p;
  for (Id edge : c.ids) {
    // The new feature will be appended, so features.size() is the position it is about to take. A
    // plain 32-bit cast would turn 4294967296 into edge 0; ordinal keeps such a value from naming
    // a real edge.
    auto picked = d.stampEdge(c.subject, d.features.size(), ordinal(edge), !fillet);
    if (!picked) return *picked.error;
    p.edges.push_back(std::move(*picked));
  }

  NewFeature made(d, out);
  auto size = made.dimension(c.expression, expr::Unit::Length);
  if (!size) return *size.error;
  p.size = *size;
  if (auto id = made.id(); !id) return *id.error;
  // One id per edge names the face the edge becomes.
  for (std::size_t k = 0; k < p.edges.size(); ++k) {
    auto flat = made.extraId();
    if (!flat) return *flat.error;
    // flats[k] belongs to edges[k], so the two lists must keep the same order and length.
    p.flats.push_back(*flat);
  }
  made.finish(fillet ? FeatureKind::fillet : FeatureKind::chamfer, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

// Reads c.ids as face ordinals of the body c.subject and makes a single dimension, the wall
// thickness, from c.expression.
Result<Done, Error> shell(Document& d, const Command& c, Out& out) {
  if (c.ids.empty()) return invalid("a shell removes at least one face");
  auto body = bodyFeature(d, c.subject, false);
  if (!body) return *body.error;
  if (auto inPart = d.checkFeatureInActivePart(**body); !inPart) return inPart;
  if (hasRepeat(c.ids)) return invalid("that face is picked twice");
  ShellPayload p;
  for (Id face : c.ids) {
    auto picked = d.stampFace(c.subject, d.features.size(), ordinal(face), false);
    if (!picked) return *picked.error;
    p.faces.push_back(std::move(*picked));
  }

  NewFeature made(d, out);
  auto thickness = made.dimension(c.expression, expr::Unit::Length);
  if (!thickness) return *thickness.error;
  p.thickness = *thickness;
  if (auto id = made.id(); !id) return *id.error;
  made.finish(FeatureKind::shell, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

// Leaves the judgement of the operation and its bodies to checkCombineBodies and passes its error
// on unchanged. No dimension is made, hence the empty undo list.
Result<Done, Error> combine(Document& d, const Command& c, Out& out) {
  if (auto checked = d.checkCombineBodies(c.op, c.ids); !checked) return checked;
  NewFeature made(d, out);
  if (auto id = made.id(); !id) return *id.error;
  CombinePayload p;
  p.op = c.op;
  p.bodies = wholeRefs(c.ids);
  made.finish(FeatureKind::combine, std::move(p), {});
  return Done{};
}

Result<Done, Error> transform(Document& d, const Command& c, Out& out) {
  // The interpreter's guard has already refused a subject of another part.
  const bool move = c.kind == CommandKind::CreateMove;
  const std::string word = move ? "move" : "copy";
  if (c.ids.size() != 1) return invalid("a " + word + " takes one body");
  if (auto checked = d.checkBodyList({c.subject}); !checked) return checked;
  // placementDimensions reads texts 0 to 5 without looking at the size, so this check must stay
  // ahead of it.
  if (c.expressions.size() != 6) return invalid("a " + word + " takes six placement expressions");

  TransformPayload p;
  p.bodies = {wholeFeatureRef(c.subject)};
  NewFeature made(d, out);
  if (auto placed = placementDimensions(made, c.expressions, p); !placed) return *placed.error;
  if (auto id = made.id(); !id) return *id.error;
  made.finish(move ? FeatureKind::move : FeatureKind::copy, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

// Refuses an empty list itself, then hands the ids to checkBodyList before anything is minted.
Result<Done, Error> remove(Document& d, const Command& c, Out& out) {
  if (c.ids.empty()) return invalid("a remove names the bodies it takes away");
  if (auto checked = d.checkBodyList(c.ids); !checked) return checked;
  NewFeature made(d, out);
  if (auto id = made.id(); !id) return *id.error;
  RemovePayload p;
  p.bodies = wholeRefs(c.ids);
  made.finish(FeatureKind::remove, std::move(p), {});
  return Done{};
}

}  // namespace dulko::doc::feature_kinds
