#pragma once
// One entry of the timeline: what every feature has (id, kind, names, material, part, state)
// and exactly one payload with the kind's own parameters. Every number a payload needs is the
// id of a dimension symbol the feature owns; every geometric input is a stored reference.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "doc/records/ref.h"
#include "doc/records/sketch.h"

namespace dulko::doc {

enum class FeatureKind : std::uint8_t {
  sketch = 0,
  extrude = 1,
  plane = 2,
  revolve = 3,
  combine = 4,
  fillet = 5,
  chamfer = 6,
  shell = 7,
  move = 8,
  copy = 9,
  pattern = 10,
  import = 11,
  sweep = 12,
  thread = 13,
  mirror = 14,
  canvas = 15,
  remove = 16,
  paste = 17,
};

inline constexpr int kFeatureKindCount = 18;

// The outcome of the last regeneration of a feature.
enum class FeatureState : std::uint8_t {
  ok = 0,
  stale = 1,
  failed = 2,      // `failure` says why
  blocked = 3,     // a feature it needs did not build
  suppressed = 4,
  warned = 5,      // built, but a reference matched only by a tie-break
  rolledBack = 6,  // at or after its part's rollback, or after the scoped sketch
};

inline constexpr int kFeatureStateCount = 7;

// What happens to the solid a feature makes.
enum class ExtrudeOp : std::uint8_t { newBody = 0, join = 1, cut = 2, intersect = 3 };

enum class ExtrudeDirection : std::uint8_t { oneSide = 0, twoSides = 1, symmetric = 2 };

// How one side of an extrude ends.
enum class ExtrudeExtent : std::uint8_t { distance = 0, toObject = 1, all = 2 };

// How a datum plane is placed.
enum class PlaneKind : std::uint8_t {
  offset = 0,     // `parent` and six dimensions
  alongPath = 1,  // `path`, `reversed`, `position`, `pathSketch`
  between = 2,    // midway between the two sides of `between`
};

// Dimensions are symbol ids owned by the feature (kNoId where there is none); reference lists
// keep their stored order. Whole-body references are wholeFeatureRef(body).

// The sketch itself is the payload of a sketch feature.
using SketchPayload = Sketch;

struct ExtrudePayload {
  std::vector<Ref> profiles;  // regions of one sketch, stamped with their entities
  Id distance = kNoId;        // side 1, when it ends at a distance
  Id distance2 = kNoId;       // side 2, two sides with a distance only
  ExtrudeDirection direction = ExtrudeDirection::oneSide;
  ExtrudeExtent extent = ExtrudeExtent::distance;
  ExtrudeExtent extent2 = ExtrudeExtent::distance;
  Ref to;   // where side 1 stops; set only when `extent` is toObject
  Ref to2;  // the same for side 2
  bool reversed = false;  // one side, against the sketch normal
  ExtrudeOp op = ExtrudeOp::newBody;
  std::vector<Ref> targets;  // whole-body references; empty for newBody

  friend bool operator==(const ExtrudePayload&, const ExtrudePayload&) = default;
};

struct PlanePayload {
  PlaneKind kind = PlaneKind::offset;
  Id parent = kOriginPlaneXY;  // offset: the plane it is placed from
  Id offsetX = kNoId;          // offset: along the parent's x, y and normal (lengths)
  Id offsetY = kNoId;
  Id offsetZ = kNoId;
  Id rotateX = kNoId;  // offset: about the parent's axes (angles)
  Id rotateY = kNoId;
  Id rotateZ = kNoId;
  Ref path;               // along a path: a sketch line, arc or cubic
  bool reversed = false;  // along a path: taken from its end, normal turned round
  Id position = kNoId;    // along a path: fraction 0 to 1 of the curve's parameter
  Id pathSketch = kNoId;  // along a path: the sketch holding the curve (not stored in the file)
  std::array<Ref, 2> between;  // midplane: the two plane sides

  friend bool operator==(const PlanePayload&, const PlanePayload&) = default;
};

struct RevolvePayload {
  std::vector<Ref> profiles;
  Ref axis;  // the sketch line revolved about
  Id angle = kNoId;
  ExtrudeOp op = ExtrudeOp::newBody;
  std::vector<Ref> targets;

  friend bool operator==(const RevolvePayload&, const RevolvePayload&) = default;
};

// Fillet and chamfer.
struct BevelPayload {
  std::vector<Ref> edges;  // edge picks, all on one body
  std::vector<Id> flats;   // per edge: the entity naming the face the edge becomes
  Id size = kNoId;         // radius or chamfer distance

  friend bool operator==(const BevelPayload&, const BevelPayload&) = default;
};

struct CombinePayload {
  ExtrudeOp op = ExtrudeOp::newBody;  // never newBody once made
  std::vector<Ref> bodies;            // in command order

  friend bool operator==(const CombinePayload&, const CombinePayload&) = default;
};

struct ShellPayload {
  std::vector<Ref> faces;  // the faces removed, all on one body
  Id thickness = kNoId;

  friend bool operator==(const ShellPayload&, const ShellPayload&) = default;
};

// Move and copy.
struct TransformPayload {
  std::vector<Ref> bodies;  // the one body moved or copied
  Id offsetX = kNoId;
  Id offsetY = kNoId;
  Id offsetZ = kNoId;
  Id rotateX = kNoId;
  Id rotateY = kNoId;
  Id rotateZ = kNoId;
  std::vector<Ref> targets;  // always empty: what a copy's body operation lends

  friend bool operator==(const TransformPayload&, const TransformPayload&) = default;
};

struct PatternPayload {
  std::vector<Ref> seeds;    // features repeated, or bodies when `bodies`
  std::vector<Ref> targets;  // bodies the copies land in
  bool mintsBody = false;    // the copies form a new body
  bool bodies = false;       // the seeds are bodies
  Id count = kNoId;          // grid: first count and step vector
  Id stepX = kNoId;
  Id stepY = kNoId;
  Id stepZ = kNoId;
  Id countV = kNoId;  // grid: second count and step vector
  Id stepVX = kNoId;
  Id stepVY = kNoId;
  Id stepVZ = kNoId;
  Ref axis;           // circular exactly when its anchor is set
  Id angle = kNoId;   // circular

  friend bool operator==(const PatternPayload&, const PatternPayload&) = default;
};

// Import and paste.
struct ImportPayload {
  std::string shape;   // digest of the stored BREP asset
  std::string source;  // digest of the STEP file it came from; empty for none
  std::string file;    // the name of the file the user imported
  std::vector<Ref> targets;  // always empty: lent by the body operation

  friend bool operator==(const ImportPayload&, const ImportPayload&) = default;
};

struct SweepPayload {
  std::vector<Ref> profiles;
  Ref path;  // a sketch curve in another sketch
  ExtrudeOp op = ExtrudeOp::newBody;
  std::vector<Ref> targets;

  friend bool operator==(const SweepPayload&, const SweepPayload&) = default;
};

struct ThreadPayload {
  std::vector<Ref> faces;  // cylindrical face picks on one body
  Id pitch = kNoId;
  Id length = kNoId;
  Id offset = kNoId;
  bool leftHanded = false;
  bool reversed = false;

  friend bool operator==(const ThreadPayload&, const ThreadPayload&) = default;
};

struct MirrorPayload {
  std::vector<Ref> seeds;
  std::vector<Ref> targets;
  bool mintsBody = false;
  bool bodies = false;
  Ref plane;                          // origin or datum plane, or a planar face
  ExtrudeOp op = ExtrudeOp::newBody;  // or join: mirrored bodies joined to their seeds

  friend bool operator==(const MirrorPayload&, const MirrorPayload&) = default;
};

// A reference image.
struct CanvasPayload {
  std::string image;  // digest of the image asset
  std::string file;   // the image's file name
  Id plane = kNoId;   // the plane it lies on, when `face` is unset
  Ref face;           // the planar face it lies on, when set
  Id offsetU = kNoId;
  Id offsetV = kNoId;
  Id angle = kNoId;
  Id width = kNoId;
  Id opacity = kNoId;

  friend bool operator==(const CanvasPayload&, const CanvasPayload&) = default;
};

struct RemovePayload {
  std::vector<Ref> bodies;  // removed from the result

  friend bool operator==(const RemovePayload&, const RemovePayload&) = default;
};

// The alternative's index is fixed (0 to 14); code asks the alternative, not the kind, what a
// feature is. A failed assignment may leave it empty (valueless): such a payload has no body
// operation, references, bodies or dimensions.
using Payload = std::variant<SketchPayload, ExtrudePayload, PlanePayload, RevolvePayload, BevelPayload,
                             CombinePayload, ShellPayload, TransformPayload, PatternPayload, ImportPayload,
                             SweepPayload, ThreadPayload, MirrorPayload, CanvasPayload, RemovePayload>;

struct Feature {
  Id id = kNoId;  // a body the feature makes has the same id
  FeatureKind kind = FeatureKind::sketch;
  std::string name;          // minted at creation; never changes
  std::string label;         // given by the user; shown instead of `name` when set
  std::string bodyName;      // given by the user to the feature's body
  std::string materialName;  // empty for none
  std::uint32_t materialRgb = 0;  // 0xRRGGBB, meaningful with a material name
  Id part = kNoId;
  FeatureState state = FeatureState::ok;
  std::string failure;  // why it failed or is blocked
  bool suppressed = false;
  Payload payload;

  // Whether and how the feature makes or changes bodies.
  struct BodyOperation {
    ExtrudeOp op = ExtrudeOp::newBody;
    const std::vector<Ref>* targets = nullptr;  // the payload's own list; valid while the feature is unchanged
  };

  std::optional<BodyOperation> bodyOperation() const;
  // The collectors append to `out` and never clear it; an id named twice may appear twice.
  void collectRefs(std::vector<Ref>& out) const;
  void collectTouchedBodies(std::vector<Id>& out) const;
  void collectOwnedDimensions(std::vector<Id>& out) const;

  // The label when set, else the minted name.
  const std::string& displayName() const { return label.empty() ? name : label; }

  const SketchPayload* sketch() const { return std::get_if<SketchPayload>(&payload); }
  SketchPayload* sketch() { return std::get_if<SketchPayload>(&payload); }

  friend bool operator==(const Feature&, const Feature&) = default;
};

// Words of the document file and the C interface.
inline constexpr std::string_view featureKindWord(FeatureKind k) {
  constexpr std::string_view words[] = {"sketch",  "extrude", "plane",  "revolve", "combine", "fillet",
                                        "chamfer", "shell",   "move",   "copy",    "pattern", "import",
                                        "sweep",   "thread",  "mirror", "canvas",  "remove",  "paste"};
  auto i = static_cast<int>(k);
  return i < kFeatureKindCount ? words[i] : "";
}

// The word a default name begins with (Extrude12).
inline constexpr std::string_view featureNameWord(FeatureKind k) {
  constexpr std::string_view words[] = {"Sketch",  "Extrude", "Plane",  "Revolve", "Combine", "Fillet",
                                        "Chamfer", "Shell",   "Move",   "Copy",    "Pattern", "Import",
                                        "Sweep",   "Thread",  "Mirror", "Canvas",  "Remove",  "Paste"};
  auto i = static_cast<int>(k);
  return i < kFeatureKindCount ? words[i] : "";
}

inline constexpr std::string_view featureStateWord(FeatureState s) {
  constexpr std::string_view words[] = {"ok", "stale", "failed", "blocked", "suppressed", "warned", "rolled_back"};
  auto i = static_cast<int>(s);
  return i < kFeatureStateCount ? words[i] : "";
}

inline constexpr std::string_view extrudeOpWord(ExtrudeOp op) {
  constexpr std::string_view words[] = {"newBody", "join", "cut", "intersect"};
  auto i = static_cast<int>(op);
  return i < 4 ? words[i] : "";
}

inline constexpr std::string_view extrudeDirectionWord(ExtrudeDirection d) {
  constexpr std::string_view words[] = {"oneSide", "twoSides", "symmetric"};
  auto i = static_cast<int>(d);
  return i < 3 ? words[i] : "";
}

inline constexpr std::string_view extrudeExtentWord(ExtrudeExtent e) {
  constexpr std::string_view words[] = {"distance", "toObject", "all"};
  auto i = static_cast<int>(e);
  return i < 3 ? words[i] : "";
}

inline std::optional<FeatureKind> featureKindFromWord(std::string_view w) {
  for (int i = 0; i < kFeatureKindCount; ++i) {
    if (featureKindWord(static_cast<FeatureKind>(i)) == w) return static_cast<FeatureKind>(i);
  }
  return std::nullopt;
}

inline std::optional<ExtrudeOp> extrudeOpFromWord(std::string_view w) {
  for (int i = 0; i < 4; ++i) {
    if (extrudeOpWord(static_cast<ExtrudeOp>(i)) == w) return static_cast<ExtrudeOp>(i);
  }
  return std::nullopt;
}

inline std::optional<ExtrudeDirection> extrudeDirectionFromWord(std::string_view w) {
  for (int i = 0; i < 3; ++i) {
    if (extrudeDirectionWord(static_cast<ExtrudeDirection>(i)) == w) return static_cast<ExtrudeDirection>(i);
  }
  return std::nullopt;
}

inline std::optional<ExtrudeExtent> extrudeExtentFromWord(std::string_view w) {
  for (int i = 0; i < 3; ++i) {
    if (extrudeExtentWord(static_cast<ExtrudeExtent>(i)) == w) return static_cast<ExtrudeExtent>(i);
  }
  return std::nullopt;
}

// The extent of an extrude side from its number, which scripts and the C interface share with
// the document (0 distance, 1 up to an object, 2 through all). Any other number is refused, never
// read as a distance: each boundary decides for itself what a refusal means there.
inline Result<ExtrudeExtent, Error> extrudeExtentFromCode(std::int64_t code) {
  if (code < 0 || code > 2) return makeError(ErrorCode::InvalidArgument, "unknown extent");
  return static_cast<ExtrudeExtent>(code);
}

}  // namespace dulko::doc
