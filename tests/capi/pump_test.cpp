// The pump: what it queues and in which order, what it returns, its timing and generation, the
// mesh handles it hands out, and a regeneration that throws.
#include <stdexcept>
#include <string>

#include "tests/capi/capi_fixtures.h"
#include "tests/doc/part_cmd_fixtures.h"

namespace dulko::capi::testing {
namespace {

using doc::testing::sketchOn;

// Changes the document, pumps, and compares the events that come out with an expected list. A pump
// with work to do puts its state events, meshes and mate events between PUMP_BEGIN and PUMP_END.
// Most tests empty the queue between the setup and the pump they examine, so that earlier events
// do not mix in. Mesh handles are followed beyond their event, a later pump and the engine itself,
// to settle who has to release them and when.
class PumpTest : public EngineTest {};

TEST_F(PumpTest, NothingPendingDoesNothing) {
  squareSketch();
  ASSERT_GT(dk_engine_pump(e), 0u);
  // Empties the queue, so that anything drained later can only come from the second pump.
  drain();
  const auto micros = dk_engine_last_pump_micros(e);
  const auto generation = e->generation;
  EXPECT_EQ(dk_engine_pump(e), 0u);
  EXPECT_TRUE(drain().empty());
  // An idle pump is not timed: the figure still belongs to the pump that built the sketch.
  EXPECT_EQ(dk_engine_last_pump_micros(e), micros);
  EXPECT_EQ(e->generation, generation);
}

// Failed, then blocked, suppressed and rolled back features each get a state event, in that
// order; built features get none.
TEST_F(PumpTest, StateEventsInOrder) {
  Id sketch = squareSketch();
  doc::testing::DocBuilder b = builder();
  doc::ImportPayload missing;
  missing.shape = std::string(64, 'c');  // no such asset
  Id failed = b.feature(doc::FeatureKind::import, missing);
  doc::TransformPayload move;
  // The move depends on the failed import, so it is blocked without being tried.
  move.bodies = {doc::wholeFeatureRef(failed)};
  Id blocked = b.feature(doc::FeatureKind::move, move);
  Id suppressed = b.sketch(kOriginPlaneXZ);
  d().findFeature(suppressed)->suppressed = true;
  Id marker = b.sketch(kOriginPlaneYZ);
  Id after = b.sketch(kOriginPlaneYZ);
  ASSERT_TRUE(d().setPartRollback(kDefaultPartId, marker).ok());
  // Marks every feature dirty, including those that will not be built, so that the pump has to
  // account for each one.
  for (const doc::Feature& f : d().features) d().dirtyFeatures.push_back(f.id);

  EXPECT_EQ(dk_engine_pump(e), 2u);  // the sketch built, the import failed
  // The sketch is missing from the list because it built. The rollback marker gets an event along
  // with the feature after it, so the marker itself counts as rolled back.
  EXPECT_EQ(drain(), (std::vector<Ev>{{DK_EVENT_PUMP_BEGIN, 0, 0},
                                      {DK_EVENT_FEATURE_CHANGED, 0, failed},
                                      {DK_EVENT_FEATURE_CHANGED, 0, blocked},
                                      {DK_EVENT_FEATURE_CHANGED, 0, suppressed},
                                      {DK_EVENT_FEATURE_CHANGED, 0, marker},
                                      {DK_EVENT_FEATURE_CHANGED, 0, after},
                                      {DK_EVENT_PUMP_END, 0, 0}}));
  EXPECT_EQ(d().feature(sketch)->state, doc::FeatureState::ok);
  EXPECT_EQ(d().feature(blocked)->state, doc::FeatureState::blocked);
  EXPECT_EQ(e->generation, 2u);
  EXPECT_GE(dk_engine_last_pump_micros(e), 0);
  EXPECT_TRUE(d().dirtyFeatures.empty());
}

TEST_F(PumpTest, SketchAndExtrude) {
  Id sketch = squareSketch();
  Id extrude = apply(extrudeOf(sketch));
  drain();
  // Counts the sketch and the extrude, though only the extrude leads to an event, since the sketch
  // yields no mesh.
  EXPECT_EQ(dk_engine_pump(e), 2u);
  DkEvent* event = nullptr;
  std::vector<Ev> events;
  DkMesh* mesh = nullptr;
  // An empty queue also answers with DK_STATUS_OK and a null event, so the status alone would
  // never end this loop.
  while (dk_engine_poll_event(e, &event) == DK_STATUS_OK && event != nullptr) {
    events.push_back({dk_event_kind(event), dk_event_seq(event), dk_event_subject(event)});
    // The mesh must be taken before the event is freed, because an untaken mesh goes with its
    // event. Events without a mesh give null here and leave the earlier handle in place.
    if (DkMesh* taken = dk_event_take_mesh(event)) mesh = taken;
    dk_event_free(event);
  }
  EXPECT_EQ(events, (std::vector<Ev>{{DK_EVENT_PUMP_BEGIN, 0, 0}, {DK_EVENT_MESH, 0, extrude},
                                     {DK_EVENT_PUMP_END, 0, 0}}));
  ASSERT_NE(mesh, nullptr);
  const DkMeshView view = dk_mesh_view(mesh);
  // A box has 6 flat faces of at least 2 triangles each, which makes 12.
  EXPECT_GE(view.triangleCount, 12u);
  EXPECT_NE(view.normals, nullptr);
  const float expected[6] = {0, 0, 0, 10, 10, 5};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(view.bounds[i], expected[i], 1e-4) << i;
  dk_mesh_release(mesh);
  EXPECT_EQ(e->lastPumpBodies, std::vector<Id>{extrude});
  EXPECT_EQ(e->generation, 2u);
}

TEST_F(PumpTest, MeshEventForAChangedBody) {
  Id sketch = squareSketch();
  Id extrude = apply(extrudeOf(sketch));
  drain();
  // Puts a ready shape and mesh in place for the extrude, so the pump has a changed body to report
  // without building it. That is why the count below is 1 and not 2.
  rebuild::MeshPtr mesh = placeBody(extrude, box(extrude));
  ASSERT_FALSE(mesh->indices.empty());

  EXPECT_EQ(dk_engine_pump(e), 1u);  // the sketch
  DkEvent* event = nullptr;
  ASSERT_EQ(dk_engine_poll_event(e, &event), DK_STATUS_OK);
  EXPECT_EQ(dk_event_kind(event), DK_EVENT_PUMP_BEGIN);
  dk_event_free(event);
  ASSERT_EQ(dk_engine_poll_event(e, &event), DK_STATUS_OK);
  ASSERT_EQ(dk_event_kind(event), DK_EVENT_MESH);
  EXPECT_EQ(dk_event_subject(event), extrude);
  EXPECT_EQ(dk_event_seq(event), 0u);
  DkMesh* taken = dk_event_take_mesh(event);
  ASSERT_NE(taken, nullptr);
  // Taking the mesh moves it out of the event, so a second take finds nothing.
  EXPECT_EQ(dk_event_take_mesh(event), nullptr);
  dk_event_free(event);  // does not release the taken handle
  EXPECT_EQ(drain(), (std::vector<Ev>{{DK_EVENT_PUMP_END, 0, 0}}));
  EXPECT_EQ(e->lastPumpBodies, std::vector<Id>{extrude});

  const DkMeshView view = dk_mesh_view(taken);
  EXPECT_EQ(view.positions, mesh->positions.data());  // shared, not copied
  EXPECT_EQ(view.vertexCount * 3, mesh->positions.size());
  EXPECT_EQ(view.triangleCount * 3, mesh->indices.size());
  EXPECT_EQ(view.lineCount * 2, mesh->lines.size());
  const float expected[6] = {0, 0, 0, 10, 10, 5};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(view.bounds[i], expected[i], 1e-5) << i;
  EXPECT_EQ(dk_mesh_feature(taken), extrude);

  // A later pump replaces the body's mesh, then the engine goes; the handle still reads the same.
  placeBody(extrude, box(extrude, 20, 20, 20));
  dk_engine_pump(e);
  // The begin, the mesh of the larger box, and the end.
  EXPECT_EQ(drain().size(), 3u);
  dk_engine_destroy(e);
  e = nullptr;
  // Gives up the test's own share of the mesh data, so that from here on the taken handle has to
  // keep it alive.
  mesh.reset();
  const DkMeshView after = dk_mesh_view(taken);
  EXPECT_EQ(after.positions, view.positions);
  EXPECT_EQ(after.triangleCount, view.triangleCount);
  // The top is still at 5, the height of the first box, and not at 20.
  EXPECT_NEAR(after.bounds[5], 5, 1e-5);
  // Retaining returns the same handle with one more reference, so two releases follow: one for the
  // take and one for the retain.
  EXPECT_EQ(dk_mesh_retain(taken), taken);
  dk_mesh_release(taken);
  dk_mesh_release(taken);
}

TEST_F(PumpTest, UntakenMeshesGoWithTheirEventsAndTheEngine) {
  Id sketch = squareSketch();
  Id extrude = apply(extrudeOf(sketch));
  placeBody(extrude, box(extrude));
  dk_engine_pump(e);
  DkEvent* event = nullptr;
  // Stops at the mesh event without freeing it, so the event still owns its mesh when it is freed
  // below.
  while (dk_engine_poll_event(e, &event) == DK_STATUS_OK && dk_event_kind(event) != DK_EVENT_MESH) {
    dk_event_free(event);
  }
  ASSERT_NE(event, nullptr);
  dk_event_free(event);  // with its mesh
  placeBody(extrude, box(extrude, 3, 3, 3));
  // Leaves a second mesh event in the queue on purpose, and the test ends without polling it.
  dk_engine_pump(e);
  // The engine frees the queued mesh event; the leak check of the sanitizer build watches.
}

// The pump settles the mates after the features and reports those whose state changed.
TEST_F(PumpTest, RelationEventWhenAMateChangesState) {
  Id fixedPad = apply(extrudeOf(squareSketch()));
  Id part = apply(doc::Command(doc::CommandKind::CreatePart));
  apply(doc::testing::onPart(doc::CommandKind::ActivatePart, part));
  // Drawn on the new part's own XY plane, so that the mate joins bodies of two different parts.
  Id movedPad = apply(extrudeOf(squareSketch(d().part(part)->planeXY)));
  dk_engine_pump(e);
  Id mate = apply(doc::testing::mateCommand({doc::testing::facePick(movedPad, 4), doc::testing::facePick(fixedPad, 5)}));
  dk_engine_pump(e);
  // The mate must hold before its state is altered by hand, or the change back to healthy would
  // prove nothing.
  ASSERT_FALSE(d().relation(mate)->failed) << d().relation(mate)->failure;
  // As a mate left failed by an earlier pump.
  d().findRelation(mate)->failed = true;
  d().findRelation(mate)->failure = "the face is gone";
  // Writing the failure straight into the relation leaves nothing pending, and a pump with nothing
  // pending does no work. This flag makes it settle the mates again.
  d().reevaluate = true;
  drain();
  dk_engine_pump(e);
  const std::vector<Ev> events = drain();
  // Guards the index from the end below. Other events may come before the last two, so only the
  // mate's event and the closing one are fixed.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 2], (Ev{DK_EVENT_RELATION, 0, mate}));
  EXPECT_EQ(events.back(), (Ev{DK_EVENT_PUMP_END, 0, 0}));
  EXPECT_FALSE(d().relation(mate)->failed);
  // The mate was reported once, when its state changed; a further pump has nothing to say about
  // it.
  dk_engine_pump(e);
  EXPECT_TRUE(drain().empty());
}

TEST(Mesh, ViewsOfNothing) {
  const DkMeshView none = dk_mesh_view(nullptr);
  EXPECT_EQ(none.positions, nullptr);
  EXPECT_EQ(none.normals, nullptr);
  EXPECT_EQ(none.indices, nullptr);
  EXPECT_EQ(none.lines, nullptr);
  EXPECT_EQ(none.vertexCount + none.triangleCount + none.lineCount, 0u);
  for (float f : none.bounds) EXPECT_EQ(f, 0.0f);

  // Covers a handle without data and one whose data is empty. Both must read as nothing yet keep
  // the feature id they were given.
  for (rebuild::MeshPtr data : {rebuild::MeshPtr(), std::make_shared<MeshData const>()}) {
    DkMesh* empty = newMesh(data, 7);
    ASSERT_NE(empty, nullptr);
    const DkMeshView view = dk_mesh_view(empty);
    EXPECT_EQ(view.positions, nullptr);
    EXPECT_EQ(view.vertexCount + view.triangleCount + view.lineCount, 0u);
    for (float f : view.bounds) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(dk_mesh_feature(empty), 7u);
    dk_mesh_release(empty);
  }
}

TEST(Mesh, BoundsPerAxis) {
  MeshData data;
  // Three vertices: (1, 5, -2), (-3, 7, 4) and (0, 6, 1). The lowest corner (-3, 5, -2) is none of
  // them, so each axis has to be searched separately. The smallest y is 5, which bounds that
  // started from zero would miss.
  data.positions = {1, 5, -2, -3, 7, 4, 0, 6, 1};
  DkMesh* mesh = newMesh(std::make_shared<MeshData const>(data), 1);
  const float expected[6] = {-3, 5, -2, 1, 7, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh->bounds[i], expected[i]) << i;
  dk_mesh_release(mesh);
}

TEST_F(PumpTest, PollingAnEmptyQueue) {
  // A pointer that is not null, so the null expected below must have been written by the call. It
  // is never followed.
  DkEvent* event = reinterpret_cast<DkEvent*>(0x1);
  EXPECT_EQ(dk_engine_poll_event(e, &event), DK_STATUS_OK);
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(dk_engine_poll_event(e, nullptr), DK_STATUS_INVALID_ARGUMENT);
}

// A regeneration that throws still ends the pump's bracket of events, returns 0 and keeps the
// timing of the last pump that finished.
TEST_F(PumpTest, ThrowingRegenerationStillEndsThePump) {
  squareSketch();
  dk_engine_pump(e);
  drain();
  // A made-up figure that shows whether the failing pump overwrites the timing.
  e->lastPumpMicros = 4242;
  // Leaves one sketch pending, so that the pump reaches the hook instead of returning early.
  apply(sketchOn(kOriginPlaneXZ));
  drain();
  e->beforeRegenerate = [](DkEngine&) { throw std::runtime_error("kernel trouble"); };
  e->lastError = "kept";
  EXPECT_EQ(dk_engine_pump(e), 0u);
  // Returning 0 looks the same as having nothing to do; the pair of events shows that this pump
  // did start.
  EXPECT_EQ(drain(), (std::vector<Ev>{{DK_EVENT_PUMP_BEGIN, 0, 0}, {DK_EVENT_PUMP_END, 0, 0}}));
  EXPECT_EQ(dk_engine_last_pump_micros(e), 4242);
  EXPECT_STREQ(dk_engine_last_error(e), "kept");
  // What was pending still is, and the next pump builds it.
  e->beforeRegenerate = nullptr;
  // The one feature is the sketch on XZ, which the failed pump left pending.
  EXPECT_EQ(dk_engine_pump(e), 1u);
}

}  // namespace
}  // namespace dulko::capi::testing
