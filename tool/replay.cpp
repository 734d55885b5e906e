// The statement loop: one statement after another, each a group marker, an input line, a
// directive or a command, until one fails. Commands are built by the script builder and submitted
// through the C interface; the events they leave feed the ids captures bind and the body meshes.
#include <string>
#include <utility>
#include <vector>

#include "tool/replay.h"

namespace dulko::harness {

// Meshes are released while the engine that handed them over still exists. A replay whose engine
// was never set skips the destroy.
Replay::~Replay() {
  releaseMeshes();
  if (engine != nullptr) dk_engine_destroy(engine);
  engine = nullptr;
}

// Stops at the first failure without reaching finish(), so an expectation still open then cannot
// overwrite that statement's error.
bool Replay::run(const serial::Script& script) {
  for (const serial::Statement& statement : script.statements) {
    if (!runStatement(statement)) return false;
  }
  return finish();
}

bool Replay::run(serial::StatementReader& reader) {
  serial::Statement statement;
  while (reader.next(statement)) {
    if (!runStatement(statement)) return false;
  }
  // next() returns false both at the end and on a read error. The error is tested first and wins
  // over an open expectation; `line` is taken from it because fail() copies `line` into
  // `errorLine`.
  if (!reader.error()) return finish();
  line = static_cast<std::uint32_t>(reader.error()->line);
  return fail(reader.error()->message);
}

// Sets `line` before anything can fail, then picks one branch: group marker, input, directive, or
// else command. Only statements that succeed are counted.
bool Replay::runStatement(const serial::Statement& statement) {
  line = static_cast<std::uint32_t>(statement.line);
  bool ok = false;
  if (statement.groupMarker != 0) {
    // Marker 1 opens a group; any other nonzero value closes one.
    DkStatus status = statement.groupMarker == 1 ? dk_engine_begin_group(engine) : dk_engine_end_group(engine);
    ok = status == DK_STATUS_OK || fail(std::string("group marker failed: ") + dk_status_name(status));
  } else if (statement.input.kind != serial::InputKind::None) {
    ok = input(statement.input);
  } else if (statement.isDirective) {
    ok = runDirective(statement.directive);
    if (ok && serial::isAssertion(statement.directive.kind)) ++assertsPassed;
    if (!ok) errorInAssertion = serial::isAssertion(statement.directive.kind);
  } else {
    ok = command(statement.command);
  }
  if (ok) ++statementsRun;
  return ok;
}

bool Replay::command(const serial::CommandStatement& statement) {
  // The builder starts with a null engine and the caller sets `engine` later, so the pointer is
  // copied over before each use.
  syncBuilder();
  if (!statement.file.empty()) {
    if (statement.kind == doc::CommandKind::CreateImport) return importFile(statement);
    if (statement.kind == doc::CommandKind::CreateCanvas) return canvasFile(statement);
  }
  DkCommand* built = builder.build(statement);
  if (built == nullptr) {
    std::string message = builder.error.empty() ? std::string("could not build the command") : builder.error;
    // A refusal while building can meet the expectation too. Without a status from the builder it
    // counts as invalid-argument. The expectation is used up whether or not it matches.
    if (!expectation.empty()) {
      std::string expected = takeExpectation();
      const int status = builder.errorStatus != 0 ? builder.errorStatus : DK_STATUS_INVALID_ARGUMENT;
      if (expected == dk_status_name(status)) return true;
      return fail("expected " + expected + ", got " + dk_status_name(status) + ": " + message);
    }
    // A pick the engine refuses before the command is built reads as its refusal of the command.
    if (builder.errorStatus != 0) return fail(statusWithLastError(builder.errorStatus));
    return fail(message);
  }
  std::uint64_t pending = builder.pending;
  DkSubmitResult result{};
  DkStatus status = dk_engine_submit(engine, built, &result);
  // A match returns before the drain below, so no capture is bound and no Minted record is added.
  if (!expectation.empty()) {
    std::string expected = takeExpectation();
    if (expected == dk_status_name(status)) return true;
    return fail("expected " + expected + ", got " + dk_status_name(status));
  }
  if (status != DK_STATUS_OK) return fail(statusWithLastError(status));
  std::vector<std::uint64_t> ids;
  drain(&result.seq, &ids);
  // When the matching applied events listed no ids, the builder's nonzero pending id stands in as
  // the only one.
  if (ids.empty() && pending != 0) ids.push_back(pending);
  Minted record;
  record.line = static_cast<std::int32_t>(line);
  // Captures pair with ids in order. With three captures and two ids, the first two names are
  // bound and i == 2 fails; surplus ids stay unnamed in the record.
  for (std::size_t i = 0; i < statement.captures.size(); ++i) {
    if (i == ids.size()) return fail("the command allocated only " + std::to_string(ids.size()) + " id(s)");
    builder.names[statement.captures[i]] = ids[i];
    record.bound.emplace_back(statement.captures[i], ids[i]);
  }
  record.ids = std::move(ids);
  minted.push_back(std::move(record));
  return true;
}

bool Replay::input(const serial::InputClause& clause) {
  syncBuilder();
  // Accepted input leaves an open expectation untouched, so it waits for a later statement.
  // Refused input can only meet "invalid-argument".
  if (builder.takeInput(clause)) return true;
  if (!expectation.empty()) {
    std::string expected = takeExpectation();
    if (expected == dk_status_name(DK_STATUS_INVALID_ARGUMENT)) return true;
    return fail("expected " + expected + ", got invalid-argument: " + builder.error);
  }
  return fail(builder.error);
}

bool Replay::loadDocument(const std::string& text) {
  syncBuilder();
  DkStatus status = dk_engine_load(engine, text.c_str());
  // A failed load returns here, with names, faces and meshes still as they were.
  if (status != DK_STATUS_OK) return fail("the document did not load: " + statusWithLastError(status));
  builder.names.clear();
  builder.faces.clear();
  // The loaded document may reuse an id of the old one; its old mesh must not answer for it,
  // nor the line that minted it.
  releaseMeshes();
  // Old records stay in `minted`; this marks where they end. After five records it is 5, so
  // indexes 0 to 4 belong to the replaced document.
  mintedBeforeLoad = minted.size();
  return true;
}

void Replay::settle() {
  dk_engine_pump(engine);
  drain(nullptr, nullptr);
}

// Empties the event queue, freeing each event. Ids are collected only from applied events whose
// sequence number equals `*seq`; with null arguments they are dropped, while meshes are still
// kept.
void Replay::drain(const std::uint64_t* seq, std::vector<std::uint64_t>* ids) {
  for (;;) {
    DkEvent* event = nullptr;
    if (dk_engine_poll_event(engine, &event) != DK_STATUS_OK || event == nullptr) return;
    int kind = dk_event_kind(event);
    if (kind == DK_EVENT_APPLIED && seq != nullptr && ids != nullptr && dk_event_seq(event) == *seq) {
      std::size_t count = dk_event_allocated_count(event);
      for (std::size_t i = 0; i < count; ++i) {
        ids->push_back(dk_event_allocated_id(event, static_cast<std::uint32_t>(i)));
      }
    } else if (kind == DK_EVENT_MESH) {
      DkMesh* mesh = dk_event_take_mesh(event);
      // A body seen for the first time gets a null slot, so there is nothing to release; otherwise
      // the earlier mesh is released before being replaced.
      DkMesh*& slot = meshes[dk_event_subject(event)];
      if (slot != nullptr) dk_mesh_release(slot);
      slot = mesh;
    }
    dk_event_free(event);
  }
}

void Replay::releaseMeshes() {
  for (auto& [body, mesh] : meshes) {
    if (mesh != nullptr) dk_mesh_release(mesh);
  }
  // Clearing the map keeps a later call, such as the destructor's after a load, from releasing the
  // same meshes twice.
  meshes.clear();
}

bool Replay::finish() {
  if (expectation.empty()) return true;
  // Moves back to the line of the "!expect", since `line` still holds the last statement's.
  line = expectationLine;
  return fail("expected " + takeExpectation() + ", but no command followed");
}

// Returns false so that callers can return it directly; `line` must already name the failing
// statement.
bool Replay::fail(std::string message) {
  error = std::move(message);
  errorLine = line;
  return false;
}

std::string Replay::statusWithLastError(DkStatus status) {
  const char* last = dk_engine_last_error(engine);
  return std::string(dk_status_name(status)) + ": " + (last != nullptr ? last : "");
}

}  // namespace dulko::harness
