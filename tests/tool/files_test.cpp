// Import and canvas lines that read a file: staging, captures, expectations, and the rule that a
// script reads only inside its own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tool/tool_fixtures.h"

namespace dulko::harness {
namespace {

namespace fs = std::filesystem;
using testing::makeReplay;
using testing::play;

// The eight signature bytes of a PNG and then plain text, with no image chunks. The canvas cases
// that pass with it show that staging a canvas does not need a picture that decodes.
const std::string kPng = "\x89PNG\r\n\x1a\n fixture";

// Binary mode keeps the bytes as given, and an existing file is replaced. Empty `bytes` still
// create the file, which the resizing in the suite's setup relies on.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// `n` separate boxes side by side, exported as one STEP text.
std::string boxesStep(int n) {
  // Each box is 10 wide and starts 20 after the one before, so a gap of 10 keeps the solids apart.
  // Every name carries its index, as all the boxes are built in one script.
  auto replay = makeReplay();
  std::string script;
  for (int i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    script += "sketch on XY -> $s" + k + "\nrect $s" + k + " at (" + std::to_string(20 * i) +
              ", 0) width \"10\" height \"10\" -> $r" + k + "\nextrude profile ($s" + k + ", 0) distance \"5\"\n";
  }
  // EXPECT rather than ASSERT here and below: a fatal assertion returns without a value, which a
  // function that returns a string cannot do.
  EXPECT_TRUE(play(*replay, script + "!pump\n")) << replay->error;
  std::string text;
  EXPECT_TRUE(replay->exportStep(-1, text)) << replay->error;
  return text;
}

// root/scripts is the script's folder; root/outside.step lies beside it.
class ScriptFiles : public ::testing::Test {
 protected:
  // Runs once for the suite. The tests share this tree and only read it, so their order does not
  // matter.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "dulko-tool-XXXXXX").string();
    // `mkdtemp` writes the folder's real name over the X's in place, so `pattern` holds a usable
    // path only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = new fs::path(pattern);
    const fs::path parts = *root_ / "scripts" / "parts";
    fs::create_directories(parts);
    // A folder with a model's extension, so that only its file type can give it away.
    fs::create_directories(parts / "dir.step");
    writeFile(parts / "b.step", boxesStep(3));
    writeFile(parts / "many.step", boxesStep(17));
    writeFile(*root_ / "outside.step", boxesStep(1));
    writeFile(*root_ / "scripts" / "img.png", kPng);
    // The link itself lies inside the script's folder and its target outside, so comparing path
    // texts alone would let it through.
    fs::create_symlink(*root_ / "outside.step", parts / "link.step");
    // A relative target is resolved from the link's own folder, so this one stays inside and must
    // import.
    fs::create_symlink("b.step", parts / "inside.step");
    // A plain open of a FIFO for reading waits for a writer. An import that opened it before
    // checking its type would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((parts / "pipe.step").c_str(), 0600), 0);
    // Sparse: their size is what counts, and they must never be read.
    fs::resize_file((writeFile(parts / "huge.step", ""), parts / "huge.step"), 256ull * 1024 * 1024 + 1);
    // One byte over 4 MiB (4194304), the smallest size that breaks the canvas limit. The comma
    // expression creates the file first, because `resize_file` needs an existing one.
    fs::resize_file((writeFile(parts / "huge.png", ""), parts / "huge.png"), 4194305);
  }
  static void TearDownTestSuite() {
    // With an error code `remove_all` does not throw on a failed removal, so cleanup cannot fail
    // the suite. It removes symlinks, not what they point to.
    std::error_code ignored;
    fs::remove_all(*root_, ignored);
    delete root_;
    root_ = nullptr;
  }

  // The closing slash matters: the expected messages put the operand straight after this text, as
  // in `{base}parts/link.step`.
  static std::string base() { return (*root_ / "scripts").string() + "/"; }

  static std::unique_ptr<Replay> inFolder() {
    auto replay = makeReplay();
    replay->baseDir = base();
    return replay;
  }

  static fs::path* root_;
};

fs::path* ScriptFiles::root_ = nullptr;

TEST_F(ScriptFiles, ImportSubmitsOneCommandPerSolidAndBindsTheFirstCapture) {
  auto replay = inFolder();
  ASSERT_TRUE(play(*replay, "import \"parts/b.step\" -> $i\n!pump\n!assert bodies == 3\n!assert features == 3\n"))
      << replay->error;
  // One minted entry per solid, in one import line. The single capture goes to the first entry and
  // the other two stay unbound.
  ASSERT_EQ(replay->minted.size(), 3u);
  EXPECT_EQ(replay->minted[0].bound.size(), 1u);
  EXPECT_TRUE(replay->minted[1].bound.empty());
  EXPECT_TRUE(replay->minted[2].bound.empty());
  EXPECT_EQ(replay->builder.names.at("i"), replay->minted[0].ids.at(0));
  // A second `play` on the same replay goes on with its model and names, so `$i` still resolves.
  EXPECT_TRUE(play(*replay, "!assert step solids == 3\n!assert feature $i == ok\n")) << replay->error;
}

TEST_F(ScriptFiles, ImportOfMoreSolidsThanTheFirstRoomHolds) {
  auto replay = inFolder();
  ASSERT_TRUE(play(*replay, "import \"parts/many.step\"\n!pump\n!assert bodies == 17\n")) << replay->error;
  EXPECT_EQ(replay->minted.size(), 17u);
}

TEST_F(ScriptFiles, StagingOutcomes) {
  struct Case {
    std::string lines;
    std::string error;  // empty: completes; "{base}" stands for the script's folder
  };
  // A met `!expect`, even `ok`, leaves no features behind, while an unmet one ends the script with
  // both outcomes named. A path with `..` is refused even where it leads back inside, as
  // `parts/../parts/b.step` does.
  const std::vector<Case> cases{
      {"!expect ok\nimport \"parts/b.step\" -> $i\n!assert features == 0\n", ""},
      {"import \"parts/inside.step\" -> $i\n!assert features == 3\n", ""},
      {"import \"parts/b.step\" -> $a, $b, $c, $d\n", "`import` names 4 capture(s) but the file holds 3 solid(s)"},
      {"!expect name-in-use\nimport \"parts/b.step\"\n", "expected name-in-use, got ok"},
      {"import \"parts/none.step\"\n",
       "not-found: cannot open parts/none.step: there is no such file in the script's folder {base} — name the file "
       "from the script's folder"},
      {"!expect not-found\nimport \"parts/none.step\"\n!assert features == 0\n", ""},
      {"!expect expr-syntax\nimport \"parts/none.step\"\n", "expected expr-syntax, got not-found"},
      {"import \"/etc/hostname\"\n", "invalid-argument: /etc/hostname lies outside the script's folder"},
      {"import \"../outside.step\"\n", "invalid-argument: {base}../outside.step lies outside the script's folder"},
      {"import \"parts/../parts/b.step\"\n",
       "invalid-argument: {base}parts/../parts/b.step lies outside the script's folder"},
      {"import \"parts/link.step\"\n", "invalid-argument: {base}parts/link.step lies outside the script's folder"},
      {"!expect invalid-argument\nimport \"parts/link.step\"\n", ""},
      {"import \"parts/pipe.step\"\n", "invalid-argument: {base}parts/pipe.step is not a regular file"},
      {"import \"parts/dir.step\"\n", "invalid-argument: {base}parts/dir.step is not a regular file"},
      {"import \"parts/huge.step\"\n",
       "invalid-argument: {base}parts/huge.step is larger than 256 MiB, the most a script may import"},
      {"canvas \"img.png\" on XY -> $cv\n!assert features == 1\n!assert frame $cv normal ~= (0, 0, 1)\n", ""},
      {"canvas \"parts/huge.png\" on XY\n",
       "invalid-argument: a canvas image is at most 4 MB — scale it down before putting it"},
      {"canvas \"../outside.step\" on XY\n", "invalid-argument: {base}../outside.step lies outside the script's folder"},
      {"canvas \"none.png\" on XY\n",
       "not-found: cannot open none.png: there is no such file in the script's folder {base} — name the file from the "
       "script's folder"},
      {"!expect ok\ncanvas \"img.png\" on XY\n!assert features == 0\n", ""},
  };
  for (const Case& c : cases) {
    // A new replay for each case, since the feature counts start from an empty model.
    auto replay = inFolder();
    std::string error = c.error;
    // Replaces one placeholder, 6 characters long, which is enough as no expected text holds two.
    if (auto at = error.find("{base}"); at != std::string::npos) error.replace(at, 6, base());
    bool ok = play(*replay, c.lines);
    EXPECT_EQ(ok, error.empty()) << c.lines << " -> " << replay->error;
    EXPECT_EQ(replay->error, error) << c.lines;
  }
}

TEST_F(ScriptFiles, FileNameDefaultsToTheOperandsLastComponent) {
  auto replay = inFolder();
  ASSERT_TRUE(play(*replay, "import \"parts/b.step\" -> $i\n")) << replay->error;
  std::string text;
  ASSERT_TRUE(replay->save(replay->engine, text));
  // The quotes pin the whole stored name: `b.step` alone, without the folder the script named.
  EXPECT_NE(text.find("\"b.step\""), std::string::npos);
  EXPECT_EQ(text.find("parts/b.step"), std::string::npos);
}

TEST_F(ScriptFiles, ScriptWithoutAFolderReadsFromTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so results go into locals and the old
  // directory is restored before anything is checked.
  fs::current_path(*root_ / "scripts");
  auto replay = makeReplay();
  bool ok = play(*replay, "import \"parts/b.step\" -> $i\n");
  // Copied now because the next `play` reports its own error in the same field.
  std::string error = replay->error;
  bool outside = play(*replay, "import \"../outside.step\"\n");
  fs::current_path(before);
  EXPECT_TRUE(ok) << error;
  EXPECT_FALSE(outside);
  // With no base folder the message shows the operand bare, but the rule against leaving the
  // folder still holds.
  EXPECT_EQ(replay->error, "invalid-argument: ../outside.step lies outside the script's folder");
}

TEST_F(ScriptFiles, RolledBackCanvasMeetsAnExpectationInItsFrame) {
  auto replay = inFolder();
  ASSERT_TRUE(play(*replay, "canvas \"img.png\" on XY -> $cv\n")) << replay->error;
  // The directives below name the part by its engine id, so the id is written into the script as
  // text.
  std::string part = std::to_string(dk_engine_part_at(replay->engine, 0));
  // The origin is deliberately wrong: the line can pass only if reading the rolled-back canvas's
  // frame gives `rolled-back` before any numbers are compared.
  EXPECT_TRUE(play(*replay, "!rollback " + part + " before $cv\n!pump\n!expect rolled-back\n"
                            "!assert frame $cv origin ~= (9, 9, 9)\n"))
      << replay->error;
  // Any other directive leaves it pending for the next command.
  EXPECT_FALSE(play(*replay, "!rollback " + part + " off\n!expect rolled-back\n!assert bodies == 0\nparam a = \"1\"\n"));
  // The expectation passed over `!assert bodies == 0` and met the `param` line, which succeeded,
  // hence `got ok`.
  EXPECT_EQ(replay->error, "expected rolled-back, got ok");
}

}  // namespace
}  // namespace dulko::harness
