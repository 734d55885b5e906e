// A stored solid that is inside out, on right-handed planes (its flag reversed, or its faces) or on
// the left-handed planes a mirror leaves, builds every feature as the outward solid does: a join,
// a combine, a fillet with a pad joined after it and a thread in its hole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include "capi/engine.h"
#include "core/sha256.h"
#include "geom/exchange.h"
#include "tests/geom/kernel_fixtures.h"
#include "tool_fixtures.h"

namespace dulko::harness::testing {
namespace {

double volumeOf(TopoDS_Shape const& shape) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  return props.Mass();
}

// A 10 mm cube on the origin with a hole of radius 3 through it along z.
TopoDS_Shape holedCube() {
  TopoDS_Shape const cube = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
  TopoDS_Shape const pin = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 3, 12).Shape();
  return TopExp_Explorer(BRepAlgoAPI_Cut(cube, pin).Shape(), TopAbs_SOLID).Current();
}

// The same solid built again, forward, from its faces each reversed.
TopoDS_Shape facesReversed(TopoDS_Shape const& solid) {
  BRep_Builder builder;
  TopoDS_Solid turned;
  builder.MakeSolid(turned);
  for (TopoDS_Iterator shells(solid); shells.More(); shells.Next()) {
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (TopoDS_Iterator faces(shells.Value()); faces.More(); faces.Next()) builder.Add(shell, faces.Value().Reversed());
    shell.Closed(Standard_True);
    builder.Add(turned, shell);
  }
  return turned;
}

// The cube mirrored onto itself about x = 5: every plane left-handed.
TopoDS_Shape mirroredCube() {
  gp_Trsf flip;
  flip.SetMirror(gp_Ax2(gp_Pnt(5, 0, 0), gp_Dir(1, 0, 0)));
  TopoDS_Shape const image = BRepBuilderAPI_Transform(holedCube(), flip, Standard_True).Shape();
  return TopExp_Explorer(image, TopAbs_SOLID).Current();
}

// A solid whose orientation flag carries its reversal, in a compound: how a solid read inside out
// used to be stored once repaired (a pasted copy of it kept that form).
TopoDS_Shape flaggedInCompound() {
  BRep_Builder builder;
  TopoDS_Compound kept;
  builder.MakeCompound(kept);
  builder.Add(kept, facesReversed(holedCube()).Reversed());
  return kept;
}

// The features run on the asset bound to $a; each leaves one body.
struct Features {
  const char* what;
  std::string script;
  bool thread;  // a thread on the asset's hole follows the script
};

const std::vector<Features>& runs() {
  static const std::vector<Features> table = {
      {"extrude join",
       "sketch on XY -> $s\n"
       "rect $s at (9, 0) width \"6\" height \"10\"\n"
       "extrude profile ($s, 0) distance \"10\" join $a -> $j\n"
       "!pump\n"
       "!assert feature $j == ok\n",
       false},
      {"combine join",
       "sketch on XY -> $s\n"
       "rect $s at (9, 0) width \"6\" height \"10\"\n"
       "extrude profile ($s, 0) distance \"10\" -> $c\n"
       "!pump\n"
       "combine join $a $c -> $j\n"
       "!pump\n"
       "!assert feature $j == ok\n",
       false},
      {"fillet, then a pad joined",
       "fillet edge ($a, 0) radius \"2\" -> $f\n"
       "!pump\n"
       "plane on XY offset \"0\" \"0\" \"10\" rotate \"0\" \"0\" \"0\" -> $pl\n"
       "sketch on $pl -> $s\n"
       "rect $s at (1, 1) width \"8\" height \"8\"\n"
       "extrude profile ($s, 0) distance \"5\" join $a -> $p\n"
       "!pump\n"
       "!assert feature $f == ok\n"
       "!assert feature $p == ok\n",
       false},
      {"thread in the hole", "", true},
  };
  return table;
}

// Imports the stored solid, runs the features and gives the volume of the one body they leave.
double built(TopoDS_Shape const& solid, Features const& run) {
  auto text = geom::writeBrep(geom::kernel_testing::wrap(solid));
  EXPECT_TRUE(text.ok());
  if (!text.ok()) return 0;
  std::string const digest = sha256Hex(text->data(), text->size());
  auto replay = makeReplay();
  EXPECT_EQ(dk_engine_put_asset(replay->engine, digest.c_str(), text->data(), text->size()), DK_STATUS_OK);
  bool ok = play(*replay, "import asset \"" + digest + "\" -> $a\n!pump\n!assert feature $a == ok\n" + run.script);
  EXPECT_TRUE(ok) << "line " << replay->errorLine << ": " << replay->error;
  if (!ok || dk_engine_body_count(replay->engine) != 1) return 0;
  std::uint64_t const body = dk_engine_body_at(replay->engine, 0);
  if (run.thread) {
    // The hole's wall is the one curved face.
    std::uint32_t count = 0;
    EXPECT_EQ(dk_engine_body_face_list(replay->engine, body, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr),
              DK_STATUS_OK);
    std::vector<std::int32_t> planar(count);
    dk_engine_body_face_list(replay->engine, body, &count, planar.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    std::size_t wall = 0;
    while (wall < planar.size() && planar[wall] != 0) ++wall;
    EXPECT_LT(wall, planar.size());
    ok = play(*replay, "thread face ($a, " + std::to_string(wall) +
                           ") pitch \"1\" length \"3\" offset \"0\" -> $t\n!pump\n!assert feature $t == ok\n");
    EXPECT_TRUE(ok) << "line " << replay->errorLine << ": " << replay->error;
  }
  geom::ShapePtr const shape = replay->engine->cache.bodyShape(body);
  return shape ? volumeOf(shape->shape) : 0;
}

TEST(InsideOutAssets, BuildAsTheOutwardSolid) {
  TopoDS_Shape const outward = holedCube();
  struct Asset {
    const char* what;
    TopoDS_Shape solid;
    bool insideOut;
  } const assets[] = {
      {"right-handed planes, the solid's flag reversed", holedCube().Reversed(), true},
      {"right-handed planes, every face reversed", facesReversed(holedCube()), true},
      {"left-handed planes, every face reversed", facesReversed(mirroredCube()), true},
      {"repaired by its flag in a compound", flaggedInCompound(), false},
  };
  for (Features const& run : runs()) {
    SCOPED_TRACE(run.what);
    double const want = built(outward, run);
    ASSERT_GT(want, 0.9 * volumeOf(outward));
    for (Asset const& asset : assets) {
      SCOPED_TRACE(asset.what);
      ASSERT_EQ(volumeOf(asset.solid) < 0, asset.insideOut);
      EXPECT_NEAR(built(asset.solid, run), want, 1e-6 * want);
    }
  }
}

}  // namespace
}  // namespace dulko::harness::testing
