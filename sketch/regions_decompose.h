#pragma once
// Planar decomposition of a sketch into numbered closed regions with stable keys. Internal to
// the sketch engine; the public region operations are in sketch/regions.h.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doc/records/sketch.h"
#include "geom/types.h"

namespace dulko::sketch {

struct Vertex {
  double x = 0;
  double y = 0;
};

// One edge of the planar graph: a whole ink curve or a piece of one.
struct SubEdge {
  std::uint64_t entity = 0;
  std::uint64_t from = 0;  // vertex index
  std::uint64_t to = 0;    // vertex index
  bool arc = false;        // counter-clockwise about centre; from == to is a full turn
  double centre[2] = {0, 0};
  bool cubic = false;
  double control1[2] = {0, 0};
  double control2[2] = {0, 0};
};

struct Cycle {
  std::vector<std::pair<std::uint64_t, bool>> halfEdges;  // (sub-edge, forward), walk order
  std::vector<double> polygon;                            // x, y pairs; the closing edge implied
  double area = 0;                                        // counter-clockwise positive
  std::uint64_t component = 0;
  std::vector<std::uint64_t> entities;  // ascending, unique
};

// One outline piece of one character of a sketch text.
struct TextRegion {
  std::uint64_t text = 0;
  std::uint64_t glyph = 0;    // code-point index in the laid-out text
  std::uint64_t profile = 0;  // piece index in that glyph's profiles
  std::vector<std::uint64_t> ids;  // the glyph id, profile + 1 times
};

struct Decomposition {
  std::vector<Vertex> vertices;
  std::vector<SubEdge> edges;
  std::vector<Cycle> cycles;
  std::vector<std::uint64_t> faces;    // bounded-face cycles, ordered by their entities
  std::vector<std::int64_t> outerOf;   // per component: its outer boundary cycle or -1
  std::uint64_t componentCount = 0;
  std::vector<std::uint64_t> circles;  // ink circle ids, ascending
  std::vector<TextRegion> textRegions; // ordered by ids
};

// One region in region-number order: a graph face, a whole circle or a text piece.
struct OrderedRegion {
  bool isCircle = false;
  bool isText = false;
  std::uint64_t cycle = 0;
  std::uint64_t circle = 0;
  std::uint64_t textRegion = 0;
};

// What the decomposition reads of a sketch: its points, curves and texts (radii excepted).
struct SketchShape {
  std::vector<doc::SketchPoint> points;
  std::vector<doc::SketchLine> lines;
  std::vector<doc::SketchArc> arcs;
  std::vector<doc::SketchCircle> circles;
  std::vector<doc::SketchCubic> cubics;
  std::vector<doc::SketchText> texts;
};

// The decomposition of one sketch state; never changed after it is made.
struct Decomposed {
  SketchShape shape;  // the state it was made from
  Decomposition decomposition;
  std::vector<OrderedRegion> ordered;  // position = region number
};

Decomposition buildGraph(doc::Sketch const& sketch);
Decomposition decompose(doc::Sketch const& sketch);
std::vector<TextRegion> textRegions(doc::Sketch const& sketch);
std::vector<OrderedRegion> orderedRegions(Decomposition const& decomposition);
// The calling thread's memoised decomposition of the sketch in its current state.
std::shared_ptr<Decomposed const> decomposed(doc::Sketch const& sketch);
std::vector<std::uint64_t> entitiesOf(Decomposition const& decomposition, OrderedRegion const& region);
geom::Loop2d cycleLoop(Decomposition const& decomposition, Cycle const& cycle);

}  // namespace dulko::sketch
