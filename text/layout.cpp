/*
 * Turns a text spec into closed outline profiles, one entry per decoded code point. A request is
 * first looked up in a small per-thread cache; on a miss the font is opened, the UTF-8 decoded,
 * and each line is measured with a pen in font units before its glyphs are placed, because centre
 * and right alignment need the finished width. Each glyph's contours are built, snapped and
 * untangled in font units, then scaled, rotated and smoothed in sketch coordinates, and finally
 * sorted into outer loops and holes. Only successful layouts enter the cache.
 */
#include "text/layout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/constants.h"
#include "core/length_range.h"
#include "text/fonts.h"
#include "text/stb_font.h"
#include "text/untangle.h"

namespace dulko::text {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
// Lookup is a linear scan and each entry holds a full copy of its glyphs, so this bounds both time
// and memory per thread.
constexpr std::size_t kCacheSize = 16;
// Joints turning by less than 5 degrees are smoothed into tangency.
constexpr double kSmoothCosine = 0.9961946980917455;

using Pt = detail::Point2;
using RawSegment = detail::ContourPiece;  // in font units, before placing

Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt operator*(double s, Pt a) { return {s * a.x, s * a.y}; }
double dot(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }
double length(Pt a) { return std::sqrt(dot(a, a)); }
Pt mid(Pt a, Pt b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Scales a font-unit point, shifts it within the unrotated text, turns it about the anchor and
// then moves it there. dx and dy are therefore already in sketch units. With scale 0.01, dx 5 and
// a quarter turn (cos 0, sin 1), the point (700, 0) becomes (12, 0) and lands at (x, y + 12).
struct Transform {
  double scale = 1;
  double dx = 0;
  double dy = 0;
  double cos = 1;
  double sin = 0;
  double x = 0;
  double y = 0;

  Pt apply(Pt p) const {
    const double X = p.x * scale + dx;
    const double Y = p.y * scale + dy;
    return {X * cos - Y * sin + x, X * sin + Y * cos + y};
  }
};

// One contour in sketch coordinates. The polygon is a flat x, y, x, y list sampled from the
// segments for area and containment tests only; area is signed, positive when counter-clockwise.
struct Placed {
  std::vector<geom::PathSegment> segments;
  std::vector<double> polygon;
  double area = 0;
};

// Owns copies of the text and font key, since the views in a TextSpec need not outlive the call
// that filled the entry.
struct CachedLayout {
  std::string text;
  std::string font;
  bool bold = false;
  double height = 0;
  double angle = 0;
  double x = 0;
  double y = 0;
  TextAlign align = TextAlign::Left;
  std::vector<PlacedGlyph> glyphs;
};

// Ordered from least recently used at the front to most recently used at the back. Being per
// thread, it needs no lock.
thread_local std::vector<CachedLayout> layoutCache;

Pt startOf(geom::PathSegment const& s) { return {s.start[0], s.start[1]}; }
Pt endOf(geom::PathSegment const& s) { return {s.end[0], s.end[1]}; }
Pt c1Of(geom::PathSegment const& s) { return {s.control1[0], s.control1[1]}; }
Pt c2Of(geom::PathSegment const& s) { return {s.control2[0], s.control2[1]}; }
void set(double (&dst)[2], Pt p) {
  dst[0] = p.x;
  dst[1] = p.y;
}

bool isCubic(geom::PathSegment const& s) { return s.kind == geom::PathSegmentKind::cubic; }

Pt bezier(Pt p0, Pt p1, Pt p2, Pt p3, double t) {
  const double u = 1 - t;
  const double b0 = u * u * u;
  const double b1 = 3 * u * u * t;
  const double b2 = 3 * u * t * t;
  const double b3 = t * t * t;
  return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
}

// Contours of a glyph outline; every contour is closed with a line when the font left it open.
std::vector<std::vector<RawSegment>> contoursOf(std::vector<stb::Vertex> const& steps) {
  std::vector<std::vector<RawSegment>> contours;
  std::vector<RawSegment> current;
  Pt start;
  Pt point;
  // Runs at each move and once after the last step, so the final contour is not lost. The exact
  // comparison is sound because the coordinates come from integers.
  auto endContour = [&] {
    if (current.empty()) return;
    if (point.x != start.x || point.y != start.y) current.push_back(RawSegment{0, point, {}, {}, start});
    contours.push_back(std::move(current));
    current.clear();
  };
  for (stb::Vertex const& v : steps) {
    const Pt to{static_cast<double>(v.x), static_cast<double>(v.y)};
    switch (v.kind) {
      case 0:
        endContour();
        start = to;
        break;
      case 1:
        current.push_back(RawSegment{0, point, {}, {}, to});
        break;
      case 2: {
        const Pt c{static_cast<double>(v.cx), static_cast<double>(v.cy)};
        // Raises the quadratic to an equal cubic: each control point lies two thirds of the way
        // from an end to c. For x values 0, 3, 6 the cubic's controls are at 2 and 4.
        current.push_back(RawSegment{1, point, point + (2.0 / 3.0) * (c - point), to + (2.0 / 3.0) * (c - to), to});
        break;
      }
      case 3:
        current.push_back(RawSegment{1, point, {static_cast<double>(v.cx), static_cast<double>(v.cy)},
                                     {static_cast<double>(v.cx1), static_cast<double>(v.cy1)}, to});
        break;
      default:
        break;
    }
    point = to;
  }
  endContour();
  return contours;
}

// Maps one closed contour to sketch coordinates, drops vanishing pieces, closes the chain exactly,
// smooths near-tangent joints and samples the result. The order matters: the polygon and area must
// describe the final segments.
Placed place(std::vector<RawSegment> const& pieces, Transform const& transform) {
  constexpr double kTiny = 1e-6;
  Placed out;
  for (RawSegment const& piece : pieces) {
    geom::PathSegment s;
    s.kind = piece.kind == 1 ? geom::PathSegmentKind::cubic : geom::PathSegmentKind::line;
    s.ccw = true;
    s.entity = 0;
    const Pt a = transform.apply(piece.start);
    const Pt b = transform.apply(piece.end);
    set(s.start, a);
    set(s.end, b);
    bool degenerate = length(b - a) <= kTiny;
    if (piece.kind == 1) {
      const Pt c1 = transform.apply(piece.control1);
      const Pt c2 = transform.apply(piece.control2);
      set(s.control1, c1);
      set(s.control2, c2);
      // A cubic whose ends coincide can still be a real loop, so it is dropped only when its
      // control points sit on the start as well.
      degenerate = degenerate && length(c1 - a) <= kTiny && length(c2 - a) <= kTiny;
    }
    if (!degenerate) out.segments.push_back(s);
  }

  auto& segs = out.segments;
  const std::size_t n = segs.size();
  // Takes each start from the end of the segment before it, wrapping round at the first. This
  // closes the small gaps left by dropped pieces and makes neighbouring ends bitwise equal.
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t before = j == 0 ? n - 1 : j - 1;
    set(segs[j].start, endOf(segs[before]));
  }

  // A lone closed cubic is cut at its middle by de Casteljau's midpoints, because classify ignores
  // contours with fewer than two segments. The shape is unchanged.
  if (n == 1 && isCubic(segs[0])) {
    const Pt p0 = startOf(segs[0]);
    const Pt p1 = c1Of(segs[0]);
    const Pt p2 = c2Of(segs[0]);
    const Pt p3 = endOf(segs[0]);
    const Pt m01 = mid(p0, p1);
    const Pt m12 = mid(p1, p2);
    const Pt m23 = mid(p2, p3);
    const Pt m012 = mid(m01, m12);
    const Pt m123 = mid(m12, m23);
    const Pt m = mid(m012, m123);
    geom::PathSegment first = segs[0];
    geom::PathSegment second = segs[0];
    set(first.control1, m01);
    set(first.control2, m012);
    set(first.end, m);
    set(second.start, m);
    set(second.control1, m123);
    set(second.control2, m23);
    segs = {first, second};
  } else if (n >= 2) {
    for (std::size_t j = 0; j < n; ++j) {
      geom::PathSegment& a = segs[j];
      geom::PathSegment& b = segs[(j + 1) % n];
      if (!isCubic(a) && !isCubic(b)) continue;
      // h is the direction arriving at the joint and o the one leaving it: the control handle for
      // a cubic, the whole segment for a line.
      const Pt h = isCubic(a) ? endOf(a) - c2Of(a) : endOf(a) - startOf(a);
      const Pt o = isCubic(b) ? c1Of(b) - startOf(b) : endOf(b) - startOf(b);
      const double lh = length(h);
      const double lo = length(o);
      // A zero-length handle has no direction to align, so the joint stays as it is.
      if (!(lh > 0) || !(lo > 0)) continue;
      const double cosine = dot(h, o) / (lh * lo);
      // Real corners and joints that are already tangent are both skipped. A 3 degree turn has
      // cosine 0.9986 and is smoothed; a 10 degree turn has 0.9848 and stays a corner.
      if (!(cosine > kSmoothCosine && cosine < 1)) continue;
      // Between two cubics both handles swing onto the bisector of their unit directions. Beside a
      // line only the cubic's handle moves, because turning the line would shift its ends. Handle
      // lengths are kept in each case, and so are the joints.
      if (isCubic(a) && isCubic(b)) {
        const Pt sum = (1 / lh) * h + (1 / lo) * o;
        const double ls = length(sum);
        if (!(ls > 0)) continue;
        const Pt d = (1 / ls) * sum;
        set(a.control2, endOf(a) - lh * d);
        set(b.control1, startOf(b) + lo * d);
      } else if (isCubic(a)) {
        set(a.control2, endOf(a) - (lh / lo) * o);
      } else {
        set(b.control1, startOf(b) + (lo / lh) * h);
      }
    }
  }

  for (geom::PathSegment const& s : segs) {
    out.polygon.push_back(s.start[0]);
    out.polygon.push_back(s.start[1]);
    if (isCubic(s)) {
      // Samples at t = 1/8 to 7/8 only; the end point is added as the start of the next segment,
      // so no vertex is doubled.
      for (int k = 1; k <= 7; ++k) {
        const Pt p = bezier(startOf(s), c1Of(s), c2Of(s), endOf(s), k / 8.0);
        out.polygon.push_back(p.x);
        out.polygon.push_back(p.y);
      }
    }
  }
  const std::size_t m = out.polygon.size() / 2;
  double twice = 0;
  // Shoelace sum over the closed polygon; an empty one leaves the area at 0.
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t k = (i + 1) % m;
    twice += out.polygon[2 * i] * out.polygon[2 * k + 1] - out.polygon[2 * k] * out.polygon[2 * i + 1];
  }
  out.area = twice / 2;
  return out;
}

// Even-odd test with a ray towards +x.
bool contains(std::vector<double> const& polygon, Pt p) {
  const std::size_t n = polygon.size() / 2;
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = (i + 1) % n;
    const Pt a{polygon[2 * i], polygon[2 * i + 1]};
    const Pt b{polygon[2 * k], polygon[2 * k + 1]};
    // Only edges with exactly one end above p count. A vertex level with p is thus not counted
    // twice by edges passing through it, and horizontal edges are skipped, which keeps the
    // division below from dividing by zero.
    if ((a.y > p.y) == (b.y > p.y)) continue;
    const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x > p.x) inside = !inside;
  }
  return inside;
}

geom::Loop2d pathLoop(std::vector<geom::PathSegment> const& segments) {
  geom::Loop2d loop;
  loop.kind = geom::LoopKind::path;
  loop.segments = segments;
  return loop;
}

// Outer contours and holes. The fonts fill by the non-zero rule and some draw a letter as
// overlapping strokes (a crossbar over two stems), so nesting alone would turn an overlapping
// stroke into a "hole" that leaves its outline. Winding decides instead: contours turning like
// the glyph's largest contour are outlines; the others are holes of the smallest such outline
// that holds their probe point, and are left out when none does. For glyphs without overlaps
// this is the same as alternating by nesting depth. The loops keep the font's direction.
std::vector<geom::Profile2d> classify(std::vector<Placed>& placed) {
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // The indices from here on count candidates, not entries of placed; areaOf and the lookups
    // below translate between the two.
    if (placed[i].segments.size() >= 2 && std::fabs(placed[i].area) > 1e-9) candidates.push_back(i);
  }
  const std::size_t n = candidates.size();
  auto areaOf = [&](std::size_t c) { return placed[candidates[c]].area; };
  std::size_t largest = 0;
  for (std::size_t a = 1; a < n; ++a)
    if (std::fabs(areaOf(a)) > std::fabs(areaOf(largest))) largest = a;
  std::vector<bool> outline(n, false);
  for (std::size_t a = 0; a < n; ++a) outline[a] = (areaOf(a) > 0) == (areaOf(largest) > 0);

  std::vector<geom::Profile2d> profiles;
  // Maps a candidate to its profile, with -1 for holes. All outlines get their profile before any
  // hole is assigned, since a hole may come before its outline in the font's order.
  std::vector<std::ptrdiff_t> profileOf(n, -1);
  for (std::size_t a = 0; a < n; ++a) {
    if (!outline[a]) continue;
    profileOf[a] = static_cast<std::ptrdiff_t>(profiles.size());
    geom::Profile2d profile;
    profile.outer = pathLoop(placed[candidates[a]].segments);
    profiles.push_back(std::move(profile));
  }
  for (std::size_t a = 0; a < n; ++a) {
    if (outline[a]) continue;
    auto const& poly = placed[candidates[a]].polygon;
    // The midpoint of the first polygon edge. At least two points exist because candidates have
    // two or more segments.
    const Pt probe = mid({poly[0], poly[1]}, {poly[2], poly[3]});
    std::ptrdiff_t parent = -1;
    for (std::size_t b = 0; b < n; ++b) {
      if (!outline[b] || !contains(placed[candidates[b]].polygon, probe)) continue;
      // The smallest enclosing outline wins: a hole inside outlines of area 100 and 10 belongs to
      // the one of 10.
      if (parent < 0 || std::fabs(areaOf(b)) < std::fabs(areaOf(static_cast<std::size_t>(parent)))) {
        parent = static_cast<std::ptrdiff_t>(b);
      }
    }
    if (parent < 0) continue;
    profiles[static_cast<std::size_t>(profileOf[static_cast<std::size_t>(parent)])].holes.push_back(
        pathLoop(placed[candidates[a]].segments));
  }
  return profiles;
}

Result<std::vector<PlacedGlyph>, Error> layoutUncached(TextSpec const& spec) {
  stb::Font const* font = openBundled(spec.font, spec.bold);
  if (font == nullptr) {
    return makeError(ErrorCode::NotFound, "no bundled font called '" + std::string(spec.font) + "'");
  }
  // Written as a negation so that NaN is refused along with zero and negative heights.
  if (!(spec.height > 0)) return makeError(ErrorCode::SolverDegenerate, "a text needs a positive height");
  if (!sizeInRange(spec.height)) {
    return makeError(ErrorCode::InvalidArgument, sizeOutOfRange("a text's height", spec.height));
  }

  int ascent = 0;
  int descent = 0;
  int lineGap = 0;
  stb::verticalMetrics(*font, ascent, descent, lineGap);
  // The ascent stands in when the font has no H or its box gives no positive top.
  double capHeight = ascent;
  const int capGlyph = stb::glyphIndex(*font, 'H');
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  if (capGlyph != 0 && stb::glyphBox(*font, capGlyph, x0, y0, x1, y1) && y1 > 0) capHeight = y1;
  // Makes the capital H as tall as spec.height: height 7 with an H top of 700 units gives 0.01 per
  // unit.
  const double scale = spec.height / (capHeight > 0 ? capHeight : 1.0);
  // Descent is normally negative in font metrics, so subtracting it adds its depth: 800, -200 and
  // 90 give 1090 units.
  const double lineHeight = (ascent - descent + lineGap) * scale;

  const double radians = kPi * spec.angle / 180;
  const double sine = std::sin(radians);
  const double cosine = std::cos(radians);

  const std::vector<std::uint32_t> points = decodeUtf8(spec.text);
  std::vector<PlacedGlyph> glyphs;
  glyphs.reserve(points.size());

  struct Record {
    // Position in the decoded code points, not a byte offset into the text.
    std::uint64_t index;
    int glyph;
    double pen;
  };
  std::vector<Record> records;
  std::size_t i = 0;
  // The index i runs on across lines, and a break at the very end opens no further line: "A"
  // followed by a break yields two entries.
  for (std::uint64_t line = 0; i < points.size(); ++line) {
    records.clear();
    double pen = 0;
    int previous = -1;
    while (i < points.size() && points[i] != 0x0A) {
      // A tab is laid out as a single space, but keeps its own index.
      const std::uint32_t cp = points[i] == 0x09 ? 0x20u : points[i];
      const int glyph = stb::glyphIndex(*font, static_cast<int>(cp));
      // Kerning moves the pen before the glyph is recorded, so it shifts this glyph and everything
      // after it. The pair is reset at each line start.
      if (previous >= 0) pen += stb::kern(*font, previous, glyph);
      records.push_back(Record{i, glyph, pen});
      pen += stb::advance(*font, glyph);
      previous = glyph;
      ++i;
    }
    const double width = pen * scale;
    double offset = 0;
    if (spec.align == TextAlign::Centre) offset = -width / 2;
    if (spec.align == TextAlign::Right) offset = -width;
    for (Record const& r : records) {
      const Transform transform{scale, scale * r.pen + offset, -static_cast<double>(line) * lineHeight, cosine, sine,
                                spec.x, spec.y};
      std::vector<Placed> placed;
      // Snapping must come before untangling, which then sees clear crossings instead of near
      // contacts. Both work in font units, so they run before place applies the scale.
      std::vector<detail::Contour> contours = contoursOf(stb::shape(*font, r.glyph));
      detail::snapNearContacts(contours);
      contours = detail::untangle(contours);
      for (auto const& contour : contours) placed.push_back(place(contour, transform));
      glyphs.push_back(PlacedGlyph{r.index, classify(placed)});
    }
    if (i < points.size()) {  // the line ends in a line break
      // An entry without profiles keeps one result per code point, with i still the index of the
      // break.
      glyphs.push_back(PlacedGlyph{i, {}});
      ++i;
    }
  }
  return glyphs;
}

// Each field counts and numbers compare exactly, so the slightest change of height, angle or
// anchor is a new layout.
bool matches(CachedLayout const& entry, TextSpec const& spec) {
  return entry.text == spec.text && entry.font == spec.font && entry.bold == spec.bold &&
         entry.height == spec.height && entry.angle == spec.angle && entry.x == spec.x && entry.y == spec.y &&
         entry.align == spec.align;
}

}  // namespace

std::vector<std::uint32_t> decodeUtf8(std::string_view text) {
  std::vector<std::uint32_t> out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // With carriage returns gone, a CR LF pair acts as one line break.
      if (b != 0x0D) out.push_back(b);
      ++i;
      continue;
    }
    std::size_t follow = 0;
    std::uint32_t cp = 0;
    if ((b & 0xE0) == 0xC0) {
      follow = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      follow = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      follow = 3;
      cp = b & 0x07;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (n - i - 1 < follow) {
      // A sequence cut off by the end: nothing after its lead is decoded.
      out.push_back(kReplacement);
      break;
    }
    bool valid = true;
    for (std::size_t k = 1; k <= follow; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!valid) {
      out.push_back(kReplacement);
      // Only the lead is consumed, so the byte that broke the sequence is decoded on its own: C3
      // 41 gives U+FFFD and then A.
      ++i;
      continue;
    }
    if (cp != 0x0D) out.push_back(cp);
    i += follow + 1;
  }
  return out;
}

// Leaves the order of the cache alone, so asking does not affect which entry is evicted next.
bool layoutCached(TextSpec const& spec) {
  return std::any_of(layoutCache.begin(), layoutCache.end(), [&](CachedLayout const& e) { return matches(e, spec); });
}

Result<std::vector<PlacedGlyph>, Error> layout(TextSpec const& spec) {
  auto& cache = layoutCache;
  for (std::size_t i = 0; i < cache.size(); ++i) {
    if (!matches(cache[i], spec)) continue;
    // Moves the hit to the back and keeps the others in order: a hit on A in A, B, C leaves B, C,
    // A.
    if (i + 1 != cache.size()) std::rotate(cache.begin() + static_cast<std::ptrdiff_t>(i),
                                           cache.begin() + static_cast<std::ptrdiff_t>(i) + 1, cache.end());
    return cache.back().glyphs;
  }
  auto result = layoutUncached(spec);
  // Failures are returned without being stored, so a later call tries again.
  if (!result.ok()) return result;
  // The front entry is the one unused for longest, given the rotation on each hit.
  if (cache.size() >= kCacheSize) cache.erase(cache.begin());
  cache.push_back(CachedLayout{std::string(spec.text), std::string(spec.font), spec.bold, spec.height, spec.angle,
                               spec.x, spec.y, spec.align, *result});
  return result;
}

}  // namespace dulko::text
