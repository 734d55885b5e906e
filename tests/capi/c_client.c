/* A client in plain C99: sketches a square, extrudes it, pumps, polls the events and takes the
 * mesh of the new body, exports and saves. Exits 0 when everything the engine reported is as expected. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "dulko.h"

/* Failed checks are counted rather than ending the run, so one run can report several; main turns
   the count into the exit code. */
static int failures = 0;

/* The do/while wrapper makes the macro a single statement, and cond is evaluated once, so calls
   with side effects can stand inside it. */
#define CHECK(cond)                                                  \
  do {                                                               \
    if (!(cond)) {                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                    \
    }                                                                \
  } while (0)

/* Returns the id the engine reports. The result is zeroed first so the id is defined even if a
   failing submit writes nothing. */
static uint64_t submit(DkEngine* engine, DkCommand* command) {
  DkSubmitResult result;
  DkStatus status;
  result.seq = 0;
  result.id = 0;
  status = dk_engine_submit(engine, command, &result);
  if (status != DK_STATUS_OK) {
    fprintf(stderr, "submit: %s: %s\n", dk_status_name(status), dk_engine_last_error(engine));
    ++failures;
  }
  return result.id;
}

int main(void) {
  DkEngine* engine = NULL;
  DkEvent* event = NULL;
  DkMesh* mesh = NULL;
  DkExtrudeSide side;
  DkRef profile;
  DkMeshView view;
  uint64_t sketch, extrude;
  uint32_t built;
  int pumpBegins = 0, pumpEnds = 0, meshes = 0;

  CHECK(dk_engine_create(&engine) == DK_STATUS_OK);
  if (engine == NULL) return 1;

  sketch = submit(engine, dk_cmd_create_sketch(1));
  submit(engine, dk_cmd_sketch_add_rectangle(sketch, "10", "10", 0.0, 0.0));
  profile = dk_ref_sketch_profile(sketch, 0);
  /* Zeroes the fields not set below, which would otherwise hold stack garbage. */
  memset(&side, 0, sizeof side);
  side.extent = DK_EXTENT_DISTANCE;
  side.distance = "5";
  extrude = submit(engine,
                   dk_cmd_create_extrude(&profile, 1, DK_DIRECTION_ONE_SIDE, &side, NULL, 0, DK_OP_NEW_BODY, NULL, 0));
  CHECK(dk_engine_undo_depth(engine) == 3);
  /* What the submits told: three applied commands, each ending with its history event. */
  {
    int applied = 0, history = 0;
    /* An OK status with a null event means the queue is empty. Draining here also keeps these
       events out of the counts taken after the pump. */
    while (dk_engine_poll_event(engine, &event) == DK_STATUS_OK && event != NULL) {
      if (dk_event_kind(event) == DK_EVENT_APPLIED) ++applied;
      if (dk_event_kind(event) == DK_EVENT_HISTORY) ++history;
      dk_event_free(event);
    }
    CHECK(applied == 3 && history == 3);
  }

  built = dk_engine_pump(engine);
  CHECK(built == 2);

  while (dk_engine_poll_event(engine, &event) == DK_STATUS_OK && event != NULL) {
    switch (dk_event_kind(event)) {
      case DK_EVENT_PUMP_BEGIN: ++pumpBegins; break;
      case DK_EVENT_PUMP_END: ++pumpEnds; break;
      case DK_EVENT_MESH:
        ++meshes;
        CHECK(dk_event_subject(event) == extrude);
        /* Taking the mesh moves it out of the event: a second take must give NULL, and main has to
           release it, even though the event is freed below. */
        mesh = dk_event_take_mesh(event);
        CHECK(dk_event_take_mesh(event) == NULL);
        break;
      case DK_EVENT_FEATURE_CHANGED: fprintf(stderr, "feature %llu did not build\n",
                                             (unsigned long long)dk_event_subject(event));
        ++failures;
        break;
      default: break;
    }
    dk_event_free(event);
  }
  CHECK(pumpBegins == 1 && pumpEnds == 1 && meshes == 1);

  /* References cross by value; the box leaves as STL and STEP, the document as text. */
  {
    size_t size = 0, length = 0;
    /* Built only to show that a reference returned by one call can be passed straight into
       another; it is never submitted, so it is freed here. */
    DkCommand* revolve =
        dk_cmd_create_revolve(&profile, 1, "90", DK_OP_NEW_BODY, NULL, 0, dk_ref_body_edge(extrude, 3));
    CHECK(dk_cmd_kind(revolve) == DK_CMD_CREATE_REVOLVE);
    dk_cmd_free(revolve);
    /* A null buffer of size 0 asks for the length alone. */
    CHECK(dk_engine_export_stl(engine, 0.1, NULL, 0, &size) == DK_STATUS_OK);
    /* Binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle. A box needs at
       least 12 triangles, so 684 bytes is the minimum. */
    CHECK(size >= 84 + 12 * 50 && (size - 84) % 50 == 0);
    CHECK(dk_engine_export_step(engine, NULL, 0, NULL, 0, &length) == DK_STATUS_OK && length > 0);
    CHECK(dk_engine_save(engine, NULL, 0, &length) == DK_STATUS_OK && length > 0);
  }
  /* Destroyed before the mesh is read on purpose, so the checks below prove that the mesh does not
     depend on the engine. */
  dk_engine_destroy(engine);

  /* The mesh outlives its event and its engine. */
  CHECK(mesh != NULL);
  if (mesh != NULL) {
    view = dk_mesh_view(mesh);
    CHECK(dk_mesh_feature(mesh) == extrude);
    CHECK(view.triangleCount >= 12);
    CHECK(view.positions != NULL && view.indices != NULL && view.normals != NULL);
    /* Entries 0 and 3 are the low and high x, 2 and 5 the low and high z, matching the 10 mm side
       and the 5 mm height. */
    CHECK(fabs(view.bounds[0]) < 1e-4 && fabs(view.bounds[3] - 10.0) < 1e-4);
    CHECK(fabs(view.bounds[2]) < 1e-4 && fabs(view.bounds[5] - 5.0) < 1e-4);
    dk_mesh_release(mesh);
  }
  if (failures == 0) printf("c client: ok\n");
  return failures == 0 ? 0 : 1;
}
