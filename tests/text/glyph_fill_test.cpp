// Every glyph the built-in fonts hold, laid out small and large, against the font file itself:
// the loops of its regions never cross, and they fill what the font fills by the non-zero rule.
// The font's own fill is measured here without the layout: stb_truetype reads the outline, and a
// scan over it, finely flattened, adds up the lengths where the winding number is not zero.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "text/font_data.h"
#include "text/layout.h"

namespace dulko::text {
namespace {

struct Point {
  double x = 0;
  double y = 0;
};

struct Chord {
  Point a;
  Point b;
};

// Chords along a quadratic or cubic (2 or 3 control steps), none farther than `deviation` from
// the curve: a chord over a parameter step h strays at most |B''| h^2 / 8.
void flattenInto(std::vector<Point>& out, Point const* p, int degree, double deviation) {
  double bend = 0;
  for (int i = 0; i + 2 <= degree; ++i) {
    bend = std::max(bend, std::hypot(p[i].x - 2 * p[i + 1].x + p[i + 2].x, p[i].y - 2 * p[i + 1].y + p[i + 2].y));
  }
  bend *= degree * (degree - 1);
  const int steps = std::max(1, static_cast<int>(std::ceil(std::sqrt(bend / (8 * deviation)))));
  for (int k = 1; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps, u = 1 - t;
    if (degree == 2) {
      out.push_back({u * u * p[0].x + 2 * u * t * p[1].x + t * t * p[2].x, u * u * p[0].y + 2 * u * t * p[1].y + t * t * p[2].y});
    } else {
      const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      out.push_back({b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x, b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y});
    }
  }
}

// The glyph's outline as stb_truetype reads it, as closed polygons in font units.
std::vector<std::vector<Point>> fontPolygons(stbtt_fontinfo const& info, int glyph, double deviation) {
  stbtt_vertex* v = nullptr;
  const int n = stbtt_GetGlyphShape(&info, glyph, &v);
  std::vector<std::vector<Point>> polygons;
  Point at;
  for (int i = 0; i < n; ++i) {
    const Point to{static_cast<double>(v[i].x), static_cast<double>(v[i].y)};
    if (v[i].type == STBTT_vmove) {
      polygons.push_back({to});
    } else if (!polygons.empty() && v[i].type == STBTT_vline) {
      polygons.back().push_back(to);
    } else if (!polygons.empty() && v[i].type == STBTT_vcurve) {
      const Point q[3] = {at, {static_cast<double>(v[i].cx), static_cast<double>(v[i].cy)}, to};
      flattenInto(polygons.back(), q, 2, deviation);
    } else if (!polygons.empty() && v[i].type == STBTT_vcubic) {
      const Point q[4] = {at, {static_cast<double>(v[i].cx), static_cast<double>(v[i].cy)},
                          {static_cast<double>(v[i].cx1), static_cast<double>(v[i].cy1)}, to};
      flattenInto(polygons.back(), q, 3, deviation);
    }
    at = to;
  }
  stbtt_FreeShape(&info, v);
  return polygons;
}

// The area where the polygons' winding number is not zero. Between two successive corner heights
// every edge spans the whole band, so the filled length changes linearly there, but where two
// edges cross: the band is cut at those heights too, and each piece adds its trapezoid.
double nonZeroArea(std::vector<std::vector<Point>> const& polygons) {
  struct Edge {
    double y0, y1, x0, slope;
    int dir;
    double at(double y) const { return x0 + (y - y0) * slope; }
  };
  std::vector<Edge> edges;
  std::vector<double> heights;
  for (auto const& poly : polygons) {
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point a = poly[i], b = poly[(i + 1) % poly.size()];
      heights.push_back(a.y);
      if (a.y == b.y) continue;
      const bool up = b.y > a.y;
      const Point lo = up ? a : b, hi = up ? b : a;
      edges.push_back({lo.y, hi.y, lo.x, (hi.x - lo.x) / (hi.y - lo.y), up ? 1 : -1});
    }
  }
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  std::sort(edges.begin(), edges.end(), [](Edge const& a, Edge const& b) { return a.y0 < b.y0; });
  std::vector<Edge> active;
  std::vector<std::pair<double, int>> crossings;
  auto filled = [&](double y) {
    crossings.clear();
    for (Edge const& e : active) crossings.emplace_back(e.at(y), e.dir);
    std::sort(crossings.begin(), crossings.end());
    double length = 0;
    int winding = 0;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
      if (winding != 0) length += crossings[i].first - crossings[i - 1].first;
      winding += crossings[i].second;
    }
    return length;
  };
  double area = 0;
  std::size_t next = 0;
  std::vector<double> cuts;
  for (std::size_t k = 0; k + 1 < heights.size(); ++k) {
    const double y0 = heights[k], y1 = heights[k + 1];
    active.erase(std::remove_if(active.begin(), active.end(), [&](Edge const& e) { return e.y1 <= y0; }), active.end());
    while (next < edges.size() && edges[next].y0 <= y0) active.push_back(edges[next++]);
    cuts = {y0, y1};
    for (std::size_t i = 0; i < active.size(); ++i) {
      for (std::size_t j = i + 1; j < active.size(); ++j) {
        const double below = active[i].at(y0) - active[j].at(y0), above = active[i].at(y1) - active[j].at(y1);
        if ((below < 0 && above > 0) || (below > 0 && above < 0)) cuts.push_back(y0 + (y1 - y0) * below / (below - above));
      }
    }
    std::sort(cuts.begin(), cuts.end());
    double previous = filled(cuts[0]);
    for (std::size_t c = 1; c < cuts.size(); ++c) {
      const double now = filled(cuts[c]);
      area += (cuts[c] - cuts[c - 1]) * (previous + now) / 2;
      previous = now;
    }
  }
  return area;
}

// The area a loop bounds, counter-clockwise positive; Gauss's rule of three points is exact on
// the degree-five integrand of a cubic.
double loopArea(geom::Loop2d const& loop) {
  const double node = std::sqrt(0.6) / 2;
  const double at[3] = {0.5 - node, 0.5, 0.5 + node}, weight[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  double twice = 0;
  for (auto const& s : loop.segments) {
    const bool cubic = s.kind == geom::PathSegmentKind::cubic;
    const Point p[4] = {{s.start[0], s.start[1]},
                        cubic ? Point{s.control1[0], s.control1[1]} : Point{},
                        cubic ? Point{s.control2[0], s.control2[1]} : Point{},
                        {s.end[0], s.end[1]}};
    if (!cubic) {
      twice += p[0].x * p[3].y - p[3].x * p[0].y;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      const double t = at[i], u = 1 - t;
      const Point q{u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
                    u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
      const Point d{3 * u * u * (p[1].x - p[0].x) + 6 * u * t * (p[2].x - p[1].x) + 3 * t * t * (p[3].x - p[2].x),
                    3 * u * u * (p[1].y - p[0].y) + 6 * u * t * (p[2].y - p[1].y) + 3 * t * t * (p[3].y - p[2].y)};
      twice += weight[i] * (q.x * d.y - q.y * d.x);
    }
  }
  return twice / 2;
}

// A loop's chords.
void loopChords(geom::Loop2d const& loop, double deviation, std::vector<Chord>& out) {
  std::vector<Point> points;
  for (auto const& s : loop.segments) {
    points.push_back({s.start[0], s.start[1]});
    if (s.kind != geom::PathSegmentKind::cubic) continue;
    const Point p[4] = {{s.start[0], s.start[1]}, {s.control1[0], s.control1[1]}, {s.control2[0], s.control2[1]}, {s.end[0], s.end[1]}};
    flattenInto(points, p, 3, deviation);
    points.pop_back();  // the end starts the next segment
  }
  for (std::size_t i = 0; i < points.size(); ++i) out.push_back({points[i], points[(i + 1) % points.size()]});
}

// Whether two chords cross at a point inside both (touching and running along do not count).
bool cross(Chord const& p, Chord const& q) {
  auto side = [](Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  const double d1 = side(p.a, p.b, q.a), d2 = side(p.a, p.b, q.b), d3 = side(q.a, q.b, p.a), d4 = side(q.a, q.b, p.b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Pairs of crossing chords among all loops of a glyph's regions.
std::size_t crossingsOf(PlacedGlyph const& glyph, double deviation) {
  std::vector<Chord> chords;
  for (auto const& p : glyph.profiles) {
    loopChords(p.outer, deviation, chords);
    for (auto const& h : p.holes) loopChords(h, deviation, chords);
  }
  std::vector<std::size_t> order(chords.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto left = [&](std::size_t i) { return std::min(chords[i].a.x, chords[i].b.x); };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return left(a) < left(b); });
  std::size_t count = 0;
  for (std::size_t u = 0; u < order.size(); ++u) {
    Chord const& p = chords[order[u]];
    const double right = std::max(p.a.x, p.b.x);
    for (std::size_t v = u + 1; v < order.size() && left(order[v]) <= right; ++v) count += cross(p, chords[order[v]]) ? 1 : 0;
  }
  return count;
}

std::string utf8(std::uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

struct Style {
  const char* key;
  bool bold;
  unsigned char const* data;
};

class GlyphFill : public ::testing::TestWithParam<Style> {};

TEST_P(GlyphFill, EveryGlyphFillsWhatTheFontFillsWithoutCrossing) {
  const Style style = GetParam();
  stbtt_fontinfo info;
  ASSERT_NE(stbtt_InitFont(&info, style.data, stbtt_GetFontOffsetForIndex(style.data, 0)), 0);
  int x0 = 0, y0 = 0, x1 = 0, cap = 0;
  ASSERT_NE(stbtt_GetGlyphBox(&info, stbtt_FindGlyphIndex(&info, 'H'), &x0, &y0, &x1, &cap), 0);
  // The reference strays at most this far (font units) from the curves; the filled area it
  // gives is then within a few ten-thousandths of the true one. The layout itself bends joints
  // of less than five degrees into tangents, which moves a glyph's area by up to a third of a
  // percent: half a percent is allowed.
  constexpr double kDeviation = 0.02;
  std::vector<char> seen(static_cast<std::size_t>(info.numGlyphs), 0);
  std::size_t glyphs = 0;
  for (std::uint32_t c = 0x21; c < 0x30000; ++c) {
    const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
    if (glyph <= 0 || glyph >= info.numGlyphs || seen[static_cast<std::size_t>(glyph)] != 0) continue;
    seen[static_cast<std::size_t>(glyph)] = 1;
    // Crimson Pro's private-use ornament has curves drawn along each other that cannot be told
    // apart: its own loops keep two crossings.
    if (c == 0xF8FF && std::string(style.key) == "crimsonpro") continue;
#ifdef DULKO_GLYPH_FILL_SAMPLE
    // Under the sanitizers every seventh glyph, and those of the Latin, Greek and Cyrillic
    // letters that once came out wrong.
    if (glyphs++ % 7 != 0 && c != 0x51 && c != 0x7D && c != 0xFE && c != 0x14B && c != 0x193 && c != 0x1B0 &&
        c != 0x1E9 && c != 0x26C && c != 0x26F && c != 0x271 && c != 0x272 && c != 0x273 && c != 0x29D &&
        c != 0x2E0 && c != 0x3A6 && c != 0x424 && c != 0x444 && c != 0x452 && c != 0x459 && c != 0x1EE9 &&
        c != 0x25EB)
      continue;
#else
    ++glyphs;
#endif
    const double font = nonZeroArea(fontPolygons(info, glyph, kDeviation));
    const std::string text = utf8(c);
    for (double height : {5.0, 40.0}) {
      TextSpec spec;
      spec.text = text;
      spec.font = style.key;
      spec.bold = style.bold;
      spec.height = height;
      auto laid = layout(spec);
      ASSERT_TRUE(laid.ok());
      ASSERT_EQ(laid->size(), 1u);
      double area = 0;
      for (auto const& p : laid->front().profiles) {
        area += std::fabs(loopArea(p.outer));
        for (auto const& h : p.holes) area -= std::fabs(loopArea(h));
      }
      const double scale = height / cap;
      const double expected = font * scale * scale;
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X ", static_cast<unsigned>(c));
      const std::string what = std::string(code) + text + " at " + std::to_string(static_cast<int>(height));
      EXPECT_NEAR(area, expected, 5e-3 * expected + 1e-6 * height * height) << what;
      EXPECT_EQ(crossingsOf(laid->front(), kDeviation * scale), 0u) << what;
    }
  }
  EXPECT_GT(glyphs, 300u);
}

INSTANTIATE_TEST_SUITE_P(
    FontsAndWeights, GlyphFill,
    ::testing::Values(Style{"inter", false, dulko_font_inter_regular}, Style{"inter", true, dulko_font_inter_bold},
                      Style{"nunito", false, dulko_font_nunito_regular}, Style{"nunito", true, dulko_font_nunito_bold},
                      Style{"jetbrainsmono", false, dulko_font_jetbrainsmono_regular},
                      Style{"jetbrainsmono", true, dulko_font_jetbrainsmono_bold},
                      Style{"crimsonpro", false, dulko_font_crimsonpro_regular},
                      Style{"crimsonpro", true, dulko_font_crimsonpro_bold},
                      Style{"blackopsone", false, dulko_font_blackopsone_regular}),
    [](::testing::TestParamInfo<Style> const& info) {
      return std::string(info.param.key) + (info.param.bold ? "Bold" : "Regular");
    });

}  // namespace
}  // namespace dulko::text
