// Which loops each region gets as holes, held against the outlines the regions gave when every
// outline looked at every island on its own: a holed plate and nested islands, touching and
// coinciding loops among them.
#include <gtest/gtest.h>

#include <string>

#include "expr/symbol_table.h"
#include "sketch/regions.h"
#include "sketch_builder.h"

namespace dulko::sketch {
namespace {

std::string loopText(geom::Loop2d const& loop) {
  std::string out;
  auto list = [&out](char kind, auto const& ids) {
    out += kind;
    out += '[';
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
    out += ']';
  };
  if (loop.kind == geom::LoopKind::circle) {
    out = "C" + std::to_string(loop.entity);
  } else if (loop.kind == geom::LoopKind::polygon) {
    list('P', loop.edgeEntities);
  } else {
    std::vector<std::uint64_t> ids;
    for (auto const& s : loop.segments) ids.push_back(s.entity);
    list('S', ids);
  }
  return out;
}

// Every region in number order: its outer loop, then its holes in order.
std::string outlines(doc::Sketch const& s, expr::SymbolTable const& symbols) {
  std::string out;
  for (std::uint64_t i = 0; i < regionCount(s); ++i) {
    auto p = regionAt(s, symbols, i);
    if (!p) return "region " + std::to_string(i) + ": " + p.error->message;
    out += std::to_string(i) + ":" + loopText(p->outer);
    for (auto const& h : p->holes) out += " " + loopText(h);
    out += "\n";
    // Asked loop by loop, the outline is the same.
    auto count = regionLoopCount(s, symbols, i);
    EXPECT_TRUE(count.ok() && *count == 1 + p->holes.size()) << "region " << i;
    for (std::uint64_t k = 0; k <= p->holes.size() + 1; ++k) {
      auto one = regionLoop(s, symbols, i, k);
      if (k > p->holes.size()) {
        EXPECT_FALSE(one.ok()) << "region " << i;
        continue;
      }
      if (!one.ok()) {
        ADD_FAILURE() << "region " << i << " loop " << k;
        continue;
      }
      EXPECT_EQ(loopText(*one), loopText(k == 0 ? p->outer : p->holes[k - 1]));
      EXPECT_EQ(one->points, (k == 0 ? p->outer : p->holes[k - 1]).points);
    }
  }
  return out;
}

struct Drawing : testing::SketchBuilder {
  Drawing() : SketchBuilder(100) {}
};

TEST(RegionHoles, HoledPlate) {
  Drawing d;
  expr::SymbolTable symbols;
  d.rect(0, 0, 100, 80);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) d.circle(15 + 20 * i, 15 + 25 * j, 4);
  d.rect(84, 30, 96, 50);
  d.polygon({{84, 60}, {96, 60}, {90, 72}});
  // A slot of two lines and two arcs.
  const auto a = d.point(44, 3), b = d.point(56, 3), c = d.point(56, 9), e = d.point(44, 9);
  d.line(a, b);
  d.arc(d.point(56, 6), b, c);
  d.line(c, e);
  d.arc(d.point(44, 6), e, a);
  EXPECT_EQ(outlines(d.s, symbols),
            "0:P[104,105,106,107] P[136,139,138,137] P[143,145,144] S[150,155,153,152] C109 C111 C113 C115 C117 C119 "
            "C121 C123 C125 C127 C129 C131\n"
            "1:C109\n2:C111\n3:C113\n4:C115\n5:C117\n6:C119\n7:C121\n8:C123\n9:C125\n10:C127\n11:C129\n12:C131\n"
            "13:P[136,137,138,139]\n14:P[143,144,145]\n15:S[150,152,153,155]\n");
}

TEST(RegionHoles, NestedIslands) {
  Drawing d;
  expr::SymbolTable symbols;
  d.rect(0, 0, 200, 200);
  d.rect(10, 10, 190, 190);
  d.circle(60, 100, 40);
  d.rect(45, 85, 75, 115);
  d.circle(60, 100, 5);
  // A rectangle split in two by a line, an island in its left half.
  d.rect(120, 20, 180, 80);
  d.line(150, 20, 150, 80);
  d.circle(135, 50, 5);
  // Two circles on one another, a third inside both.
  d.circle(150, 150, 10);
  d.circle(150, 150, 10);
  d.circle(150, 150, 2);
  // A circle touching the inner square's side from inside, and islands outside everything.
  d.circle(100, 30, 20);
  d.circle(300, 100, 10);
  d.rect(280, 150, 320, 170);
  EXPECT_EQ(outlines(d.s, symbols),
            "0:P[104,105,106,107] P[112,115,114,113]\n"
            "1:P[112,113,114,115] P[132,135,134,134,133,132] C117 C142 C144 C148\n"
            "2:C117 P[122,125,124,123]\n"
            "3:P[122,123,124,125] C127\n"
            "4:C127\n"
            "5:P[132,133,134,138]\n"
            "6:P[132,138,134,135] C140\n"
            "7:C140\n"
            "8:C142 C146\n"
            "9:C144\n"
            "10:C146\n"
            "11:C148\n"
            "12:C150\n"
            "13:P[155,156,157,158]\n");
}

// The holes follow a radius that a dimension drives, without any change to the drawing itself.
TEST(RegionHoles, FollowDrivenRadius) {
  Drawing d;
  expr::SymbolTable symbols;
  auto radius = symbols.addDimension("5", expr::Unit::Length);
  ASSERT_TRUE(radius.ok());
  d.rect(0, 0, 100, 100);
  const auto big = d.circle(50, 50, 1, *radius);
  const auto small = d.circle(60, 50, 2);
  const std::string apart = outlines(d.s, symbols);
  EXPECT_EQ(apart, "0:P[104,105,106,107] C" + std::to_string(big) + " C" + std::to_string(small) + "\n1:C" +
                       std::to_string(big) + "\n2:C" + std::to_string(small) + "\n");
  ASSERT_TRUE(symbols.setDefinition(*radius, "20").ok());
  EXPECT_EQ(outlines(d.s, symbols), "0:P[104,105,106,107] C" + std::to_string(big) + "\n1:C" + std::to_string(big) +
                                        " C" + std::to_string(small) + "\n2:C" + std::to_string(small) + "\n");
  ASSERT_TRUE(symbols.setDefinition(*radius, "5").ok());
  EXPECT_EQ(outlines(d.s, symbols), apart);
}

}  // namespace
}  // namespace dulko::sketch
