// Runs a whole command script inside an engine, through the engine's own C functions and a
// script builder, stopping at the first failure. An "!expect" line is honoured as the command-line
// tool honours it, so that a transcript holding refused commands replays here as it does there.
#include <string>
#include <utility>

#include "capi/engine.h"
#include "capi/script_builder.h"
#include "serial/script/dcmd_parser.h"

namespace dulko::capi {

namespace {

using serial::DirectiveKind;
using serial::Statement;

constexpr const char* kLoadNotFirst =
    "a '!load' document block may only be the first statement of a script: it replaces the whole document and "
    "cannot be undone, so one here would discard everything above it";
constexpr const char* kLoadOverWork =
    "this script opens with a '!load' document block, which replaces the whole document — run it into a new "
    "project rather than over one that already holds work";

bool isLoad(const Statement& s) { return s.isDirective && s.directive.kind == DirectiveKind::Load; }

// Whether the document holds anything a load would throw away: features, history, parameters or
// dimensions, relations, or a part other than the one every new document starts with.
bool holdsWork(const doc::Document& document) {
  if (!document.features.empty() || document.undoDepth() > 0 || document.symbols.size() > 0 ||
      !document.relations.empty()) {
    return true;
  }
  return document.parts.size() != 1 || document.parts.front().id != 4 || document.parts.front().name != "Part 1";
}

// The end of a run: the status, the message and the line of the statement that ended it.
struct Stop {
  int status = DK_STATUS_OK;
  std::string message;
  std::int32_t line = 0;
};

class Run {
 public:
  explicit Run(DkEngine& engine) : engine_(engine), builder_(&engine) {}

  bool wrapped = false;
  bool groupOpen = false;

  facade::ScriptBuilder& builder() { return builder_; }

  // Carries out the statements the reader gives, each let go once it ran, skipping `skip` at the
  // start; false with `stop` filled at the first failure.
  bool statements(serial::StatementReader& reader, std::size_t skip, Stop& stop) {
    Statement s;
    for (std::size_t i = 0; reader.next(s); ++i) {
      if (i < skip) continue;
      int status = DK_STATUS_OK;
      if (s.input.kind != serial::InputKind::None) {
        if (!builder_.takeInput(s.input)) status = expected(builderFailure(), true);
      } else if (s.groupMarker != 0) {
        status = marker(s.groupMarker);
      } else if (!s.isDirective) {
        status = command(s.command);
      } else {
        status = directive(s.directive);
      }
      if (status != DK_STATUS_OK) {
        stop.status = status;
        stop.message = std::move(message_);
        stop.line = s.line;
        return false;
      }
    }
    // The script was read through before it ran, so the reader cannot fail here; should it, the
    // run stops as at a parse error.
    if (const auto& error = reader.error()) {
      stop = {DK_STATUS_INVALID_ARGUMENT, error->message, error->line};
      return false;
    }
    return true;
  }

 private:
  DkEngine& engine_;
  facade::ScriptBuilder builder_;
  std::string message_;
  // The status word of a pending "!expect"; empty when none is pending.
  std::string expectation_;

  // Settles a pending expectation against the status a statement came to: a match is a success,
  // a mismatch fails with both words. `detailed` adds the failure's own message, as for a command
  // that could not be built. Without an expectation the status stands.
  int expected(int status, bool detailed = false) {
    if (expectation_.empty()) return status;
    const std::string wanted = std::exchange(expectation_, std::string());
    const std::string got = dk_status_name(status);
    if (wanted == got) {
      message_.clear();
      return DK_STATUS_OK;
    }
    std::string message = "expected " + wanted + ", got " + got;
    if (detailed) message += ": " + message_;
    message_ = std::move(message);
    return status != DK_STATUS_OK ? status : DK_STATUS_INVALID_ARGUMENT;
  }

  int builderFailure(const char* fallback = "") {
    message_ = builder_.error.empty() ? fallback : builder_.error;
    return builder_.errorStatus != 0 ? builder_.errorStatus : DK_STATUS_INVALID_ARGUMENT;
  }

  int engineFailure(int status) {
    if (status != DK_STATUS_OK) message_ = engine_.lastError.text();
    return status;
  }

  int marker(std::uint8_t which) {
    const bool begin = which == 1;
    const int status = engineFailure(begin ? dk_engine_begin_group(&engine_) : dk_engine_end_group(&engine_));
    if (status == DK_STATUS_OK) groupOpen = begin;
    return status;
  }

  int command(const serial::CommandStatement& statement) {
    DkCommand* built = builder_.build(statement);
    if (built == nullptr) return expected(builderFailure("this command could not be built"), true);
    DkSubmitResult result{};
    const int status = engineFailure(dk_engine_submit(&engine_, built, &result));
    // An expected status, met or not, ends the statement: nothing is captured.
    if (!expectation_.empty()) return expected(status);
    if (status != DK_STATUS_OK) return status;
    return bindCaptures(statement.captures, result.seq);
  }

  // Capture i names allocated id i; a re-expressed parameter stands for the one id when the
  // command allocated none.
  int bindCaptures(const std::vector<std::string>& captures, std::uint64_t seq) {
    if (captures.empty()) return DK_STATUS_OK;
    std::vector<Id> ids;
    if (const std::vector<Id>* allocated = allocatedFor(engine_, seq)) ids = *allocated;
    if (ids.empty() && builder_.pending != 0) ids.push_back(builder_.pending);
    for (std::size_t i = 0; i < captures.size(); ++i) {
      if (i >= ids.size()) {
        message_ = "the command allocated fewer ids than the script captures";
        return DK_STATUS_INTERNAL;
      }
      builder_.names[captures[i]] = ids[i];
    }
    return DK_STATUS_OK;
  }

  int directive(const serial::Directive& d) {
    switch (d.kind) {
      case DirectiveKind::Pump: dk_engine_pump(&engine_); return DK_STATUS_OK;
      case DirectiveKind::Undo: return engineFailure(dk_engine_undo(&engine_));
      case DirectiveKind::Redo: return engineFailure(dk_engine_redo(&engine_));
      case DirectiveKind::Rollback: {
        std::uint64_t part = 0, feature = 0;
        if (!builder_.resolve(d.subject, part) || !builder_.resolve(d.object, feature)) return builderFailure();
        return engineFailure(dk_engine_set_part_rollback(&engine_, part, feature));
      }
      case DirectiveKind::SketchScope: {
        std::uint64_t sketch = 0;
        if (!builder_.resolve(d.subject, sketch)) return builderFailure();
        return engineFailure(dk_engine_set_sketch_scope(&engine_, sketch));
      }
      case DirectiveKind::Select: return select(d);
      case DirectiveKind::Expect: expectation_ = d.word; return DK_STATUS_OK;
      case DirectiveKind::AssertPlane:
      case DirectiveKind::AssertFrame:
      case DirectiveKind::AssertPart: return frame(d);
      default: return DK_STATUS_OK;  // settings and checks of the command-line tool
    }
  }

  // The frame checks are passed over like every check, except that a pending expectation is
  // theirs: the status of reading the frame settles it, as in the tool.
  int frame(const serial::Directive& d) {
    if (expectation_.empty()) return DK_STATUS_OK;
    std::uint64_t id = 0;
    if (!builder_.resolve(d.subject, id)) return builderFailure();
    double origin[3], u[3], v[3], normal[3];
    int status = DK_STATUS_OK;
    if (d.kind == DirectiveKind::AssertPlane) {
      status = dk_engine_plane_frame(&engine_, id, origin, u, v, normal);
    } else if (d.kind == DirectiveKind::AssertPart) {
      status = dk_engine_part_frame(&engine_, id, origin, u, v, normal);
    } else {
      std::int32_t kind = 0;
      double width = 0, opacity = 0;
      status = dk_engine_feature_kind(&engine_, id, &kind) == DK_STATUS_OK && kind == DK_FEATURE_CANVAS
                   ? dk_engine_canvas_frame(&engine_, id, origin, u, v, normal, &width, &opacity)
                   : dk_engine_sketch_frame(&engine_, id, origin, u, v, normal);
    }
    return expected(status);
  }

  int select(const serial::Directive& d) {
    std::uint64_t id = 0;
    if (!builder_.resolve(d.subject, id)) return builderFailure();
    if (d.word == "face") {
      serial::ProfileClause clause;
      clause.symbol = d.subject;
      clause.ordinal = static_cast<std::uint32_t>(d.count);
      clause.byFacing = d.byFacing;
      clause.facing = d.facing;
      std::uint32_t face = 0;
      // Picked as a command picks: refused while an undo or redo has left the body unlike its last pump.
      builder_.errorStatus = 0;
      if (!builder_.pickFace(clause, id, face)) return builderFailure();
      builder_.offer(serial::InputKind::Face, id, face);
    } else if (d.word == "body") {
      builder_.offer(serial::InputKind::Body, id, 0);
    } else if (d.word == "sketch") {
      builder_.offer(serial::InputKind::Sketch, id, 0);
    } else {
      builder_.offer(serial::InputKind::Plane, id, 0);
    }
    return DK_STATUS_OK;
  }
};

// Stores the failure and gives its status.
int fail(DkEngine& engine, std::int32_t* line, Stop stop) {
  engine.lastError = std::move(stop.message);
  if (line != nullptr) *line = stop.line;
  return stop.status;
}

int runScript(DkEngine& engine, const char* text, const DkScriptInput* inputs, std::uint32_t count,
              std::int32_t* line) {
  // A first reading refuses a malformed script before anything runs and finds what the run needs
  // to know beforehand; the run then reads the statements again one at a time, so that they are
  // never all held at once. Only an opening "!load" block is kept from the first reading.
  Run run(engine);
  run.wrapped = true;
  std::int32_t misplacedLoad = 0;  // the line of the first "!load" that is not the first statement
  Statement load;                  // the opening "!load", when the script has one
  {
    serial::StatementReader reader(text);
    Statement s;
    for (std::size_t i = 0; reader.next(s); ++i) {
      if (s.groupMarker != 0 ||
          (s.isDirective && (s.directive.kind == DirectiveKind::Undo || s.directive.kind == DirectiveKind::Redo))) {
        run.wrapped = false;
      }
      if (!isLoad(s)) continue;
      if (i == 0) {
        load = std::move(s);
      } else if (misplacedLoad == 0) {
        misplacedLoad = s.line;
      }
    }
    if (const auto& error = reader.error()) {
      return fail(engine, line, {DK_STATUS_INVALID_ARGUMENT, error->message, error->line});
    }
  }
  if (misplacedLoad != 0) return fail(engine, line, {DK_STATUS_INVALID_ARGUMENT, kLoadNotFirst, misplacedLoad});

  std::size_t first = 0;
  if (isLoad(load)) {
    if (holdsWork(engine.document)) return fail(engine, line, {DK_STATUS_INVALID_ARGUMENT, kLoadOverWork, load.line});
    const int status = dk_engine_load(&engine, load.directive.block.c_str());
    if (status != DK_STATUS_OK) return fail(engine, line, {status, engine.lastError.text(), load.line});
    load = Statement{};
    first = 1;
  }

  for (std::uint32_t i = 0; i < count; ++i) {
    if (inputs[i].kind > DK_SCRIPT_INPUT_FACE) {
      return fail(engine, line, {DK_STATUS_INVALID_ARGUMENT, "a script input has no kind", 0});
    }
    run.builder().offer(static_cast<serial::InputKind>(inputs[i].kind + 1), inputs[i].id, inputs[i].extra);
  }

  if (run.wrapped) {
    const int status = dk_engine_begin_group(&engine);
    if (status != DK_STATUS_OK) return fail(engine, line, {status, engine.lastError.text(), 0});
  }
  Stop stop;
  bool done = false;
  try {
    serial::StatementReader reader(text);
    done = run.statements(reader, first, stop);
  } catch (...) {
    // Whatever ran stays one step, and no group is left open behind the client's back.
    if (run.wrapped || run.groupOpen) {
      std::string kept = engine.lastError.text();
      dk_engine_end_group(&engine);
      engine.lastError = std::move(kept);
    }
    throw;
  }
  if (run.wrapped || run.groupOpen) dk_engine_end_group(&engine);
  if (!done) return fail(engine, line, std::move(stop));
  engine.lastError.clear();
  return DK_STATUS_OK;
}

// Lifts the agent lock for the run's own edits, and drops it on every way out.
struct ScriptSession {
  explicit ScriptSession(DkEngine& engine) : engine(engine) { engine.scriptSession = true; }
  ~ScriptSession() { engine.scriptSession = false; }
  DkEngine& engine;
};

}  // namespace

}  // namespace dulko::capi

extern "C" {

DkStatus dk_engine_run_script_with(DkEngine* engine, const char* script, const DkScriptInput* inputs, uint32_t count,
                                   int32_t* line) {
  if (line != nullptr) *line = 0;
  if (script == nullptr) return dulko::capi::refuseNull(engine, "dk_engine_run_script", "the script's text");
  if (inputs == nullptr && count > 0) {
    return dulko::capi::refuseNull(engine, "dk_engine_run_script_with", "the inputs it counts");
  }
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  engine->lastError.clear();
  const std::uint64_t writes = engine->lastError.writes();
  dulko::capi::ScriptSession session(*engine);
  try {
    return dulko::capi::runScript(*engine, script, inputs, count, line);
  } catch (...) {
    return dulko::capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_run_script_with");
  }
}

DkStatus dk_engine_run_script(DkEngine* engine, const char* script, int32_t* line) {
  return dk_engine_run_script_with(engine, script, nullptr, 0, line);
}

}  // extern "C"
