/*
 * Sets up a new document with its one default part and maps each feature kind to its name counter.
 */
#include "doc/document.h"

namespace dulko::doc {

std::uint32_t* NameCounters::of(FeatureKind kind) {
  switch (kind) {
    case FeatureKind::sketch: return &sketch;
    case FeatureKind::extrude: return &extrude;
    case FeatureKind::plane: return &plane;
    case FeatureKind::revolve: return &revolve;
    case FeatureKind::combine: return &combine;
    case FeatureKind::fillet: return &fillet;
    case FeatureKind::chamfer: return &chamfer;
    case FeatureKind::shell: return &shell;
    case FeatureKind::move: return &move;
    case FeatureKind::copy: return &copy;
    case FeatureKind::pattern: return &pattern;
    case FeatureKind::import: return &import;
    case FeatureKind::sweep: return &sweep;
    case FeatureKind::thread: return &thread;
    case FeatureKind::mirror: return &mirror;
    case FeatureKind::canvas: return &canvas;
    case FeatureKind::remove: return &remove;
    case FeatureKind::paste: return &paste;
  }
  // Reached only by a value outside the kinds above, so callers passing one must expect null.
  return nullptr;
}

const std::uint32_t* NameCounters::of(FeatureKind kind) const {
  // The other overload only takes an address, so casting const away here writes nothing.
  return const_cast<NameCounters*>(this)->of(kind);
}

Document::Document() {
  // Symbols and objects share one id sequence from here on; the default part and its planes use
  // fixed ids instead.
  symbols.setIdCounter(&nextId);
  Part first;
  first.id = kDefaultPartId;
  first.name = "Part 1";
  first.planeXY = kOriginPlaneXY;
  first.planeXZ = kOriginPlaneXZ;
  first.planeYZ = kOriginPlaneYZ;
  parts.push_back(std::move(first));
}

Document::~Document() = default;

}  // namespace dulko::doc
