// A saved project loaded, pumped and saved again comes back byte for byte, and describes as it
// did: solving sketches that already hold moves nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"
#include "tool/cli.h"

namespace dulko::cli {
namespace {

namespace fs = std::filesystem;

// Runs each script in a table through the tool, saves the model as JSON, then puts that text
// through two rounds of load, pump and save. Each round must reproduce the first save exactly, and
// its describe report must match apart from the first line. The fixture's helpers pass files
// between these steps in the test's temporary folder.
struct SettleCase {
  const char* name;
  const char* body;
};

// In the last case the arc ends start at unequal distances from the centre: 10 for $a, but
// sqrt(100.25), about 10.012, for $b.
const SettleCase kSettleCases[] = {
    {"a sketch fillet between lines held horizontal and vertical",
     "sketch on XY -> $s\n"
     "point $s at (0, 0) -> $a\n"
     "point $s at (30, 0) -> $b\n"
     "point $s at (30, 20) -> $c\n"
     "line $s from $a to $b -> $l1\n"
     "line $s from $b to $c -> $l2\n"
     "constrain $s horizontal $l1\n"
     "constrain $s vertical $l2\n"
     "fillet $s at $b radius \"3\"\n"},
    {"polygons, a slot and an extruded rectangle",
     "sketch on XY -> $s\n"
     "polygon $s sides 6 at (0, 0) corner (5, 0)\n"
     "polygon $s sides 5 at (30, 0) corner (34, 1)\n"
     "slot $s from (0, 20) to (12, 23) width 2\n"
     "rect $s at (50, 0) width \"10\" height \"7\"\n"
     "extrude profile ($s, 0) distance \"4\" -> $e\n"},
    {"a circle drawn as two arcs",
     "sketch on XY -> $s\n"
     "point $s at (0, 0) -> $c\n"
     "point $s at (10, 0) -> $a\n"
     "point $s at (-10, 0.5) -> $b\n"
     "arc $s centre $c from $a to $b\n"
     "arc $s centre $c from $b to $a\n"},
};

class Settling : public test_support::TempFolderTest {
 protected:
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // tool opens the file.
  static void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string read(const std::string& path) {
    std::string text;
    EXPECT_TRUE(readFile(path, text)) << path;
    return text;
  }
  // Runs the tool; its report goes to `report`.
  static int tool(const std::vector<std::string>& args, std::string* report = nullptr) {
    std::string out, err;
    const int status = main(args, out, err);
    // ASSERT cannot be used in a function returning int, so callers that need the output file
    // assert on the returned status.
    EXPECT_EQ(status, 0) << err << out;
    if (report) *report = out;
    return status;
  }
};

TEST_F(Settling, LoadPumpSaveGivesBackTheSavedBytes) {
  for (const SettleCase& c : kSettleCases) {
    SCOPED_TRACE(c.name);
    write(at("model.dcmd"), std::string("dcmd 1\n") + c.body);
    ASSERT_EQ(tool({"run", at("model.dcmd"), "--save", at("first.json")}), 0);
    const std::string first = read(at("first.json"));
    std::string described;
    tool({"describe", at("first.json")}, &described);
    std::string previous = first;
    for (int cycle = 0; cycle < 2; cycle++) {
      // The end marker gets its own line only if the saved text ends in a newline.
      write(at("cycle.dcmd"), "dcmd 1\n!load\n" + previous + "!end_load\n!pump\n");
      ASSERT_EQ(tool({"run", at("cycle.dcmd"), "--save", at("again.json")}), 0);
      const std::string again = read(at("again.json"));
      // Comparing with the first save, not the previous one, catches drift that builds up over
      // cycles.
      EXPECT_EQ(again, first) << "cycle " << cycle;
      std::string describedAgain;
      tool({"describe", at("again.json")}, &describedAgain);
      // Needs a newline in the report: substr throws when find returns npos.
      const auto cut = [](const std::string& report) { return report.substr(report.find('\n')); };
      EXPECT_EQ(cut(describedAgain), cut(described)) << "cycle " << cycle;
      previous = again;
    }
  }
}

}  // namespace
}  // namespace dulko::cli
