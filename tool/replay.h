#pragma once
// Replays one parsed command script against an engine of its own, through the C interface and the
// script builder only, and runs the script's directives and assertions. Failures are values: the
// message goes into `error`, the failing line into `errorLine`.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capi/dulko.h"
#include "capi/script_builder.h"
#include "serial/script/script.h"

namespace dulko::harness {

class Replay {
 public:
  struct Minted {
    std::int32_t line = 0;
    std::vector<std::pair<std::string, std::uint64_t>> bound;
    std::vector<std::uint64_t> ids;
  };

  DkEngine* engine = nullptr;
  facade::ScriptBuilder builder{nullptr};
  std::map<std::uint64_t, DkMesh*> meshes;
  std::string expectation;
  std::string baseDir;
  std::string error;
  std::vector<Minted> minted;
  std::uint64_t statementsRun = 0;
  std::uint64_t assertsPassed = 0;
  std::uint32_t line = 0;
  std::uint32_t errorLine = 0;

  Replay() = default;
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  ~Replay() {
    for (auto& [body, mesh] : meshes) {
      if (mesh != nullptr) dk_mesh_release(mesh);
    }
    meshes.clear();
    if (engine != nullptr) dk_engine_destroy(engine);
    engine = nullptr;
  }

  bool run(const serial::Script& script) {
    for (const serial::Statement& statement : script.statements) {
      line = static_cast<std::uint32_t>(statement.line);
      bool ok = false;
      if (statement.groupMarker != 0) {
        DkStatus status = statement.groupMarker == 1 ? dk_engine_begin_group(engine) : dk_engine_end_group(engine);
        ok = status == DK_STATUS_OK || fail(std::string("group marker failed: ") + dk_status_name(status));
      } else if (statement.input.kind != serial::InputKind::None) {
        ok = input(statement.input);
      } else if (statement.isDirective) {
        ok = runDirective(statement.directive);
        if (ok && serial::isAssertion(statement.directive.kind)) ++assertsPassed;
      } else {
        ok = command(statement.command);
      }
      if (!ok) return false;
      ++statementsRun;
    }
    return true;
  }

  bool command(const serial::CommandStatement& statement) {
    syncBuilder();
    if (!statement.file.empty()) {
      if (statement.kind == doc::CommandKind::CreateImport) return importFile(statement);
      if (statement.kind == doc::CommandKind::CreateCanvas) return canvasFile(statement);
    }
    DkCommand* built = builder.build(statement);
    if (built == nullptr) {
      std::string message = builder.error.empty() ? std::string("could not build the command") : builder.error;
      if (!expectation.empty()) {
        std::string expected = takeExpectation();
        if (expected == dk_status_name(DK_STATUS_INVALID_ARGUMENT)) return true;
        return fail("expected " + expected + ", got invalid-argument: " + message);
      }
      return fail(message);
    }
    std::uint64_t pending = builder.pending;
    DkSubmitResult result{};
    DkStatus status = dk_engine_submit(engine, built, &result);
    if (!expectation.empty()) {
      std::string expected = takeExpectation();
      if (expected == dk_status_name(status)) return true;
      return fail("expected " + expected + ", got " + dk_status_name(status));
    }
    if (status != DK_STATUS_OK) return fail(statusWithLastError(status));
    std::vector<std::uint64_t> ids;
    drain(&result.seq, &ids);
    if (ids.empty() && pending != 0) ids.push_back(pending);
    Minted record;
    record.line = static_cast<std::int32_t>(line);
    for (std::size_t i = 0; i < statement.captures.size(); ++i) {
      if (i == ids.size()) return fail("the command allocated only " + std::to_string(ids.size()) + " id(s)");
      builder.names[statement.captures[i]] = ids[i];
      record.bound.emplace_back(statement.captures[i], ids[i]);
    }
    record.ids = std::move(ids);
    minted.push_back(std::move(record));
    return true;
  }

  bool input(const serial::InputClause& clause) {
    syncBuilder();
    if (builder.takeInput(clause)) return true;
    if (!expectation.empty()) {
      std::string expected = takeExpectation();
      if (expected == dk_status_name(DK_STATUS_INVALID_ARGUMENT)) return true;
      return fail("expected " + expected + ", got invalid-argument: " + builder.error);
    }
    return fail(builder.error);
  }

  bool runDirective(const serial::Directive& directive);

  bool loadDocument(const std::string& text) {
    syncBuilder();
    DkStatus status = dk_engine_load(engine, text.c_str());
    if (status != DK_STATUS_OK) return fail("the document did not load: " + statusWithLastError(status));
    builder.names.clear();
    builder.faces.clear();
    // The loaded document may reuse an id of the old one; its old mesh must not answer for it.
    releaseMeshes();
    return true;
  }

  void settle() {
    dk_engine_pump(engine);
    drain(nullptr, nullptr);
  }

  void drain(const std::uint64_t* seq, std::vector<std::uint64_t>* ids) {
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
        DkMesh*& slot = meshes[dk_event_subject(event)];
        if (slot != nullptr) dk_mesh_release(slot);
        slot = mesh;
      }
      dk_event_free(event);
    }
  }

  bool save(DkEngine* source, std::string& text) {
    std::size_t length = 0;
    if (dk_engine_save(source, nullptr, 0, &length) != DK_STATUS_OK) return fail("save could not report its size");
    text.assign(length + 1, '\0');  // room for the engine's terminator
    std::size_t written = 0;
    if (dk_engine_save(source, text.data(), length + 1, &written) != DK_STATUS_OK) {
      text.clear();
      return fail("save did not fit the buffer it asked for");
    }
    text.resize(length);
    return true;
  }

  // `body` negative: every body; otherwise a body index of the last pump (an index that names no
  // body is passed on for the engine to refuse).
  bool exportStl(double deflection, std::int64_t body, std::string& bytes) {
    auto call = [&](std::uint8_t* buffer, std::size_t capacity, std::size_t* size) {
      return body < 0 ? dk_engine_export_stl(engine, deflection, buffer, capacity, size)
                      : dk_engine_export_stl_body(engine, static_cast<std::uint32_t>(body), deflection, buffer,
                                                  capacity, size);
    };
    std::size_t size = 0;
    DkStatus status = call(nullptr, 0, &size);
    if (status != DK_STATUS_OK) return fail(dk_status_name(status));
    bytes.assign(size, '\0');
    status = call(reinterpret_cast<std::uint8_t*>(bytes.data()), size, &size);
    if (status != DK_STATUS_OK) return fail(dk_status_name(status));
    bytes.resize(std::min(size, bytes.size()));
    if (bytes.size() < 84 || bytes.size() != 84 + 50 * std::uint64_t{readU32(bytes, 80)}) {
      return fail("the STL's length disagrees with its facet count");
    }
    return true;
  }

  bool exportStep(std::int64_t body, std::string& text) {
    std::uint32_t index = static_cast<std::uint32_t>(body);
    const std::uint32_t* indices = body < 0 ? nullptr : &index;
    std::uint32_t count = body < 0 ? 0 : 1;
    std::size_t length = 0;
    DkStatus status = dk_engine_export_step(engine, indices, count, nullptr, 0, &length);
    if (status != DK_STATUS_OK) return fail(dk_status_name(status));
    text.assign(length + 1, '\0');
    std::size_t written = 0;
    status = dk_engine_export_step(engine, indices, count, text.data(), length + 1, &written);
    if (status != DK_STATUS_OK) return fail(dk_status_name(status));
    text.resize(length);
    std::string_view view = text;
    if (!view.starts_with("ISO-10303-21;") || view.find("FILE_SCHEMA") == std::string_view::npos ||
        view.find("END-ISO-10303-21;") == std::string_view::npos) {
      return fail("the exported STEP is not a whole ISO-10303-21 file");
    }
    return true;
  }

  bool importFile(const serial::CommandStatement& statement) {
    Staged staged = stage(statement, kMaxStepBytes);
    serial::CommandStatement copy = fileCopy(statement);
    std::vector<std::string> ids;
    std::string source;
    if (staged.status == DK_STATUS_OK) {
      std::uint32_t room = 16;
      std::uint32_t count = 0;
      std::vector<char> slots(std::size_t{room} * kIdBytes, '\0');
      std::array<char, kIdBytes> sourceId{};
      staged.status = dk_engine_import_step(engine, staged.bytes.data(), staged.bytes.size(), slots.data(), room,
                                            &count, sourceId.data());
      if (staged.status == DK_STATUS_INVALID_ARGUMENT && count > room) {
        // Once only, with the room the engine asked for: a second answer that still does not fit
        // is a refusal like any other.
        room = count;
        slots.assign(std::size_t{room} * kIdBytes, '\0');
        sourceId.fill('\0');
        staged.status = dk_engine_import_step(engine, staged.bytes.data(), staged.bytes.size(), slots.data(),
                                              room, &count, sourceId.data());
      }
      source.assign(sourceId.data(), strnlen(sourceId.data(), kIdBytes));
      if (staged.status == DK_STATUS_OK) {
        for (std::uint32_t i = 0; i < count && i < room; ++i) {
          const char* slot = slots.data() + std::size_t{i} * kIdBytes;
          ids.emplace_back(slot, strnlen(slot, kIdBytes));
        }
      } else {
        staged.detail = dk_engine_last_error(engine);
      }
    }
    copy.source = source;
    int settled = settleStaging(staged);
    if (settled >= 0) return settled == 1;
    if (statement.captures.size() > ids.size()) {
      return fail("`import` names " + std::to_string(statement.captures.size()) + " capture(s) but the file holds " +
                  std::to_string(ids.size()) + " solid(s)");
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      copy.asset = ids[i];
      copy.captures.clear();
      if (i < statement.captures.size()) copy.captures.push_back(statement.captures[i]);
      if (!command(copy)) return false;
    }
    return true;
  }

  bool canvasFile(const serial::CommandStatement& statement) {
    Staged staged = stage(statement, kMaxImageBytes);
    serial::CommandStatement copy = fileCopy(statement);
    if (staged.status == DK_STATUS_OK) {
      std::array<char, kIdBytes> id{};
      staged.status = dk_engine_put_image(engine, staged.bytes.data(), staged.bytes.size(), id.data());
      if (staged.status == DK_STATUS_OK) {
        copy.asset.assign(id.data(), strnlen(id.data(), kIdBytes));
      } else {
        staged.detail = dk_engine_last_error(engine);
      }
    }
    int settled = settleStaging(staged);
    if (settled >= 0) return settled == 1;
    return command(copy);
  }

  static std::string idList(const std::vector<std::uint64_t>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i > 0) out += ", ";
      out += std::to_string(ids[i]);
    }
    return out;
  }

  // Closed when every facet edge, snapped to a 1e-4 mm grid, is shared by exactly two facets.
  static bool stlIsClosed(const std::string& bytes, std::string& reason) {
    std::uint32_t facets = bytes.size() < 84 ? 0 : readU32(bytes, 80);
    if (facets == 0) {
      reason = "it has no facets";
      return false;
    }
    using Vertex = std::array<long long, 3>;
    std::map<std::pair<Vertex, Vertex>, std::uint64_t> edges;
    for (std::uint64_t i = 0; i < facets && 84 + 50 * (i + 1) <= bytes.size(); ++i) {
      std::array<Vertex, 3> corners;
      for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
          std::size_t at = 84 + 50 * i + 12 + 12 * c + 4 * k;
          float value;
          std::uint32_t raw = readU32(bytes, at);
          std::memcpy(&value, &raw, sizeof value);
          corners[c][k] = std::llround(static_cast<double>(value) * 10000.0);
        }
      }
      for (int c = 0; c < 3; ++c) {
        const Vertex& a = corners[c];
        const Vertex& b = corners[(c + 1) % 3];
        ++edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)];
      }
    }
    for (const auto& [edge, count] : edges) {
      if (count != 2) {
        reason = "an edge is shared by " + std::to_string(count) + " facets, not 2";
        return false;
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t kIdBytes = 65;
  static constexpr std::uint64_t kMaxStepBytes = 256ull * 1024 * 1024;
  static constexpr std::uint64_t kMaxImageBytes = 4194304;
  static constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

  // The bytes of a file operand, or the status and detail of why they could not be had.
  struct Staged {
    DkStatus status = DK_STATUS_OK;
    std::string detail;
    std::string bytes;
  };


  static std::uint32_t readU32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  }

  // printf "%g", written the same whatever the process locale.
  static std::string number(double value) {
    std::array<char, 64> text{};
    auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 6);
    return std::string(text.data(), result.ptr);
  }

  static std::string vector3(double x, double y, double z) {
    return "(" + number(x) + ", " + number(y) + ", " + number(z) + ")";
  }

  static bool near(double got, double expected, double tolerance) { return !(std::fabs(got - expected) > tolerance); }

  // A directive's count as a face or edge index; one the engine's index cannot hold names nothing.
  static std::uint32_t index32(std::uint64_t count) {
    return count > kNoIndex ? kNoIndex : static_cast<std::uint32_t>(count);
  }

  // A directive's number as a body index: -1 (the default) is every body; a number that is not a
  // body index the engine can hold names nothing instead of wrapping onto another body.
  static std::int64_t bodyIndex(double value) {
    if (value == -1.0) return -1;
    if (!(value > -1.0) || !(value < 2147483648.0)) return kNoIndex;
    return static_cast<std::int64_t>(value);
  }

  void syncBuilder() { builder.engine = engine; }

  void releaseMeshes() {
    for (auto& [body, mesh] : meshes) {
      if (mesh != nullptr) dk_mesh_release(mesh);
    }
    meshes.clear();
  }

  bool fail(std::string message) {
    error = std::move(message);
    errorLine = line;
    return false;
  }

  std::string takeExpectation() { return std::exchange(expectation, std::string()); }

  std::string statusWithLastError(DkStatus status) {
    const char* last = dk_engine_last_error(engine);
    return std::string(dk_status_name(status)) + ": " + (last != nullptr ? last : "");
  }

  serial::CommandStatement fileCopy(const serial::CommandStatement& statement) const {
    serial::CommandStatement copy = statement;
    copy.file.clear();
    if (copy.fileName.empty()) {
      std::size_t slash = statement.file.find_last_of("/\\");
      copy.fileName = slash == std::string::npos ? statement.file : statement.file.substr(slash + 1);
    }
    return copy;
  }

  // Settles a staging against a pending expectation or its own failure: 1 the statement
  // succeeded, 0 it failed, -1 go on and submit (a pending expectation then waits for the submit).
  int settleStaging(const Staged& staged) {
    std::string status = dk_status_name(staged.status);
    if (!expectation.empty() && expectation == status) {
      expectation.clear();
      return 1;
    }
    if (staged.status == DK_STATUS_OK) return -1;
    fail(expectation.empty() ? status + ": " + staged.detail : "expected " + takeExpectation() + ", got " + status);
    return 0;
  }

  static bool hasDotDot(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      if (path.substr(start, end - start) == "..") return true;
      start = end + 1;
    }
    return false;
  }

  // The file operand's bytes. The operand comes from the script, so it must stay inside the
  // script's folder; the checks run on the open descriptor, and nothing is read when one fails.
  Staged stage(const serial::CommandStatement& statement, std::uint64_t limit) const {
    Staged staged;
    const std::string& operand = statement.file;
    std::string path = operand.empty() || operand[0] == '/' ? operand : baseDir + operand;
    auto refuse = [&](DkStatus status, std::string detail) {
      staged.status = status;
      staged.detail = std::move(detail);
      return staged;
    };
    std::string outside = path + " lies outside the script's folder";
    if ((!operand.empty() && operand[0] == '/') || hasDotDot(operand)) return refuse(DK_STATUS_INVALID_ARGUMENT, outside);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return refuse(DK_STATUS_NOT_FOUND, "cannot open " + path);
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      return refuse(DK_STATUS_INVALID_ARGUMENT, path + " is not a regular file");
    }
    std::string folder = realPath(baseDir.empty() ? std::string(".") : baseDir);
    std::string file = realPath("/proc/self/fd/" + std::to_string(fd));
    if (folder.empty() || file.empty() || !inside(file, folder)) return refuse(DK_STATUS_INVALID_ARGUMENT, outside);
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
      return refuse(DK_STATUS_INVALID_ARGUMENT, limit == kMaxImageBytes
                                                    ? "a canvas image is at most 4 MB — scale it down before putting it"
                                                    : path + " is larger than 256 MiB, the most a script may import");
    }
    std::array<char, 4096> chunk;
    for (;;) {
      ssize_t got = ::read(fd, chunk.data(), chunk.size());
      if (got < 0) return refuse(DK_STATUS_NOT_FOUND, "cannot open " + path);
      if (got == 0) break;
      staged.bytes.append(chunk.data(), static_cast<std::size_t>(got));
      // A file that grew past the limit while being read is refused like a large one.
      if (staged.bytes.size() > limit) {
        staged.bytes.clear();
        return refuse(DK_STATUS_INVALID_ARGUMENT, limit == kMaxImageBytes
                                                      ? "a canvas image is at most 4 MB — scale it down before putting it"
                                                      : path + " is larger than 256 MiB, the most a script may import");
      }
    }
    return staged;
  }

  static std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
  }

  static bool inside(const std::string& file, const std::string& folder) {
    if (folder == "/") return file.size() > 1 && file[0] == '/';
    return file.size() > folder.size() + 1 && file.compare(0, folder.size(), folder) == 0 && file[folder.size()] == '/';
  }

  // Directive helpers, each failing with its own message.
  bool resolveSymbol(const serial::SymbolRef& symbol, std::uint64_t& id) {
    id = 0;
    if (symbol.name.empty() && symbol.id == 0) return true;
    return builder.resolve(symbol, id) || fail(builder.error);
  }

  bool faceIndex(const serial::Directive& directive, std::uint64_t body, std::uint32_t& face) {
    if (!directive.byFacing) {
      face = index32(directive.count);
      return true;
    }
    serial::ProfileClause clause;
    clause.symbol = directive.subject;
    clause.byFacing = true;
    clause.facing = directive.facing;
    return builder.resolveFace(clause, body, face) || fail(builder.error);
  }

  bool meshView(std::uint64_t id, DkMeshView& view) {
    auto found = meshes.find(id);
    if (found == meshes.end() || found->second == nullptr) return fail("that feature has no body");
    view = dk_mesh_view(found->second);
    return true;
  }

  template <typename Call>
  bool copyText(Call call, std::string& text) {
    std::size_t length = 0;
    if (call(nullptr, 0, &length) != DK_STATUS_OK) return false;
    text.assign(length + 1, '\0');
    std::size_t written = 0;
    if (call(text.data(), length + 1, &written) != DK_STATUS_OK) return false;
    text.resize(length);
    return true;
  }

  bool assertFrame(const serial::Directive& directive, std::uint64_t id);
  bool assertEdge(const serial::Directive& directive, std::uint64_t body);
  bool assertFace(const serial::Directive& directive, std::uint64_t body);
  bool assertSketch(const serial::Directive& directive, std::uint64_t sketch);
  bool assertExport(const serial::Directive& directive);
};

inline bool Replay::runDirective(const serial::Directive& directive) {
  using Kind = serial::DirectiveKind;
  syncBuilder();
  std::uint64_t id = 0;
  if (!resolveSymbol(directive.subject, id)) return false;
  auto count = [](std::uint64_t n) { return std::to_string(n); };
  switch (directive.kind) {
    case Kind::Pump:
      dk_engine_pump(engine);
      drain(nullptr, nullptr);
      return true;
    case Kind::Undo:
    case Kind::Redo: {
      DkStatus status = directive.kind == Kind::Undo ? dk_engine_undo(engine) : dk_engine_redo(engine);
      return status == DK_STATUS_OK || fail(dk_status_name(status));
    }
    case Kind::Deflection: {
      DkStatus status = dk_engine_set_deflection(engine, directive.value);
      return status == DK_STATUS_OK || fail(dk_status_name(status));
    }
    case Kind::Expect:
      expectation = directive.word;
      return true;
    case Kind::Load:
      return loadDocument(directive.block);
    case Kind::Rollback: {
      std::uint64_t marker = 0;
      if (!resolveSymbol(directive.object, marker)) return false;
      DkStatus status = dk_engine_set_part_rollback(engine, id, marker);
      return status == DK_STATUS_OK || fail(dk_status_name(status));
    }
    case Kind::SketchScope: {
      DkStatus status = dk_engine_set_sketch_scope(engine, id);
      return status == DK_STATUS_OK || fail(dk_status_name(status));
    }
    case Kind::AssertBbox: {
      DkMeshView view{};
      if (!meshView(id, view)) return false;
      const double expected[3] = {directive.value, directive.value2, directive.value3};
      for (int a = 0; a < 3; ++a) {
        double extent = static_cast<double>(view.bounds[3 + a] - view.bounds[a]);
        if (!near(extent, expected[a], directive.tolerance)) {
          return fail("bbox axis " + std::to_string(a) + ": expected " + number(expected[a]) + ", got " +
                      number(extent));
        }
      }
      return true;
    }
    case Kind::AssertTriangles:
    case Kind::AssertVertices: {
      DkMeshView view{};
      if (!meshView(id, view)) return false;
      std::uint64_t n = directive.kind == Kind::AssertTriangles ? view.triangleCount : view.vertexCount;
      return n == directive.count || fail("expected " + count(directive.count) + ", got " + count(n));
    }
    case Kind::AssertFeatureState: {
      std::int32_t state = 0;
      if (dk_engine_feature_state(engine, id, &state) != DK_STATUS_OK) return fail("no such feature");
      std::string name = dk_feature_state_name(state);
      return name == directive.word || fail("expected " + directive.word + ", got " + name);
    }
    case Kind::AssertValue: {
      double value = 0.0;
      std::uint32_t unit = 0;
      DkStatus status = dk_engine_value(engine, id, &value, &unit);
      if (status != DK_STATUS_OK) return fail(dk_status_name(status));
      return near(value, directive.value, directive.tolerance) ||
             fail("expected " + number(directive.value) + ", got " + number(value));
    }
    case Kind::AssertFeatures: {
      std::uint32_t n = dk_engine_feature_count(engine);
      return n == directive.count || fail("expected " + count(directive.count) + " features, found " + count(n));
    }
    case Kind::AssertPoint:
    case Kind::AssertDof:
    case Kind::AssertConflicts:
    case Kind::AssertFree:
    case Kind::AssertRegions:
    case Kind::AssertRegion:
      return assertSketch(directive, id);
    case Kind::AssertBodies: {
      std::uint32_t n = dk_engine_body_count(engine);
      return n == directive.count || fail("expected " + count(directive.count) + " bodies, got " + count(n));
    }
    case Kind::AssertParts: {
      std::uint32_t n = dk_engine_part_count(engine);
      return n == directive.count || fail("expected " + count(directive.count) + " parts, got " + count(n));
    }
    case Kind::AssertBodyName: {
      std::string name;
      if (!copyText([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_body_name(engine, id, b, c, l); },
                    name)) {
        return fail("no such body");
      }
      return name == directive.word ||
             fail("expected body name \"" + directive.word + "\", got \"" + name + "\"");
    }
    case Kind::AssertFeatureName: {
      std::string name;
      if (!copyText(
              [&](char* b, std::size_t c, std::size_t* l) { return dk_engine_feature_name(engine, id, b, c, l); },
              name)) {
        return fail("no such feature");
      }
      return name == directive.word ||
             fail("expected feature name \"" + directive.word + "\", got \"" + name + "\"");
    }
    case Kind::AssertBodyMaterial: {
      std::string name;
      std::uint32_t rgb = 0;
      if (!copyText(
              [&](char* b, std::size_t c, std::size_t* l) {
                return dk_engine_body_material(engine, id, &rgb, b, c, l);
              },
              name)) {
        return fail("no such body");
      }
      bool same = name == directive.word && (directive.word.empty() || rgb == directive.count);
      return same || fail("expected body material \"" + directive.word + "\", got \"" + name + "\"");
    }
    case Kind::AssertPlane:
    case Kind::AssertFrame:
    case Kind::AssertPart:
      return assertFrame(directive, id);
    case Kind::AssertEdges:
    case Kind::AssertFaces: {
      std::uint32_t n = 0;
      bool edges = directive.kind == Kind::AssertEdges;
      DkStatus status = edges ? dk_engine_body_edge_count(engine, id, &n) : dk_engine_body_face_count(engine, id, &n);
      if (status != DK_STATUS_OK) return fail(dk_status_name(status));
      return n == directive.count ||
             fail("expected " + count(directive.count) + (edges ? " edges, got " : " faces, got ") + count(n));
    }
    case Kind::AssertEdge:
      return assertEdge(directive, id);
    case Kind::AssertFace:
      return assertFace(directive, id);
    case Kind::AssertStlTriangles:
    case Kind::AssertStlClosed:
    case Kind::AssertStepSolids:
      return assertExport(directive);
    case Kind::AssertRelation: {
      std::int32_t state = 0;
      if (dk_engine_relation_state(engine, id, &state) != DK_STATUS_OK) return fail("no such relation");
      std::string name = dk_relation_state_name(state);
      return name == directive.word || fail("expected " + directive.word + ", got " + name);
    }
    case Kind::Select: {
      if (directive.word == "face") {
        std::uint32_t face = 0;
        if (!faceIndex(directive, id, face)) return false;
        builder.offer(serial::InputKind::Face, id, face);
      } else {
        serial::InputKind kind = directive.word == "body"     ? serial::InputKind::Body
                                 : directive.word == "sketch" ? serial::InputKind::Sketch
                                                              : serial::InputKind::Plane;
        builder.offer(kind, id, 0);
      }
      return true;
    }
  }
  return fail("unknown directive");
}

inline bool Replay::assertSketch(const serial::Directive& directive, std::uint64_t sketch) {
  using Kind = serial::DirectiveKind;
  switch (directive.kind) {
    case Kind::AssertPoint: {
      std::uint64_t point = 0;
      if (!resolveSymbol(directive.object, point)) return false;
      std::uint32_t n = 0;
      if (dk_engine_sketch_point_count(engine, sketch, &n) != DK_STATUS_OK) return fail("no such sketch");
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint64_t pointId = 0;
        double u = 0.0;
        double v = 0.0;
        std::int32_t construction = 0;
        if (dk_engine_sketch_point_at(engine, sketch, i, &pointId, &u, &v, &construction) != DK_STATUS_OK) {
          return fail("could not read the sketch's points");
        }
        if (pointId != point) continue;
        if (near(u, directive.value, directive.tolerance) && near(v, directive.value2, directive.tolerance)) return true;
        return fail("expected (" + number(directive.value) + ", " + number(directive.value2) + "), got (" + number(u) +
                    ", " + number(v) + ")");
      }
      return fail("that point is not in the sketch");
    }
    case Kind::AssertDof: {
      std::int32_t dof = 0;
      if (dk_engine_sketch_dof(engine, sketch, &dof) != DK_STATUS_OK) return fail("no such sketch");
      auto expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(directive.count));
      return dof == expected || fail("expected dof " + std::to_string(expected) + ", got " + std::to_string(dof));
    }
    case Kind::AssertConflicts:
    case Kind::AssertRegions: {
      std::uint32_t n = 0;
      bool conflicts = directive.kind == Kind::AssertConflicts;
      DkStatus status = conflicts ? dk_engine_sketch_conflict_count(engine, sketch, &n)
                                  : dk_engine_sketch_region_count(engine, sketch, &n);
      if (status != DK_STATUS_OK) return fail("no such sketch");
      return n == directive.count || fail("expected " + std::to_string(directive.count) +
                                          (conflicts ? " conflicts, got " : " regions, got ") + std::to_string(n));
    }
    case Kind::AssertFree: {
      std::uint64_t entity = 0;
      if (!resolveSymbol(directive.object, entity)) return false;
      std::uint32_t n = 0;
      if (dk_engine_sketch_free_count(engine, sketch, &n) != DK_STATUS_OK) return fail("no such sketch");
      bool found = false;
      for (std::uint32_t i = 0; i < n && !found; ++i) {
        std::uint64_t free = 0;
        if (dk_engine_sketch_free_at(engine, sketch, i, &free) != DK_STATUS_OK) {
          return fail("could not read the sketch's free list");
        }
        found = free == entity;
      }
      bool wanted = directive.word == "true";
      return found == wanted ||
             fail("expected free == " + directive.word + ", got " + (found ? "true" : "false"));
    }
    case Kind::AssertRegion: {
      std::uint32_t region = index32(directive.count);
      std::uint32_t n = 0;
      if (dk_engine_sketch_region_entity_count(engine, sketch, region, &n) != DK_STATUS_OK) {
        return fail("no such sketch or region");
      }
      std::vector<std::uint64_t> got(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        if (dk_engine_sketch_region_entity_at(engine, sketch, region, i, &got[i]) != DK_STATUS_OK) {
          return fail("the region's boundary is shorter than its own count");
        }
      }
      std::vector<std::uint64_t> expected;
      for (const serial::SymbolRef& entity : directive.entities) {
        std::uint64_t entityId = 0;
        if (!builder.resolve(entity, entityId)) return fail(builder.error);
        expected.push_back(entityId);
      }
      std::sort(expected.begin(), expected.end());
      return expected == got || fail("region " + std::to_string(directive.count) + ": expected boundary (" +
                                     idList(expected) + "), got (" + idList(got) + ")");
    }
    default:
      return fail("unknown directive");
  }
}

inline bool Replay::assertFrame(const serial::Directive& directive, std::uint64_t id) {
  using Kind = serial::DirectiveKind;
  double origin[3] = {};
  double u[3] = {};
  double v[3] = {};
  double normal[3] = {};
  DkStatus status = DK_STATUS_OK;
  if (directive.kind == Kind::AssertPlane) {
    status = dk_engine_plane_frame(engine, id, origin, u, v, normal);
  } else if (directive.kind == Kind::AssertPart) {
    status = dk_engine_part_frame(engine, id, origin, u, v, normal);
  } else {
    std::int32_t kind = 0;
    if (dk_engine_feature_kind(engine, id, &kind) == DK_STATUS_OK && kind == DK_FEATURE_CANVAS) {
      double width = 0.0;
      double opacity = 0.0;
      status = dk_engine_canvas_frame(engine, id, origin, u, v, normal, &width, &opacity);
    } else {
      status = dk_engine_sketch_frame(engine, id, origin, u, v, normal);
    }
  }
  if (!expectation.empty()) {
    std::string expected = takeExpectation();
    return expected == dk_status_name(status) || fail("expected " + expected + ", got " + dk_status_name(status));
  }
  if (status != DK_STATUS_OK) return fail(dk_status_name(status));
  const double* got = directive.word == "origin" ? origin : directive.word == "u" ? u : directive.word == "v" ? v : normal;
  if (near(got[0], directive.value, directive.tolerance) && near(got[1], directive.value2, directive.tolerance) &&
      near(got[2], directive.value3, directive.tolerance)) {
    return true;
  }
  std::string thing = directive.kind == Kind::AssertPart ? "part" : "plane";
  return fail("expected " + thing + " " + directive.word + " " +
              vector3(directive.value, directive.value2, directive.value3) + ", got " +
              vector3(got[0], got[1], got[2]));
}

inline bool Replay::assertEdge(const serial::Directive& directive, std::uint64_t body) {
  std::uint32_t edge = index32(directive.count);
  std::string index = std::to_string(directive.count);
  std::int32_t straight = 0;
  std::int32_t named = 0;
  double length = 0.0;
  std::uint32_t points = 0;
  DkStatus status = dk_engine_body_edge_at(engine, body, edge, &straight, &length, nullptr, &points, &named);
  if (status != DK_STATUS_OK) return fail(dk_status_name(status));
  const std::string& word = directive.word;
  if (word == "named" || word == "unnamed") {
    return (named != 0) == (word == "named") || fail("edge " + index + " is not " + word);
  }
  if (word == "length") {
    return near(length, directive.value, directive.tolerance) ||
           fail("expected edge " + index + " length " + number(directive.value) + ", got " + number(length));
  }
  std::vector<double> xyz(std::size_t{points} * 3);
  std::uint32_t capacity = points;
  status = dk_engine_body_edge_at(engine, body, edge, &straight, &length, xyz.data(), &capacity, &named);
  if (status != DK_STATUS_OK) return fail(dk_status_name(status));
  std::uint32_t n = std::min(capacity, points);
  if (n < 2) return fail("an edge answered no polyline");
  double mid[3];
  for (int k = 0; k < 3; ++k) {
    mid[k] = n % 2 == 1 ? xyz[std::size_t{n / 2} * 3 + k]
                        : (xyz[std::size_t{n / 2 - 1} * 3 + k] + xyz[std::size_t{n / 2} * 3 + k]) / 2.0;
  }
  if (near(mid[0], directive.value, directive.tolerance) && near(mid[1], directive.value2, directive.tolerance) &&
      near(mid[2], directive.value3, directive.tolerance)) {
    return true;
  }
  return fail("expected edge " + index + " midpoint " + vector3(directive.value, directive.value2, directive.value3) +
              ", got " + vector3(mid[0], mid[1], mid[2]));
}

inline bool Replay::assertFace(const serial::Directive& directive, std::uint64_t body) {
  std::uint32_t face = 0;
  if (!faceIndex(directive, body, face)) return false;
  std::string index = directive.byFacing ? std::to_string(face) : std::to_string(directive.count);
  std::int32_t planar = 0;
  std::int32_t named = 0;
  double origin[3] = {};
  double normal[3] = {};
  double centroid[3] = {};
  double area = 0.0;
  DkStatus status = dk_engine_body_face_at(engine, body, face, &planar, origin, normal, centroid, &area, &named);
  if (status != DK_STATUS_OK) return fail(dk_status_name(status));
  const std::string& word = directive.word;
  if (word == "area") {
    return near(area, directive.value, directive.tolerance) ||
           fail("expected face " + index + " area " + number(directive.value) + ", got " + number(area));
  }
  if (word == "origin" || word == "normal") {
    if (planar == 0) return fail("face " + index + " is curved and has no plane");
    const double* got = word == "origin" ? origin : normal;
    if (near(got[0], directive.value, directive.tolerance) && near(got[1], directive.value2, directive.tolerance) &&
        near(got[2], directive.value3, directive.tolerance)) {
      return true;
    }
    return fail("expected face " + index + " " + word + " " +
                vector3(directive.value, directive.value2, directive.value3) + ", got " +
                vector3(got[0], got[1], got[2]));
  }
  bool holds = word == "planar"    ? planar != 0
               : word == "curved"  ? planar == 0
               : word == "named"   ? named != 0
                                   : named == 0;
  return holds || fail("face " + index + " is not " + word);
}

inline bool Replay::assertExport(const serial::Directive& directive) {
  using Kind = serial::DirectiveKind;
  if (directive.kind == Kind::AssertStepSolids) {
    std::string text;
    if (!exportStep(bodyIndex(directive.value), text)) return false;
    std::uint64_t n = 0;
    constexpr std::string_view kSolid = "MANIFOLD_SOLID_BREP";
    for (std::size_t at = text.find(kSolid); at != std::string::npos; at = text.find(kSolid, at + kSolid.size())) ++n;
    return n == directive.count ||
           fail("expected " + std::to_string(directive.count) + " STEP solids, got " + std::to_string(n));
  }
  std::string bytes;
  if (!exportStl(directive.value, bodyIndex(directive.value2), bytes)) return false;
  if (directive.kind == Kind::AssertStlTriangles) {
    std::uint32_t n = readU32(bytes, 80);
    return n == directive.count ||
           fail("expected " + std::to_string(directive.count) + " STL triangles, got " + std::to_string(n));
  }
  std::string reason;
  return stlIsClosed(bytes, reason) || fail("the exported STL is not closed: " + reason);
}

}  // namespace dulko::harness
