// Recording through the C interface: what each call adds to the transcript, what it leaves out,
// and how recording is switched on, off and read.
#include <gtest/gtest.h>

#include <string>

#include "capi/dulko.h"
#include "capi_fixtures.h"
#include "serial/dcmd_parser.h"

namespace dulko::capi::testing {
namespace {

using doc::CommandKind;

class Recording : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(dk_engine_set_recording(e, 1), DK_STATUS_OK);
  }

  std::string text() {
    std::size_t length = 0;
    EXPECT_EQ(dk_engine_transcript(e, nullptr, 0, &length), DK_STATUS_OK);
    std::string out(length + 1, '\0');
    EXPECT_EQ(dk_engine_transcript(e, out.data(), out.size(), &length), DK_STATUS_OK);
    out.resize(length);
    return out;
  }

  static doc::Command parameter(std::string name) {
    doc::Command c(CommandKind::CreateParameter);
    c.name = std::move(name);
    c.expression = "10";
    return c;
  }
};

TEST_F(Recording, CommandsPumpsAndGroups) {
  const Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
  dk_engine_pump(e);
  dk_engine_pump(e);  // nothing armed it again
  ASSERT_EQ(dk_engine_begin_group(e), DK_STATUS_OK);
  apply(doc::testing::addPoint(sketch, 1, 2));
  apply(doc::testing::addPoint(sketch, 0.1, 0));
  ASSERT_EQ(dk_engine_end_group(e), DK_STATUS_OK);
  dk_engine_pump(e);
  ASSERT_EQ(dk_engine_begin_group(e), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_end_group(e), DK_STATUS_OK);
  dk_engine_pump(e);
  const std::string s = std::to_string(sketch);
  EXPECT_EQ(text(), "dcmd 1\nsketch on XY\n!pump\nbegin_group\npoint " + s + " at (1, 2)\npoint " + s +
                        " at (0.1, 0)\nend_group\n!pump\nbegin_group\nend_group\n");
}

TEST_F(Recording, UndoAndRedoArmThePump) {
  apply(doc::testing::sketchOn(kOriginPlaneXZ));
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_NOTHING_TO_UNDO);  // a refusal records nothing
  dk_engine_pump(e);
  ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_redo(e), DK_STATUS_NOTHING_TO_REDO);
  dk_engine_pump(e);
  EXPECT_EQ(text(), "dcmd 1\nsketch on XZ\n!undo\n!pump\n!redo\n!pump\n");
}

TEST_F(Recording, RefusedCommandsAreExpectedAndArmNothing) {
  apply(parameter("w"));
  dk_engine_pump(e);
  EXPECT_EQ(submit(parameter("w")), DK_STATUS_NAME_IN_USE);
  dk_engine_pump(e);
  doc::Command rename(CommandKind::RenamePart);
  rename.subject = kDefaultPartId;
  rename.name = "a\x01";
  EXPECT_EQ(submit(rename), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(text(),
            "dcmd 1\nparam w = \"10\"\n!pump\n!expect name-in-use\nparam w = \"10\"\n"
            "!expect invalid-argument\nrename part 4 = \"a\x01\"\n");
}

TEST_F(Recording, RefusalsThatDoNotReadBackAreComments) {
  doc::Command mate(CommandKind::CreateMate);
  EXPECT_NE(submit(mate), DK_STATUS_OK);
  const std::string t = text();
  EXPECT_EQ(t.rfind("dcmd 1\n# refused (", 0), 0u) << t;
  EXPECT_EQ(t.substr(t.size() - 8), "): mate\n");
  EXPECT_TRUE(serial::parse(t).ok());
}

TEST_F(Recording, RolledBackCommandsAreExpected) {
  const Id sketch = squareSketch();
  ASSERT_TRUE(d().setPartRollback(kDefaultPartId, sketch).ok());
  EXPECT_EQ(submit(doc::testing::addPoint(sketch, 3, 4)), DK_STATUS_ROLLED_BACK);
  const std::string t = text();
  EXPECT_NE(t.find("!expect rolled-back\npoint " + std::to_string(sketch) + " at (3, 4)\n"), std::string::npos) << t;
}

TEST_F(Recording, LockedAndEmptySubmitsAreNotRecorded) {
  ASSERT_EQ(dk_engine_set_document_mode(e, 1), DK_STATUS_OK);
  EXPECT_EQ(submit(doc::testing::sketchOn(kOriginPlaneXY)), DK_STATUS_DOCUMENT_LOCKED);
  EXPECT_EQ(dk_engine_undo(e), DK_STATUS_DOCUMENT_LOCKED);
  EXPECT_EQ(dk_engine_submit(e, nullptr, nullptr), DK_STATUS_INVALID_ARGUMENT);
  dk_engine_pump(e);
  EXPECT_EQ(text(), "dcmd 1\n");
}

TEST_F(Recording, SwitchingOnTwiceKeepsTheLinesAndOffDropsThem) {
  apply(doc::testing::sketchOn(kOriginPlaneYZ));
  EXPECT_EQ(dk_engine_set_recording(e, 7), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_recording(e), 1);
  EXPECT_EQ(text(), "dcmd 1\nsketch on YZ\n");
  EXPECT_EQ(dk_engine_set_recording(e, 0), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_recording(e), 0);
  apply(doc::testing::sketchOn(kOriginPlaneXY));
  dk_engine_pump(e);
  std::size_t length = 99;
  char buffer[8] = "x";
  EXPECT_EQ(dk_engine_transcript(e, buffer, sizeof buffer, &length), DK_STATUS_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(buffer, "");
}

TEST_F(Recording, TranscriptCopyOut) {
  apply(doc::testing::sketchOn(kOriginPlaneXY));
  const std::string full = "dcmd 1\nsketch on XY\n";
  std::size_t length = 0;
  char small[5];
  EXPECT_EQ(dk_engine_transcript(e, small, sizeof small, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(length, full.size());
  EXPECT_STREQ(small, "dcmd");
  EXPECT_EQ(dk_engine_transcript(e, small, 0, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(text(), full);  // reading does not change it
  EXPECT_EQ(dk_engine_transcript(nullptr, nullptr, 0, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_set_recording(nullptr, 1), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_recording(nullptr), 0);
}

}  // namespace
}  // namespace dulko::capi::testing
