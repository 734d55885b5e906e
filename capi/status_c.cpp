// Statuses and their names, the names of feature and relation states, and the copy-out
// conventions every function that hands out text, bytes or asset ids follows.
#include <algorithm>
#include <array>
#include <cstring>

#include "capi/engine.h"
#include "core/status_names.h"

namespace dulko::capi {

namespace {

// Indexed by ErrorCode; the public order of the expression statuses differs from the internal one.
constexpr std::array<int, 24> kStatusOfCode = {
    DK_STATUS_EXPR_SYNTAX,         DK_STATUS_EXPR_UNKNOWN_NAME,   DK_STATUS_EXPR_UNIT_MISMATCH,
    DK_STATUS_EXPR_CYCLE,          DK_STATUS_EXPR_DIVIDE_BY_ZERO, DK_STATUS_EXPR_DOMAIN,
    DK_STATUS_EXPR_UNKNOWN_FUNCTION, DK_STATUS_EXPR_ARGUMENT_COUNT, DK_STATUS_NAME_IN_USE,
    DK_STATUS_NAME_INVALID,        DK_STATUS_NOT_FOUND,           DK_STATUS_INVALID_ARGUMENT,
    DK_STATUS_STILL_REFERENCED,    DK_STATUS_LOST_REFERENCE,      DK_STATUS_INVALID_PLANE,
    DK_STATUS_WRONG_FEATURE_KIND,  DK_STATUS_INVALID_ARGUMENT,    DK_STATUS_INVALID_ARGUMENT,
    DK_STATUS_DOCUMENT_INVALID,    DK_STATUS_DOCUMENT_VERSION,    DK_STATUS_SOLVER_UNSUPPORTED,
    DK_STATUS_SOLVER_DEGENERATE,   DK_STATUS_SOLVER_INCONSISTENT, DK_STATUS_SOLVER_FAILED,
};

// The position is the state's number, so a new state goes at the place of its number; putting one
// in the middle would rename those after it. State 3 reads "blocked".
constexpr std::array<const char*, 7> kFeatureStateNames = {"ok",         "stale",  "failed",     "blocked",
                                                           "suppressed", "warned", "rolled_back"};
constexpr std::array<const char*, 3> kRelationStateNames = {"ok", "failed", "suppressed"};

// A value outside the table, such as -1 or N, gives "unknown" rather than null, so callers can
// print the result without a check.
template <std::size_t N>
const char* nameAt(const std::array<const char*, N>& names, int value) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? names[static_cast<std::size_t>(value)] : "unknown";
}

}  // namespace

int statusFor(ErrorCode code) noexcept {
  // As an unsigned number a negative code becomes a very large one, so the single comparison below
  // covers both ends. Code 24, one past the table, gives the internal status.
  const auto index = static_cast<std::uint32_t>(code);
  return index < kStatusOfCode.size() ? kStatusOfCode[index] : DK_STATUS_INTERNAL;
}

std::string errorDetail(const Error& error) {
  // A position below 0 means that there is none. 0 is a real place and is reported as byte 0.
  if (error.position < 0) return error.message;
  return error.message + " (at byte " + std::to_string(error.position) + ")";
}

int copyOut(std::string_view text, char* buffer, std::size_t capacity, std::size_t* length) noexcept {
  // The full length is written before anything can fail, so a refused caller knows what size to
  // bring.
  if (length != nullptr) *length = text.size();
  if (buffer == nullptr) return DK_STATUS_OK;
  // With no room even for the NUL nothing is written; going on would make capacity - 1 wrap around
  // to a huge number.
  if (capacity == 0) return DK_STATUS_INVALID_ARGUMENT;
  const std::size_t n = std::min(text.size(), capacity - 1);
  // Skipped for an empty text, whose data pointer may be null.
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  // The NUL needs a byte too, so a text of 5 bytes fails in a buffer of 5: the caller gets the
  // first 4 bytes, a NUL, length 5 and a refusal.
  return text.size() >= capacity ? DK_STATUS_INVALID_ARGUMENT : DK_STATUS_OK;
}

int copyBytesOut(std::string_view bytes, void* buffer, std::size_t capacity, std::size_t* length) noexcept {
  if (length != nullptr) *length = bytes.size();
  // Unlike text, bytes need no NUL, so a capacity of 0 counts as asking for the size and not as an
  // error.
  if (buffer == nullptr || capacity == 0) return DK_STATUS_OK;
  // Bytes are copied whole or not at all, since a cut piece would carry no sign of being cut.
  if (capacity < bytes.size()) return DK_STATUS_INVALID_ARGUMENT;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return DK_STATUS_OK;
}

// Hands the status back so that a caller can record the message and return in one statement.
int refuse(DkEngine& engine, int status, std::string message) {
  engine.lastError = std::move(message);
  return status;
}

int refuse(DkEngine& engine, const Error& error) { return refuse(engine, statusFor(error), error.message); }

int told(DkEngine& engine, std::uint64_t writes, int status, const char* call) noexcept {
  // A message counts as this call's own only if it was written since `writes` was taken and is not
  // empty. An older text or a cleared one is replaced below.
  if (status == DK_STATUS_OK || (engine.lastError.writes() != writes && !engine.lastError.empty())) return status;
  try {
    std::string what = std::string(call) + ": ";
    switch (status) {
      case DK_STATUS_NOT_FOUND:
        what += "the id or index given names nothing; take ids and indices from the counts and lists of this "
                "interface";
        break;
      case DK_STATUS_INVALID_ARGUMENT:
        what += "a pointer the call needs is NULL or a value is out of range; pass each argument the header "
                "describes";
        break;
      case DK_STATUS_WRONG_FEATURE_KIND:
        what += "that feature is of another kind; ask dk_engine_feature_kind first";
        break;
      case DK_STATUS_INTERNAL:
        what += "an internal failure (such as memory running out) stopped the call; the document is as it was";
        break;
      default:
        // Other statuses have no advice of their own and are told by name.
        what += dk_status_name(status);
    }
    // The text is finished before it is moved in, so lastError never holds half a message.
    engine.lastError = std::move(what);
  } catch (...) {
    engine.lastError.clear();  // no room for a message: at least no older one stays
  }
  return status;
}

std::string noSuch(const char* what, std::uint64_t id, const char* wayOut) {
  // With "sketch" and 7 this reads "7 names no sketch; " followed by the way out.
  return std::to_string(id) + " names no " + what + "; " + wayOut;
}

std::string noBodyAfterPump(const DkEngine& engine, std::uint64_t body) {
  // The count comes from the last pump, so bodies changed by later commands do not show in the
  // message.
  const std::size_t count = engine.lastPumpBodies.size();
  std::string message = "there is no body " + std::to_string(body) + " as the last pump left the document (it ";
  message += count == 1 ? "left 1 body" : "left " + std::to_string(count) + " bodies";
  return message + "); pump first, and name a body by an id from dk_engine_body_at";
}

std::string missing(const char* call, const char* argument) {
  return std::string(call) + " needs " + argument + ", and it was NULL";
}

int refuseNull(DkEngine* engine, const char* call, const char* argument) noexcept {
  // Without an engine there is no place for a message, so the status has to do.
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  try {
    engine->lastError = missing(call, argument);
  } catch (...) {
    engine->lastError.clear();
  }
  return DK_STATUS_INVALID_ARGUMENT;
}

int copyOut(DkEngine& engine, std::string_view text, char* buffer, std::size_t capacity, std::size_t* length) {
  // The plain copyOut does the work and this one only adds the message. The text may already be
  // cut into the buffer when the refusal is written.
  const int status = copyOut(text, buffer, capacity, length);
  if (status == DK_STATUS_OK) return status;
  return refuse(engine, status,
                "the buffer of " + std::to_string(capacity) + " bytes is too small for the text of " +
                    std::to_string(text.size()) + " bytes and its NUL; ask for the length with a NULL buffer, then "
                    "pass a buffer of length + 1 bytes");
}

int copyBytesOut(DkEngine& engine, std::string_view bytes, void* buffer, std::size_t capacity, std::size_t* length) {
  // On a refusal the buffer is untouched but the size has been written, so the caller can retry
  // with enough room.
  const int status = copyBytesOut(bytes, buffer, capacity, length);
  if (status == DK_STATUS_OK) return status;
  return refuse(engine, status,
                "the buffer of " + std::to_string(capacity) + " bytes is too small for the " +
                    std::to_string(bytes.size()) + " bytes; ask for the size with a NULL buffer first");
}

void copyId(std::string_view id, char* out) noexcept {
  // Anything but a digest (a damaged file can carry any text) is written as the empty text, so
  // a slot never receives more than 65 bytes.
  std::size_t n = 0;
  // Only 64 lower-case hex digits pass; one upper-case letter is enough to give the empty text. No
  // status tells of it, so a caller checks for an empty result.
  if (id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      })) {
    n = id.size();
    std::memcpy(out, id.data(), n);
  }
  // n is either 0 or 64 here, so `out` needs room for 65 bytes.
  out[n] = '\0';
}

}  // namespace dulko::capi

extern "C" {

// Statuses share nameAt with the states below, so an unknown number gets "unknown" here as well.
const char* dk_status_name(int status) { return dulko::capi::nameAt(dulko::kStatusNames, status); }

const char* dk_feature_state_name(int state) {
  // State 5 gives "warned", and 7 is past the table and gives "unknown".
  return dulko::capi::nameAt(dulko::capi::kFeatureStateNames, state);
}

const char* dk_relation_state_name(int state) {
  return dulko::capi::nameAt(dulko::capi::kRelationStateNames, state);
}

}  // extern "C"
