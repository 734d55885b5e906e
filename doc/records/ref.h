#pragma once
// The stored reference: how one record of the document points at another (a plane, a feature or
// body, a sketch entity, a region, a face or edge of a built body, a symbol) so that the target can
// be found again after the document changes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "geom/types.h"

namespace dulko::doc {

// What `Ref::anchor` names.
enum class AnchorKind : std::uint8_t {
  none = 0,
  plane = 1,         // an origin plane of any part or a datum plane feature
  feature = 2,       // a feature; for faces, edges and whole bodies the body's maker
  sketchEntity = 3,  // a point, line, arc, circle, cubic or text of some sketch
  dimension = 4,
  parameter = 5,
};

// Which part of the anchor is meant; the indexed selectors use `Ref::selectorIndex`.
enum class Selector : std::uint8_t {
  whole = 0,
  profileIndex = 1,  // region ordinal of the anchored sketch at pick time (a hint only)
  faceIndex = 2,     // face ordinal of the anchored body at pick time (a hint only)
  edgeIndex = 3,     // edge ordinal, degenerate edges skipped (a hint only)
};

// In the frame of which of an edge's two faces the edge witness is given.
enum class EdgeWitnessSide : std::uint8_t { none = 0, a = 1, b = 2 };

struct Ref {
  AnchorKind anchorKind = AnchorKind::none;
  Id anchor = kNoId;
  Selector selector = Selector::whole;
  std::uint32_t selectorIndex = 0;
  // Profile references only: the bounding sketch entities, ascending; they decide, not the ordinal.
  std::vector<Id> profileEntities;
  // Face picks only.
  FaceIdentity face;
  bool faceFlipped = false;
  bool hasFaceWitness = false;
  double faceU = 0;
  double faceV = 0;
  // Edge picks only.
  EdgeIdentity edge;
  EdgeWitnessSide edgeWitness = EdgeWitnessSide::none;
  double edgeU = 0;
  double edgeV = 0;
  // edgeU and edgeV are in the face's raw frame, as documents before version 45 stored them,
  // rather than in its plane (Document::edgeWitnessFrame).
  bool edgeWitnessRaw = false;
  bool hasEdgeFlips = false;
  bool edgeFlippedA = false;
  bool edgeFlippedB = false;

  // A host face, canvas face or pattern axis is unset exactly when its anchor is 0.
  bool isSet() const { return anchor != kNoId; }

  friend bool operator==(const Ref&, const Ref&) = default;
};

// The short forms that commands store for bare ids.
inline Ref planeRef(Id plane) {
  Ref r;
  r.anchorKind = AnchorKind::plane;
  r.anchor = plane;
  return r;
}

inline Ref wholeFeatureRef(Id feature) {
  Ref r;
  r.anchorKind = AnchorKind::feature;
  r.anchor = feature;
  return r;
}

inline Ref sketchEntityRef(Id entity) {
  Ref r;
  r.anchorKind = AnchorKind::sketchEntity;
  r.anchor = entity;
  return r;
}

// Words of the document file.
inline constexpr std::string_view anchorKindWord(AnchorKind k) {
  switch (k) {
    case AnchorKind::none: return "none";
    case AnchorKind::plane: return "plane";
    case AnchorKind::feature: return "feature";
    case AnchorKind::sketchEntity: return "sketchEntity";
    case AnchorKind::dimension: return "dimension";
    case AnchorKind::parameter: return "parameter";
  }
  return "";
}

inline constexpr std::string_view selectorWord(Selector s) {
  switch (s) {
    case Selector::whole: return "whole";
    case Selector::profileIndex: return "profileIndex";
    case Selector::faceIndex: return "faceIndex";
    case Selector::edgeIndex: return "edgeIndex";
  }
  return "";
}

inline constexpr std::string_view edgeWitnessSideWord(EdgeWitnessSide s) {
  switch (s) {
    case EdgeWitnessSide::none: return "none";
    case EdgeWitnessSide::a: return "a";
    case EdgeWitnessSide::b: return "b";
  }
  return "";
}

inline std::optional<AnchorKind> anchorKindFromWord(std::string_view w) {
  for (int i = 0; i <= 5; ++i) {
    auto k = static_cast<AnchorKind>(i);
    if (anchorKindWord(k) == w) return k;
  }
  return std::nullopt;
}

inline std::optional<Selector> selectorFromWord(std::string_view w) {
  for (int i = 0; i <= 3; ++i) {
    auto s = static_cast<Selector>(i);
    if (selectorWord(s) == w) return s;
  }
  return std::nullopt;
}

inline std::optional<EdgeWitnessSide> edgeWitnessSideFromWord(std::string_view w) {
  for (int i = 0; i <= 2; ++i) {
    auto s = static_cast<EdgeWitnessSide>(i);
    if (edgeWitnessSideWord(s) == w) return s;
  }
  return std::nullopt;
}

}  // namespace dulko::doc
