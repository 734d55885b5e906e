// Import, paste and canvas: features whose content is stored bytes named by their digest. The
// document only asks the asset library whether the bytes are there; it never reads them here.
#include <array>

#include "core/sha256.h"
#include "doc/commands/feature_kinds.h"

namespace dulko::doc::feature_kinds {

Result<Done, Error> importAsset(Document& d, const Command& c, Out& out) {
  if (!isDigest(c.asset)) return invalid("an import names its geometry by a content digest");
  if (!c.source.empty() && !isDigest(c.source)) return invalid("an import names its source by a content digest");
  // Only the shape must be stored; the source text is kept for reference alone.
  if (!hasAsset(d, c.asset)) return makeError(ErrorCode::NotFound, "that geometry is not in this engine's assets");
  if (auto named = checkFileName(c.fileName, "an import's"); !named) return named;

  NewFeature made(d, out);
  if (auto id = made.id(); !id) return *id.error;
  ImportPayload p;
  p.shape = c.asset;
  p.source = c.source;
  p.file = c.fileName;
  made.finish(FeatureKind::import, std::move(p), {});
  return Done{};
}

Result<Done, Error> paste(Document& d, const Command& c, Out& out) {
  // A body of any part may be pasted into the active one.
  auto source = bodyFeature(d, c.subject, true);
  if (!source) return *source.error;
  if (!isDigest(c.asset)) {
    return invalid(
        "a paste names its geometry by a content digest — submit it through the façade, which snapshots the body");
  }
  if (!hasAsset(d, c.asset)) return makeError(ErrorCode::NotFound, "that geometry is not in this engine's assets");
  const Feature& from = **source;
  std::string bodyName = from.bodyName;
  std::string materialName = from.materialName;
  const std::uint32_t materialRgb = from.materialRgb;

  NewFeature made(d, out);
  if (auto id = made.id(); !id) return *id.error;
  ImportPayload p;
  p.shape = c.asset;
  made.finish(FeatureKind::paste, std::move(p), {});
  Feature& pasted = d.features.back();
  pasted.bodyName = std::move(bodyName);
  pasted.materialName = std::move(materialName);
  pasted.materialRgb = materialRgb;
  return Done{};
}

Result<Done, Error> canvas(Document& d, const Command& c, Out& out) {
  if (!isDigest(c.asset)) return invalid("a canvas names its image by a content digest");
  if (!hasAsset(d, c.asset)) return makeError(ErrorCode::NotFound, "that image is not in this engine's assets");
  if (auto named = checkFileName(c.fileName, "a canvas's"); !named) return named;
  if (c.expressions.size() != 5) return invalid("a canvas takes five placement expressions");

  CanvasPayload p;
  if (!c.refs.empty()) {
    // On a face; a plane id given as well is ignored.
    if (c.refs.size() != 1 || c.refs.front().selector != Selector::faceIndex) {
      return invalid("a canvas sits on one face");
    }
    const Ref& pick = c.refs.front();
    auto body = bodyFeature(d, pick.anchor, false);
    if (!body) return *body.error;
    if (auto inPart = d.checkFeatureInActivePart(**body); !inPart) return inPart;
    auto face = d.stampFace(pick.anchor, d.features.size(), pick.selectorIndex, true);
    if (!face) return *face.error;
    p.face = std::move(*face);
  } else {
    if (!isDatumPlane(d, c.plane)) {
      return makeError(ErrorCode::InvalidPlane, "a canvas attaches to a datum plane or a flat face");
    }
    if (auto inPart = d.checkPlaneInActivePart(c.plane, "that plane"); !inPart) return inPart;
    p.plane = c.plane;
  }

  // offsetU, offsetV, angle, width, opacity.
  constexpr std::array<expr::Unit, 5> units = {expr::Unit::Length, expr::Unit::Length, expr::Unit::Angle,
                                               expr::Unit::Length, expr::Unit::Number};
  const std::array<Id*, 5> placement = {&p.offsetU, &p.offsetV, &p.angle, &p.width, &p.opacity};
  NewFeature made(d, out);
  for (std::size_t k = 0; k < units.size(); ++k) {
    auto dimension = made.dimension(c.expressions[k], units[k]);
    if (!dimension) return *dimension.error;
    *placement[k] = *dimension;
  }
  if (auto id = made.id(); !id) return *id.error;
  p.image = c.asset;
  p.file = c.fileName;
  made.finish(FeatureKind::canvas, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

}  // namespace dulko::doc::feature_kinds
