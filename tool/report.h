#pragma once
// The plain-text report of one replayed script or described document. Its text is a file format
// (stored and compared by the tool), so every character is fixed and independent of the locale.
#include <cstdint>
#include <string>
#include <vector>

#include "capi/dulko.h"
#include "tool/replay.h"

namespace dulko::cli {

enum class Mode { run = 0, describe = 1 };

struct Verdict {
  std::string status;  // empty when all went well
  std::string message;
  std::int32_t line = 0;
  std::string source;
  std::uint64_t total = 0;
  std::int32_t column = 0;  // of a parse error, for the one-line diagnostic
};

std::string report(const harness::Replay& replay, Mode mode, const std::string& path, const Verdict& verdict);

// One line for standard error per feature the regeneration left failed, blocked or warned and per
// relation it left failed, in document order: "<input>:<line>: feature '<name>' (<id>) failed:
// <message>" ("blocked" and "warned" alike; a feature without a name shows its kind word unquoted,
// "feature fillet (<id>)", and a relation reads "relation mate (<id>) failed: <message>"). The
// line is the script line whose command made the feature or relation; without one (a describe,
// a loaded document) the input stands alone. Names, messages and the path go through the report's
// filters; a failure without a message ends at the state word.
std::string failureLines(const harness::Replay& replay, const std::string& input);

// The text after the last '/' or '\\'; empty when the path ends in one.
std::string basename(const std::string& path);

// Helpers shared by every section (exposed for the tests).
std::string num(double x);
std::string vec3(const double* p);
std::string idList(const std::vector<std::uint64_t>& ids);
// Tabs and line breaks become blanks, runs of blanks shrink, the ends are trimmed; any other
// control byte left becomes '?', so an entry stays on one line and sends nothing to a terminal.
std::string oneLine(const std::string& text);
// Control bytes of a text that is printed raw (names, expressions, file names) shown as '?', and
// so are the Unicode controls that reorder a line on screen (U+202A to U+202E, U+2066 to U+2069).
std::string printable(std::string text);
std::string refText(const DkRef& ref);
std::string planeSideText(const DkRef& ref);

using TextGetter = DkStatus (*)(DkEngine*, std::uint64_t, char*, std::size_t, std::size_t*);
std::string text(DkEngine* engine, TextGetter getter, std::uint64_t id);

class Writer {
 public:
  Writer(const harness::Replay& replay, Mode mode) : replay(replay), engine(replay.engine), mode(mode) {}

  const harness::Replay& replay;
  DkEngine* engine;
  Mode mode;
  std::string out;
  bool separate = false;

  void line(const std::string& text);
  void header(const std::string& text);
  void frame(const double* origin, const double* u, const double* v, const double* normal);

  void dimension(const std::string& label, std::uint64_t id);
  void profiles(std::uint64_t feature, std::uint32_t count);
  void targets(std::uint64_t feature, std::uint32_t count, const std::string& label);
  void bevel(std::uint64_t feature, const std::string& label);
  void extrude(std::uint64_t feature);
  void extrudeSide(std::uint64_t feature, const std::string& label, std::uint32_t side, std::uint64_t distance);
  void plane(std::uint64_t feature);
  void canvas(std::uint64_t feature);
  void sketch(std::uint64_t feature);
  void transform(std::uint64_t feature);
  void timeline();
  void bodies();
  void material(std::uint64_t body);

 private:
  void details(std::uint64_t feature, std::int32_t kind);
};

}  // namespace dulko::cli
