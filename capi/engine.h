#pragma once
// The objects behind the C interface's handles and the helpers its functions share. Internal:
// clients see only capi/dulko.h.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capi/dulko.h"
#include "core/error.h"
#include "core/ids.h"
#include "doc/model/command.h"
#include "doc/model/document.h"
#include "doc/model/interfaces.h"
#include "geom/types.h"
#include "rebuild/face_query.h"
#include "rebuild/rebuild_records.h"
#include "serial/script/transcript.h"

// A command handle is the document's command record itself, on the heap.
struct DkCommand : dulko::doc::Command {};

// A shared, immutable mesh with its own reference count (plain: one thread at a time).
struct DkMesh {
  dulko::rebuild::MeshPtr mesh;  // may be empty
  dulko::Id body = dulko::kNoId;  // 0 for previews
  float bounds[6] = {0, 0, 0, 0, 0, 0};
  int refs = 1;
};

struct DkEvent {
  DkEventKind kind = DK_EVENT_APPLIED;
  std::uint64_t seq = 0;
  std::uint64_t subject = 0;
  std::vector<dulko::Id> allocated;  // DK_EVENT_APPLIED only
  DkMesh* mesh = nullptr;            // DK_EVENT_MESH only; one reference until taken

  DkEvent() = default;
  DkEvent(const DkEvent&) = delete;
  DkEvent& operator=(const DkEvent&) = delete;
  ~DkEvent() { dk_mesh_release(mesh); }
};

namespace dulko::capi {

// The engine's asset store: bytes under their digest. Entries are only ever added, and a node
// map keeps the byte strings in place, so pointers handed to the document stay valid.
class EngineAssets final : public doc::AssetLibrary {
 public:
  bool has(const std::string& id) const override;
  const std::string* bytes(const std::string& id) const override;
  // An id already stored keeps its first bytes.
  void add(const std::string& id, std::string bytes);
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, std::string> entries_;
};

// The last binary STL of all bodies, of one body, and the last STEP text, each with the
// generation it was made at (0: never filled).
struct StlCache {
  std::string bytes;
  double deflection = 0;
  std::uint64_t generation = 0;
};
struct StlBodyCache {
  std::string bytes;
  std::uint32_t body = 0;
  double deflection = 0;
  std::uint64_t generation = 0;
};
struct StepCache {
  std::string text;
  std::vector<std::uint32_t> bodies;
  std::uint64_t generation = 0;
};

// A point drag in progress, with the sketch's points and circle radii as they stood when it
// began (a move re-solves the radii that are free too).
struct DragState {
  bool active = false;
  Id sketch = kNoId;
  Id point = kNoId;
  std::vector<Id> pointIds;
  std::vector<double> positions;  // u, v per point
  std::vector<Id> circleIds;
  std::vector<double> radii;  // per circle
};

// The document's parameter ids in ascending order, kept while the history, the symbol count,
// the id counter and the engine's generation (which a load raises) stand where they stood: a
// symbol is only added, removed or restored by a command, its undo or redo, or a load.
struct ParameterList {
  std::vector<Id> ids;
  bool filled = false;
  std::uint64_t generation = 0;
  std::uint64_t serial = 0;
  std::uint64_t cursor = 0;
  std::size_t symbols = 0;
  std::uint64_t nextId = 0;
};

// The message of the engine's last failure, with a count of its writes: a call that refuses tells
// by the count whether it stored a message of its own.
class LastError {
 public:
  LastError& operator=(std::string text) {
    text_ = std::move(text);
    ++writes_;
    return *this;
  }
  void clear() {
    text_.clear();
    ++writes_;
  }
  const std::string& text() const noexcept { return text_; }
  const char* c_str() const noexcept { return text_.c_str(); }
  bool empty() const noexcept { return text_.empty(); }
  std::uint64_t writes() const noexcept { return writes_; }

 private:
  std::string text_;
  std::uint64_t writes_ = 0;
};

}  // namespace dulko::capi

struct DkEngine {
  dulko::doc::Document document;
  dulko::rebuild::Cache cache;
  dulko::rebuild::CacheFaceOracle faceOracle{document, cache};
  dulko::capi::EngineAssets assets;
  dulko::geom::Deflection deflection{0.1, true};
  std::deque<DkEvent*> events;  // owned, oldest first
  dulko::capi::LastError lastError;
  std::vector<dulko::Id> lastPumpBodies;
  std::int64_t lastPumpMicros = 0;
  dulko::capi::StlCache stlCache;
  std::uint64_t generation = 1;  // rises with every pump that does work and every load
  dulko::capi::StlBodyCache stlBodyCache;
  dulko::capi::StepCache stepCache;
  dulko::capi::DragState drag;
  bool scriptSession = false;  // a script runs inside the engine: the agent lock is lifted
  std::unique_ptr<dulko::serial::Transcript> transcript;  // present exactly while recording
  dulko::capi::ParameterList parameters;  // parameter queries walk the table once per change
  // Test seam: called by a pump that does work right before it regenerates.
  void (*beforeRegenerate)(DkEngine&) = nullptr;

  DkEngine();
  ~DkEngine();
  DkEngine(const DkEngine&) = delete;
  DkEngine& operator=(const DkEngine&) = delete;

  // Queues an event; one that cannot be allocated is dropped. Takes over the id list.
  void push(DkEventKind kind, std::uint64_t seq, std::uint64_t subject,
            std::vector<dulko::Id> allocated = {}) noexcept;
  // Queues a mesh event holding the handle's reference; when that fails the reference is dropped.
  void pushMesh(dulko::Id body, DkMesh* mesh) noexcept;
};

namespace dulko::capi {

// The status of an internal error: the fixed table below 24, "internal" from there on.
int statusFor(ErrorCode code) noexcept;
inline int statusFor(const Error& error) noexcept { return statusFor(error.code); }

// A body as the tool's report lists it: "body 0 (1046)", with the name a rename gave in quotes
// (`body 0 (1046 "beam")`); "body 1046" when the last pump did not leave it, as the engine's other messages name a body (export_c.cpp).
std::string bodyName(const DkEngine& engine, Id body);

// Every refusal of a call that has an engine stores its own message, saying what is wrong and
// the way out, and returns its status.
int refuse(DkEngine& engine, int status, std::string message);
// The error's message (without a byte position) and its mapped status.
int refuse(DkEngine& engine, const Error& error);
// The refusal of a call whose engine is `engine` and which failed with `status`: when the call
// stored no message since `writes` (the count when it began), a message naming the call and
// what its status means; an exception caught at the boundary ends here as "internal".
int told(DkEngine& engine, std::uint64_t writes, int status, const char* call) noexcept;

// The messages of the common refusals. `what` names the kind of object ("feature", "sketch").
std::string noSuch(const char* what, std::uint64_t id, const char* wayOut);
std::string noBodyAfterPump(const DkEngine& engine, std::uint64_t body);
std::string missing(const char* call, const char* argument);
// "invalid-argument" for a NULL argument the call needs, told on the engine when there is one.
int refuseNull(DkEngine* engine, const char* call, const char* argument) noexcept;

// The message, with " (at byte <position>)" when the error has a place in a text.
std::string errorDetail(const Error& error);

// Text out: the full length always; a NULL buffer asks for it alone; a text that does not fit
// is cut (at a byte) with its NUL and gives DK_STATUS_INVALID_ARGUMENT.
int copyOut(std::string_view text, char* buffer, std::size_t capacity, std::size_t* length) noexcept;
// Bytes out: the full count always; a NULL buffer or a capacity of 0 asks for it alone; a buffer
// too small gives DK_STATUS_INVALID_ARGUMENT and receives nothing.
int copyBytesOut(std::string_view bytes, void* buffer, std::size_t capacity, std::size_t* length) noexcept;
// The same, with the message of a buffer too small stored on the engine.
int copyOut(DkEngine& engine, std::string_view text, char* buffer, std::size_t capacity, std::size_t* length);
int copyBytesOut(DkEngine& engine, std::string_view bytes, void* buffer, std::size_t capacity, std::size_t* length);
// An asset id with its NUL into 65 bytes; anything but a digest is written as the empty text.
void copyId(std::string_view id, char* out) noexcept;

// True, with the message stored, when the active part is rolled back and the command (none for
// undo, redo and drags) is not the activation of a part.
bool refusedAsRolledBack(DkEngine& engine, const doc::Command* command);

// The ids minted by the applied command `seq` while its applied event is still queued.
const std::vector<Id>* allocatedFor(const DkEngine& engine, std::uint64_t seq) noexcept;

// The document's form of a public reference; its stamped identity is left for the document.
doc::Ref refFor(const DkRef& ref);
// The public form of a stored reference: its anchor and selector, none of its stamped identity.
DkRef publicRef(const doc::Ref& ref);
// The document's extent for a DK_EXTENT_* code; any other code is refused with "unknown extent".
Result<doc::ExtrudeExtent, Error> extentOf(std::int32_t extent);

// One asset the document refers to, with its DkAssetKind.
struct AssetEntry {
  std::string id;
  std::int32_t kind = DK_ASSET_SOLID;
};

// The assets the document's features name, in timeline order, each once (its first kind wins).
std::vector<AssetEntry> referencedAssets(const DkEngine& engine);

// A new mesh handle with one reference sharing `mesh`, its bounds filled; null when out of memory.
DkMesh* newMesh(rebuild::MeshPtr mesh, Id body) noexcept;
void fillBounds(DkMesh* mesh) noexcept;

}  // namespace dulko::capi
