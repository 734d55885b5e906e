#pragma once
// Replays one parsed command script against an engine of its own, through the C interface and the
// script builder only, and runs the script's directives and assertions. Failures are values: the
// message goes into `error`, the failing line into `errorLine`, and the replay stops there.
//
// The work is split by job:
//   replay.cpp             the statement loop (`run`), commands, inputs, events and meshes
//   replay_directives.cpp  the "!" directives and every "!assert"
//   replay_files.cpp       file operands ("import", "canvas"): staging inside the script's folder
//   replay_exports.cpp     save, STL and STEP exports and their checks
//
// One replay belongs to one thread at a time; it owns its engine (set by the caller, destroyed
// with the replay) and the meshes the engine handed over.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capi/dulko.h"
#include "capi/script_builder.h"
#include "serial/script/dcmd_parser.h"
#include "serial/script/script.h"

namespace dulko::harness {

class Replay {
 public:
  // The ids one command allocated, and the names its captures bound to them.
  struct Minted {
    std::int32_t line = 0;
    std::vector<std::pair<std::string, std::uint64_t>> bound;
    std::vector<std::uint64_t> ids;
  };

  DkEngine* engine = nullptr;  // owned: destroyed with the replay
  facade::ScriptBuilder builder{nullptr};
  std::map<std::uint64_t, DkMesh*> meshes;  // owned: the last mesh of each body
  std::string expectation;                  // the status a "!expect" waits for; empty when none
  std::uint32_t expectationLine = 0;        // the line of that "!expect"
  std::string baseDir;                      // file operands are read inside it ("" is the working folder)
  std::string error;
  std::vector<Minted> minted;
  std::size_t mintedBeforeLoad = 0;  // records that minted ids of a document a "!load" replaced
  std::uint64_t statementsRun = 0;
  std::uint64_t assertsPassed = 0;
  std::uint32_t line = 0;  // of the statement running
  std::uint32_t errorLine = 0;

  Replay() = default;
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;
  ~Replay();

  // Runs the statements in order; false at the first that fails.
  bool run(const serial::Script& script);
  // The same, reading each statement as it comes and letting it go once it ran, so that a long
  // script is never held whole; a statement that cannot be read fails as a refusal at its line.
  bool run(serial::StatementReader& reader);
  bool errorInAssertion = false;  // the statement that failed is an "!assert"

  // Replaces the document with a saved one; the names bound so far and every mesh are dropped.
  bool loadDocument(const std::string& text);
  // Pumps the engine once and takes the events it left.
  void settle();

  bool save(DkEngine* source, std::string& text);
  // `body` negative: every body; otherwise a body index of the last pump (an index that names no
  // body is passed on for the engine to refuse).
  bool exportStl(double deflection, std::int64_t body, std::string& bytes);
  bool exportStep(std::int64_t body, std::string& text);

  static std::string idList(const std::vector<std::uint64_t>& ids);
  // Closed when every facet edge, its ends welded on the grid of weldGrid(deflection), is shared
  // by exactly two facets.
  static bool stlIsClosed(const std::string& bytes, double deflection, std::string& reason);
  // The weld of an STL meshed at `deflection`: a tenth of it, and no coarser than 1e-4 mm. Points
  // of a mesh that fine may lie closer than 1e-4 mm apart and would be welded into one.
  static double weldGrid(double deflection);

 private:
  // The bytes of a file operand, or the status and detail of why they could not be had.
  struct Staged;

  // The statement loop (replay.cpp).
  bool runStatement(const serial::Statement& statement);
  bool command(const serial::CommandStatement& statement);
  bool input(const serial::InputClause& clause);
  void drain(const std::uint64_t* seq, std::vector<std::uint64_t>* ids);
  void syncBuilder() { builder.engine = engine; }
  void releaseMeshes();
  bool fail(std::string message);
  // The end of the script: an expectation no command met fails at its own line, as a missed one.
  bool finish();
  std::string takeExpectation() { return std::exchange(expectation, std::string()); }
  std::string statusWithLastError(DkStatus status);
  // An export's refusal: its status with the engine's message when it gave one.
  std::string exportRefusal(DkStatus status);

  // Directives and assertions (replay_directives.cpp), each failing with its own message.
  bool runDirective(const serial::Directive& directive);
  bool resolveSymbol(const serial::SymbolRef& symbol, std::uint64_t& id);
  // `pick`: for a "!select", refused as a command's pick is.
  bool faceIndex(const serial::Directive& directive, std::uint64_t body, std::uint32_t& face, bool pick = false);
  // Why face or edge `number` of the subject (or, without one, its count) could not be read: the
  // body has fewer, or no geometry at all.
  bool failMissing(const serial::Directive& directive, std::uint64_t body, bool edges,
                   std::optional<std::uint64_t> number, DkStatus status);
  bool meshView(std::uint64_t id, DkMeshView& view);
  bool assertFrame(const serial::Directive& directive, std::uint64_t id);
  bool assertEdge(const serial::Directive& directive, std::uint64_t body);
  bool assertFace(const serial::Directive& directive, std::uint64_t body);
  bool assertSketch(const serial::Directive& directive, std::uint64_t sketch);
  bool assertExport(const serial::Directive& directive);

  // File staging (replay_files.cpp).
  bool importFile(const serial::CommandStatement& statement);
  bool canvasFile(const serial::CommandStatement& statement);
  Staged stage(const serial::CommandStatement& statement, std::uint64_t limit) const;
  int settleStaging(const Staged& staged);
  serial::CommandStatement fileCopy(const serial::CommandStatement& statement) const;

  // The little-endian 32-bit number at `at` of an STL's bytes (replay_exports.cpp).
  static std::uint32_t readU32(const std::string& bytes, std::size_t at);
};

}  // namespace dulko::harness
