// The asset store seen from outside: putting bytes, images and the solids of a STEP file, and
// listing and reading what the document refers to.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "capi/engine.h"
#include "core/sha256.h"
#include "geom/exchange.h"

namespace dulko::capi {

namespace {

// The limit is inclusive: 4 * 1024 * 1024 = 4194304 bytes pass and one more is refused. putImage
// writes the figure into its message by hand, so change both together. Only putImage applies it;
// putAsset takes bytes of any size.
constexpr std::size_t kMaxImageBytes = 4u * 1024u * 1024u;

// Appends an id not listed yet; `seen` views the listed ids, which the features outlive.
void addOnce(std::vector<AssetEntry>& list, std::unordered_set<std::string_view>& seen, const std::string& id,
             std::int32_t kind) {
  // An empty id means nothing is referred to, so it takes no entry. For a repeated id the first
  // kind listed stays. The view is of the caller's string, not of the copy pushed below: growth of
  // the list moves its entries, which could leave a view of a short string dangling.
  if (id.empty() || !seen.insert(id).second) return;
  list.push_back(AssetEntry{id, kind});
}

// Stores bytes under an id the caller already knows, after hashing them again, so that an id in
// the store stands for exactly its content. The id must be non-null here; dk_engine_put_asset sees
// to that.
int putAsset(DkEngine& engine, const char* id, const void* bytes, std::size_t size) {
  engine.lastError.clear();
  const std::string digest = id;
  if (!isDigest(digest)) {
    engine.lastError = "an asset id is a 64-character content digest";
    return DK_STATUS_INVALID_ARGUMENT;
  }
  if (sha256Hex(bytes, size) != digest) {
    engine.lastError = "those bytes are not what that asset id names";
    return DK_STATUS_INVALID_ARGUMENT;
  }
  // An empty asset may come with a null pointer, so a size of 0 builds the string without touching
  // `bytes`. Putting the same id again leaves the entry as it was, because EngineAssets::add uses
  // try_emplace.
  engine.assets.add(digest, size > 0 ? std::string(static_cast<const char*>(bytes), size) : std::string());
  return DK_STATUS_OK;
}

// Unlike putAsset, the id is worked out here and handed back. It is written last, so a caller who
// receives an id can count on the bytes being stored.
int putImage(DkEngine& engine, const void* bytes, std::size_t size, char* id) {
  engine.lastError.clear();
  if (size == 0) {
    engine.lastError = "a canvas image has no bytes";
    return DK_STATUS_INVALID_ARGUMENT;
  }
  if (size > kMaxImageBytes) {
    engine.lastError = std::string("a canvas image is at most ") + "4" + " MB — scale it down before putting it";
    return DK_STATUS_INVALID_ARGUMENT;
  }
  std::string digest = sha256Hex(bytes, size);
  engine.assets.add(digest, std::string(static_cast<const char*>(bytes), size));
  copyId(digest, id);
  return DK_STATUS_OK;
}

// Reads the solids, writes each as text, checks the room in `ids`, hashes, and only then stores.
// `ids` must hold 65 * capacity chars. A refusal by the import or by writeBrep leaves *count
// untouched; a refusal for lack of room sets it.
int importStep(DkEngine& engine, const void* bytes, std::size_t size, char* ids, std::uint32_t capacity,
               std::uint32_t* count, char* sourceId) {
  engine.lastError.clear();
  // One copy serves twice: as the importer's input, and later moved into the store as the source
  // asset.
  std::string step(static_cast<const char*>(bytes), size);
  auto shapes = geom::importStep(step);
  if (!shapes) {
    engine.lastError = errorDetail(*shapes.error);
    return statusFor(*shapes.error);
  }
  // Every solid is written before anything is stored, so a refusal stores nothing.
  std::vector<std::string> texts;
  texts.reserve(shapes->size());
  for (const geom::ShapePtr& shape : *shapes) {
    auto text = geom::writeBrep(shape);
    if (!text) {
      engine.lastError = errorDetail(*text.error);
      return statusFor(*text.error);
    }
    texts.push_back(std::move(*text));
  }
  const auto solids = static_cast<std::uint32_t>(texts.size());
  *count = solids;
  // The count is already set, so a caller refused for room learns how much to bring. With 3 solids
  // and a capacity of 2, *count is 3, nothing is stored and no id is written.
  if (capacity < solids) {
    engine.lastError = "that STEP file holds " + std::to_string(solids) + " solids and the buffer has room for " +
                       std::to_string(capacity);
    return DK_STATUS_INVALID_ARGUMENT;
  }
  // Hashing has to come before the moves below, which leave `texts` and `step` without their
  // content.
  std::vector<std::string> digests;
  digests.reserve(texts.size());
  for (const std::string& text : texts) digests.push_back(sha256Hex(text.data(), text.size()));
  std::string sourceDigest = sha256Hex(step.data(), step.size());
  engine.assets.add(sourceDigest, std::move(step));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    engine.assets.add(digests[i], std::move(texts[i]));
    // Slots are 65 bytes apart, 64 digits and a terminator, so the third solid's id starts at byte
    // 130. Two solids with identical text share one stored entry, yet both slots are filled.
    copyId(digests[i], ids + 65 * i);
  }
  // The source file is stored either way; a null pointer only means the caller does not want its
  // id.
  if (sourceId != nullptr) copyId(sourceDigest, sourceId);
  return DK_STATUS_OK;
}

}  // namespace

// Walks the features in document order, a solid ahead of its source file. The list comes from the
// document, not from the store, so an id appears whether or not its bytes have been put. Indices
// hold only while the document stays unchanged.
std::vector<AssetEntry> referencedAssets(const DkEngine& engine) {
  std::vector<AssetEntry> list;
  std::unordered_set<std::string_view> seen;
  for (const doc::Feature& feature : engine.document.features) {
    if (const auto* solid = std::get_if<doc::ImportPayload>(&feature.payload)) {
      addOnce(list, seen, solid->shape, DK_ASSET_SOLID);
      addOnce(list, seen, solid->source, DK_ASSET_STEP_SOURCE);
    } else if (const auto* canvas = std::get_if<doc::CanvasPayload>(&feature.payload)) {
      addOnce(list, seen, canvas->image, DK_ASSET_IMAGE);
    }
  }
  return list;
}

}  // namespace dulko::capi

extern "C" {

namespace capi = dulko::capi;

DkStatus dk_engine_put_asset(DkEngine* engine, const char* id, const void* bytes, size_t size) {
  // This check comes before the engine's own, so refuseNull can be passed a null engine.
  if (id == nullptr) return capi::refuseNull(engine, "dk_engine_put_asset", "the asset id (its 64-digit digest)");
  if (bytes == nullptr && size > 0) return capi::refuseNull(engine, "dk_engine_put_asset", "the bytes it was told of");
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  // Read before the work starts, because putAsset itself writes lastError; told gets this earlier
  // value if an exception arrives.
  const std::uint64_t writes = engine->lastError.writes();
  // An exception must not leave a function called from C, so whatever is thrown becomes a status.
  try {
    return capi::putAsset(*engine, id, bytes, size);
  } catch (...) {
    return capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_put_asset");
  }
}

DkStatus dk_engine_put_image(DkEngine* engine, const void* bytes, size_t size, char* id) {
  if (bytes == nullptr) return capi::refuseNull(engine, "dk_engine_put_image", "the image's bytes");
  if (id == nullptr) return capi::refuseNull(engine, "dk_engine_put_image", "65 bytes for the asset id");
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    return capi::putImage(*engine, bytes, size, id);
  } catch (...) {
    return capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_put_image");
  }
}

DkStatus dk_engine_import_step(DkEngine* engine, const void* bytes, size_t size, char* ids, uint32_t capacity,
                               uint32_t* count, char* sourceId) {
  // A STEP file of no bytes is refused like a null pointer, whereas dk_engine_put_asset accepts an
  // empty asset.
  if (bytes == nullptr || size == 0) return capi::refuseNull(engine, "dk_engine_import_step", "the STEP file's bytes");
  // Needed even with a capacity of 0, so a call that just asks for the count still passes a
  // non-null pointer.
  if (ids == nullptr) return capi::refuseNull(engine, "dk_engine_import_step", "room for the solids' asset ids");
  if (count == nullptr) return capi::refuseNull(engine, "dk_engine_import_step", "a count for the solids");
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    return capi::importStep(*engine, bytes, size, ids, capacity, count, sourceId);
  } catch (...) {
    return capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_import_step");
  }
}

// Gives 0 for a null engine and also when building the list throws, so 0 does not by itself mean
// an empty document.
uint32_t dk_engine_asset_count(DkEngine* engine) {
  if (engine == nullptr) return 0;
  try {
    return static_cast<uint32_t>(capi::referencedAssets(*engine).size());
  } catch (...) {
    return 0;
  }
}

DkStatus dk_engine_asset_at(DkEngine* engine, uint32_t index, int32_t* kind, char* id) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    // The list is built anew on each call, so reading n assets by index walks the features n
    // times.
    const std::vector<capi::AssetEntry> list = capi::referencedAssets(*engine);
    if (index >= list.size()) {
      return capi::refuse(*engine, DK_STATUS_NOT_FOUND,
                          "there is no asset at index " + std::to_string(index) + "; the document refers to " +
                              std::to_string(list.size()) + ", as dk_engine_asset_count tells");
    }
    if (kind != nullptr) *kind = list[index].kind;
    if (id != nullptr) capi::copyId(list[index].id, id);
    return DK_STATUS_OK;
  } catch (...) {
    return capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_asset_at");
  }
}

DkStatus dk_engine_asset_bytes(DkEngine* engine, const char* id, void* buffer, size_t capacity, size_t* length) {
  if (id == nullptr) return capi::refuseNull(engine, "dk_engine_asset_bytes", "the asset id");
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    // The id's form is not checked as in putAsset; a malformed one is simply not found. The
    // pointer refers to the string inside the store, not to a copy.
    const std::string* bytes = engine->assets.bytes(id);
    if (bytes == nullptr) {
      // The id is cut to 64 characters so that an overlong argument cannot swell the message.
      return capi::refuse(*engine, DK_STATUS_NOT_FOUND,
                          "the engine holds no asset '" + std::string(id).substr(0, 64) +
                              "'; put its bytes with dk_engine_put_asset, or take ids from dk_engine_asset_at");
    }
    // Set before the buffer is looked at, so both the length query and a refusal for too little
    // room tell the size.
    if (length != nullptr) *length = bytes->size();
    if (buffer == nullptr) return DK_STATUS_OK;
    // Unlike the exports, a capacity of 0 with a buffer is no size query: it is too small.
    if (capacity < bytes->size()) {
      return capi::refuse(*engine, DK_STATUS_INVALID_ARGUMENT,
                          "the buffer of " + std::to_string(capacity) + " bytes is too small for the asset's " +
                              std::to_string(bytes->size()) + " bytes; ask for the length with a NULL buffer first");
    }
    // Raw bytes, with no terminator added: a buffer of exactly the asset's size is enough.
    if (!bytes->empty()) std::memcpy(buffer, bytes->data(), bytes->size());
    return DK_STATUS_OK;
  } catch (...) {
    return capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_asset_bytes");
  }
}

}  // extern "C"
