// STEP and BREP exchange: round trips, refusals of bad bytes, and the reading child process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <latch>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include "geom/boolean.h"
#include "geom/exchange.h"
#include "geom/isolate.h"
#include "geom/numbering.h"
#include "geom/occt_shape.h"
#include "kernel_fixtures.h"

namespace dulko::geom {
namespace {

#ifdef DULKO_TEST_READER
// Run by hand rather than by ctest, the tests still use the reader of their own build.
[[maybe_unused]] int const kReaderNamed = ::setenv("DULKO_READER", DULKO_TEST_READER, 0);
#endif

using kernel_testing::kPi;
using kernel_testing::wrap;
using kernel_testing::boxAt;


ShapePtr cylinderAt(double x, double r, double h) {
  return wrap(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, 0, 0), gp_Dir(0, 0, 1)), r, h).Shape());
}

double volume(ShapePtr const& s) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(s->shape, props);
  return props.Mass();
}

unsigned faces(ShapePtr const& s) { return *faceCount(s); }

// Two bodies exported once for the whole suite.
std::string const& twoBodyStep() {
  static std::string text = *exportStep({boxAt(0, 0, 0, 10, 20, 30), cylinderAt(50, 5, 10)});
  return text;
}

std::set<std::string> const& importMessages() {
  static std::set<std::string> m = {
      "that file is not readable as STEP", "that STEP file carries nothing this can build with",
      "that STEP file holds no solid — surfaces and curves alone cannot be imported", "the kernel could not read STEP",
      "those bytes are no STEP file: a STEP file begins with 'ISO-10303-21;' — pass the bytes of a .step or .stp "
      "file"};
  return m;
}

void expectImportRefusal(std::string const& bytes) {
  auto r = importStep(bytes);
  if (r.ok()) return;  // a mutation may leave a readable file
  EXPECT_EQ(r.error->position, -1);
  EXPECT_TRUE(importMessages().count(r.error->message)) << r.error->message;
  EXPECT_EQ(r.error->code, r.error->message == "the kernel could not read STEP" ? ErrorCode::Kernel
                                                                                  : ErrorCode::InvalidArgument);
}

TEST(Exchange, StepOfTwoBodiesReadsBackAsTwoSolids) {
  std::string const& text = twoBodyStep();
  EXPECT_EQ(text.rfind("ISO-10303-21;", 0), 0u);
  EXPECT_NE(text.find("END-ISO-10303-21;"), std::string::npos);
  auto r = importStep(text);
  ASSERT_TRUE(r.ok()) << r.error->message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_NEAR(volume((*r)[0]), 6000, 1e-6);
  EXPECT_NEAR(volume((*r)[1]), kPi * 25 * 10, 1e-3);
  EXPECT_EQ(faces((*r)[0]), 6u);
  EXPECT_EQ(faces((*r)[1]), 3u);
  for (auto const& s : *r) {
    EXPECT_TRUE(s->names.empty());
    EXPECT_TRUE(s->edges.empty());
    EXPECT_TRUE(s->entities.empty());
  }
}

// The header carries no clock: an export made a second later is the same bytes, so the damaged
// copies below are the same in every run too.
TEST(Exchange, AnExportIsTheSameBytesWheneverItIsMade) {
  std::string const& first = twoBodyStep();
  std::time_t const started = std::time(nullptr);
  while (std::time(nullptr) == started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto again = exportStep({boxAt(0, 0, 0, 10, 20, 30), cylinderAt(50, 5, 10)});
  ASSERT_TRUE(again.ok()) << again.error->message;
  EXPECT_EQ(*again, first);
}

// A body of two solids is written as an assembly whose products and links the writer numbers
// with counters that live as long as the process; each is numbered by its place in the file, so
// the bytes do not depend on the exports made before.
TEST(Exchange, AnAssemblyIsNumberedByItsPlaceInTheFile) {
  auto twoSolids = [] {
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, boxAt(0, 0, 0, 10, 10, 5)->shape);
    builder.Add(both, boxAt(30, 0, 0, 10, 10, 5)->shape);
    return wrap(both);
  };
  auto first = exportStep({twoSolids()});
  ASSERT_TRUE(first.ok()) << first.error->message;
  ASSERT_TRUE(exportStep({twoSolids(), boxAt(0, 50, 0, 1, 1, 1)}).ok());
  auto again = exportStep({twoSolids()});
  ASSERT_TRUE(again.ok()) << again.error->message;
  EXPECT_EQ(*again, *first);
  for (char const* numbered : {"7.6 1'", "7.6 1.2'", "7.6 1.3'", "NEXT_ASSEMBLY_USAGE_OCCURRENCE('1'",
                               "NEXT_ASSEMBLY_USAGE_OCCURRENCE('2'"}) {
    EXPECT_NE(first->find(numbered), std::string::npos) << numbered;
  }
}

TEST(Exchange, ImportUnifiesCoplanarPieces) {
  // Two boxes fused without clean-up: top, bottom, front and back are split in two.
  BRepAlgoAPI_Fuse fuse(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape(),
                        BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), 10, 10, 10).Shape());
  ASSERT_TRUE(fuse.IsDone());
  ShapePtr split = wrap(fuse.Shape());
  ASSERT_EQ(faces(split), 10u);
  auto r = importStep(*exportStep({split}));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(faces((*r)[0]), 6u);
  EXPECT_NEAR(volume((*r)[0]), 2000, 1e-6);
}

TEST(Exchange, StepRefusals) {
  auto empty = importStep("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(*empty.error, (Error{ErrorCode::InvalidArgument, "the STEP file is empty", -1}));

  // Bytes without the STEP keyword are refused before any reader runs; with it, by the reader.
  auto garbage = importStep("this is not a step file at all\n\x01\x02\xff");
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(*garbage.error, (Error{ErrorCode::InvalidArgument,
                                   "those bytes are no STEP file: a STEP file begins with 'ISO-10303-21;' — pass the "
                                   "bytes of a .step or .stp file",
                                   -1}));
  auto unreadable = importStep("\xEF\xBB\xBF /* a note */\n ISO-10303-21;\nthis is not a step file at all\n");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(*unreadable.error, (Error{ErrorCode::InvalidArgument, "that file is not readable as STEP", -1}));

  std::string headerOnly =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
  auto nothing = importStep(headerOnly);
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(*nothing.error,
            (Error{ErrorCode::InvalidArgument, "that STEP file carries nothing this can build with", -1}));

  // A lone face exports as a surface model.
  ShapePtr sheet = wrap(BRepBuilderAPI_MakeFace(gp_Pln(gp::XOY()), 0, 10, 0, 10).Face());
  auto surfaces = importStep(*exportStep({sheet}));
  ASSERT_FALSE(surfaces.ok());
  EXPECT_EQ(*surfaces.error,
            (Error{ErrorCode::InvalidArgument,
                   "that STEP file holds no solid — surfaces and curves alone cannot be imported", -1}));
}

TEST(Exchange, TruncatedAndMangledStepNeverCrashes) {
  std::string const& text = twoBodyStep();
  for (std::size_t cut : {std::size_t(1), text.size() / 7, text.size() / 3, text.size() / 2, text.size() - 40}) {
    SCOPED_TRACE(cut);
    expectImportRefusal(text.substr(0, cut));
  }
  // Random damage: the kernel's reader crashes on some of these; the import must not.
  std::mt19937 rng(7);
  char const alphabet[] = "0123456789-.#,()'$*= \nE";
  for (int i = 0; i < 12; ++i) {
    std::string t = text;
    for (int k = 0; k < 6; ++k) t[rng() % t.size()] = alphabet[rng() % (sizeof alphabet - 1)];
    SCOPED_TRACE(i);
    expectImportRefusal(t);
  }
}

TEST(Exchange, VeryLargeStepInputIsRefusedInTime) {
  // 24 MiB of entities that build nothing, then 8 MiB of noise.
  std::string big = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
                    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n";
  std::string line = "#1=CARTESIAN_POINT('',(0.,0.,0.));\n";
  while (big.size() < (std::size_t(24) << 20)) big += line;
  auto r = importStep(big);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(importMessages().count(r.error->message)) << r.error->message;

  std::string noise(std::size_t(8) << 20, '\0');
  std::mt19937 rng(3);
  for (char& c : noise) c = static_cast<char>(rng());
  auto n = importStep(noise);
  ASSERT_FALSE(n.ok());
  EXPECT_TRUE(importMessages().count(n.error->message)) << n.error->message;
}

TEST(Exchange, ExportRefusals) {
  Error nothing{ErrorCode::LostReference, "nothing to export", -1};
  auto none = exportStep({});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(*none.error, nothing);
  auto withHole = exportStep({boxAt(0, 0, 0, 1, 1, 1), nullptr});
  ASSERT_FALSE(withHole.ok());
  EXPECT_EQ(*withHole.error, nothing);
  auto nullShape = exportStep({wrap(TopoDS_Shape())});
  ASSERT_FALSE(nullShape.ok());
  EXPECT_EQ(nullShape.error->code, ErrorCode::Kernel);
  // Bodies are taken in order: the first failure is the one reported.
  auto badThenHole = exportStep({wrap(TopoDS_Shape()), nullptr});
  ASSERT_FALSE(badThenHole.ok());
  EXPECT_EQ(badThenHole.error->code, ErrorCode::Kernel);
  auto holeThenBad = exportStep({nullptr, wrap(TopoDS_Shape())});
  ASSERT_FALSE(holeThenBad.ok());
  EXPECT_EQ(*holeThenBad.error, nothing);
}

TEST(Exchange, MessengerIsRestoredOnEveryPath) {
  Handle(Message_Messenger) messenger = Message::DefaultMessenger();
  int before = messenger->Printers().Length();
  ASSERT_GT(before, 0);
  EXPECT_FALSE(importStep("garbage").ok());
  EXPECT_TRUE(exportStep({boxAt(0, 0, 0, 1, 1, 1)}).ok());
  EXPECT_FALSE(exportStep({wrap(TopoDS_Shape())}).ok());
  EXPECT_EQ(messenger->Printers().Length(), before);
}

TEST(Exchange, TwoThreadsImportAtOnce) {
  std::string const& text = twoBodyStep();
  std::size_t counts[4] = {0, 0, 0, 0};
  std::latch start(4);  // every thread is running before any of them imports
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      auto r = importStep(text);
      if (r.ok()) counts[i] = r->size();
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t c : counts) EXPECT_EQ(c, 2u);
}

TEST(BrepExchange, RoundTripKeepsShapeAndNamesFaces) {
  ShapePtr box = boxAt(1, 2, 3, 10, 20, 30);
  auto text = writeBrep(box);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->rfind("\nCASCADE Topology V1", 0), 0u);

  auto named = readBrep(*text, 500);
  ASSERT_TRUE(named.ok()) << named.error->message;
  EXPECT_NEAR(volume(*named), 6000, 1e-9);
  EXPECT_EQ(*writeBrep(*named), *text);  // same geometry and topology, written the same
  auto list = faceNameList(*named);
  ASSERT_EQ(list->size(), 6u);
  for (std::uint64_t k = 0; k < 6; ++k) {
    EXPECT_EQ((*list)[k], (FaceIdentity{500, FaceRole::imported, {k + 1}, {}}));
  }
  // The face order of a text read again is the same, so are the names.
  EXPECT_EQ(*faceList(*named), *faceList(*readBrep(*text, 500)));

  auto unnamed = readBrep(*text, 0);
  ASSERT_TRUE(unnamed.ok());
  EXPECT_TRUE((*unnamed)->names.empty());
}

// A solid stored inside out (its faces looking into its material, left-handed planes as a
// mirror leaves them) is read back turned out, as a mirror turns one: positive volume, every flat
// face's normal out of the material, faces in the stored order under the same names. It is held
// forward with its faces turned, so that a Boolean sees it outward inside a compound; so is a
// solid stored with its orientation flag reversed, the way such a solid was once repaired.
TEST(BrepExchange, AnInsideOutSolidIsReadBackTurnedOut) {
  gp_Trsf flip;
  flip.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)));
  TopoDS_Shape const image =
      BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(gp_Pnt(1, 2, 3), 10, 20, 30).Shape(), flip, Standard_True).Shape();
  // The mirrored box built again, forward, from its faces each reversed.
  BRep_Builder builder;
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  for (TopoDS_Iterator shells(TopExp_Explorer(image, TopAbs_SOLID).Current()); shells.More(); shells.Next()) {
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (TopoDS_Iterator faces(shells.Value()); faces.More(); faces.Next()) builder.Add(shell, faces.Value().Reversed());
    shell.Closed(Standard_True);
    builder.Add(solid, shell);
  }
  ShapePtr const insideOut = kernel_testing::wrap(solid);
  ASSERT_NEAR(volume(insideOut), -6000, 1e-6);
  TopoDS_Compound repaired;
  builder.MakeCompound(repaired);
  builder.Add(repaired, solid.Reversed());

  for (ShapePtr const& stored : {insideOut, kernel_testing::wrap(repaired)}) {
    SCOPED_TRACE(volume(stored));
    auto text = writeBrep(stored);
    ASSERT_TRUE(text.ok());

    auto read = readBrep(*text, 500);
    ASSERT_TRUE(read.ok()) << read.error->message;
    EXPECT_NEAR(volume(*read), 6000, 1e-6);
    auto names = faceNameList(*read);
    auto faces = faceList(*read);
    auto storedFaces = faceList(stored);
    ASSERT_EQ(faces->size(), 6u);
    for (std::size_t k = 0; k < faces->size(); ++k) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR((*faces)[k].centroid[i], (*storedFaces)[k].centroid[i], 1e-9) << k;
      EXPECT_EQ((*names)[k], (FaceIdentity{500, FaceRole::imported, {k + 1}, {}}));
      // Out of the box [-11, -1] x [2, 22] x [3, 33]: away from its centre.
      double const centre[3] = {-6, 12, 18};
      FaceInfo const& f = (*faces)[k];
      double away = 0;
      for (int i = 0; i < 3; ++i) away += f.normal[i] * (f.centroid[i] - centre[i]);
      EXPECT_GT(away, 0) << "face " << k;
    }
    EXPECT_TRUE((*read)->proof().holds());
    for (TopExp_Explorer it((*read)->shape, TopAbs_SOLID); it.More(); it.Next()) {
      EXPECT_EQ(it.Current().Orientation(), TopAbs_FORWARD);
    }
    // Half of the box overlaps the other: 6000 + 6000 - 3000.
    auto joined = fuse(*read, boxAt(-6, 2, 3, 10, 20, 30));
    ASSERT_TRUE(joined.ok());
    EXPECT_NEAR(volume(*joined), 9000, 1e-6);
  }
}

TEST(BrepExchange, MeshedBodyCarriesNoMesh) {
  ShapePtr cylinder = cylinderAt(0, 5, 10);
  std::string before = *writeBrep(cylinder);
  BRepMesh_IncrementalMesh mesh(cylinder->shape, 0.01);
  EXPECT_EQ(*writeBrep(cylinder), before);
  EXPECT_NE(before.find("Triangulations 0"), std::string::npos);
}

TEST(BrepExchange, Refusals) {
  auto empty = readBrep("", 1);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(*empty.error, (Error{ErrorCode::InvalidArgument, "the stored shape is empty", -1}));

  auto garbage = readBrep("no shape here", 1);
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(*garbage.error, (Error{ErrorCode::Kernel, "the stored shape could not be read back", -1}));

  // A large text: a million curves announced and given, then nothing.
  std::string big = "\nCASCADE Topology V1, (c) Matra-Datavision\nLocations 0\nCurve2ds 0\nCurves 1000000\n";
  big.reserve(big.size() + 20 * 1000000);
  for (int i = 0; i < 1000000; ++i) big += "1 0 0 0 1 0 0 \n";
  auto large = readBrep(big, 1);
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.error->code, ErrorCode::Kernel);

  auto nobody = writeBrep(nullptr);
  ASSERT_FALSE(nobody.ok());
  EXPECT_EQ(*nobody.error, (Error{ErrorCode::LostReference, "no shape to write", -1}));
}

TEST(BrepExchange, TruncatedAndMangledNeverCrashesOrHangs) {
  // The kernel's reader loops forever on some truncated texts and crashes on some damaged ones.
  std::string text = *writeBrep(cylinderAt(0, 5, 10));
  std::set<std::string> messages = {"the stored shape could not be read back",
                                    "the kernel could not read the stored shape"};
  for (std::size_t i = 1; i < 16; ++i) {
    std::size_t cut = text.size() * i / 16;
    auto r = readBrep(text.substr(0, cut), 1);
    SCOPED_TRACE(cut);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->code, ErrorCode::Kernel);
    EXPECT_TRUE(messages.count(r.error->message)) << r.error->message;
  }
  std::mt19937 rng(11);
  char const alphabet[] = "0123456789-. \ne+*";
  for (int i = 0; i < 24; ++i) {
    std::string t = text;
    if (i % 2 == 0) {
      for (int k = 0; k < 5; ++k) t[rng() % t.size()] = alphabet[rng() % (sizeof alphabet - 1)];
    } else {
      for (int k = 0; k < 3; ++k) t.erase(rng() % t.size(), rng() % 20);
    }
    auto r = readBrep(t, 1);
    if (!r.ok()) {
      EXPECT_EQ(r.error->code, ErrorCode::Kernel);
      EXPECT_TRUE(messages.count(r.error->message)) << r.error->message;
    }
  }
  // A count far beyond what the text holds.
  std::string huge = text;
  huge.replace(huge.find("Curves "), 8, "Curves 2000000000");
  EXPECT_FALSE(readBrep(huge, 1).ok());
}

TEST(Exchange, ImportWhileOtherThreadsAllocate) {
  // The reader starts as a fresh program: a lock another thread holds at that moment (the
  // allocator's, above all) is never inherited.
  std::string const& text = twoBodyStep();
  std::string brep = *writeBrep(cylinderAt(0, 5, 10));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&stop, i] {
      std::mt19937 rng(i);
      std::vector<std::unique_ptr<char[]>> blocks(64);
      while (!stop.load(std::memory_order_relaxed)) {
        std::size_t size = 16 + rng() % 4096;
        auto& slot = blocks[rng() % blocks.size()];
        slot = std::make_unique<char[]>(size);
        slot[size - 1] = 1;
      }
    });
  }
  for (int i = 0; i < 4; ++i) {
    auto step = importStep(text);
    EXPECT_TRUE(step.ok() && step->size() == 2u) << (step.ok() ? "" : step.error->message);
    auto body = readBrep(brep, 1);
    EXPECT_TRUE(body.ok()) << (body.ok() ? "" : body.error->message);
  }
  stop = true;
  for (auto& t : threads) t.join();
}

TEST(Isolation, ReaderHoldsItsMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory leaves no room for an address-space limit";
#else
  std::string reader = detail::readerPath();
  ASSERT_FALSE(reader.empty());
  detail::IsolationLimits limits;
  auto roomy = detail::runIsolated({reader, "step", "10", std::to_string(1u << 30)}, twoBodyStep(), limits);
  ASSERT_EQ(roomy.status, detail::IsolatedStatus::ok);
  EXPECT_EQ(roomy.output[0], '0');
  // One mebibyte beyond what it holds at the start is far too little to read any STEP.
  auto tight = detail::runIsolated({reader, "step", "10", std::to_string(1u << 20)}, twoBodyStep(), limits);
  EXPECT_TRUE(tight.status != detail::IsolatedStatus::ok || tight.output[0] != '0');
#endif
}

// A stand-in reader for the outcomes of a run: a shell script.
struct IsolationCase {
  char const* name;
  char const* script;
  std::string input;
  double wallSeconds;
  double stallSeconds;
  detail::IsolatedStatus status;
  std::string output;
};

TEST(Isolation, Outcomes) {
  using enum detail::IsolatedStatus;
  std::string big(3u << 20, 'x');
  big += "end";
  IsolationCase const cases[] = {
      {"answer", "cat; printf '\\177dulko-end'", big, 30, 15, ok, big},
      {"empty answer", "printf '\\177dulko-end'", "", 30, 15, ok, ""},
      {"only its own three descriptors", "ls /proc/$$/fd; printf '\\177dulko-end'", "in", 30, 15, ok, "0\n1\n2\n"},
      {"crash", "kill -SEGV $$", "in", 30, 15, failed, ""},
      {"exit status", "printf 'x\\177dulko-end'; exit 2", "in", 30, 15, failed, ""},
      {"cut answer", "printf 'partial'", "in", 30, 15, failed, ""},
      {"dies before reading", "exit 0", std::string(8u << 20, 'y'), 30, 15, failed, ""},
      {"spins", "while :; do :; done", "in", 1.5, 15, timedOut, ""},
      {"sleeps past the wall", "exec sleep 30", "in", 0.5, 15, timedOut, ""},
      {"stalls", "exec sleep 60", "in", 60, 1, timedOut, ""},
  };
  // A descriptor the host opened without close-on-exec must not reach the reader either, and
  // input sent to a reader that died must not end a host that leaves SIGPIPE at its default.
  int hostFile = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(hostFile, 0);
  auto previousPipe = std::signal(SIGPIPE, SIG_DFL);
  for (IsolationCase const& c : cases) {
    SCOPED_TRACE(c.name);
    detail::IsolationLimits limits;
    limits.wallSeconds = c.wallSeconds;
    limits.stallSeconds = c.stallSeconds;
    auto run = detail::runIsolated({"/bin/sh", "-c", c.script}, c.input, limits);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
  }
  std::signal(SIGPIPE, previousPipe);
  ::close(hostFile);
  auto missing = detail::runIsolated({"/nonexistent/dulko_reader"}, "in", detail::IsolationLimits{});
  EXPECT_EQ(missing.status, unavailable);
}

TEST(Isolation, HostSignalSettingsDoNotReachTheReader) {
  // A host that ignores SIGCHLD leaves no exit status; a complete answer still counts.
  // A host that ignores SIGTERM or blocks SIGHUP: the reader still dies of them.
  detail::IsolationLimits limits;
  limits.wallSeconds = 30;
  auto previousChild = std::signal(SIGCHLD, SIG_IGN);
  auto previousTerm = std::signal(SIGTERM, SIG_IGN);
  sigset_t hup;
  sigset_t mask;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &hup, &mask);
  auto answered = detail::runIsolated({"/bin/sh", "-c", "printf 'answer\\177dulko-end'"}, "", limits);
  auto crashed = detail::runIsolated({"/bin/sh", "-c", "kill -SEGV $$"}, "", limits);
  auto terminated = detail::runIsolated({"/bin/sh", "-c", "kill -TERM $$; printf '\\177dulko-end'"}, "", limits);
  auto hungUp = detail::runIsolated({"/bin/sh", "-c", "kill -HUP $$; printf '\\177dulko-end'"}, "", limits);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  std::signal(SIGTERM, previousTerm);
  std::signal(SIGCHLD, previousChild);
  EXPECT_EQ(answered.status, detail::IsolatedStatus::ok);
  EXPECT_EQ(answered.output, "answer");
  EXPECT_EQ(crashed.status, detail::IsolatedStatus::failed);
  EXPECT_EQ(terminated.status, detail::IsolatedStatus::failed);
  EXPECT_EQ(hungUp.status, detail::IsolatedStatus::failed);
}

}  // namespace
}  // namespace dulko::geom
