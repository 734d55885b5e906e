// Loading and saving documents, the asset store's functions and STEP import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "geom/exchange.h"
#include "tests/capi/body_fixtures.h"

namespace dulko::capi::testing {
namespace {

// Sends documents, assets and STEP solids through the engine's C functions and checks the engine's
// own state besides the returned status: generation, event queue, bodies of the last pump and
// stored assets. A document leaves as text through save or saveOf and comes back through
// dk_engine_load, and its bodies appear with the pump after that. Assets are stored under the
// SHA-256 digest of their bytes, and documents name them by that digest. Refusal tests take a
// snapshot first and compare against it afterwards. The constant is the room for one such id: 64
// hex digits and the terminator.
constexpr std::size_t kSlot = 65;

// Besides shortcuts for saving and exporting, the fixture offers two ways round the normal
// commands: refusedByTheModel edits a saved text, and addFeature writes into the document
// directly. Both reach states that a submitted command is not used to build here.
class LoadSaveTest : public BodyTest {
 protected:
  // Only builds the command; the tests hand it to apply. parameter("w", "10") is also what puts
  // the expression "10" into the saved text, which refusedByTheModel searches for.
  static doc::Command parameter(std::string name, std::string expression) {
    doc::Command c(doc::CommandKind::CreateParameter);
    c.name = std::move(name);
    c.expression = std::move(expression);
    return c;
  }

  std::string save() { return saveOf(e); }

  // Takes the engine as an argument so that a second engine's text can be compared with that of
  // the fixture's engine.
  static std::string saveOf(DkEngine* engine) {
    return copied([engine](char* b, std::size_t c, std::size_t* l) { return dk_engine_save(engine, b, c, l); });
  }

  // Asks for the size with a null buffer, then fills a string of that size. Both calls must use
  // the same deflection, since a different one could give another mesh and so another size.
  std::string stl() {
    std::size_t size = 0;
    EXPECT_EQ(dk_engine_export_stl(e, 0.1, nullptr, 0, &size), DK_STATUS_OK) << dk_engine_last_error(e);
    std::string bytes(size, '\0');
    EXPECT_EQ(dk_engine_export_stl(e, 0.1, reinterpret_cast<std::uint8_t*>(bytes.data()), size, &size), DK_STATUS_OK);
    return bytes;
  }

  // A text the reader accepts but the document model refuses: a parameter that does not parse.
  std::string refusedByTheModel() {
    // Needs a parameter whose expression is exactly 10 in the document, so a caller applies one
    // beforehand.
    std::string text = save();
    const std::string good = "\"expression\": \"10\"";
    auto at = text.find(good);
    EXPECT_NE(at, std::string::npos);
    // The text stays well-formed JSON; just the expression inside it no longer parses. That
    // carries the load past the reader and into the model.
    text.replace(at, good.size(), "\"expression\": \"10 *\"");
    return text;
  }

  // A feature naming assets, placed straight into the timeline.
  void addFeature(doc::FeatureKind kind, doc::Payload payload) {
    // No command is submitted, so the payload may name assets that were never stored. The id is
    // taken from nextId and moves it on, which keeps ids unique among features added this way.
    doc::Feature feature;
    feature.id = d().nextId++;
    feature.kind = kind;
    feature.part = kDefaultPartId;
    feature.payload = std::move(payload);
    d().features.push_back(std::move(feature));
  }
};

TEST_F(LoadSaveTest, RefusedTextsChangeNothing) {
  apply(parameter("w", "10"));
  // The reference for all cases. It contains the parameter, so a load that emptied or replaced the
  // document would show.
  const std::string before = save();
  const std::uint64_t generation = e->generation;
  // Planted so that the first case cannot pass without writing its own message.
  e->lastError = "earlier";

  struct Case {
    const char* name;
    std::string text;
    int status;
    // The end of the message, not the whole of it.
    std::string error;
  };
  std::string newer = before;
  // The 13 characters replaced are the quoted key, the colon, the space and the two digits. Moving
  // the schema from 45 to 46 leaves everything else valid, and a change of the schema number has
  // to be followed here.
  newer.replace(newer.find("\"version\": 45"), 13, "\"version\": 46");
  // The first text is 11 bytes long and stops where a value should begin, hence byte 11. The array
  // is well-formed but of the wrong type, which is reported at its first byte, 0.
  const std::vector<Case> cases = {
      {"syntax", "{\"format\": ", DK_STATUS_DOCUMENT_INVALID, " (at byte 11)"},
      {"not an object", "[1]", DK_STATUS_DOCUMENT_INVALID, " (at byte 0)"},
      {"newer schema", newer, DK_STATUS_DOCUMENT_VERSION, "this project was saved by a newer version of Dulko"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dk_engine_load(e, c.text.c_str()), c.status);
    const std::string error = dk_engine_last_error(e);
    // Guards the subtraction below: with a message shorter than the expected ending, the unsigned
    // difference would wrap around.
    ASSERT_GE(error.size(), c.error.size());
    EXPECT_EQ(error.substr(error.size() - c.error.size()), c.error);
    // Compared after each case, so a change is pinned to the text that caused it.
    EXPECT_EQ(save(), before);
    EXPECT_EQ(e->generation, generation);
  }
  // The events of the parameter are still queued.
  EXPECT_FALSE(drain().empty());
  EXPECT_EQ(dk_engine_load(nullptr, before.c_str()), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_load(e, nullptr), DK_STATUS_INVALID_ARGUMENT);
}

// This text gets through the reader and fails later, in the model. The live document, its queue
// and its built bodies must all survive a load that was already under way.
TEST_F(LoadSaveTest, AModelRefusalKeepsBodiesEventsAndExports) {
  apply(parameter("w", "10"));
  Id box = boxBody(0, 0, 10, 10, 5);
  // Taken while the box is built, to be compared byte for byte at the end. Equal exports show that
  // the body is still usable, not merely still listed.
  const std::string exported = stl();
  apply(parameter("h", "2"));  // its events stay queued
  const std::string before = save();
  const std::uint64_t generation = e->generation;
  const std::vector<Id> bodies = e->lastPumpBodies;
  const std::size_t queued = e->events.size();

  // The status names the bad expression, unlike the syntax cases of the previous test, which
  // report an invalid document.
  EXPECT_EQ(dk_engine_load(e, refusedByTheModel().c_str()), DK_STATUS_EXPR_SYNTAX);
  EXPECT_STRNE(dk_engine_last_error(e), "");
  EXPECT_EQ(save(), before);
  EXPECT_EQ(e->events.size(), queued);
  EXPECT_EQ(e->generation, generation);
  EXPECT_EQ(e->lastPumpBodies, bodies);
  // The built shape is still in the cache, so the export below needs no pump in between.
  EXPECT_NE(e->cache.bodyShape(box), nullptr);
  EXPECT_EQ(stl(), exported);
}

TEST_F(LoadSaveTest, ALoadReplacesTheQueueAndRebuildsEverything) {
  Id sketch = squareSketch();
  // Saved while the sketch is all there is. The box and the parameter added next must be gone
  // after the load.
  const std::string text = save();
  boxBody(20, 0, 5, 5, 5);
  apply(parameter("w", "10"));
  const std::uint64_t generation = e->generation;

  // Leaves a drag in progress on a sketch point, to see that the load ends it.
  ASSERT_EQ(dk_engine_drag_begin(e, sketch, d().feature(sketch)->sketch()->points.back().id), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_load(e, text.c_str()), DK_STATUS_OK) << dk_engine_last_error(e);
  EXPECT_FALSE(e->drag.active);
  // One history event is all that is queued; those of the box and the parameter went with the old
  // document.
  EXPECT_EQ(drain(), (std::vector<Ev>{{DK_EVENT_HISTORY, 0, 0}}));
  // The generation counts on from the old value instead of starting over, so it differs from the
  // one before the load.
  EXPECT_EQ(e->generation, generation + 1);
  EXPECT_TRUE(e->lastPumpBodies.empty());
  EXPECT_EQ(dk_engine_undo_depth(e), 0u);
  std::size_t size = 0;
  // Even asking for the size is refused, since the loaded document holds no body.
  EXPECT_EQ(dk_engine_export_stl(e, 0.1, nullptr, 0, &size), DK_STATUS_NOT_FOUND);
  EXPECT_STREQ(dk_engine_last_error(e), "there are no bodies to export");

  // The loaded sketch is rebuilt; extruding it gives a body that the next pump meshes.
  EXPECT_GE(dk_engine_pump(e), 1u);
  // Throws away the events of the rebuild, so the mesh event counted below belongs to the extrude.
  drain();
  // The sketch id from before the load still works, because ids are part of the saved text.
  Id extrude = apply(extrudeOf(sketch));
  dk_engine_pump(e);
  const std::vector<Ev> events = drain();
  EXPECT_EQ(std::count(events.begin(), events.end(), Ev{DK_EVENT_MESH, 0, extrude}), 1);
  EXPECT_EQ(e->lastPumpBodies, std::vector<Id>{extrude});
}

// The second engine has built nothing yet, so a body left out of its first pump would be missing
// from the list.
TEST_F(LoadSaveTest, ALoadedDocumentMeshesEveryBody) {
  Id first = boxBody(0, 0, 10, 10, 5);
  Id second = boxBody(20, 0, 5, 5, 5);
  const std::string text = save();
  DkEngine* other = nullptr;
  ASSERT_EQ(dk_engine_create(&other), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_load(other, text.c_str()), DK_STATUS_OK) << dk_engine_last_error(other);
  dk_engine_pump(other);
  std::vector<std::uint64_t> meshed;
  DkEvent* event = nullptr;
  // An empty queue shows as a null event, so the loop tests the pointer as well as the status.
  // Events taken from the queue are freed here, whatever their kind.
  while (dk_engine_poll_event(other, &event) == DK_STATUS_OK && event != nullptr) {
    if (dk_event_kind(event) == DK_EVENT_MESH) meshed.push_back(dk_event_subject(event));
    dk_event_free(event);
  }
  // The order of the mesh events does not matter to this test. Sorting puts them in the order of
  // the ids, where first comes before second.
  std::sort(meshed.begin(), meshed.end());
  EXPECT_EQ(meshed, (std::vector<std::uint64_t>{first, second}));
  dk_engine_destroy(other);
}

TEST_F(LoadSaveTest, SaveLoadSaveGivesTheSameText) {
  apply(parameter("w", "10"));
  boxBody(0, 0, 10, 10, 5);
  const std::string text = save();
  EXPECT_EQ(text.back(), '\n');

  DkEngine* other = nullptr;
  ASSERT_EQ(dk_engine_create(&other), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_load(other, text.c_str()), DK_STATUS_OK) << dk_engine_last_error(other);
  // Compared without a pump, so the text depends on the document and not on built bodies.
  EXPECT_EQ(saveOf(other), text);
  dk_engine_destroy(other);

  // The same round trip for a document nothing was added to, loaded back into the engine that
  // saved it.
  DkEngine* fresh = nullptr;
  ASSERT_EQ(dk_engine_create(&fresh), DK_STATUS_OK);
  const std::string empty = saveOf(fresh);
  ASSERT_EQ(dk_engine_load(fresh, empty.c_str()), DK_STATUS_OK);
  EXPECT_EQ(saveOf(fresh), empty);
  dk_engine_destroy(fresh);
}

TEST_F(LoadSaveTest, SaveCopiesOutLikeEveryText) {
  const std::string text = save();
  std::size_t length = 0;
  std::vector<char> shortBuffer(10, 'x');
  // Too small a buffer is refused but still filled: 9 characters and a terminator in 10 bytes. The
  // length tells the full size, so a caller can come back with enough room.
  EXPECT_EQ(dk_engine_save(e, shortBuffer.data(), shortBuffer.size(), &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(length, text.size());
  EXPECT_EQ(std::string(shortBuffer.data()), text.substr(0, 9));
  EXPECT_EQ(dk_engine_save(e, shortBuffer.data(), 0, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_save(nullptr, nullptr, 0, &length), DK_STATUS_INVALID_ARGUMENT);
}

TEST_F(LoadSaveTest, PutAssetChecksTheDigest) {
  // The explicit length keeps the zero byte in the middle; without it the string would end after
  // the first letter. It shows that assets are bytes and not C strings.
  const std::string bytes("a\0b", 3);
  const std::string digest = sha256Hex(bytes.data(), bytes.size());
  // The same digest in capitals. Ids are compared as text, so a second spelling is refused as no
  // id at all.
  std::string upper = digest;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  // A well-formed digest of different bytes. It passes the check of the form and is refused by the
  // check of the content, hence the other message.
  const std::string other = sha256Hex("x", 1);

  EXPECT_EQ(dk_engine_put_asset(e, upper.c_str(), bytes.data(), bytes.size()), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "an asset id is a 64-character content digest");
  EXPECT_EQ(dk_engine_put_asset(e, "", bytes.data(), bytes.size()), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "an asset id is a 64-character content digest");
  EXPECT_EQ(dk_engine_put_asset(e, other.c_str(), bytes.data(), bytes.size()), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "those bytes are not what that asset id names");
  EXPECT_EQ(e->assets.size(), 0u);

  EXPECT_EQ(dk_engine_put_asset(e, digest.c_str(), bytes.data(), bytes.size()), DK_STATUS_OK);
  // A successful call clears the message of the refusal before it.
  EXPECT_STREQ(dk_engine_last_error(e), "");
  ASSERT_NE(e->assets.bytes(digest), nullptr);
  EXPECT_EQ(*e->assets.bytes(digest), bytes);

  // The empty byte string under its own digest, with or without a pointer.
  const std::string none = sha256Hex(nullptr, 0);
  // A null pointer is fine for a length of 0, while the same pointer with a length of 3 is refused
  // below.
  EXPECT_EQ(dk_engine_put_asset(e, none.c_str(), nullptr, 0), DK_STATUS_OK);
  EXPECT_TRUE(e->assets.has(none));

  EXPECT_EQ(dk_engine_put_asset(e, digest.c_str(), nullptr, 3), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_put_asset(e, nullptr, bytes.data(), 3), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_put_asset(nullptr, digest.c_str(), bytes.data(), 3), DK_STATUS_INVALID_ARGUMENT);
}

TEST_F(LoadSaveTest, PutImageAcceptsUpToFourMebibytes) {
  // 4194305 is 4 × 1024 × 1024 + 1, one byte over the limit. The later calls pass the same buffer
  // with a smaller length.
  std::vector<char> image(4194305, 'p');
  // One byte longer than a slot and filled with '#', so both a write on refusal and a write past
  // the 65 bytes would show.
  char id[kSlot + 1];
  std::memset(id, '#', sizeof id);

  EXPECT_EQ(dk_engine_put_image(e, image.data(), 0, id), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "a canvas image has no bytes");
  EXPECT_EQ(dk_engine_put_image(e, image.data(), image.size(), id), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "a canvas image is at most 4 MB — scale it down before putting it");
  EXPECT_EQ(id[0], '#');
  EXPECT_EQ(e->assets.size(), 0u);

  // Exactly the limit is still accepted.
  ASSERT_EQ(dk_engine_put_image(e, image.data(), 4194304, id), DK_STATUS_OK);
  EXPECT_EQ(std::string(id), sha256Hex(image.data(), 4194304));
  EXPECT_EQ(id[kSlot], '#');
  // The same image again: the same id, stored once.
  char again[kSlot];
  ASSERT_EQ(dk_engine_put_image(e, image.data(), 4194304, again), DK_STATUS_OK);
  EXPECT_STREQ(again, id);
  // Equal bytes have an equal digest, so putting them twice lands on the same entry.
  EXPECT_EQ(e->assets.size(), 1u);
  EXPECT_EQ(dk_engine_put_image(e, nullptr, 1, id), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_put_image(e, image.data(), 1, nullptr), DK_STATUS_INVALID_ARGUMENT);
}

TEST_F(LoadSaveTest, ImportStepNeedsASlotPerSolid) {
  // The boxes differ in size, so their solids have different bytes and different digests. Equal
  // ones would share an asset and upset the count of 4 below.
  auto step = geom::exportStep({box(1, 10, 10, 5), box(2, 4, 4, 4), box(3, 2, 6, 1)});
  ASSERT_TRUE(step.ok());
  const std::string& file = *step;
  // Three slots make 195 bytes, and the one after them stays '#' unless the call writes too far.
  std::vector<char> ids(3 * kSlot + 1, '#');
  std::uint32_t count = 0;

  EXPECT_EQ(dk_engine_import_step(e, file.data(), file.size(), ids.data(), 2, &count, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  // The count is set even though the call is refused, so the caller learns how many slots to
  // bring. Neither the ids nor the asset store have been touched.
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(dk_engine_last_error(e), "that STEP file holds 3 solids and the buffer has room for 2");
  EXPECT_EQ(e->assets.size(), 0u);
  EXPECT_EQ(ids[0], '#');

  char source[kSlot];
  ASSERT_EQ(dk_engine_import_step(e, file.data(), file.size(), ids.data(), 3, &count, source), DK_STATUS_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string(source), sha256Hex(file.data(), file.size()));
  EXPECT_EQ(*e->assets.bytes(source), file);
  for (std::size_t i = 0; i < 3; ++i) {
    // Slot i starts at i × 65, so at 0, 65 and 130. Each id ends in its own terminator, which is
    // where the string stops.
    const std::string id(ids.data() + i * kSlot);
    ASSERT_TRUE(isDigest(id)) << i;
    const std::string* brep = e->assets.bytes(id);
    ASSERT_NE(brep, nullptr);
    // The id is the digest of the stored shape, not of the STEP file it came from.
    EXPECT_EQ(sha256Hex(brep->data(), brep->size()), id);
    EXPECT_TRUE(geom::readBrep(*brep, 0).ok());
  }
  EXPECT_EQ(ids[3 * kSlot], '#');
  // Three solids and the STEP file itself.
  EXPECT_EQ(e->assets.size(), 4u);

  // The solid ids name shapes a document can import.
  DkSubmitResult result{};
  // The start of the buffer, read as a C string, is the id of the first solid alone.
  EXPECT_EQ(dk_engine_submit(e, dk_cmd_create_import(ids.data(), source, "three.step"), &result), DK_STATUS_OK)
      << dk_engine_last_error(e);
}

TEST_F(LoadSaveTest, AProjectMovesWithItsAssets) {
  auto step = geom::exportStep({box(1, 10, 10, 5)});
  ASSERT_TRUE(step.ok());
  char solid[kSlot];
  char source[kSlot];
  std::uint32_t count = 0;
  ASSERT_EQ(dk_engine_import_step(e, step->data(), step->size(), solid, 1, &count, source), DK_STATUS_OK);
  Id imported = 0;
  {
    DkSubmitResult result{};
    ASSERT_EQ(dk_engine_submit(e, dk_cmd_create_import(solid, source, "box.step"), &result), DK_STATUS_OK)
        << dk_engine_last_error(e);
    // The id of the import feature is also the id of the body it makes, which the other engine
    // must give again after the load.
    imported = result.id;
  }
  const std::string text = save();

  // The listed assets, read out and put into another engine, let it load and build the import.
  DkEngine* other = nullptr;
  ASSERT_EQ(dk_engine_create(&other), DK_STATUS_OK);
  // The solid and the STEP file it came from; the import names both.
  ASSERT_EQ(dk_engine_asset_count(e), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    char id[kSlot];
    ASSERT_EQ(dk_engine_asset_at(e, i, nullptr, id), DK_STATUS_OK);
    std::size_t length = 0;
    // The null buffer asks for the length, and the second call fetches the bytes.
    ASSERT_EQ(dk_engine_asset_bytes(e, id, nullptr, 0, &length), DK_STATUS_OK);
    std::string bytes(length, '\0');
    ASSERT_EQ(dk_engine_asset_bytes(e, id, bytes.data(), bytes.size(), &length), DK_STATUS_OK);
    // Put before the load, so the assets are there when the document that names them arrives. The
    // digest is checked on the way in, so bytes changed in transit would be refused.
    ASSERT_EQ(dk_engine_put_asset(other, id, bytes.data(), bytes.size()), DK_STATUS_OK);
  }
  ASSERT_EQ(dk_engine_load(other, text.c_str()), DK_STATUS_OK) << dk_engine_last_error(other);
  EXPECT_EQ(saveOf(other), text);
  dk_engine_pump(other);
  EXPECT_EQ(other->lastPumpBodies, std::vector<Id>{imported});
  std::size_t size = 0;
  EXPECT_EQ(dk_engine_export_stl(other, 0.5, nullptr, 0, &size), DK_STATUS_OK) << dk_engine_last_error(other);
  // A binary STL takes 84 bytes before its triangles and 50 for each. A box needs at least 2
  // triangles on each of 6 faces, so 12 triangles and 684 bytes.
  EXPECT_GE(size, 84u + 12u * 50u);
  dk_engine_destroy(other);
}

TEST_F(LoadSaveTest, ImportStepRefusesDamagedFiles) {
  // Starts with the signature of a STEP file, so the refusal has to come from reading what follows
  // it.
  const std::string junk = "ISO-10303-21;\nthis is no STEP file\n";
  std::vector<char> ids(kSlot);
  // A value the call would not produce, so an untouched count can be recognised.
  std::uint32_t count = 7;
  EXPECT_NE(dk_engine_import_step(e, junk.data(), junk.size(), ids.data(), 1, &count, nullptr), DK_STATUS_OK);
  EXPECT_STRNE(dk_engine_last_error(e), "");
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(e->assets.size(), 0u);
  EXPECT_EQ(dk_engine_import_step(e, junk.data(), 0, ids.data(), 1, &count, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_import_step(e, junk.data(), junk.size(), nullptr, 1, &count, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_import_step(e, junk.data(), junk.size(), ids.data(), 1, nullptr, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
}

TEST_F(LoadSaveTest, ReferencedAssetsInTimelineOrderEachOnce) {
  // These digests are never stored. The list is drawn from the timeline, not from the asset store,
  // so that makes no difference here.
  const std::string shape = sha256Hex("shape", 5);
  const std::string source = sha256Hex("source", 6);
  const std::string image = sha256Hex("image", 5);
  const std::string pasted = sha256Hex("pasted", 6);
  addFeature(doc::FeatureKind::import, doc::ImportPayload{shape, source, "a.step", {}});
  doc::CanvasPayload canvas;
  canvas.image = image;
  addFeature(doc::FeatureKind::canvas, canvas);
  addFeature(doc::FeatureKind::import, doc::ImportPayload{shape, source, "again.step", {}});
  // An empty source adds no entry, so the paste contributes its shape alone.
  addFeature(doc::FeatureKind::paste, doc::ImportPayload{pasted, "", "", {}});
  // A shape id taken as an image later keeps its first kind.
  doc::CanvasPayload reused;
  // With this the five features name seven ids, of which four are different.
  reused.image = shape;
  addFeature(doc::FeatureKind::canvas, reused);

  ASSERT_EQ(dk_engine_asset_count(e), 4u);
  const std::vector<std::pair<std::string, int>> expected = {
      {shape, DK_ASSET_SOLID}, {source, DK_ASSET_STEP_SOURCE}, {image, DK_ASSET_IMAGE}, {pasted, DK_ASSET_SOLID}};
  for (std::uint32_t i = 0; i < expected.size(); ++i) {
    // Starts at a value that none of the expected kinds is meant to match, so a kind left
    // unwritten shows.
    int32_t kind = -1;
    char id[kSlot];
    ASSERT_EQ(dk_engine_asset_at(e, i, &kind, id), DK_STATUS_OK);
    EXPECT_EQ(std::string(id), expected[i].first) << i;
    EXPECT_EQ(kind, expected[i].second) << i;
  }
  // Both outputs may be left out; index 0 still answers OK, and index 4, one past the last, does
  // not.
  EXPECT_EQ(dk_engine_asset_at(e, 0, nullptr, nullptr), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_asset_at(e, 4, nullptr, nullptr), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_asset_at(nullptr, 0, nullptr, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_asset_count(nullptr), 0u);
}

TEST_F(LoadSaveTest, AnIdThatIsNoDigestIsListedEmpty) {
  // A damaged document may name anything; a slot still receives at most 65 bytes.
  addFeature(doc::FeatureKind::import, doc::ImportPayload{std::string(200, 'a'), "", "", {}});
  // Eight bytes longer than a slot, so an id of 200 characters copied without a limit would run
  // into them.
  char id[kSlot + 8];
  std::memset(id, '#', sizeof id);
  int32_t kind = -1;
  ASSERT_EQ(dk_engine_asset_at(e, 0, &kind, id), DK_STATUS_OK);
  EXPECT_STREQ(id, "");
  // Just the terminator was written; the byte after it is still the filling. The entry keeps its
  // place and its kind although its id is listed as empty.
  EXPECT_EQ(id[1], '#');
  EXPECT_EQ(kind, DK_ASSET_SOLID);
}

TEST_F(LoadSaveTest, AssetBytesCopyAllOrNothing) {
  const std::string bytes = "0123456789";
  const std::string digest = sha256Hex(bytes.data(), bytes.size());
  ASSERT_EQ(dk_engine_put_asset(e, digest.c_str(), bytes.data(), bytes.size()), DK_STATUS_OK);
  e->lastError = "kept";

  std::size_t length = 0;
  EXPECT_EQ(dk_engine_asset_bytes(e, digest.c_str(), nullptr, 0, &length), DK_STATUS_OK);
  EXPECT_EQ(length, bytes.size());
  std::string buffer(bytes.size(), '#');
  // A capacity of 0 is a question for the length when the buffer is null, and a buffer too small
  // when it is not.
  EXPECT_EQ(dk_engine_asset_bytes(e, digest.c_str(), buffer.data(), 0, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_asset_bytes(e, digest.c_str(), buffer.data(), bytes.size() - 1, &length),
            DK_STATUS_INVALID_ARGUMENT);
  // Even with room for 9 of the 10 bytes nothing was copied. Saving a document behaves differently
  // and fills a short buffer with the beginning of the text.
  EXPECT_EQ(buffer, std::string(bytes.size(), '#'));
  // The length is optional once the caller knows the size.
  EXPECT_EQ(dk_engine_asset_bytes(e, digest.c_str(), buffer.data(), bytes.size(), nullptr), DK_STATUS_OK);
  EXPECT_EQ(buffer, bytes);

  // A well-formed id that was never put is not found, whereas a null id is an invalid argument.
  EXPECT_EQ(dk_engine_asset_bytes(e, sha256Hex("never", 5).c_str(), buffer.data(), 10, &length), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_asset_bytes(e, nullptr, buffer.data(), 10, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "dk_engine_asset_bytes needs the asset id, and it was NULL");
}

}  // namespace
}  // namespace dulko::capi::testing
