// A sketch feature's own members: its host, its frame and its nine item lists. Items may only name
// items of the same sketch read before them, so the lists are read in a fixed order and each id is
// looked up in the table of the sketch being read.
#include <cmath>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "serial/document/document_json.h"
#include "serial/document/document_json_reader.h"
#include "serial/document/document_json_refs.h"
#include "serial/document/document_json_writer.h"

namespace dulko::serial {

namespace {

using doc::ConstraintKind;

// One block array member of inline item objects at `indent`, left out when empty.
template <class T, class F>
void addList(std::vector<std::string>& members, const char* name, const std::vector<T>& items, int indent,
             F&& write) {
  // Elements keep the order of `items`, which matters in the file: readSketch refuses an item that
  // names one not yet read.
  std::vector<std::string> elements;
  elements.reserve(items.size());
  for (const T& item : items) {
    std::vector<std::string> m;
    write(item, m);
    elements.push_back(inlineObject(m));
  }
  std::string text = arrayMember(name, elements, indent, false);
  if (!text.empty()) members.push_back(std::move(text));
}

// Appends the member unless its writer left it out.
void add(std::vector<std::string>& m, std::string text) {
  if (!text.empty()) m.push_back(std::move(text));
}

const char* alignWord(text::TextAlign align) {
  // A value outside the enumeration is written as "left", so alignFromWord can read the result.
  switch (align) {
    case text::TextAlign::Centre: return "centre";
    case text::TextAlign::Right: return "right";
    default: return "left";
  }
}

bool alignFromWord(std::string_view word, text::TextAlign& out) {
  // `out` is left untouched when the word is unknown.
  if (word == "left") out = text::TextAlign::Left;
  else if (word == "centre") out = text::TextAlign::Centre;
  else if (word == "right") out = text::TextAlign::Right;
  else return false;
  return true;
}

bool isCurve(Slot s) {
  // Texts, glyphs and points are not curves, so tangent and equal constraints refuse them.
  return s == Slot::sketchLine || s == Slot::sketchArc || s == Slot::sketchCircle || s == Slot::sketchCubic;
}

}  // namespace

const char* constraintKindName(doc::ConstraintKind kind) {
  // Serves the writer and the refusal messages of readConstraintEntities. The fallback keeps the
  // result from being an empty or null string.
  const std::string_view word = doc::constraintKindWord(kind);
  return word.empty() ? "horizontal" : word.data();  // the words are literals, so terminated
}

// Returns the members as separate texts for the caller to assemble. Values that readSketch insists
// on are mostly pushed directly, and those that may be absent go through add. The reader finds
// members by name, so their order here shapes the text but not the result of reading.
std::vector<std::string> writeSketchMembers(const doc::Sketch& s, int indent) {
  std::vector<std::string> m;
  // The face anchor decides which host is written. Exactly one of the two members appears, as
  // readSketch requires.
  if (s.face.anchor != kNoId) {
    m.push_back(key("face") + writeRef(s.face));
  } else {
    m.push_back(intMember("plane", s.plane));
  }
  add(m, idMember("origin", s.origin));
  add(m, idMember("xAxis", s.xAxis));
  add(m, idMember("yAxis", s.yAxis));
  // Coordinates are pushed without add because a point at 0, 0 must still state both of them for
  // wantNumber.
  addList(m, "points", s.points, indent, [](const doc::SketchPoint& p, std::vector<std::string>& o) {
    o.push_back(intMember("id", p.id));
    o.push_back(numberMember("u", p.u));
    o.push_back(numberMember("v", p.v));
    add(o, boolMember("construction", p.construction));
    add(o, boolMember("datum", p.datum));
  });
  addList(m, "lines", s.lines, indent, [](const doc::SketchLine& l, std::vector<std::string>& o) {
    o.push_back(intMember("id", l.id));
    add(o, idMember("a", l.a));
    add(o, idMember("b", l.b));
    add(o, boolMember("construction", l.construction));
    add(o, boolMember("datum", l.datum));
  });
  addList(m, "arcs", s.arcs, indent, [](const doc::SketchArc& a, std::vector<std::string>& o) {
    o.push_back(intMember("id", a.id));
    add(o, idMember("centre", a.centre));
    add(o, idMember("start", a.start));
    add(o, idMember("end", a.end));
    add(o, boolMember("construction", a.construction));
  });
  addList(m, "circles", s.circles, indent, [](const doc::SketchCircle& c, std::vector<std::string>& o) {
    o.push_back(intMember("id", c.id));
    add(o, idMember("centre", c.centre));
    add(o, idMember("radius", c.radius));
    // The length in "radiusMm" is written whether or not a "radius" dimension drives the circle;
    // the reader demands the number and treats the dimension as optional.
    o.push_back(numberMember("radiusMm", c.radiusMm));
    add(o, boolMember("construction", c.construction));
  });
  addList(m, "cubics", s.cubics, indent, [](const doc::SketchCubic& c, std::vector<std::string>& o) {
    o.push_back(intMember("id", c.id));
    add(o, idMember("p0", c.p0));
    add(o, idMember("c0", c.c0));
    add(o, idMember("c1", c.c1));
    add(o, idMember("p1", c.p1));
    add(o, boolMember("construction", c.construction));
  });
  addList(m, "texts", s.texts, indent, [](const doc::SketchText& t, std::vector<std::string>& o) {
    o.push_back(intMember("id", t.id));
    add(o, idMember("anchor", t.anchor));
    o.push_back(stringMember("text", t.text));
    // The font is a nested object whose source is fixed to "bundled", the one word readSketch
    // accepts there.
    o.push_back(key("font") + inlineObject({stringMember("source", "bundled"), stringMember("id", t.font)}));
    add(o, boolMember("bold", t.bold));
    add(o, idMember("height", t.height));
    add(o, idMember("angle", t.angle));
    o.push_back(stringMember("align", alignWord(t.align)));
    add(o, idArrayMember("glyphs", t.glyphs));
    add(o, boolMember("construction", t.construction));
  });
  addList(m, "constraints", s.constraints, indent, [](const doc::SketchConstraint& c, std::vector<std::string>& o) {
    o.push_back(intMember("id", c.id));
    o.push_back(stringMember("kind", constraintKindName(c.kind)));
    add(o, idMember("entity", c.entity));
    add(o, idMember("entity2", c.entity2));
    add(o, idMember("entity3", c.entity3));
  });
  // Distances and angles have no id of their own; each is tied to a dimension, which the reader
  // claims for it.
  addList(m, "distances", s.distances, indent, [](const doc::SketchDistance& d, std::vector<std::string>& o) {
    add(o, idMember("dimension", d.dimension));
    add(o, idMember("a", d.a));
    add(o, idMember("b", d.b));
  });
  // For the sweep of an arc `b` is kNoId, and the reader takes a missing "b" as exactly that.
  addList(m, "angles", s.angles, indent, [](const doc::SketchAngle& a, std::vector<std::string>& o) {
    add(o, idMember("dimension", a.dimension));
    add(o, idMember("a", a.a));
    add(o, idMember("b", a.b));
  });
  return m;
}

// --- Reading ---

namespace {

// Reads the optional array `name` of `feature`, each element an object described by `words`, and
// hands each to `read`; false at the first refusal.
template <class F>
bool eachItem(Reader& r, const JsonValue& feature, const char* name, const char* words, F&& read) {
  // A missing array is not an error and yields no items. `words` names the expected object for
  // wantObject. Items already handed to `read` stay in the sketch when a later one is refused.
  const JsonValue* list = nullptr;
  if (!r.optArray(feature, name, list)) return false;
  if (list == nullptr) return true;
  for (const JsonValue& item : list->items) {
    if (!r.wantObject(item, words) || !read(item)) return false;
  }
  return true;
}

// Empties a table in time proportional to what it held: clear() walks every bucket, and the
// buckets a large sketch left behind would otherwise be walked again for each sketch after it.
template <class Map>
void emptyTable(Map& table) {
  // With 100 entries the limit is 464 buckets: a table of 10,000 is replaced by a fresh one, a
  // table of 200 is cleared and reused. The constant 64 keeps small tables from being rebuilt for
  // each sketch.
  if (table.bucket_count() > 4 * table.size() + 64) {
    table = Map();
  } else {
    table.clear();
  }
}

}  // namespace

// Reads the host, then the lists, then the frame. Geometry comes before constraints, distances and
// angles, because those look up their entities in the two tables built along the way. On false the
// sketch may be partly filled and should not be used.
bool Reader::readSketch(const JsonValue& feature, doc::Sketch& s) {
  // Both tables belong to the Reader and outlive one sketch. Without this reset an item could name
  // geometry of the sketch read before it.
  emptyTable(sketchLocals);
  emptyTable(sketchLocalIndex);
  auto enter = [this](Id id, std::size_t index) { sketchLocalIndex[id] = index; };

  // Host.
  const JsonValue* face = feature.member("face");
  const JsonValue* plane = feature.member("plane");
  // True when both are missing and when both are present, so one test refuses both cases.
  if ((face == nullptr) == (plane == nullptr)) {
    fail("a sketch sits on a plane or on a face \xE2\x80\x94 exactly one", feature.offset);
    return false;
  }
  if (face != nullptr) {
    doc::Ref ref;
    // Passing false for `crossParts` keeps the host face in the part being read.
    if (!readRef(*face, ref, false)) return false;
    // readRef accepts other anchors and selectors, so the narrower rule for a host has to be
    // applied here.
    if (ref.anchorKind != doc::AnchorKind::feature || ref.selector != doc::Selector::faceIndex) {
      fail("a sketch's host is a face reference", face->offset);
      return false;
    }
    if (!passesBodyTest(ref.anchor)) {
      fail("a sketch's host face must belong to a body", face->offset);
      return false;
    }
    // The kind of the maker is tested when featureRead returns one; a null result is let through.
    // BevelPayload stands for both the fillet and the chamfer in the message.
    if (const doc::Feature* maker = featureRead(ref.face.maker); maker != nullptr) {
      const doc::Payload& p = maker->payload;
      if (!std::holds_alternative<doc::ExtrudePayload>(p) && !std::holds_alternative<doc::RevolvePayload>(p) &&
          !std::holds_alternative<doc::BevelPayload>(p) && !std::holds_alternative<doc::ImportPayload>(p) &&
          !std::holds_alternative<doc::SweepPayload>(p)) {
        fail("a face identity's maker must be an extrude, a revolve, a sweep, a fillet, a chamfer or an import",
             face->offset);
        return false;
      }
    }
    // Clearing the plane keeps the two hosts exclusive in memory too. The move has to follow the
    // tests above, which still use `ref`.
    s.plane = kNoId;
    s.face = std::move(ref);
  } else {
    if (!wantInteger(feature, "plane", s.plane)) return false;
    if (!planeLegalFor(s.plane, currentPart)) {
      fail("a sketch must sit on a datum plane of its own part, earlier in the timeline", plane->offset);
      return false;
    }
  }

  if (!eachItem(*this, feature, "points", "a point", [&](const JsonValue& o) {
        doc::SketchPoint p;
        if (!entityId(o, Slot::sketchPoint, p.id) || !wantNumber(o, "u", p.u) || !wantNumber(o, "v", p.v) ||
            !optBool(o, "construction", p.construction) || !optBool(o, "datum", p.datum)) {
          return false;
        }
        // Must run before the push: the size at this moment is the index the point is about to
        // take. The other geometry lists do the same.
        enter(p.id, s.points.size());
        s.points.push_back(p);
        return true;
      })) {
    return false;
  }
  if (!eachItem(*this, feature, "lines", "a line", [&](const JsonValue& o) {
        doc::SketchLine l;
        // The chain stops at the first refusal. Endpoints must be points of this sketch, which is
        // why the points list is read earlier.
        if (!entityId(o, Slot::sketchLine, l.id) || !localId(o, "a", Slot::sketchPoint, "a line's endpoint", l.a) ||
            !localId(o, "b", Slot::sketchPoint, "a line's endpoint", l.b) ||
            !optBool(o, "construction", l.construction) || !optBool(o, "datum", l.datum)) {
          return false;
        }
        enter(l.id, s.lines.size());
        s.lines.push_back(l);
        return true;
      })) {
    return false;
  }
  if (!eachItem(*this, feature, "arcs", "an arc", [&](const JsonValue& o) {
        doc::SketchArc a;
        if (!entityId(o, Slot::sketchArc, a.id) ||
            !localId(o, "centre", Slot::sketchPoint, "an arc's centre", a.centre) ||
            !localId(o, "start", Slot::sketchPoint, "an arc's start", a.start) ||
            !localId(o, "end", Slot::sketchPoint, "an arc's end", a.end) ||
            !optBool(o, "construction", a.construction)) {
          return false;
        }
        enter(a.id, s.arcs.size());
        s.arcs.push_back(a);
        return true;
      })) {
    return false;
  }
  if (!eachItem(*this, feature, "circles", "a circle", [&](const JsonValue& o) {
        doc::SketchCircle c;
        if (!entityId(o, Slot::sketchCircle, c.id) ||
            !localId(o, "centre", Slot::sketchPoint, "a circle's centre", c.centre) ||
            !optDimension(o, "radius", "a circle's radius", c.radius) || !wantNumber(o, "radiusMm", c.radiusMm) ||
            !optBool(o, "construction", c.construction)) {
          return false;
        }
        enter(c.id, s.circles.size());
        s.circles.push_back(c);
        return true;
      })) {
    return false;
  }
  if (!eachItem(*this, feature, "cubics", "a cubic", [&](const JsonValue& o) {
        doc::SketchCubic c;
        // All four members name points, the control points included; a cubic holds no coordinates
        // itself.
        if (!entityId(o, Slot::sketchCubic, c.id) || !localId(o, "p0", Slot::sketchPoint, "a cubic's start", c.p0) ||
            !localId(o, "c0", Slot::sketchPoint, "a cubic's first control point", c.c0) ||
            !localId(o, "c1", Slot::sketchPoint, "a cubic's second control point", c.c1) ||
            !localId(o, "p1", Slot::sketchPoint, "a cubic's end", c.p1) ||
            !optBool(o, "construction", c.construction)) {
          return false;
        }
        enter(c.id, s.cubics.size());
        s.cubics.push_back(c);
        return true;
      })) {
    return false;
  }
  if (!eachItem(*this, feature, "texts", "a text", [&](const JsonValue& o) {
        doc::SketchText t;
        if (!entityId(o, Slot::sketchText, t.id) ||
            !localId(o, "anchor", Slot::sketchPoint, "a text's anchor", t.anchor) || !wantString(o, "text", t.text)) {
          return false;
        }
        // wantString accepts an empty string, so the rule of at least one character needs its own
        // test.
        if (t.text.empty()) {
          fail("a text needs at least one character", offsetOf(o, "text"));
          return false;
        }
        const JsonValue* font = o.member("font");
        if (font == nullptr) {
          fail("a text names its font", o.offset);
          return false;
        }
        std::string source;
        // The source is settled before the font id is read, so a foreign source is reported as
        // such and not as a bad id.
        if (!wantObject(*font, "a text's font") || !wantString(*font, "source", source)) return false;
        if (source != "bundled") {
          fail("a text's font source is 'bundled'", offsetOf(*font, "source"));
          return false;
        }
        std::string align;
        if (!wantString(*font, "id", t.font) || !optBool(o, "bold", t.bold) || !dimensionClaim(o, "height", t.height) ||
            !dimensionClaim(o, "angle", t.angle) || !wantString(o, "align", align)) {
          return false;
        }
        if (!alignFromWord(align, t.align)) {
          fail("'" + align + "' is not a text alignment", offsetOf(o, "align"));
          return false;
        }
        const JsonValue* glyphs = nullptr;
        if (!optArray(o, "glyphs", glyphs)) return false;
        if (glyphs != nullptr) {
          t.glyphs.reserve(glyphs->items.size());
          for (const JsonValue& g : glyphs->items) {
            // The negated comparison refuses NaN along with values below 1. The upper limit and
            // the floor test leave whole numbers that the cast below keeps exactly.
            if (g.kind != JsonKind::number || !(g.number >= 1) || g.number > static_cast<double>(kMaxWholeNumber) ||
                g.number != std::floor(g.number)) {
              fail("a glyph id is a positive integer", g.offset);
              return false;
            }
            const Id glyph = static_cast<Id>(g.number);
            // Glyph ids are declared under a slot of their own and get no position through
            // `enter`, as they are stored inside their text.
            if (!declare(glyph, Slot::glyph, g.offset)) return false;
            t.glyphs.push_back(glyph);
          }
        }
        if (!optBool(o, "construction", t.construction)) return false;
        // Needs t.id and the old list size, so it comes before the move and the push.
        enter(t.id, s.texts.size());
        s.texts.push_back(std::move(t));
        return true;
      })) {
    return false;
  }
  if (!eachItem(*this, feature, "constraints", "a constraint", [&](const JsonValue& o) {
        doc::SketchConstraint c;
        std::string kind;
        if (!entityId(o, Slot::constraint, c.id) || !wantString(o, "kind", kind)) return false;
        const auto k = doc::constraintKindFromWord(kind);
        if (!k) {
          fail("'" + kind + "' is not a constraint kind", offsetOf(o, "kind"));
          return false;
        }
        c.kind = *k;
        // The first entity is required and the others default to 0. How many a kind takes is
        // judged in readConstraintEntities, which needs c.kind set and the geometry lists
        // complete.
        if (!wantInteger(o, "entity", c.entity) || !optInteger(o, "entity2", c.entity2, 0) ||
            !optInteger(o, "entity3", c.entity3, 0) || !readConstraintEntities(o, s, c)) {
          return false;
        }
        s.constraints.push_back(c);
        return true;
      })) {
    return false;
  }
  if (!eachItem(*this, feature, "distances", "a distance", [&](const JsonValue& o) {
        doc::SketchDistance d;
        // The dimension is claimed before the ends are read. The first end is a point and the
        // second a point or a line, so a distance from a line to a point must be stored with the
        // point first.
        if (!wantInteger(o, "dimension", d.dimension) ||
            !claimDimension(d.dimension, "a distance", offsetOf(o, "dimension")) ||
            !localId(o, "a", Slot::sketchPoint, "a distance's first end", d.a) ||
            !localAnyOf(o, "b", {Slot::sketchPoint, Slot::sketchLine}, "a distance's second end", d.b)) {
          return false;
        }
        s.distances.push_back(d);
        return true;
      })) {
    return false;
  }
  if (!eachItem(*this, feature, "angles", "an angle", [&](const JsonValue& o) {
        doc::SketchAngle a;
        if (!wantInteger(o, "dimension", a.dimension) ||
            !claimDimension(a.dimension, "an angle", offsetOf(o, "dimension")) ||
            !localAnyOf(o, "a", {Slot::sketchLine, Slot::sketchArc}, "an angle's first entity", a.a) ||
            !optInteger(o, "b", a.b, 0)) {
          return false;
        }
        // "b" is optional, so the lookup runs only when an id was given.
        if (a.b != kNoId && !localId(o, "b", Slot::sketchLine, "an angle's second line", a.b)) return false;
        // localAnyOf has let through a line or an arc, so "not an arc" means a line. Two forms
        // remain legal: an arc alone, which is a sweep, and a line with a second line.
        const bool arc = sketchLocals[a.a] == Slot::sketchArc;
        if (arc && a.b != kNoId) {
          fail("an angle between two lines cannot start at an arc", offsetOf(o, "a"));
          return false;
        }
        if (!arc && a.b == kNoId) {
          fail("a sweep dimension names an arc", offsetOf(o, "a"));
          return false;
        }
        s.angles.push_back(a);
        return true;
      })) {
    return false;
  }

  // The frame last: it names datum items of the lists above.
  if (!frameId(feature, "origin", Slot::sketchPoint, s.origin) ||
      !frameId(feature, "xAxis", Slot::sketchLine, s.xAxis) || !frameId(feature, "yAxis", Slot::sketchLine, s.yAxis)) {
    return false;
  }
  // An id goes through sketchLocalIndex to its place in the list of its kind: the origin indexes
  // points, the axes index lines. frameId has to come first, since operator[] would quietly add an
  // entry for an unknown id.
  if (!s.points[sketchLocalIndex[s.origin]].datum) {
    fail("a sketch's origin must be datum geometry", offsetOf(feature, "origin"));
    return false;
  }
  if (!s.lines[sketchLocalIndex[s.xAxis]].datum || !s.lines[sketchLocalIndex[s.yAxis]].datum) {
    fail("a sketch's axes must be datum geometry", offsetOf(feature, "xAxis"));
    return false;
  }
  return true;
}

// Works in three stages: the number of entities for the kind, then their presence in this sketch,
// then the rules of the kind. Later stages rely on earlier ones, so a new kind needs a place in
// the count test as well as in the switch.
bool Reader::readConstraintEntities(const JsonValue& item, const doc::Sketch& s, const doc::SketchConstraint& c) {
  const std::string word = constraintKindName(c.kind);
  // Returns false so that a caller can refuse and leave in one statement. A null `member` puts the
  // error on the whole constraint, used when no single entity is to blame.
  auto refuse = [&](std::string message, const char* member) {
    fail(std::move(message), member != nullptr ? offsetOf(item, member) : item.offset);
    return false;
  };

  // Counts.
  if (c.kind == ConstraintKind::symmetric) {
    if (c.entity2 == kNoId || c.entity3 == kNoId) return refuse("a symmetric constraint takes three entities", nullptr);
  } else if (c.entity3 != kNoId) {
    return refuse("a " + word + " constraint takes no third entity", "entity3");
  } else if (c.kind == ConstraintKind::horizontal || c.kind == ConstraintKind::vertical ||
             c.kind == ConstraintKind::fixed) {
    if (c.entity2 != kNoId) return refuse("a " + word + " constraint takes one entity", "entity2");
  } else if (c.entity2 == kNoId) {
    return refuse("a " + word + " constraint takes two entities", nullptr);
  }

  // Geometry of this sketch.
  Slot slots[3] = {};
  const Id ids[3] = {c.entity, c.entity2, c.entity3};
  const char* members[3] = {"entity", "entity2", "entity3"};
  for (int i = 0; i < 3; ++i) {
    // The first entity is looked up even when it is 0, so a constraint without a real entity is
    // refused. For the other two, 0 means absent, which the count test has already approved.
    if (i > 0 && ids[i] == kNoId) continue;
    const auto it = sketchLocals.find(ids[i]);
    // Constraints share the table with geometry, so being found is not enough: a constraint must
    // not name another one.
    if (it == sketchLocals.end() || it->second == Slot::constraint) {
      return refuse("a constraint names " + std::to_string(ids[i]) + ", which is not geometry in this sketch",
                    members[i]);
    }
    slots[i] = it->second;
  }

  // These helpers trust the caller to have checked the slot. Used on a circle's id, `point` would
  // take the circle's position and return an unrelated point or read past the list.
  auto point = [&](Id id) -> const doc::SketchPoint& { return s.points[sketchLocalIndex[id]]; };
  auto line = [&](Id id) -> const doc::SketchLine& { return s.lines[sketchLocalIndex[id]]; };
  auto endOf = [&](Id p, Id l) { return line(l).a == p || line(l).b == p; };

  switch (c.kind) {
    case ConstraintKind::fixed:
      if (slots[0] != Slot::sketchPoint && slots[0] != Slot::sketchCircle) {
        return refuse("a fixed constraint wants a point or a circle", "entity");
      }
      // The slot test on the left has to come first, because a circle is also allowed here and has
      // no entry in points.
      if (slots[0] == Slot::sketchPoint && point(c.entity).datum) {
        return refuse("datum geometry is already fixed", "entity");
      }
      return true;
    case ConstraintKind::horizontal:
    case ConstraintKind::vertical:
      if (slots[0] != Slot::sketchLine) return refuse("a " + word + " constraint wants a line", "entity");
      return true;
    case ConstraintKind::coincident:
      // Order counts: the point is the first entity. Cubics and texts are not accepted as the
      // second.
      if (slots[0] != Slot::sketchPoint ||
          (slots[1] != Slot::sketchPoint && slots[1] != Slot::sketchLine && slots[1] != Slot::sketchArc &&
           slots[1] != Slot::sketchCircle)) {
        return refuse("a coincident constraint wants a point and a point, a line, or a circle/arc", nullptr);
      }
      return true;
    case ConstraintKind::tangent:
    case ConstraintKind::equal:
      if (!isCurve(slots[0]) || !isCurve(slots[1])) return refuse("a " + word + " constraint wants two curves", nullptr);
      return true;
    case ConstraintKind::parallel:
    case ConstraintKind::perpendicular:
    case ConstraintKind::collinear:
      if (slots[0] != Slot::sketchLine || slots[1] != Slot::sketchLine) {
        return refuse("a " + word + " constraint wants two lines", nullptr);
      }
      // Compares ids, so two separate lines that happen to overlap still pass.
      if (c.entity == c.entity2) return refuse("a " + word + " constraint wants two different lines", nullptr);
      return true;
    case ConstraintKind::midpoint:
      if (slots[0] != Slot::sketchPoint || slots[1] != Slot::sketchLine) {
        return refuse("a midpoint constraint wants a point and a line, in that order", nullptr);
      }
      if (line(c.entity2).datum) return refuse("a midpoint constraint wants a drawn line, not a datum axis", "entity2");
      if (endOf(c.entity, c.entity2)) return refuse("a line's own endpoint cannot be its midpoint", "entity");
      return true;
    case ConstraintKind::symmetric:
      if (slots[0] != Slot::sketchPoint || slots[1] != Slot::sketchPoint || slots[2] != Slot::sketchLine) {
        return refuse("a symmetric constraint wants two points and a line, in that order", nullptr);
      }
      if (c.entity == c.entity2) return refuse("a symmetric constraint wants two different points", nullptr);
      // Both points are tested against the line. For a mirror line from 3 to 4, the pair 3 and 9
      // is refused because 3 lies on the line and would be its own mirror image.
      if (endOf(c.entity, c.entity3) || endOf(c.entity2, c.entity3)) {
        return refuse("a line's own endpoint cannot be symmetric about it", "entity3");
      }
      return true;
  }
  return true;
}

}  // namespace dulko::serial
