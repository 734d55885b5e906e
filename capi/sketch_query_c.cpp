// Sketch queries: the items of a sketch as drawn, the outputs of its last solve, its closed
// regions and their outlines, the built-in fonts, and previews of a trim and an offset. A sketch
// changed by a submitted command shows here at once, without a pump.
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "capi/query.h"
#include "sketch/offset.h"
#include "sketch/regions.h"
#include "sketch/solve.h"
#include "sketch/trim.h"
#include "text/fonts.h"

namespace dulko::capi {

namespace {

// Null comes back both for an id that names no feature and for a feature whose sketch() is null,
// so onSketch gives one refusal for the two cases.
doc::Sketch* sketchOf(DkEngine& engine, std::uint64_t id) {
  doc::Feature* f = engine.document.findFeature(id);
  return f != nullptr ? f->sketch() : nullptr;
}

// A query on one sketch: 2 when the id names no sketch. Inside the sketch, a query answers 2 for
// an index or item id that names nothing in it; that refusal is told here unless the query told
// its own.
template <class Query>
int onSketch(DkEngine* engine, std::uint64_t id, Query&& query, const char* call = __builtin_FUNCTION()) noexcept {
  // `call` defaults to the name of the function that makes the call, so an exported function gets
  // its own name into messages. A helper in between has to pass `call` on, or the message would
  // name the helper.
  return guardedQuery(
      engine,
      [&](DkEngine& e) {
        doc::Sketch* s = sketchOf(e, id);
        if (s == nullptr) {
          return refuse(e, DK_STATUS_NOT_FOUND,
                        noSuch("sketch", id, "take sketch ids from dk_engine_feature_at or a submit's events"));
        }
        // The count of writes is taken before the query runs. Comparing it afterwards shows
        // whether this query left a message; the text alone could not, as it may stem from an
        // earlier call.
        const std::uint64_t writes = e.lastError.writes();
        const int status = query(*s, e);
        // Success and refusals other than not found go back untouched. A not found goes back as it
        // is only when the query has written its own, more exact message.
        if (status != DK_STATUS_NOT_FOUND || e.lastError.writes() != writes) return status;
        return refuse(e, status,
                      std::string(call) + ": sketch " + std::to_string(id) +
                          " has nothing at that index or id; indices count from 0 to the matching count less one, "
                          "so ask for the count first");
      },
      call);
}

template <class Item>
int countOf(DkEngine* engine, std::uint64_t sketch, std::uint32_t* count, std::vector<Item> doc::Sketch::*items,
            const char* call = __builtin_FUNCTION()) noexcept {
  // The pointer to member picks the list and fixes Item, so one body serves each list that needs
  // no datum filter.
  return onSketch(
      engine, sketch,
      [&](doc::Sketch& s, DkEngine&) {
        put(count, (s.*items).size());
        return static_cast<int>(DK_STATUS_OK);
      },
      call);
}

// The index-th item of a list, for `write`; 2 past the end.
template <class Item, class Write>
int itemAt(DkEngine* engine, std::uint64_t sketch, std::uint32_t index, std::vector<Item> doc::Sketch::*items,
           Write&& write, const char* call = __builtin_FUNCTION()) noexcept {
  // The index is the plain position in the stored list, with no datum filter; lists that hold
  // datum items go through drawnAt instead.
  return onSketch(
      engine, sketch,
      [&](doc::Sketch& s, DkEngine& e) {
        const auto& list = s.*items;
        // A list of 3 takes indices 0 to 2, and 3 is refused. No message is written here, so
        // onSketch supplies the general one with the caller's name in it.
        if (index >= list.size()) return static_cast<int>(DK_STATUS_NOT_FOUND);
        write(list[index], e);
        return static_cast<int>(DK_STATUS_OK);
      },
      call);
}

// Points and lines drawn by the user: the datum ones (origin, axes) are skipped.
template <class Item>
std::size_t drawnCount(const std::vector<Item>& items) {
  // The filter has to stay the same as in drawnAt: a caller loops from 0 to this count less one
  // and expects an item at each index.
  std::size_t n = 0;
  for (const Item& item : items) n += item.datum ? 0 : 1;
  return n;
}

template <class Item>
const Item* drawnAt(const std::vector<Item>& items, std::uint32_t index) {
  // `seen` counts the drawn items passed so far. With the list datum, datum, A, datum, B, index 0
  // gives A and index 1 gives B.
  std::uint32_t seen = 0;
  for (const Item& item : items) {
    if (item.datum) continue;
    // The increment comes after the comparison, so the first drawn item is compared as 0.
    if (seen++ == index) return &item;
  }
  return nullptr;
}

// The pointer leads into the sketch's own list, so it holds only while that list is unchanged.
// Callers use it within one query and turn null into not found.
const doc::SketchText* textOf(const doc::Sketch& sketch, std::uint64_t id) {
  for (const doc::SketchText& t : sketch.texts) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

// Pins a bool to exactly 1 or 0 in the 32-bit slot the C interface uses.
std::int32_t flag(bool b) { return b ? 1 : 0; }

// One segment of a region outline, as the C interface reports it.
struct Segment {
  // Fields that do not apply to a kind keep these starting values, so a caller reads `kind` first.
  // A line, for one, reports centre 0, 0 and radius 0.
  std::int32_t kind = DK_SEGMENT_LINE;
  double start[2] = {0, 0};
  double end[2] = {0, 0};
  double centre[2] = {0, 0};
  double radius = 0;
  // Set from the outline for arcs only; lines, circles and cubics report 1.
  std::uint32_t ccw = 1;
  // Filled for cubics only, and zero for the other kinds.
  double control1[2] = {0, 0};
  double control2[2] = {0, 0};
};

std::size_t segmentCount(const geom::Loop2d& loop) {
  switch (loop.kind) {
    case geom::LoopKind::polygon:
      // Points lie flat as u, v pairs and the outline closes on itself, so there are as many sides
      // as corners: 8 numbers are 4 corners and 4 sides.
      return loop.points.size() / 2;
    case geom::LoopKind::circle:
      return 1;
    case geom::LoopKind::path:
      return loop.segments.size();
  }
  // Reached only by a kind outside the cases above. A count of 0 makes onSegment refuse each
  // index, so segmentOf is not asked about such a loop.
  return 0;
}

// Needs i below segmentCount(loop), which onSegment checks first. Without that check the point and
// segment reads would run past their lists, and a polygon without points would take a remainder by
// zero.
Segment segmentOf(const geom::Loop2d& loop, std::size_t i) {
  Segment s;
  switch (loop.kind) {
    case geom::LoopKind::polygon: {
      const std::size_t n = loop.points.size() / 2;
      // The last side runs back to the first corner. With 4 corners, i = 3 gives j = 0, so the
      // side goes from points[6], points[7] to points[0], points[1].
      const std::size_t j = (i + 1) % n;
      s.start[0] = loop.points[2 * i];
      s.start[1] = loop.points[2 * i + 1];
      s.end[0] = loop.points[2 * j];
      s.end[1] = loop.points[2 * j + 1];
      break;
    }
    case geom::LoopKind::circle:
      // A full circle has no ends, so start and end stay 0 and only the centre and radius carry
      // meaning.
      s.kind = DK_SEGMENT_CIRCLE;
      s.centre[0] = loop.centre[0];
      s.centre[1] = loop.centre[1];
      s.radius = loop.radius;
      break;
    case geom::LoopKind::path: {
      const geom::PathSegment& p = loop.segments[i];
      std::memcpy(s.start, p.start, sizeof s.start);
      std::memcpy(s.end, p.end, sizeof s.end);
      // A path segment that is neither an arc nor a cubic keeps the line kind that Segment starts
      // with, and only its two ends are filled.
      if (p.kind == geom::PathSegmentKind::arc) {
        s.kind = DK_SEGMENT_ARC;
        std::memcpy(s.centre, p.centre, sizeof s.centre);
        // The radius is worked out as the distance from the centre to the start point: a start at
        // 3, 4 about a centre at 0, 0 gives 5. The end point plays no part in it.
        s.radius = std::hypot(p.start[0] - p.centre[0], p.start[1] - p.centre[1]);
        s.ccw = p.ccw ? 1 : 0;
      } else if (p.kind == geom::PathSegmentKind::cubic) {
        s.kind = DK_SEGMENT_CUBIC;
        std::memcpy(s.control1, p.control1, sizeof s.control1);
        std::memcpy(s.control2, p.control2, sizeof s.control2);
      }
      break;
    }
  }
  return s;
}

// The outline of a region: every failure, a loop past the holes and a segment past the loop
// give 2.
template <class Read>
int onLoop(DkEngine* engine, std::uint64_t sketch, std::uint32_t region, std::uint32_t loop, Read&& read,
           const char* call = __builtin_FUNCTION()) noexcept {
  // The loop is asked for anew on each call, so the answer follows the sketch and its symbols as
  // they stand now. `read` gets a reference that is good only until it returns.
  return onSketch(
      engine, sketch,
      [&](doc::Sketch& s, DkEngine& e) {
        auto found = sketch::regionLoop(s, e.document.symbols, region, loop);
        if (!found) {
          // Writing a message here keeps onSketch from putting its general one in its place, so
          // the caller learns which region and loop failed.
          return refuse(e, DK_STATUS_NOT_FOUND,
                        "sketch " + std::to_string(sketch) + " has no loop " + std::to_string(loop) + " in region " +
                            std::to_string(region) +
                            "; ask dk_engine_sketch_region_count and dk_engine_sketch_region_loop_count first");
        }
        return read(*found);
      },
      call);
}

template <class Write>
int onSegment(DkEngine* engine, std::uint64_t sketch, std::uint32_t region, std::uint32_t loop, std::uint32_t segment,
              Write&& write, const char* call = __builtin_FUNCTION()) noexcept {
  // Adds the segment check to onLoop's region and loop checks. `write` runs only when all three
  // hold, so a refused call leaves the caller's slots as they were.
  return onLoop(
      engine, sketch, region, loop,
      [&](const geom::Loop2d& l) {
        // This refusal carries no message of its own; onSketch, which encloses both helpers, adds
        // the general one.
        if (segment >= segmentCount(l)) return static_cast<int>(DK_STATUS_NOT_FOUND);
        // The Segment is a temporary that lives until `write` returns, so `write` copies out what
        // it needs.
        write(segmentOf(l, segment));
        return static_cast<int>(DK_STATUS_OK);
      },
      call);
}

template <class Pick>
int fontQuery(std::uint32_t index, Pick&& pick) noexcept {
  // Font queries take no engine, so there is nowhere to keep a message and the status is the whole
  // answer. The catch is needed because an exception leaving a noexcept function ends the process.
  try {
    const auto& fonts = text::bundledFonts();
    if (index >= fonts.size()) return DK_STATUS_NOT_FOUND;
    return pick(fonts[index]);
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
}

// The values are given by position, so their order has to follow the fields of DkPreviewSegment:
// kind, from, to, then centre.
DkPreviewSegment previewSegment(std::uint32_t kind, sketch::Uv from, sketch::Uv to, sketch::Uv centre) {
  return DkPreviewSegment{kind, from.u, from.v, to.u, to.v, centre.u, centre.v};
}

// Works like textOf. The offset preview uses it to get from a step's entity id to the arc's own
// end points.
const doc::SketchArc* arcOf(const doc::Sketch& sketch, std::uint64_t id) {
  for (const doc::SketchArc& a : sketch.arcs) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

namespace capi = dulko::capi;
namespace doc = dulko::doc;
namespace sketch = dulko::sketch;
using capi::flag;
using capi::put;

// --- Frame items ---

DkStatus dk_engine_sketch_plane(DkEngine* engine, uint64_t sketch, uint64_t* plane) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    put(plane, s.plane);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_origin(DkEngine* engine, uint64_t sketch, uint64_t* point) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    put(point, s.origin);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_axis(DkEngine* engine, uint64_t sketch, uint32_t which, uint64_t* line) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine& e) {
    // This refusal must come before the choice below, which takes anything other than
    // DK_AXIS_HORIZONTAL as the vertical axis.
    if (which > DK_AXIS_VERTICAL) {
      return capi::refuse(e, DK_STATUS_INVALID_ARGUMENT,
                          "axis " + std::to_string(which) +
                              " names no sketch axis; pass DK_AXIS_HORIZONTAL or DK_AXIS_VERTICAL");
    }
    put(line, which == DK_AXIS_HORIZONTAL ? s.xAxis : s.yAxis);
    return static_cast<int>(DK_STATUS_OK);
  });
}

// --- Items ---

DkStatus dk_engine_sketch_point_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    // Datum points are left out, so this can be less than the size of the stored list. It is the
    // bound for the index of dk_engine_sketch_point_at.
    if (count != nullptr) *count = static_cast<uint32_t>(capi::drawnCount(s.points));
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_point_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id, double* u,
                                   double* v, int32_t* construction) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    // The index counts drawn points only and is not a slot in s.points. If a datum point fills
    // slot 0, index 0 gives slot 1. Use the id to refer to a point later, as an index shifts when
    // an earlier item goes away.
    const doc::SketchPoint* p = capi::drawnAt(s.points, index);
    if (p == nullptr) return static_cast<int>(DK_STATUS_NOT_FOUND);
    put(id, p->id);
    put(u, p->u);
    put(v, p->v);
    put(construction, flag(p->construction));
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_line_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    // Leaves out the datum lines, in step with the drawnAt call in dk_engine_sketch_line_at.
    if (count != nullptr) *count = static_cast<uint32_t>(capi::drawnCount(s.lines));
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_line_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id, uint64_t* start,
                                  uint64_t* end, int32_t* construction) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    const doc::SketchLine* l = capi::drawnAt(s.lines, index);
    if (l == nullptr) return static_cast<int>(DK_STATUS_NOT_FOUND);
    put(id, l->id);
    // The ends are handed out as ids, not as coordinates.
    put(start, l->a);
    put(end, l->b);
    put(construction, flag(l->construction));
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_circle_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  // Circles have no datum filter, so the count is the full size of the list.
  return capi::countOf(engine, sketch, count, &doc::Sketch::circles);
}

DkStatus dk_engine_sketch_circle_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id, uint64_t* centre,
                                    double* radius, uint64_t* radiusDimension, int32_t* construction) {
  return capi::itemAt(engine, sketch, index, &doc::Sketch::circles, [&](const doc::SketchCircle& c, DkEngine& e) {
    // The stored radius is the fallback: it stands when the circle has no dimension or when the
    // dimension gives no value. With 5 stored and a dimension now worth 8, the caller gets 8.
    double r = c.radiusMm;
    if (c.radius != dulko::kNoId) {
      // A re-expressed dimension shows at once, before any solve.
      auto value = e.document.symbols.valueOf(c.radius);
      if (value) r = value->value;
    }
    put(id, c.id);
    put(centre, c.centre);
    put(radius, r);
    // A circle without a dimension reports kNoId here, which tells a caller that the radius came
    // from the stored number.
    put(radiusDimension, c.radius);
    put(construction, flag(c.construction));
  });
}

DkStatus dk_engine_sketch_arc_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::countOf(engine, sketch, count, &doc::Sketch::arcs);
}

DkStatus dk_engine_sketch_arc_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id, uint64_t* centre,
                                 uint64_t* start, uint64_t* end, int32_t* construction) {
  // An arc is reported through three ids and its construction flag; no radius is written.
  return capi::itemAt(engine, sketch, index, &doc::Sketch::arcs, [&](const doc::SketchArc& a, DkEngine&) {
    put(id, a.id);
    put(centre, a.centre);
    put(start, a.start);
    put(end, a.end);
    put(construction, flag(a.construction));
  });
}

DkStatus dk_engine_sketch_cubic_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::countOf(engine, sketch, count, &doc::Sketch::cubics);
}

DkStatus dk_engine_sketch_cubic_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id, uint64_t* start,
                                   uint64_t* control1, uint64_t* control2, uint64_t* end, int32_t* construction) {
  return capi::itemAt(engine, sketch, index, &doc::Sketch::cubics, [&](const doc::SketchCubic& c, DkEngine&) {
    put(id, c.id);
    // The four ids go out in the order of the curve, p0, c0, c1, p1, so that both controls lie
    // between the ends.
    put(start, c.p0);
    put(control1, c.c0);
    put(control2, c.c1);
    put(end, c.p1);
    put(construction, flag(c.construction));
  });
}

DkStatus dk_engine_sketch_text_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::countOf(engine, sketch, count, &doc::Sketch::texts);
}

DkStatus dk_engine_sketch_text_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id, uint64_t* anchor,
                                  uint64_t* height, uint64_t* angle, int32_t* align, int32_t* bold,
                                  uint32_t* glyphCount, int32_t* construction) {
  return capi::itemAt(engine, sketch, index, &doc::Sketch::texts, [&](const doc::SketchText& t, DkEngine&) {
    const auto a = static_cast<int32_t>(t.align);
    put(id, t.id);
    put(anchor, t.anchor);
    put(height, t.height);
    put(angle, t.angle);
    // Only 1 and 2 pass through; any other stored value is reported as 0, so a stored 3 reads as 0
    // and the caller needs to handle just three codes.
    put(align, a == 1 || a == 2 ? a : 0);
    put(bold, flag(t.bold));
    // This is the bound for the index of dk_engine_sketch_text_glyph_at, which finds the text by
    // its id and not by its index in this list.
    put(glyphCount, t.glyphs.size());
    put(construction, flag(t.construction));
  });
}

DkStatus dk_engine_sketch_constraint_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::countOf(engine, sketch, count, &doc::Sketch::constraints);
}

DkStatus dk_engine_sketch_constraint_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id, int32_t* kind,
                                        uint64_t* a, uint64_t* b, uint64_t* c) {
  return capi::itemAt(engine, sketch, index, &doc::Sketch::constraints, [&](const doc::SketchConstraint& k, DkEngine&) {
    const auto code = static_cast<int32_t>(k.kind);
    put(id, k.id);
    // A code at or past kConstraintKindCount is not written: the caller's `kind` keeps its earlier
    // value while the other slots are filled and the call still succeeds.
    if (code < doc::kConstraintKindCount) put(kind, code);
    put(a, k.entity);
    put(b, k.entity2);
    put(c, k.entity3);
  });
}

DkStatus dk_engine_sketch_distance_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::countOf(engine, sketch, count, &doc::Sketch::distances);
}

DkStatus dk_engine_sketch_distance_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* dimension,
                                      uint64_t* a, uint64_t* b) {
  return capi::itemAt(engine, sketch, index, &doc::Sketch::distances, [&](const doc::SketchDistance& d, DkEngine&) {
    // A distance is identified by its dimension's id, and the length itself is not written here.
    put(dimension, d.dimension);
    put(a, d.a);
    put(b, d.b);
  });
}

DkStatus dk_engine_sketch_angle_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::countOf(engine, sketch, count, &doc::Sketch::angles);
}

DkStatus dk_engine_sketch_angle_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* dimension, uint64_t* a,
                                   uint64_t* b) {
  return capi::itemAt(engine, sketch, index, &doc::Sketch::angles, [&](const doc::SketchAngle& d, DkEngine&) {
    // As with distances, the angle is reported by the id of its dimension and not by its value.
    put(dimension, d.dimension);
    put(a, d.a);
    put(b, d.b);
  });
}

DkStatus dk_engine_sketch_text_string(DkEngine* engine, uint64_t sketch, uint64_t text, char* buffer, size_t capacity,
                                      size_t* length) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine& e) {
    // The text is found by id, so an index from dk_engine_sketch_text_at has to be turned into the
    // id first.
    const doc::SketchText* t = capi::textOf(s, text);
    if (t == nullptr) return static_cast<int>(DK_STATUS_NOT_FOUND);
    // A NULL buffer asks for the length alone. The caller then passes length + 1 bytes, and a
    // shorter buffer is refused with a message that says so.
    return capi::copyOut(e, t->text, buffer, capacity, length);
  });
}

DkStatus dk_engine_sketch_text_font(DkEngine* engine, uint64_t sketch, uint64_t text, char* buffer, size_t capacity,
                                    size_t* length) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine& e) {
    const doc::SketchText* t = capi::textOf(s, text);
    if (t == nullptr) return static_cast<int>(DK_STATUS_NOT_FOUND);
    // Follows the same length-first rule as the text string.
    return capi::copyOut(e, t->font, buffer, capacity, length);
  });
}

DkStatus dk_engine_sketch_text_glyph_at(DkEngine* engine, uint64_t sketch, uint64_t text, uint32_t index,
                                        uint64_t* glyph) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    const doc::SketchText* t = capi::textOf(s, text);
    // The null test must stay first, as the second half reads through t. An unknown text and an
    // index past its glyphs get the same answer.
    if (t == nullptr || index >= t->glyphs.size()) return static_cast<int>(DK_STATUS_NOT_FOUND);
    put(glyph, t->glyphs[index]);
    return static_cast<int>(DK_STATUS_OK);
  });
}

// --- Fonts ---

DkStatus dk_engine_font_count(uint32_t* count) {
  // No engine means no guardedQuery around the body, so exceptions are stopped here before they
  // can reach a C caller.
  try {
    put(count, dulko::text::bundledFonts().size());
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
  return DK_STATUS_OK;
}

DkStatus dk_engine_font_id(uint32_t index, char* buffer, size_t capacity, size_t* length) {
  // This is the copyOut without an engine: a buffer that is too small gives an invalid argument
  // status, with the needed length written but no message kept.
  return capi::fontQuery(
      index, [&](const dulko::text::BundledFont& f) { return capi::copyOut(f.id, buffer, capacity, length); });
}

DkStatus dk_engine_font_family(uint32_t index, char* buffer, size_t capacity, size_t* length) {
  return capi::fontQuery(
      index, [&](const dulko::text::BundledFont& f) { return capi::copyOut(f.family, buffer, capacity, length); });
}

DkStatus dk_engine_font_has_bold(uint32_t index, int32_t* bold) {
  return capi::fontQuery(index, [&](const dulko::text::BundledFont& f) {
    put(bold, flag(f.hasBold));
    return static_cast<int>(DK_STATUS_OK);
  });
}

// --- Solve analysis ---

DkStatus dk_engine_sketch_dof(DkEngine* engine, uint64_t sketch, int32_t* dof) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    // Reads the value kept in the sketch; the call itself starts no solve.
    put(dof, s.dof);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_conflict_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    // Like the degrees of freedom, the conflicts are read as stored, and nothing is worked out
    // here.
    put(count, s.conflicts.size());
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_conflict_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    if (index >= s.conflicts.size()) return static_cast<int>(DK_STATUS_NOT_FOUND);
    put(id, s.conflicts[index]);
    return static_cast<int>(DK_STATUS_OK);
  });
}

// The free entities are worked out on first demand after a solve and kept in the sketch.
DkStatus dk_engine_sketch_free_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine& e) {
    (void)sketch::solveFreedom(s, e.document.symbols);
    // Must follow solveFreedom, which fills the list this reads. Although a query, the call can
    // therefore change what the sketch holds.
    put(count, s.freeEntities.size());
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_free_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine& e) {
    (void)sketch::solveFreedom(s, e.document.symbols);
    // The list is brought up to date here too, so a caller that never asked for the count still
    // gets an answer.
    if (index >= s.freeEntities.size()) return static_cast<int>(DK_STATUS_NOT_FOUND);
    put(id, s.freeEntities[index]);
    return static_cast<int>(DK_STATUS_OK);
  });
}

// --- Regions ---

DkStatus dk_engine_sketch_region_count(DkEngine* engine, uint64_t sketch, uint32_t* count) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    // The number bounds the `region` argument of the region queries below.
    if (count != nullptr) *count = static_cast<uint32_t>(sketch::regionCount(s));
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_region_entity_count(DkEngine* engine, uint64_t sketch, uint32_t region, uint32_t* count) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    const auto ids = sketch::regionEntities(s, region);
    // An empty list is taken to mean that there is no such region, so a successful call reports at
    // least 1.
    if (ids.empty()) return static_cast<int>(DK_STATUS_NOT_FOUND);
    put(count, ids.size());
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_region_entity_at(DkEngine* engine, uint64_t sketch, uint32_t region, uint32_t index,
                                           uint64_t* id) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    // The list is asked for again on each call, so walking n entities asks for it n times. An
    // empty list refuses index 0 as well.
    const auto ids = sketch::regionEntities(s, region);
    if (index >= ids.size()) return static_cast<int>(DK_STATUS_NOT_FOUND);
    put(id, ids[index]);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_region_text(DkEngine* engine, uint64_t sketch, uint32_t region, uint64_t* text,
                                      int32_t* glyph) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine&) {
    // The region is checked first because an empty regionText means something else: the region
    // exists but comes from no text.
    if (region >= sketch::regionCount(s)) return static_cast<int>(DK_STATUS_NOT_FOUND);
    const auto ref = sketch::regionText(s, region);
    // A region without a text succeeds with both slots at 0, so a caller tests the text id before
    // using the glyph number.
    put(text, ref ? ref->text : 0);
    put(glyph, ref ? ref->glyph : 0);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_region_loop_count(DkEngine* engine, uint64_t sketch, uint32_t region, int32_t* count) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine& e) {
    auto loops = sketch::regionLoopCount(s, e.document.symbols, region);
    // Whatever the reason regionLoopCount gives no count, the caller sees only not found; its own
    // error is not passed on.
    if (!loops) return static_cast<int>(DK_STATUS_NOT_FOUND);
    put(count, *loops);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_region_segment_count(DkEngine* engine, uint64_t sketch, uint32_t region, uint32_t loop,
                                               int32_t* count) {
  return capi::onLoop(engine, sketch, region, loop, [&](const dulko::geom::Loop2d& l) {
    // A circle counts as 1 segment and a polygon as one per corner, so a caller can walk any loop
    // the same way.
    put(count, capi::segmentCount(l));
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_region_segment_at(DkEngine* engine, uint64_t sketch, uint32_t region, uint32_t loop,
                                            uint32_t segment, int32_t* kind, double* startU, double* startV,
                                            double* endU, double* endV, double* centreU, double* centreV,
                                            double* radius, uint32_t* ccw) {
  return capi::onSegment(engine, sketch, region, loop, segment, [&](const capi::Segment& s) {
    // The slots are written for each kind, including those that mean nothing for it. The control
    // points of a cubic are not among them; dk_engine_sketch_region_segment_controls_at gives
    // those.
    put(kind, s.kind);
    put(startU, s.start[0]);
    put(startV, s.start[1]);
    put(endU, s.end[0]);
    put(endV, s.end[1]);
    put(centreU, s.centre[0]);
    put(centreV, s.centre[1]);
    put(radius, s.radius);
    put(ccw, s.ccw);
  });
}

DkStatus dk_engine_sketch_region_segment_controls_at(DkEngine* engine, uint64_t sketch, uint32_t region, uint32_t loop,
                                                     uint32_t segment, double* control1U, double* control1V,
                                                     double* control2U, double* control2V) {
  return capi::onSegment(engine, sketch, region, loop, segment, [&](const capi::Segment& s) {
    // For a segment that is not a cubic the call still succeeds and writes zeros, so ask for the
    // kind first.
    put(control1U, s.control1[0]);
    put(control1V, s.control1[1]);
    put(control2U, s.control2[0]);
    put(control2V, s.control2[1]);
  });
}

// --- Previews ---

DkStatus dk_engine_sketch_trim_preview(DkEngine* engine, uint64_t sketch, uint64_t curve, DkPreviewSegment* out,
                                       double u, double v) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine& e) {
    // Only the plan is reported; nothing here carries it out.
    auto plan = sketch::planTrim(s, curve, u, v);
    // Clearing has to come before the refusal below, or it would wipe the message that the refusal
    // has just written.
    e.lastError.clear();
    if (!plan) return capi::refuse(e, *plan.error);
    // Without `out` the status alone still tells whether a trim at this place can be planned.
    if (out != nullptr) *out = capi::previewSegment(plan->pieceKind, plan->from, plan->to, plan->centre);
    return static_cast<int>(DK_STATUS_OK);
  });
}

DkStatus dk_engine_sketch_offset_preview(DkEngine* engine, uint64_t sketch, const uint64_t* ids, uint32_t idCount,
                                         const char* distance, DkPreviewSegment* out, uint32_t capacity,
                                         uint32_t* count, double u, double v) {
  return capi::onSketch(engine, sketch, [&](doc::Sketch& s, DkEngine& e) {
    // Checked before any work, since the text is handed to evaluateText further down.
    if (distance == nullptr) {
      return capi::refuse(e, DK_STATUS_INVALID_ARGUMENT,
                          capi::missing("dk_engine_sketch_offset_preview", "a distance expression"));
    }
    // NULL is accepted when idCount is 0: the range is then empty, and planOffsetChain decides
    // about an empty pick.
    if (ids == nullptr && idCount != 0) {
      return capi::refuse(e, DK_STATUS_INVALID_ARGUMENT,
                          capi::missing("dk_engine_sketch_offset_preview", "the curve ids it counts"));
    }
    const std::vector<std::uint64_t> entities(ids, ids + idCount);
    // Chain, distance and placement build on one another in this order, and the first that fails
    // ends the call with its own error. `count` and `out` are still untouched at that point.
    auto chain = sketch::planOffsetChain(s, entities);
    if (!chain) return capi::refuse(e, *chain.error);
    // The distance is an expression worked out against the document's symbols, and it has to come
    // out as a length.
    auto clearance = e.document.symbols.evaluateText(distance, dulko::expr::Unit::Length);
    if (!clearance) return capi::refuse(e, *clearance.error);
    auto placement = sketch::planOffsetPlacement(s, *chain, clearance->value, sketch::Uv{u, v});
    if (!placement) return capi::refuse(e, *placement.error);
    const std::size_t n = chain->steps.size();
    // Written before the buffer is looked at, so a caller with too small a buffer still learns the
    // size. With 4 steps and room for 3, `count` becomes 4 and the call is refused.
    put(count, n);
    if (out == nullptr) return static_cast<int>(DK_STATUS_OK);
    if (capacity < n) {
      return capi::refuse(e, DK_STATUS_INVALID_ARGUMENT,
                          "the offset has " + std::to_string(n) + " segments and the buffer room for " +
                              std::to_string(capacity) + "; ask for the count with a NULL buffer first");
    }
    // The segments are gathered here first, so a failure on a later step leaves the caller's
    // buffer as it was and never half filled.
    std::vector<DkPreviewSegment> segments;
    segments.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const sketch::OffsetStep& step = chain->steps[i];
      // A straight step needs only its two ends moved to their placed positions; the centre stays
      // zero.
      if (!step.arc) {
        segments.push_back(capi::previewSegment(DK_SEGMENT_LINE, sketch::placedPoint(*placement, step.from),
                                                sketch::placedPoint(*placement, step.to), sketch::Uv{}));
        continue;
      }
      const doc::SketchArc* arc = capi::arcOf(s, step.entity);
      // Curves are matched to steps by the same index, so a shorter curve list has to be caught
      // before curves[i] is read.
      if (arc == nullptr || i >= placement->curves.size()) {
        return capi::refuse(e, DK_STATUS_INTERNAL, "the offset lost track of an arc of its chain; try another pick");
      }
      // The ends are those of the arc itself and not step.from and step.to, so the segment runs
      // the way the arc is stored. The centre comes from the placement.
      segments.push_back(capi::previewSegment(DK_SEGMENT_ARC, sketch::placedPoint(*placement, arc->start),
                                              sketch::placedPoint(*placement, arc->end), placement->curves[i].centre));
    }
    // The capacity check above guarantees room for n segments; entries of the buffer past n are
    // not touched.
    std::copy(segments.begin(), segments.end(), out);
    return static_cast<int>(DK_STATUS_OK);
  });
}

}  // extern "C"
