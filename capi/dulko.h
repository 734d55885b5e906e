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

#include "dulko_version.h" /* DK_VERSION_MAJOR, _MINOR, _PATCH and DK_VERSION_STRING */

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

typedef int DkFeatureState;
enum {
  DK_FEATURE_STATE_OK = 0,
  DK_FEATURE_STATE_STALE = 1,
  DK_FEATURE_STATE_FAILED = 2,
  DK_FEATURE_STATE_BLOCKED = 3,
  DK_FEATURE_STATE_SUPPRESSED = 4,
  DK_FEATURE_STATE_WARNED = 5,
  DK_FEATURE_STATE_ROLLED_BACK = 6
};

typedef int DkRelationState;
enum { DK_RELATION_STATE_OK = 0, DK_RELATION_STATE_FAILED = 1, DK_RELATION_STATE_SUPPRESSED = 2 };

/* In agent mode an agent session owns the document and manual edits are refused. */
typedef int DkDocumentMode;
enum { DK_DOCUMENT_MODE_MANUAL = 0, DK_DOCUMENT_MODE_AGENT = 1 };

/* What an expression measures: lengths in millimetres, angles in degrees. */
typedef int DkUnit;
enum { DK_UNIT_NUMBER = 0, DK_UNIT_RATIO = 1, DK_UNIT_LENGTH = 2, DK_UNIT_ANGLE = 3 };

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

/* The message of the last failure; "" for NULL. Every call given an engine that refuses stores its
 * own message here. Valid until the next call that sets or clears it. */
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

/* --- Command kinds and the remaining constructors ---------------------------------------- */
/* Id arrays are uint64_t, face and edge index arrays uint32_t; an array may be NULL only with a
 * count of 0. Codes outside their range are stored as their default: unit length, operation new
 * body, direction one side, extent distance, constraint horizontal. */

typedef int32_t DkCommandKind;
enum {
  DK_CMD_CREATE_PARAMETER = 1,
  DK_CMD_SET_PARAMETER_EXPRESSION = 2,
  DK_CMD_RENAME_PARAMETER = 3,
  DK_CMD_DELETE_PARAMETER = 4,
  DK_CMD_CREATE_DIMENSION = 5,
  DK_CMD_SET_DIMENSION_EXPRESSION = 6,
  DK_CMD_DELETE_DIMENSION = 7,
  DK_CMD_CREATE_SKETCH = 8,
  DK_CMD_SKETCH_ADD_RECTANGLE = 9,
  DK_CMD_SKETCH_ADD_CIRCLE = 10,
  DK_CMD_CREATE_EXTRUDE = 11,
  DK_CMD_DELETE_FEATURE = 12,
  DK_CMD_SKETCH_ADD_POINT = 13,
  DK_CMD_SKETCH_ADD_LINE = 14,
  DK_CMD_SKETCH_ADD_ARC = 15,
  DK_CMD_SKETCH_ADD_CONSTRAINT = 16,
  DK_CMD_SKETCH_ADD_DIMENSION = 17,
  DK_CMD_SKETCH_SET_POSITIONS = 18,
  DK_CMD_SKETCH_ADD_CIRCLE_FREE = 19,
  DK_CMD_SKETCH_SET_CONSTRUCTION = 20,
  DK_CMD_SKETCH_DELETE = 21,
  DK_CMD_CREATE_PLANE = 22,
  DK_CMD_CREATE_REVOLVE = 23,
  DK_CMD_SET_FEATURE_SUPPRESSED = 24,
  DK_CMD_ACCEPT_PROFILE = 25,
  DK_CMD_CREATE_COMBINE = 26,
  DK_CMD_SKETCH_FILLET = 27,
  DK_CMD_SKETCH_FILLET_FREE = 28,
  DK_CMD_SKETCH_REVERSE_ARC = 29,
  DK_CMD_CREATE_PART = 30,
  DK_CMD_RENAME_PART = 31,
  DK_CMD_DELETE_PART = 32,
  DK_CMD_ACTIVATE_PART = 33,
  DK_CMD_SET_PART_FRAME = 34,
  DK_CMD_SKETCH_MIRROR = 35,
  DK_CMD_SKETCH_TRIM = 36,
  DK_CMD_CREATE_SKETCH_ON_FACE = 37,
  DK_CMD_ACCEPT_FACE = 38,
  DK_CMD_SET_SKETCH_PLANE = 39,
  DK_CMD_SET_SKETCH_FACE = 40,
  DK_CMD_CREATE_FILLET = 41,
  DK_CMD_ACCEPT_EDGE = 42,
  DK_CMD_RENAME_BODY = 43,
  DK_CMD_CREATE_CHAMFER = 44,
  DK_CMD_SKETCH_ADD_POLYGON = 45,
  DK_CMD_SKETCH_PROJECT = 46,
  DK_CMD_SKETCH_PATTERN_GRID = 47,
  DK_CMD_SKETCH_PATTERN_RING = 48,
  DK_CMD_CREATE_SHELL = 49,
  DK_CMD_SKETCH_OFFSET = 50,
  DK_CMD_CREATE_MOVE = 51,
  DK_CMD_CREATE_COPY = 52,
  DK_CMD_CREATE_PATTERN_GRID = 53,
  DK_CMD_CREATE_PATTERN_CIRCULAR = 54,
  DK_CMD_CREATE_IMPORT = 55,
  DK_CMD_CREATE_MATE = 56,
  DK_CMD_DELETE_RELATION = 57,
  DK_CMD_SET_RELATION_SUPPRESSED = 58,
  DK_CMD_SET_BODY_MATERIAL = 59,
  DK_CMD_SET_RELATION_OFFSET = 60,
  DK_CMD_RENAME_FEATURE = 61,
  DK_CMD_DUPLICATE_PART = 62,
  DK_CMD_CREATE_SWEEP = 63,
  DK_CMD_CREATE_PLANE_ALONG_PATH = 64,
  DK_CMD_CREATE_THREAD = 65,
  DK_CMD_SKETCH_ADD_SLOT = 66,
  DK_CMD_SKETCH_ADD_SLOT_FREE = 67,
  DK_CMD_CREATE_PLANE_BETWEEN = 68,
  DK_CMD_CREATE_MIRROR = 69,
  DK_CMD_CREATE_CANVAS = 70, /* both canvas constructors */
  DK_CMD_CREATE_REMOVE = 71,
  DK_CMD_PASTE_BODY = 72,
  DK_CMD_SKETCH_ADD_CUBIC = 73,
  DK_CMD_SKETCH_ADD_TEXT = 74,
  DK_CMD_SKETCH_SET_TEXT = 75
};

typedef int32_t DkBooleanOp;
enum { DK_OP_NEW_BODY = 0, DK_OP_JOIN = 1, DK_OP_CUT = 2, DK_OP_INTERSECT = 3 };
typedef int32_t DkExtrudeDirection;
enum { DK_DIRECTION_ONE_SIDE = 0, DK_DIRECTION_TWO_SIDES = 1, DK_DIRECTION_SYMMETRIC = 2 };
typedef int32_t DkExtrudeExtent; /* DK_EXTENT_* */

/* Sketch constraint kinds. */
typedef int32_t DkConstraintKind;
enum {
  DK_CONSTRAINT_HORIZONTAL = 0,
  DK_CONSTRAINT_VERTICAL = 1,
  DK_CONSTRAINT_TANGENT = 2,
  DK_CONSTRAINT_EQUAL = 3,
  DK_CONSTRAINT_COINCIDENT = 4,
  DK_CONSTRAINT_PARALLEL = 5,
  DK_CONSTRAINT_PERPENDICULAR = 6,
  DK_CONSTRAINT_COLLINEAR = 7,
  DK_CONSTRAINT_MIDPOINT = 8,
  DK_CONSTRAINT_SYMMETRIC = 9,
  DK_CONSTRAINT_FIXED = 10
};

/* Sketch text alignment; DK_ALIGN_UNCHANGED (and a bold of -1) only where a text is changed. */
enum { DK_ALIGN_UNCHANGED = -1, DK_ALIGN_LEFT = 0, DK_ALIGN_CENTRE = 1, DK_ALIGN_RIGHT = 2 };

/* The datum axes of a sketch. */
enum { DK_AXIS_HORIZONTAL = 0, DK_AXIS_VERTICAL = 1 };

/* The public kind of a command; DK_CMD_CREATE_PARAMETER for NULL. */
DK_API int32_t dk_cmd_kind(const DkCommand* command);

DK_API DkCommand* dk_cmd_set_parameter_expression(uint64_t parameter, const char* expression);
DK_API DkCommand* dk_cmd_rename_parameter(uint64_t parameter, const char* name);
DK_API DkCommand* dk_cmd_delete_parameter(uint64_t parameter);
DK_API DkCommand* dk_cmd_set_dimension_expression(uint64_t dimension, const char* expression);
DK_API DkCommand* dk_cmd_delete_dimension(uint64_t dimension);
DK_API DkCommand* dk_cmd_sketch_add_point(uint64_t sketch, double u, double v);
DK_API DkCommand* dk_cmd_sketch_add_line(uint64_t sketch, uint64_t start, uint64_t end);
DK_API DkCommand* dk_cmd_sketch_add_arc(uint64_t sketch, uint64_t centre, uint64_t start, uint64_t end);
/* Unused entities are 0. */
DK_API DkCommand* dk_cmd_sketch_add_constraint(uint64_t sketch, int kind, uint64_t a, uint64_t b, uint64_t c);
DK_API DkCommand* dk_cmd_sketch_add_dimension(uint64_t sketch, uint64_t a, uint64_t b, const char* expression);
/* u, v per point; at least one point. */
DK_API DkCommand* dk_cmd_sketch_set_positions(uint64_t sketch, const uint64_t* points, const double* positions,
                                              uint32_t count);
DK_API DkCommand* dk_cmd_sketch_add_circle_free(uint64_t sketch, double u, double v, double radius);
DK_API DkCommand* dk_cmd_sketch_set_construction(uint64_t sketch, uint64_t entity, int construction);
DK_API DkCommand* dk_cmd_sketch_delete(uint64_t sketch, uint64_t entity);
DK_API DkCommand* dk_cmd_create_plane(uint64_t base, const char* offsetX, const char* offsetY, const char* offsetZ,
                                      const char* rotateX, const char* rotateY, const char* rotateZ);
DK_API DkCommand* dk_cmd_create_revolve(const DkRef* profiles, uint32_t profileCount, const char* angle, int op,
                                        const uint64_t* targets, uint32_t targetCount, DkRef axis);
DK_API DkCommand* dk_cmd_accept_profile(uint64_t feature);
DK_API DkCommand* dk_cmd_create_combine(int op, const uint64_t* bodies, uint32_t count);
/* A NULL radius is stored as the empty text. */
DK_API DkCommand* dk_cmd_sketch_fillet(uint64_t sketch, uint64_t corner, const char* radius);
DK_API DkCommand* dk_cmd_sketch_fillet_free(uint64_t sketch, uint64_t corner, double radius);
DK_API DkCommand* dk_cmd_sketch_reverse_arc(uint64_t sketch, uint64_t arc);
DK_API DkCommand* dk_cmd_delete_part(uint64_t part);
DK_API DkCommand* dk_cmd_set_part_frame(uint64_t part, const char* offsetX, const char* offsetY, const char* offsetZ,
                                        const char* rotateX, const char* rotateY, const char* rotateZ);
DK_API DkCommand* dk_cmd_sketch_mirror(uint64_t sketch, const uint64_t* entities, uint32_t count, uint64_t line);
DK_API DkCommand* dk_cmd_sketch_trim(uint64_t sketch, uint64_t entity, double u, double v);
DK_API DkCommand* dk_cmd_accept_face(uint64_t feature);
DK_API DkCommand* dk_cmd_set_sketch_plane(uint64_t sketch, uint64_t plane);
DK_API DkCommand* dk_cmd_set_sketch_face(uint64_t sketch, uint64_t body, uint32_t face);
/* One radius per edge (a NULL entry is the empty text). */
DK_API DkCommand* dk_cmd_create_fillet(uint64_t body, const uint32_t* edges, const char* const* radii,
                                       uint32_t count);
DK_API DkCommand* dk_cmd_accept_edge(uint64_t feature);
DK_API DkCommand* dk_cmd_rename_body(uint64_t body, const char* name);
DK_API DkCommand* dk_cmd_create_chamfer(uint64_t body, const uint32_t* edges, const char* const* distances,
                                        uint32_t count);
/* corner nonzero: (pu, pv) is a corner; zero: the middle of a side. */
DK_API DkCommand* dk_cmd_sketch_add_polygon(uint64_t sketch, uint32_t sides, int corner, double cu, double cv,
                                            double pu, double pv);
DK_API DkCommand* dk_cmd_sketch_project(uint64_t sketch, const DkRef* refs, uint32_t count);
DK_API DkCommand* dk_cmd_sketch_pattern_grid(uint64_t sketch, const uint64_t* entities, uint32_t count,
                                             uint32_t countU, uint32_t countV, double stepU, double stepV,
                                             double stepU2, double stepV2);
/* `angle` is the step between copies in degrees. */
DK_API DkCommand* dk_cmd_sketch_pattern_ring(uint64_t sketch, const uint64_t* entities, uint32_t count,
                                             uint64_t centre, uint32_t copies, double angle);
/* `faces` are the removed faces. */
DK_API DkCommand* dk_cmd_create_shell(uint64_t body, const uint32_t* faces, uint32_t count, const char* thickness);
DK_API DkCommand* dk_cmd_sketch_offset(uint64_t sketch, const uint64_t* chain, uint32_t count, const char* distance,
                                       double u, double v);
DK_API DkCommand* dk_cmd_create_move(const uint64_t* bodies, uint32_t count, const char* offsetX,
                                     const char* offsetY, const char* offsetZ, const char* rotateX,
                                     const char* rotateY, const char* rotateZ);
DK_API DkCommand* dk_cmd_create_copy(const uint64_t* bodies, uint32_t count, const char* offsetX,
                                     const char* offsetY, const char* offsetZ, const char* rotateX,
                                     const char* rotateY, const char* rotateZ);
DK_API DkCommand* dk_cmd_create_pattern_grid(const uint64_t* seeds, uint32_t count, int bodies, const char* countU,
                                             const char* stepX, const char* stepY, const char* stepZ,
                                             const char* countV, const char* stepVX, const char* stepVY,
                                             const char* stepVZ);
DK_API DkCommand* dk_cmd_create_pattern_circular(const uint64_t* seeds, uint32_t count, int bodies,
                                                 const char* copies, const char* angle, DkRef axis);
/* `source` and `fileName` may be NULL. */
DK_API DkCommand* dk_cmd_create_import(const char* asset, const char* source, const char* fileName);
/* A seat is three doubles (a world point near which the face is seated) or NULL. */
DK_API DkCommand* dk_cmd_create_mate(uint64_t movedBody, uint32_t movedFace, const double* movedAt,
                                     uint64_t fixedBody, uint32_t fixedFace, const double* fixedAt, int flipped);
DK_API DkCommand* dk_cmd_delete_relation(uint64_t relation);
DK_API DkCommand* dk_cmd_set_relation_suppressed(uint64_t relation, int suppressed);
/* Colour 0xRRGGBB. */
DK_API DkCommand* dk_cmd_set_body_material(uint64_t body, const char* material, uint32_t rgb);
DK_API DkCommand* dk_cmd_set_relation_offset(uint64_t relation, const char* offset);
DK_API DkCommand* dk_cmd_rename_feature(uint64_t feature, const char* name);
DK_API DkCommand* dk_cmd_create_sweep(const DkRef* profiles, uint32_t profileCount, int op, const uint64_t* targets,
                                      uint32_t targetCount, DkRef path);
DK_API DkCommand* dk_cmd_create_plane_along_path(int reversed, const char* position, DkRef path);
/* NULL expressions are stored as empty texts. */
DK_API DkCommand* dk_cmd_create_thread(uint64_t body, const uint32_t* faces, uint32_t count, const char* pitch,
                                       const char* length, const char* offset, int leftHanded, int reversed);
DK_API DkCommand* dk_cmd_sketch_add_slot(uint64_t sketch, const char* distance, const char* width, double u,
                                         double v, double u2, double v2);
DK_API DkCommand* dk_cmd_sketch_add_slot_free(uint64_t sketch, double u, double v, double u2, double v2,
                                              double width);
DK_API DkCommand* dk_cmd_create_plane_between(DkRef a, DkRef b);
DK_API DkCommand* dk_cmd_create_mirror(const uint64_t* seeds, uint32_t count, int bodies, int op, DkRef plane);
/* NULL expressions default to "0", "0", "0", "100", "1"; `fileName` may be NULL. */
DK_API DkCommand* dk_cmd_create_canvas(const char* image, uint64_t plane, const char* offsetU, const char* offsetV,
                                       const char* angle, const char* width, const char* opacity,
                                       const char* fileName);
DK_API DkCommand* dk_cmd_create_canvas_on_face(const char* image, uint64_t body, uint32_t face, const char* offsetU,
                                               const char* offsetV, const char* angle, const char* width,
                                               const char* opacity, const char* fileName);
DK_API DkCommand* dk_cmd_create_remove(const uint64_t* bodies, uint32_t count);
DK_API DkCommand* dk_cmd_sketch_add_cubic(uint64_t sketch, uint64_t start, uint64_t control1, uint64_t control2,
                                          uint64_t end);
/* NULL text: empty; NULL or empty font: "inter"; NULL height: empty; NULL angle: "0". Bold 0 or
 * 1; alignment DK_ALIGN_*. */
DK_API DkCommand* dk_cmd_sketch_add_text(uint64_t sketch, uint64_t anchor, const char* text, const char* font,
                                         int32_t bold, const char* height, const char* angle, int32_t align);
/* As add text; bold and alignment -1 leave them unchanged, a NULL font is the empty text. */
DK_API DkCommand* dk_cmd_sketch_set_text(uint64_t sketch, uint64_t entity, const char* text, const char* font,
                                         int32_t bold, int32_t align);

/* --- Load, save and assets ----------------------------------------------------------------- */
/* Assets are bytes a document names by their SHA-256 digest (64 lower-case hexadecimal digits):
 * imported solids as BREP text, the STEP files they came from and canvas images. An id slot is
 * 65 bytes with its NUL. */

typedef int32_t DkAssetKind;
enum { DK_ASSET_SOLID = 0, DK_ASSET_STEP_SOURCE = 1, DK_ASSET_IMAGE = 2 };

/* Replaces the document with the one the JSON text describes; a refused text changes nothing. */
DK_API DkStatus dk_engine_load(DkEngine* engine, const char* text);
/* The document's JSON text: the length always; a NULL buffer asks for it; a short buffer gets a
 * cut text and DK_STATUS_INVALID_ARGUMENT. */
DK_API DkStatus dk_engine_save(DkEngine* engine, char* buffer, size_t capacity, size_t* length);
/* `id` must be the digest of the bytes; `bytes` may be NULL only with a size of 0. */
DK_API DkStatus dk_engine_put_asset(DkEngine* engine, const char* id, const void* bytes, size_t size);
/* At most 4 MiB; the digest is written into `id` (65 bytes). */
DK_API DkStatus dk_engine_put_image(DkEngine* engine, const void* bytes, size_t size, char* id);
/* Stores one BREP asset per solid and the file; `ids` has `capacity` slots of 65 bytes; `count`
 * receives the number of solids also when the slots are too few; `sourceId` may be NULL. */
DK_API DkStatus dk_engine_import_step(DkEngine* engine, const void* bytes, size_t size, char* ids,
                                      uint32_t capacity, uint32_t* count, char* sourceId);
/* The assets the document refers to, in timeline order, each once. */
DK_API uint32_t dk_engine_asset_count(DkEngine* engine);
DK_API DkStatus dk_engine_asset_at(DkEngine* engine, uint32_t index, int32_t* kind, char* id);
/* The stored bytes: the length always; a NULL buffer asks for it; a short buffer gets nothing. */
DK_API DkStatus dk_engine_asset_bytes(DkEngine* engine, const char* id, void* buffer, size_t capacity,
                                      size_t* length);

/* --- Export -------------------------------------------------------------------------------- */
/* Exports describe the bodies of the last pump; body indices count in that list from 0. Each
 * result is kept until the next pump that does work, so a size query then a fetch costs one
 * build. */

/* Binary STL at a linear deflection in mm. A NULL buffer or a capacity of 0 asks for the size; a
 * buffer too small gets nothing and DK_STATUS_INVALID_ARGUMENT. */
DK_API DkStatus dk_engine_export_stl(DkEngine* engine, double deflection, uint8_t* buffer, size_t capacity,
                                     size_t* size);
DK_API DkStatus dk_engine_export_stl_body(DkEngine* engine, uint32_t body, double deflection, uint8_t* buffer,
                                          size_t capacity, size_t* size);
/* The finest deflection in mm the body at that index is exported at; a finer one is refused, as
 * the mesh's cost grows far faster than its detail below it. */
DK_API DkStatus dk_engine_export_stl_floor(DkEngine* engine, uint32_t body, double* deflection);
/* STEP text of the bodies at the indices in that order, or of every body for NULL indices. A
 * NULL buffer asks for the length; a short buffer gets a cut text and DK_STATUS_INVALID_ARGUMENT. */
DK_API DkStatus dk_engine_export_step(DkEngine* engine, const uint32_t* indices, uint32_t count, char* buffer,
                                      size_t capacity, size_t* length);

/* --- Body geometry ------------------------------------------------------------------------ */
/* A body is named by the id of the feature that made it and read as the last pump left it.
 * Faces and edges are numbered from 0 in one numbering shared with DkRef. Polyline results
 * cross as a polyline count, one point count per polyline, a total point count and one packed
 * array of x, y, z per point; capacities count polylines and points (not doubles). Each
 * function states its own array rule; a call that refuses a capacity writes nothing unless it
 * says otherwise. */

DK_API DkStatus dk_engine_body_face_count(DkEngine* engine, uint64_t body, uint32_t* count);
DK_API DkStatus dk_engine_body_edge_count(DkEngine* engine, uint64_t body, uint32_t* count);
/* The face nearest the point when no farther than `tolerance`; `point` is required. */
DK_API DkStatus dk_engine_body_face_at_point(DkEngine* engine, uint64_t body, const double* point,
                                             double tolerance, uint32_t* face);
/* named: the face carries a stable name. Origin and normal are 0 for a face that is not flat. */
DK_API DkStatus dk_engine_body_face_at(DkEngine* engine, uint64_t body, uint32_t face, int32_t* planar,
                                       double* origin, double* normal, double* centroid, double* area,
                                       int32_t* named);
/* `count` is required (capacity in, face count out). All arrays NULL: counts only. Otherwise a
 * capacity below the face count is refused; each array given is filled (three doubles a face for
 * the vectors). */
DK_API DkStatus dk_engine_body_face_list(DkEngine* engine, uint64_t body, uint32_t* count, int32_t* planar,
                                         double* origins, double* normals, double* centroids, double* areas,
                                         int32_t* named);
/* inner: the face is the wall of a hole. Refuses a face that is not a cylinder. */
DK_API DkStatus dk_engine_body_face_cylinder(DkEngine* engine, uint64_t body, uint32_t face, double* origin,
                                             double* axis, double* radius, double* length, int32_t* inner);
/* The scalars are written first; points need `pointCount` (capacity in, count out); a NULL
 * `points` asks for the count; a capacity too small is refused with the scalars written. */
DK_API DkStatus dk_engine_body_edge_at(DkEngine* engine, uint64_t body, uint32_t edge, int32_t* straight,
                                       double* length, double* points, uint32_t* pointCount, int32_t* named);
/* Per-edge arrays need `count` with a capacity of every edge. The polylines (one per edge) follow
 * when both `pointCounts` and `points` are given, under the polyline rule; when they are refused
 * the per-edge arrays are already filled. Without them the edge and point totals are stored. */
DK_API DkStatus dk_engine_body_edge_list(DkEngine* engine, uint64_t body, uint32_t* count, int32_t* straight,
                                         double* lengths, int32_t* named, uint32_t* pointCounts,
                                         uint32_t* totalPoints, double* points);
/* Polyline rule: a NULL `pointCounts` or `points` asks for the two totals; otherwise both count
 * pointers are required, with capacities of every polyline and every point. */
DK_API DkStatus dk_engine_body_edges(DkEngine* engine, uint64_t body, uint32_t* polylineCount,
                                     uint32_t* pointCounts, uint32_t* totalPoints, double* points);
DK_API DkStatus dk_engine_body_face_outline(DkEngine* engine, uint64_t body, uint32_t face,
                                            uint32_t* polylineCount, uint32_t* pointCounts, uint32_t* totalPoints,
                                            double* points);
/* The curves where the plane through `point` facing `normal` cuts the body (both required). */
DK_API DkStatus dk_engine_body_section(DkEngine* engine, uint64_t body, const double* point, const double* normal,
                                       uint32_t* polylineCount, uint32_t* pointCounts, uint32_t* totalPoints,
                                       double* points);
/* The cut face as triangles: x, y, z floats per vertex and three indices per triangle. A NULL
 * `positions` or `indices` asks for the counts. */
DK_API DkStatus dk_engine_body_section_cap(DkEngine* engine, uint64_t body, const double* point,
                                           const double* normal, uint32_t* vertexCount, float* positions,
                                           uint32_t* indexCount, uint32_t* indices);

/* --- Measurement -------------------------------------------------------------------------- */

enum { DK_MEASURE_DISTANCE = 0, DK_MEASURE_LENGTH = 1, DK_MEASURE_ANGLE = 2 };

/* One edge gives its length; two faces or two edges their distance, or their angle (degrees)
 * when they are not parallel. The picks are body faces or edges (DK_REF_FEATURE with
 * DK_REF_SUB_FACE or DK_REF_SUB_EDGE); the outputs may be NULL. A and B show where it was taken. */
DK_API DkStatus dk_engine_measure(DkEngine* engine, const DkRef* picks, uint32_t count, int32_t* kind,
                                  double* value, double* pointA, double* pointB);

/* --- Feature previews and extrude reach --------------------------------------------------- */
/* Each preview returns a new mesh (body 0) holding one reference owned by the caller. Seeds are
 * feature ids, or body ids when `bodies` is nonzero. Nothing in the document changes. */

DK_API DkStatus dk_engine_pattern_preview_grid(DkEngine* engine, const uint64_t* seeds, uint32_t seedCount,
                                               int32_t bodies, const char* count, const char* stepX,
                                               const char* stepY, const char* stepZ, const char* countV,
                                               const char* stepVX, const char* stepVY, const char* stepVZ,
                                               DkMesh** out);
DK_API DkStatus dk_engine_pattern_preview_circular(DkEngine* engine, const uint64_t* seeds, uint32_t seedCount,
                                                   int32_t bodies, const char* count, const char* angle, DkRef axis,
                                                   DkMesh** out);
DK_API DkStatus dk_engine_mirror_preview(DkEngine* engine, const uint64_t* seeds, uint32_t seedCount,
                                         int32_t bodies, DkRef plane, DkMesh** out);
/* One size for all edges: every text must equal the first byte for byte. */
DK_API DkStatus dk_engine_fillet_preview(DkEngine* engine, uint64_t body, const uint32_t* edges,
                                         const char* const* radii, uint32_t count, DkMesh** out);
DK_API DkStatus dk_engine_chamfer_preview(DkEngine* engine, uint64_t body, const uint32_t* edges,
                                          const char* const* distances, uint32_t count, DkMesh** out);
DK_API DkStatus dk_engine_sweep_preview(DkEngine* engine, const DkRef* profiles, uint32_t count, DkRef path,
                                        DkMesh** out);
/* Where an extrude would run along the normal of its first profile's sketch: from `start`,
 * `length` further (negative against the normal). Direction DK_DIRECTION_TWO_SIDES or
 * DK_DIRECTION_SYMMETRIC, else one side; `side2` is read only for two sides. Through-all sides
 * reach over the target bodies. */
DK_API DkStatus dk_engine_extrude_span(DkEngine* engine, const DkRef* profiles, uint32_t profileCount,
                                       int32_t direction, const DkExtrudeSide* side1, const DkExtrudeSide* side2,
                                       int32_t reversed, const uint64_t* targets, uint32_t targetCount,
                                       double* start, double* length);
/* The bodies of the profile's part, as the last pump left them, that the extrude would meet.
 * `count` is required (capacity in, count out); with a NULL `bodies` the capacity must be 0. */
DK_API DkStatus dk_engine_extrude_bodies(DkEngine* engine, const DkRef* profiles, uint32_t profileCount,
                                         int32_t direction, const DkExtrudeSide* side1, const DkExtrudeSide* side2,
                                         int32_t reversed, uint64_t* bodies, uint32_t* count);

/* --- Point dragging ----------------------------------------------------------------------- */
/* Begin snapshots the sketch's points; each move re-solves the sketch in place with the point
 * pulled towards (u, v), with no command and no undo step; cancel puts the snapshot back; end
 * puts it back and submits the final positions as one undoable command (nothing when no point
 * moved). One drag at a time per engine. */

DK_API DkStatus dk_engine_drag_begin(DkEngine* engine, uint64_t sketch, uint64_t point);
DK_API DkStatus dk_engine_drag_move(DkEngine* engine, double u, double v);
DK_API DkStatus dk_engine_drag_cancel(DkEngine* engine);
DK_API DkStatus dk_engine_drag_end(DkEngine* engine);

/* --- Expression and document queries ------------------------------------------------------ */
/* Queries read the document as it stands and change nothing. A NULL engine gives
 * DK_STATUS_INVALID_ARGUMENT (0 from functions returning a count or an id); an unknown id
 * DK_STATUS_NOT_FOUND; every out-pointer may be NULL; nothing is written on failure. Texts use
 * the copy-out rule of dk_engine_save. A frame is four optional arrays of three doubles: origin,
 * u axis, v axis, normal, in world millimetres. */

/* Units are DK_UNIT_*. */
DK_API DkStatus dk_engine_expression_text(DkEngine* engine, uint64_t symbol, char* buffer, size_t capacity,
                                          size_t* length);
DK_API DkStatus dk_engine_name(DkEngine* engine, uint64_t symbol, char* buffer, size_t capacity, size_t* length);
/* Evaluated now; an unknown id is DK_STATUS_EXPR_UNKNOWN_NAME. */
DK_API DkStatus dk_engine_value(DkEngine* engine, uint64_t symbol, double* value, uint32_t* unit);
/* The text must not be NULL; a unit above DK_UNIT_ANGLE is taken as length; a bare number fits any
 * unit. */
DK_API DkStatus dk_engine_evaluate(DkEngine* engine, const char* expression, uint32_t unit, double* value);
/* The parameter or dimension with exactly this name; 0 for none. */
DK_API uint64_t dk_engine_find(DkEngine* engine, const char* name);
/* Parameters (dimensions excluded) in ascending id order. */
DK_API uint32_t dk_engine_parameter_count(DkEngine* engine);
DK_API uint64_t dk_engine_parameter_at(DkEngine* engine, uint32_t index);

DK_API uint32_t dk_engine_feature_count(DkEngine* engine);
DK_API uint64_t dk_engine_feature_at(DkEngine* engine, uint32_t index);
DK_API DkStatus dk_engine_feature_kind(DkEngine* engine, uint64_t feature, int32_t* kind);
DK_API DkStatus dk_engine_feature_state(DkEngine* engine, uint64_t feature, int32_t* state);
DK_API DkStatus dk_engine_feature_failure(DkEngine* engine, uint64_t feature, char* buffer, size_t capacity,
                                          size_t* length);
/* The name a rename gave; empty when never renamed. */
DK_API DkStatus dk_engine_feature_name(DkEngine* engine, uint64_t feature, char* buffer, size_t capacity,
                                       size_t* length);
DK_API DkStatus dk_engine_feature_part(DkEngine* engine, uint64_t feature, uint64_t* part);
/* The bodies of the last pump. */
DK_API uint32_t dk_engine_body_count(DkEngine* engine);
DK_API uint64_t dk_engine_body_at(DkEngine* engine, uint32_t index);
DK_API DkStatus dk_engine_body_name(DkEngine* engine, uint64_t body, char* buffer, size_t capacity, size_t* length);
/* Colour 0xRRGGBB and the material's name. */
DK_API DkStatus dk_engine_body_material(DkEngine* engine, uint64_t body, uint32_t* rgb, char* buffer,
                                        size_t capacity, size_t* length);

DK_API uint32_t dk_engine_part_count(DkEngine* engine);
DK_API uint64_t dk_engine_part_at(DkEngine* engine, uint32_t index);
DK_API uint64_t dk_engine_active_part(DkEngine* engine);
/* planes: XY, XZ, YZ; frame: offset x, y, z and rotate x, y, z dimension ids (0 without a frame). */
DK_API DkStatus dk_engine_part_info(DkEngine* engine, uint64_t part, int32_t* active, uint64_t* planes,
                                    uint64_t* frame);
DK_API DkStatus dk_engine_part_name(DkEngine* engine, uint64_t part, char* buffer, size_t capacity, size_t* length);
/* Where the part lies in the world: the frame of the mate placing it, else its own frame. */
DK_API DkStatus dk_engine_part_frame(DkEngine* engine, uint64_t part, double* origin, double* u, double* v,
                                     double* normal);
/* The mate that places the part; 0 when none. */
DK_API uint64_t dk_engine_part_relation(DkEngine* engine, uint64_t part);
/* The feature the part is rolled back to; 0 when none. */
DK_API DkStatus dk_engine_part_rollback(DkEngine* engine, uint64_t part, uint64_t* feature);
/* Rolls the part back to the feature (0 clears). A view, not an edit: no undo step, no event. */
DK_API DkStatus dk_engine_set_part_rollback(DkEngine* engine, uint64_t part, uint64_t feature);

DK_API uint32_t dk_engine_relation_count(DkEngine* engine);
DK_API uint64_t dk_engine_relation_at(DkEngine* engine, uint32_t index);
DK_API DkStatus dk_engine_relation_info(DkEngine* engine, uint64_t relation, uint64_t* movedBody,
                                        uint32_t* movedFace, uint64_t* fixedBody, uint32_t* fixedFace,
                                        uint64_t* movedPart, uint64_t* fixedPart, int32_t* flipped,
                                        uint64_t* offset);
/* DkRelationState: suppressed wins over failed. */
DK_API DkStatus dk_engine_relation_state(DkEngine* engine, uint64_t relation, int32_t* state);
DK_API DkStatus dk_engine_relation_failure(DkEngine* engine, uint64_t relation, char* buffer, size_t capacity,
                                           size_t* length);

DK_API DkStatus dk_engine_plane_frame(DkEngine* engine, uint64_t plane, double* origin, double* u, double* v,
                                      double* normal);
DK_API DkStatus dk_engine_sketch_frame(DkEngine* engine, uint64_t sketch, double* origin, double* u, double* v,
                                       double* normal);
/* The host face; body 0 and face 0 for a sketch on a plane. */
DK_API DkStatus dk_engine_sketch_face(DkEngine* engine, uint64_t sketch, uint64_t* body, uint32_t* face);
/* Checks the reference against the document and gives the id it is anchored on. */
DK_API DkStatus dk_engine_resolve(DkEngine* engine, DkRef ref, uint64_t* id);
/* The sketch an editing session has open (0 clears); what follows it is rolled back. A view,
 * not an edit: no undo step, no event. */
DK_API DkStatus dk_engine_set_sketch_scope(DkEngine* engine, uint64_t sketch);
DK_API DkStatus dk_engine_sketch_scope(DkEngine* engine, uint64_t* sketch);

/* --- Feature-kind queries ----------------------------------------------------------------- */
/* A feature's arguments read back. As the document queries, and a feature of another kind
 * gives DK_STATUS_WRONG_FEATURE_KIND. Boolean operations are DK_OP_*. Asset ids go into
 * 65-byte buffers. */

DK_API DkStatus dk_engine_plane_info(DkEngine* engine, uint64_t feature, uint64_t* parent, uint64_t* placement);
DK_API DkStatus dk_engine_plane_path_info(DkEngine* engine, uint64_t feature, DkRef* path, uint32_t* reversed,
                                          uint64_t* position);
DK_API DkStatus dk_engine_plane_between_info(DkEngine* engine, uint64_t feature, DkRef* a, DkRef* b);
/* direction: DK_DIRECTION_*. */
DK_API DkStatus dk_engine_extrude_info(DkEngine* engine, uint64_t feature, int32_t* profileCount, int32_t* direction,
                                       uint64_t* distance, uint64_t* distance2, uint32_t* op, uint32_t* targetCount);
/* Side 0, or side 1 of a two-sided extrude; the target is zero unless the side runs to an object. */
DK_API DkStatus dk_engine_extrude_extent(DkEngine* engine, uint64_t feature, uint32_t side, int32_t* extent,
                                         DkRef* target, uint32_t* reversed);
DK_API DkStatus dk_engine_revolve_info(DkEngine* engine, uint64_t feature, uint32_t* profileCount, DkRef* axis,
                                       uint64_t* angle, int32_t* op, int32_t* targetCount);
DK_API DkStatus dk_engine_sweep_info(DkEngine* engine, uint64_t feature, int32_t* profileCount, DkRef* path,
                                     int32_t* op, int32_t* targetCount);
/* Fillet or chamfer: the body, the radius or distance, the edge count. */
DK_API DkStatus dk_engine_bevel_info(DkEngine* engine, uint64_t feature, uint64_t* body, uint64_t* size,
                                     int32_t* edgeCount);
DK_API DkStatus dk_engine_shell_info(DkEngine* engine, uint64_t feature, uint64_t* body, uint64_t* thickness,
                                     int32_t* faceCount);
DK_API DkStatus dk_engine_thread_info(DkEngine* engine, uint64_t feature, uint64_t* body, uint64_t* pitch,
                                      uint64_t* length, uint64_t* offset, int32_t* leftHanded, uint32_t* reversed,
                                      uint32_t* faceCount);
/* Move or copy; placement: offset x, y, z and rotate x, y, z dimension ids. */
DK_API DkStatus dk_engine_transform_info(DkEngine* engine, uint64_t feature, uint64_t* body, uint64_t* placement);
/* The axis is zero for a grid pattern. */
DK_API DkStatus dk_engine_pattern_info(DkEngine* engine, uint64_t feature, uint32_t* seedCount, uint64_t* count,
                                       uint64_t* steps, uint64_t* countV, uint64_t* stepsV, DkRef* axis,
                                       uint64_t* angle, int32_t* bodies);
DK_API DkStatus dk_engine_mirror_info(DkEngine* engine, uint64_t feature, int32_t* seedCount, DkRef* plane,
                                      int32_t* bodies, int32_t* op);
DK_API DkStatus dk_engine_combine_info(DkEngine* engine, uint64_t feature, int32_t* op, int32_t* bodyCount);
DK_API DkStatus dk_engine_remove_info(DkEngine* engine, uint64_t feature, int32_t* bodyCount);
/* Import or paste: the solid's asset id and the source STEP file's (empty when none). */
DK_API DkStatus dk_engine_import_info(DkEngine* engine, uint64_t feature, char* shape, char* source);
/* The plane is 0 for a canvas on a face, the face zero for a canvas on a plane. */
DK_API DkStatus dk_engine_canvas_info(DkEngine* engine, uint64_t feature, char* image, uint64_t* plane, DkRef* face,
                                      uint64_t* offsetU, uint64_t* offsetV, uint64_t* angle, uint64_t* width,
                                      uint64_t* opacity);
DK_API DkStatus dk_engine_import_file(DkEngine* engine, uint64_t feature, char* buffer, size_t capacity,
                                      size_t* length);
DK_API DkStatus dk_engine_canvas_file(DkEngine* engine, uint64_t feature, char* buffer, size_t capacity,
                                      size_t* length);
/* Where the canvas lies now, with its width and opacity: DK_STATUS_NOT_FOUND when suppressed,
 * DK_STATUS_LOST_REFERENCE when it failed or is blocked, DK_STATUS_ROLLED_BACK when rolled back. */
DK_API DkStatus dk_engine_canvas_frame(DkEngine* engine, uint64_t feature, double* origin, double* u, double* v,
                                       double* normal, double* width, double* opacity);
/* Elements by index; the zero value for anything that does not answer. */
DK_API DkRef dk_engine_feature_profile_at(DkEngine* engine, uint64_t feature, uint32_t index);
DK_API DkRef dk_engine_feature_edge_at(DkEngine* engine, uint64_t feature, uint32_t index);
DK_API DkRef dk_engine_feature_face_at(DkEngine* engine, uint64_t feature, uint32_t index);
DK_API uint64_t dk_engine_feature_target_at(DkEngine* engine, uint64_t feature, uint32_t index);
DK_API uint64_t dk_engine_pattern_seed_at(DkEngine* engine, uint64_t feature, uint32_t index);
DK_API uint64_t dk_engine_mirror_seed_at(DkEngine* engine, uint64_t feature, uint32_t index);

/* --- Sketch queries, fonts and sketch previews -------------------------------------------- */
/* As the document queries; an id that is not a sketch gives DK_STATUS_NOT_FOUND. Coordinates
 * are sketch millimetres; flags 0 or 1. Datum points and lines (origin, axes) are not listed. */

/* A straight segment (kind DK_SEGMENT_LINE) or an arc (kind DK_SEGMENT_ARC, counter-clockwise
 * from -> to about the centre). */
typedef struct DkPreviewSegment {
  uint32_t kind;
  double fromU, fromV;
  double toU, toV;
  double centreU, centreV;
} DkPreviewSegment;

/* Segments of a region outline. */
typedef int32_t DkSegmentKind;
enum { DK_SEGMENT_LINE = 0, DK_SEGMENT_ARC = 1, DK_SEGMENT_CIRCLE = 2, DK_SEGMENT_CUBIC = 3 };

DK_API DkStatus dk_engine_sketch_plane(DkEngine* engine, uint64_t sketch, uint64_t* plane);
DK_API DkStatus dk_engine_sketch_origin(DkEngine* engine, uint64_t sketch, uint64_t* point);
/* which: DK_AXIS_*. */
DK_API DkStatus dk_engine_sketch_axis(DkEngine* engine, uint64_t sketch, uint32_t which, uint64_t* line);

DK_API DkStatus dk_engine_sketch_point_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
DK_API DkStatus dk_engine_sketch_point_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id, double* u,
                                          double* v, int32_t* construction);
DK_API DkStatus dk_engine_sketch_line_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
DK_API DkStatus dk_engine_sketch_line_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id,
                                         uint64_t* start, uint64_t* end, int32_t* construction);
DK_API DkStatus dk_engine_sketch_circle_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
/* The radius follows its dimension's current value. */
DK_API DkStatus dk_engine_sketch_circle_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id,
                                           uint64_t* centre, double* radius, uint64_t* radiusDimension,
                                           int32_t* construction);
DK_API DkStatus dk_engine_sketch_arc_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
DK_API DkStatus dk_engine_sketch_arc_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id,
                                        uint64_t* centre, uint64_t* start, uint64_t* end, int32_t* construction);
DK_API DkStatus dk_engine_sketch_cubic_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
DK_API DkStatus dk_engine_sketch_cubic_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id,
                                          uint64_t* start, uint64_t* control1, uint64_t* control2, uint64_t* end,
                                          int32_t* construction);
DK_API DkStatus dk_engine_sketch_text_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
/* align: DK_ALIGN_*. */
DK_API DkStatus dk_engine_sketch_text_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id,
                                         uint64_t* anchor, uint64_t* height, uint64_t* angle, int32_t* align,
                                         int32_t* bold, uint32_t* glyphCount, int32_t* construction);
DK_API DkStatus dk_engine_sketch_constraint_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
/* kind: DK_CONSTRAINT_*. Unused entities are 0. */
DK_API DkStatus dk_engine_sketch_constraint_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id,
                                               int32_t* kind, uint64_t* a, uint64_t* b, uint64_t* c);
DK_API DkStatus dk_engine_sketch_distance_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
DK_API DkStatus dk_engine_sketch_distance_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* dimension,
                                             uint64_t* a, uint64_t* b);
DK_API DkStatus dk_engine_sketch_angle_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
DK_API DkStatus dk_engine_sketch_angle_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* dimension,
                                          uint64_t* a, uint64_t* b);
DK_API DkStatus dk_engine_sketch_text_string(DkEngine* engine, uint64_t sketch, uint64_t text, char* buffer,
                                             size_t capacity, size_t* length);
DK_API DkStatus dk_engine_sketch_text_font(DkEngine* engine, uint64_t sketch, uint64_t text, char* buffer,
                                           size_t capacity, size_t* length);
DK_API DkStatus dk_engine_sketch_text_glyph_at(DkEngine* engine, uint64_t sketch, uint64_t text, uint32_t index,
                                               uint64_t* glyph);

/* The built-in font families, in a fixed order. */
DK_API DkStatus dk_engine_font_count(uint32_t* count);
DK_API DkStatus dk_engine_font_id(uint32_t index, char* buffer, size_t capacity, size_t* length);
DK_API DkStatus dk_engine_font_family(uint32_t index, char* buffer, size_t capacity, size_t* length);
DK_API DkStatus dk_engine_font_has_bold(uint32_t index, int32_t* bold);

/* The last solve: degrees of freedom (-1 unknown), the constraints and dimensions in conflict,
 * and the entities still free (points, then circles with a free radius). */
DK_API DkStatus dk_engine_sketch_dof(DkEngine* engine, uint64_t sketch, int32_t* dof);
DK_API DkStatus dk_engine_sketch_conflict_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
DK_API DkStatus dk_engine_sketch_conflict_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id);
DK_API DkStatus dk_engine_sketch_free_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
DK_API DkStatus dk_engine_sketch_free_at(DkEngine* engine, uint64_t sketch, uint32_t index, uint64_t* id);

/* Closed regions, numbered as profile references number them. Loop 0 is the outer loop, loop k
 * the k-th hole. */
DK_API DkStatus dk_engine_sketch_region_count(DkEngine* engine, uint64_t sketch, uint32_t* count);
DK_API DkStatus dk_engine_sketch_region_entity_count(DkEngine* engine, uint64_t sketch, uint32_t region,
                                                     uint32_t* count);
DK_API DkStatus dk_engine_sketch_region_entity_at(DkEngine* engine, uint64_t sketch, uint32_t region,
                                                  uint32_t index, uint64_t* id);
/* A glyph region's text and glyph index; 0 and 0 for a region bounded by curves. */
DK_API DkStatus dk_engine_sketch_region_text(DkEngine* engine, uint64_t sketch, uint32_t region, uint64_t* text,
                                             int32_t* glyph);
DK_API DkStatus dk_engine_sketch_region_loop_count(DkEngine* engine, uint64_t sketch, uint32_t region,
                                                   int32_t* count);
DK_API DkStatus dk_engine_sketch_region_segment_count(DkEngine* engine, uint64_t sketch, uint32_t region,
                                                      uint32_t loop, int32_t* count);
DK_API DkStatus dk_engine_sketch_region_segment_at(DkEngine* engine, uint64_t sketch, uint32_t region, uint32_t loop,
                                                   uint32_t segment, int32_t* kind, double* startU, double* startV,
                                                   double* endU, double* endV, double* centreU, double* centreV,
                                                   double* radius, uint32_t* ccw);
/* The control points of a cubic segment; zeros for any other. */
DK_API DkStatus dk_engine_sketch_region_segment_controls_at(DkEngine* engine, uint64_t sketch, uint32_t region,
                                                            uint32_t loop, uint32_t segment, double* control1U,
                                                            double* control1V, double* control2U,
                                                            double* control2V);

/* What trimming the curve at the pick would remove; a refusal's message is the last error. */
DK_API DkStatus dk_engine_sketch_trim_preview(DkEngine* engine, uint64_t sketch, uint64_t curve,
                                              DkPreviewSegment* out, double u, double v);
/* Where an offset of the chain of lines and arcs towards the pick would lie, one segment per
 * curve in chain order. `count` receives the number of curves; an array with a smaller capacity
 * gets nothing and DK_STATUS_INVALID_ARGUMENT. */
DK_API DkStatus dk_engine_sketch_offset_preview(DkEngine* engine, uint64_t sketch, const uint64_t* ids,
                                                uint32_t idCount, const char* distance, DkPreviewSegment* out,
                                                uint32_t capacity, uint32_t* count, double u, double v);

/* --- Script runner ------------------------------------------------------------------------ */
/* One element of a selection that the script's "input" lines bind to names, in array order. */
enum { DK_SCRIPT_INPUT_BODY = 0, DK_SCRIPT_INPUT_SKETCH = 1, DK_SCRIPT_INPUT_PLANE = 2, DK_SCRIPT_INPUT_FACE = 3 };

typedef struct DkScriptInput {
  uint32_t kind;  /* DK_SCRIPT_INPUT_* */
  uint64_t id;    /* the body, sketch or plane; for a face its body */
  uint32_t extra; /* a face's index on its body, from 0 */
} DkScriptInput;

/* Runs a "dcmd" script through the engine's own functions, stopping at the first failure: its
 * status, its message as the last error and its 1-based line in `line` (0 when no statement
 * failed; `line` may be NULL). Earlier statements stay applied. A script without group markers
 * and without "!undo" or "!redo" is one undo step. The run lifts the agent-mode lock for its own
 * edits, does not pump at the end and leaves every event queued. */
DK_API DkStatus dk_engine_run_script_with(DkEngine* engine, const char* script, const DkScriptInput* inputs,
                                          uint32_t count, int32_t* line);
DK_API DkStatus dk_engine_run_script(DkEngine* engine, const char* script, int32_t* line);

#ifdef __cplusplus
}
#endif

#endif /* DULKO_H */
