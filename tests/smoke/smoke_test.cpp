// Links each third-party dependency once, so a broken install fails here first.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GProp_GProps.hxx>
#include <fstream>
#include <iterator>
#include <slvs.h>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

// A shape's Mass() here is its volume at unit density, so the box must give 1 * 2 * 3 = 6.
TEST(Smoke, KernelBuildsABox) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape(), props);
  EXPECT_NEAR(props.Mass(), 6.0, 1e-9);
}

TEST(Smoke, SolverLinks) {
  Slvs_hGroup group = 1;
  // One parameter and no constraints: with no equations to meet, the solve must end in the okay
  // state.
  Slvs_Param params[1] = {Slvs_MakeParam(1, group, 3.0)};
  Slvs_System sys = {};
  sys.param = params;
  sys.params = 1;
  Slvs_Solve(&sys, group);
  EXPECT_EQ(sys.result, SLVS_RESULT_OKAY);
}

TEST(Smoke, FontsParse) {
  std::ifstream in(DULKO_FONT_DIR "/Inter_400Regular.ttf", std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // stbtt_InitFont takes no length, so an empty buffer has to stop the test before it is read.
  ASSERT_FALSE(bytes.empty());
  stbtt_fontinfo info;
  ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
  // Index 0 is the missing glyph.
  EXPECT_NE(stbtt_FindGlyphIndex(&info, 'H'), 0);
}
