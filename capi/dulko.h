/* Dulko: the C interface of the parametric solid-modelling engine.
 *
 * One engine handle owns one document. A client builds commands, submits them, pumps the engine
 * to regenerate, and polls the events that carry new meshes and state changes. Lengths are
 * millimetres, angles degrees. An engine is used from one thread at a time.
 *
 * Ownership: a submitted command belongs to the engine; a polled event belongs to the caller
 * (dk_event_free); a mesh handle lives while it holds references (dk_mesh_release) and stays
 * valid after its event and its engine are gone.
 */
#ifndef DULKO_H
#define DULKO_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define DK_API __attribute__((visibility("default")))
#else
#define DK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DkEngine DkEngine;
typedef struct DkCommand DkCommand;
typedef struct DkEvent DkEvent;
typedef struct DkMesh DkMesh;

/* Status of every fallible function. */
typedef int DkStatus;
enum {
  DK_STATUS_OK = 0,
  DK_STATUS_INVALID_ARGUMENT = 1,
  DK_STATUS_NOT_FOUND = 2,
  DK_STATUS_OUT_OF_MEMORY = 3,
  DK_STATUS_EXPR_SYNTAX = 4,
  DK_STATUS_EXPR_UNKNOWN_NAME = 5,
  DK_STATUS_EXPR_UNKNOWN_FUNCTION = 6,
  DK_STATUS_EXPR_ARGUMENT_COUNT = 7,
  DK_STATUS_EXPR_UNIT_MISMATCH = 8,
  DK_STATUS_EXPR_DIVIDE_BY_ZERO = 9,
  DK_STATUS_EXPR_DOMAIN = 10,
  DK_STATUS_EXPR_CYCLE = 11,
  DK_STATUS_NAME_IN_USE = 12,
  DK_STATUS_NAME_INVALID = 13,
  DK_STATUS_STILL_REFERENCED = 14,
  DK_STATUS_LOST_REFERENCE = 15,
  DK_STATUS_INVALID_PLANE = 16,
  DK_STATUS_WRONG_FEATURE_KIND = 17,
  DK_STATUS_DOCUMENT_INVALID = 18,
  DK_STATUS_DOCUMENT_VERSION = 19,
  DK_STATUS_SOLVER_UNSUPPORTED = 20,
  DK_STATUS_SOLVER_DEGENERATE = 21,
  DK_STATUS_SOLVER_INCONSISTENT = 22,
  DK_STATUS_SOLVER_FAILED = 23,
  DK_STATUS_NOTHING_TO_UNDO = 24,
  DK_STATUS_NOTHING_TO_REDO = 25,
  DK_STATUS_INTERNAL = 26,
  DK_STATUS_DOCUMENT_LOCKED = 27,
  DK_STATUS_ROLLED_BACK = 28
};

/* Kinds of the events an engine queues. */
typedef int DkEventKind;
enum {
  DK_EVENT_APPLIED = 1,
  DK_EVENT_CHANGED = 2,
  DK_EVENT_DIMENSION = 3,
  DK_EVENT_FEATURE_ADDED = 4,
  DK_EVENT_FEATURE_REMOVED = 5,
  DK_EVENT_FEATURE_CHANGED = 6,
  DK_EVENT_HISTORY = 7,
  DK_EVENT_PUMP_BEGIN = 8,
  DK_EVENT_PUMP_END = 9,
  DK_EVENT_MESH = 10,
  DK_EVENT_PARTS = 11,
  DK_EVENT_RELATION = 12
};

/* Public feature kinds. */
typedef int DkFeatureKind;
enum {
  DK_FEATURE_SKETCH = 1,
  DK_FEATURE_EXTRUDE = 2,
  DK_FEATURE_PLANE = 3,
  DK_FEATURE_REVOLVE = 4,
  DK_FEATURE_COMBINE = 5,
  DK_FEATURE_FILLET = 6,
  DK_FEATURE_CHAMFER = 7,
  DK_FEATURE_SHELL = 8,
  DK_FEATURE_MOVE = 9,
  DK_FEATURE_COPY = 10,
  DK_FEATURE_PATTERN = 11,
  DK_FEATURE_IMPORT = 12,
  DK_FEATURE_SWEEP = 13,
  DK_FEATURE_THREAD = 14,
  DK_FEATURE_MIRROR = 15,
  DK_FEATURE_CANVAS = 16,
  DK_FEATURE_REMOVE = 17,
  DK_FEATURE_PASTE = 18
};

/* Feature states 0 ok, 1 stale, 2 failed, 3 blocked, 4 suppressed, 5 warned, 6 rolled back. */
typedef int DkFeatureState;
/* Relation states 0 ok, 1 failed, 2 suppressed. */
typedef int DkRelationState;
/* Document modes 0 manual, 1 agent (manual edits refused). */
typedef int DkDocumentMode;

/* What an applied submit reports. */
typedef struct DkSubmitResult {
  uint64_t seq; /* the history serial of the applied command */
  uint64_t id;  /* the object created, else the object edited */
} DkSubmitResult;

/* A mesh read in place; the pointers live as long as the DkMesh they came from. */
typedef struct DkMeshView {
  const float* positions;  /* x, y, z per vertex, mm */
  const float* normals;    /* unit normal per vertex */
  const uint32_t* indices; /* three per triangle */
  const uint32_t* lines;   /* two per segment of the sharp edges */
  uint32_t vertexCount;
  uint32_t triangleCount;
  uint32_t lineCount;
  float bounds[6]; /* minimum x, y, z, maximum x, y, z; all 0 without positions */
} DkMeshView;

/* --- Engine ------------------------------------------------------------------------------ */

DK_API DkStatus dk_engine_create(DkEngine** out);
DK_API void dk_engine_destroy(DkEngine* engine);

/* Static texts, never NULL; "unknown" for a value outside the list. */
DK_API const char* dk_status_name(int status);
DK_API const char* dk_feature_state_name(int state);
DK_API const char* dk_relation_state_name(int state);

/* The message of the last failure; "" for NULL. Valid until the next call that sets or clears it. */
DK_API const char* dk_engine_last_error(DkEngine* engine);

/* Tessellation tolerance in mm for the next regeneration; must be finite and above 0. */
DK_API DkStatus dk_engine_set_deflection(DkEngine* engine, double linear);
DK_API int64_t dk_engine_last_pump_micros(DkEngine* engine);
DK_API DkStatus dk_engine_set_document_mode(DkEngine* engine, uint32_t mode);
DK_API int dk_engine_document_mode(DkEngine* engine);
DK_API uint64_t dk_engine_document_revision(DkEngine* engine);

/* --- Submit, groups, undo and redo -------------------------------------------------------- */

/* Takes the command in every case, also on failure; `out` may be NULL. */
DK_API DkStatus dk_engine_submit(DkEngine* engine, DkCommand* command, DkSubmitResult* out);
DK_API DkStatus dk_engine_begin_group(DkEngine* engine);
DK_API DkStatus dk_engine_end_group(DkEngine* engine);
DK_API DkStatus dk_engine_undo(DkEngine* engine);
DK_API DkStatus dk_engine_redo(DkEngine* engine);
DK_API uint64_t dk_engine_undo_depth(DkEngine* engine);
DK_API uint64_t dk_engine_redo_depth(DkEngine* engine);

/* --- Recording --------------------------------------------------------------------------- */

/* On: starts a transcript of the current document unless one is running; off: drops it. */
DK_API DkStatus dk_engine_set_recording(DkEngine* engine, int on);
DK_API int dk_engine_recording(DkEngine* engine);
/* The script that replays what was recorded; "" while not recording. Text copy-out. */
DK_API DkStatus dk_engine_transcript(DkEngine* engine, char* buffer, size_t capacity, size_t* length);

/* --- Pump, events and meshes -------------------------------------------------------------- */

/* Regenerates what is pending; the number of features rebuilt plus those that failed. */
DK_API uint32_t dk_engine_pump(DkEngine* engine);
/* The oldest queued event, now the caller's, or NULL when none is queued. */
DK_API DkStatus dk_engine_poll_event(DkEngine* engine, DkEvent** out);
DK_API int dk_event_kind(const DkEvent* event);
DK_API uint64_t dk_event_seq(const DkEvent* event);
DK_API uint64_t dk_event_subject(const DkEvent* event);
DK_API size_t dk_event_allocated_count(const DkEvent* event);
DK_API uint64_t dk_event_allocated_id(const DkEvent* event, uint32_t index);
/* Hands the event's mesh reference to the caller; NULL when it has none (left). */
DK_API DkMesh* dk_event_take_mesh(DkEvent* event);
DK_API void dk_event_free(DkEvent* event);

DK_API DkMeshView dk_mesh_view(const DkMesh* mesh);
DK_API DkMesh* dk_mesh_retain(DkMesh* mesh);
DK_API void dk_mesh_release(DkMesh* mesh);
/* The id of the body (the feature that made it); 0 for a preview. */
DK_API uint64_t dk_mesh_feature(const DkMesh* mesh);

/* --- References and commands -------------------------------------------------------------- */

enum { DK_REF_PLANE = 1, DK_REF_FEATURE = 2, DK_REF_SKETCH_ENTITY = 3 };
enum { DK_REF_SUB_NONE = 0, DK_REF_SUB_PROFILE = 1, DK_REF_SUB_FACE = 2, DK_REF_SUB_EDGE = 3 };

typedef struct DkRef {
  int32_t kind; /* DK_REF_*; 0 none */
  uint64_t id;
  int32_t sub; /* DK_REF_SUB_* */
  uint32_t index;
} DkRef;

enum { DK_EXTENT_DISTANCE = 0, DK_EXTENT_TO_OBJECT = 1, DK_EXTENT_ALL = 2 };

typedef struct DkExtrudeSide {
  int32_t extent;       /* DK_EXTENT_* */
  const char* distance; /* expression, may be NULL */
  DkRef target;         /* read only for DK_EXTENT_TO_OBJECT */
} DkExtrudeSide;

DK_API DkRef dk_ref_plane(uint64_t plane);
DK_API DkRef dk_ref_sketch_profile(uint64_t sketch, uint32_t region);
DK_API DkRef dk_ref_sketch_entity(uint64_t entity);
DK_API DkRef dk_ref_body_face(uint64_t body, uint32_t face);
DK_API DkRef dk_ref_body_edge(uint64_t body, uint32_t edge);

/* Frees a command that was never submitted; NULL is ignored. */
DK_API void dk_cmd_free(DkCommand* command);

/* Constructors return NULL when a required pointer is NULL or memory runs out. */
DK_API DkCommand* dk_cmd_create_parameter(const char* name, const char* expression, int unit);
DK_API DkCommand* dk_cmd_create_dimension(const char* expression, int unit);
DK_API DkCommand* dk_cmd_create_sketch(uint64_t plane);
DK_API DkCommand* dk_cmd_sketch_add_rectangle(uint64_t sketch, const char* width, const char* height, double u,
                                              double v);
DK_API DkCommand* dk_cmd_sketch_add_circle(uint64_t sketch, const char* radius, double u, double v);
DK_API DkCommand* dk_cmd_create_extrude(const DkRef* profiles, uint32_t profileCount, int direction,
                                        const DkExtrudeSide* side1, const DkExtrudeSide* side2, int reversed,
                                        int op, const uint64_t* targets, uint32_t targetCount);
DK_API DkCommand* dk_cmd_delete_feature(uint64_t feature);
DK_API DkCommand* dk_cmd_set_feature_suppressed(uint64_t feature, int suppressed);
DK_API DkCommand* dk_cmd_create_part(void);
DK_API DkCommand* dk_cmd_rename_part(uint64_t part, const char* name);
DK_API DkCommand* dk_cmd_activate_part(uint64_t part);
DK_API DkCommand* dk_cmd_duplicate_part(uint64_t part);
DK_API DkCommand* dk_cmd_create_sketch_on_face(uint64_t body, uint32_t face);
DK_API DkCommand* dk_cmd_paste_body(uint64_t body);

#ifdef __cplusplus
}
#endif

#endif /* DULKO_H */
