// The engine handle: names, the error table, a fresh engine, every function on a NULL engine,
// the copy-out conventions and the settings.
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "tests/capi/capi_fixtures.h"

namespace dulko::capi::testing {
namespace {

// Checks the engine handle through its C calls and, where those can't show enough, through the
// engine's own fields. The name tests tie together the public status constants, their strings and
// the internal error codes that statusFor maps onto them. The copy-out tests call the helpers
// directly on buffers filled with '#', so that a byte written too far, or written at all on a
// refusal, shows. Several engine tests put a marker in lastError before a call, to tell a call
// that rewrites the message from one that leaves it alone.
TEST(Names, StatusesByValue) {
  // Each public constant against the name it must carry, in value order so that a gap or a
  // repeated value in the numbering shows too.
  const std::pair<int, const char*> statuses[] = {
      {DK_STATUS_OK, "ok"},
      {DK_STATUS_INVALID_ARGUMENT, "invalid-argument"},
      {DK_STATUS_NOT_FOUND, "not-found"},
      {DK_STATUS_OUT_OF_MEMORY, "out-of-memory"},
      {DK_STATUS_EXPR_SYNTAX, "expr-syntax"},
      {DK_STATUS_EXPR_UNKNOWN_NAME, "expr-unknown-name"},
      {DK_STATUS_EXPR_UNKNOWN_FUNCTION, "expr-unknown-function"},
      {DK_STATUS_EXPR_ARGUMENT_COUNT, "expr-argument-count"},
      {DK_STATUS_EXPR_UNIT_MISMATCH, "expr-unit-mismatch"},
      {DK_STATUS_EXPR_DIVIDE_BY_ZERO, "expr-divide-by-zero"},
      {DK_STATUS_EXPR_DOMAIN, "expr-domain"},
      {DK_STATUS_EXPR_CYCLE, "expr-cycle"},
      {DK_STATUS_NAME_IN_USE, "name-in-use"},
      {DK_STATUS_NAME_INVALID, "name-invalid"},
      {DK_STATUS_STILL_REFERENCED, "still-referenced"},
      {DK_STATUS_LOST_REFERENCE, "lost-reference"},
      {DK_STATUS_INVALID_PLANE, "invalid-plane"},
      {DK_STATUS_WRONG_FEATURE_KIND, "wrong-feature-kind"},
      {DK_STATUS_DOCUMENT_INVALID, "document-invalid"},
      {DK_STATUS_DOCUMENT_VERSION, "document-version"},
      {DK_STATUS_SOLVER_UNSUPPORTED, "solver-unsupported"},
      {DK_STATUS_SOLVER_DEGENERATE, "solver-degenerate"},
      {DK_STATUS_SOLVER_INCONSISTENT, "solver-inconsistent"},
      {DK_STATUS_SOLVER_FAILED, "solver-failed"},
      {DK_STATUS_NOTHING_TO_UNDO, "nothing-to-undo"},
      {DK_STATUS_NOTHING_TO_REDO, "nothing-to-redo"},
      {DK_STATUS_INTERNAL, "internal"},
      {DK_STATUS_DOCUMENT_LOCKED, "document-locked"},
      {DK_STATUS_ROLLED_BACK, "rolled-back"},
  };
  for (std::size_t i = 0; i < std::size(statuses); ++i) {
    const auto& [status, name] = statuses[i];
    // The row number is the expected value: out-of-memory stands in row 3, so its constant must be
    // 3. Inserting a status in the middle would shift the numbers that callers compiled against.
    EXPECT_EQ(status, static_cast<int>(i)) << name;
    EXPECT_STREQ(dk_status_name(status), name) << status;
  }
  // Pins the last value, since the loop alone would also pass with rows missing at the end. A
  // status added after it takes 29 and has to leave the unknown list below.
  EXPECT_EQ(DK_STATUS_ROLLED_BACK, 28);
  for (int s : {29, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    EXPECT_STREQ(dk_status_name(s), "unknown") << s;
  }
}

// The array position is the state's value. The feature state is spelled "rolled_back" with an
// underscore, while the status of the same meaning is "rolled-back" with a hyphen. The values just
// outside each range must give "unknown" rather than read past a table.
TEST(Names, FeatureAndRelationStates) {
  const char* features[] = {"ok", "stale", "failed", "blocked", "suppressed", "warned", "rolled_back"};
  for (int s = 0; s <= 6; ++s) EXPECT_STREQ(dk_feature_state_name(s), features[s]);
  EXPECT_STREQ(dk_feature_state_name(7), "unknown");
  EXPECT_STREQ(dk_feature_state_name(-1), "unknown");
  const char* relations[] = {"ok", "failed", "suppressed"};
  for (int s = 0; s <= 2; ++s) EXPECT_STREQ(dk_relation_state_name(s), relations[s]);
  EXPECT_STREQ(dk_relation_state_name(3), "unknown");
  EXPECT_STREQ(dk_relation_state_name(-1), "unknown");
}

TEST(Names, EveryErrorCodeMapsToItsStatus) {
  // The position is the error code and the entry its status: code 2 gives 8, expr-unit-mismatch.
  // Codes 11, 16 and 17 share status 1, so the code can't be recovered from the status.
  const int expected[] = {4, 5, 8, 11, 9, 10, 6, 7, 12, 13, 2, 1, 14, 15, 16, 17, 1, 1, 18, 19, 20, 21, 22, 23, 26};
  for (std::uint32_t code = 0; code <= 24; ++code) {
    EXPECT_EQ(statusFor(static_cast<ErrorCode>(code)), expected[code]) << code;
  }
  // Each mapped status is named after the code it comes from.
  EXPECT_STREQ(dk_status_name(statusFor(ErrorCode::ExprUnitMismatch)), "expr-unit-mismatch");
  EXPECT_STREQ(dk_status_name(statusFor(ErrorCode::SolverFailed)), "solver-failed");
  // 25 is the first code past the table. An unmapped code becomes internal, so an error can't come
  // out as ok.
  EXPECT_EQ(statusFor(static_cast<ErrorCode>(25)), DK_STATUS_INTERNAL);
  EXPECT_EQ(statusFor(static_cast<ErrorCode>(0xffffffffu)), DK_STATUS_INTERNAL);
}

TEST(Names, ErrorDetailAddsThePlace) {
  // A place of -1 means that none is known and adds nothing. 0 is a real place, the first byte, so
  // the test for a place has to be on the sign and not on zero.
  EXPECT_EQ(errorDetail(makeError(ErrorCode::DocumentInvalid, "bad", -1)), "bad");
  EXPECT_EQ(errorDetail(makeError(ErrorCode::DocumentInvalid, "bad", 0)), "bad (at byte 0)");
  EXPECT_EQ(errorDetail(makeError(ErrorCode::DocumentInvalid, "bad", 1234)), "bad (at byte 1234)");
}

TEST_F(EngineTest, FreshEngine) {
  EXPECT_EQ(dk_engine_document_mode(e), DK_DOCUMENT_MODE_MANUAL);
  EXPECT_EQ(dk_engine_document_revision(e), 0u);
  EXPECT_STREQ(dk_engine_last_error(e), "");
  EXPECT_EQ(dk_engine_last_pump_micros(e), 0);
  EXPECT_EQ(dk_engine_undo_depth(e), 0u);
  EXPECT_EQ(dk_engine_redo_depth(e), 0u);
  ASSERT_EQ(d().parts.size(), 1u);
  EXPECT_EQ(d().parts[0].id, kDefaultPartId);
  EXPECT_EQ(d().parts[0].name, "Part 1");
  EXPECT_EQ(d().activePart, kDefaultPartId);
  EXPECT_EQ(d().nextId, kFirstDynamicId);
  // The document points at the oracle and the asset store inside its own engine; pointers to
  // another engine's would outlive or mix up their owners.
  EXPECT_EQ(d().faceOracle, &e->faceOracle);
  EXPECT_EQ(d().assets, &e->assets);
  EXPECT_EQ(e->deflection.linear, 0.1);
  EXPECT_TRUE(e->deflection.automatic);
  // The engine starts at generation 1 and the STL cache at 0, so the empty cache can't be taken
  // for a current file.
  EXPECT_EQ(e->generation, 1u);
  EXPECT_EQ(e->stlCache.generation, 0u);
  EXPECT_FALSE(e->scriptSession);
  EXPECT_EQ(dk_engine_pump(e), 0u);
  EXPECT_TRUE(drain().empty());
  // A pump with nothing to do leaves the generation alone, and with it the exports cached under
  // that number.
  EXPECT_EQ(e->generation, 1u);
}

TEST(Engine, CreateNeedsSomewhereToPutIt) {
  EXPECT_EQ(dk_engine_create(nullptr), DK_STATUS_INVALID_ARGUMENT);
  // A recognisable non-null value that isn't dereferenced: it shows that create overwrites what
  // the caller's variable held.
  DkEngine* engine = reinterpret_cast<DkEngine*>(0x1);
  ASSERT_EQ(dk_engine_create(&engine), DK_STATUS_OK);
  EXPECT_NE(engine, reinterpret_cast<DkEngine*>(0x1));
  dk_engine_destroy(engine);
  dk_engine_destroy(nullptr);
}

// Calls that return a status refuse a null engine with invalid-argument, while plain queries give
// a neutral value such as 0, an empty string or manual mode. Output parameters must keep what they
// held, hence the odd 77 and 88 and the 0x1 pointer.
TEST(Engine, EveryFunctionOnANullEngine) {
  EXPECT_STREQ(dk_engine_last_error(nullptr), "");
  EXPECT_EQ(dk_engine_set_deflection(nullptr, 0.5), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_last_pump_micros(nullptr), 0);
  EXPECT_EQ(dk_engine_set_document_mode(nullptr, DK_DOCUMENT_MODE_MANUAL), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_document_mode(nullptr), DK_DOCUMENT_MODE_MANUAL);
  EXPECT_EQ(dk_engine_document_revision(nullptr), 0u);
  DkSubmitResult result{77, 88};
  // The command is taken and freed even so (the leak check sees it otherwise).
  EXPECT_EQ(dk_engine_submit(nullptr, dk_cmd_create_sketch(1), &result), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(result.seq, 77u);
  EXPECT_EQ(result.id, 88u);
  EXPECT_EQ(dk_engine_submit(nullptr, nullptr, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_begin_group(nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_end_group(nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_undo(nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_redo(nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_undo_depth(nullptr), 0u);
  EXPECT_EQ(dk_engine_redo_depth(nullptr), 0u);
  EXPECT_EQ(dk_engine_pump(nullptr), 0u);
  DkEvent* untouched = reinterpret_cast<DkEvent*>(0x1);
  EXPECT_EQ(dk_engine_poll_event(nullptr, &untouched), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(untouched, reinterpret_cast<DkEvent*>(0x1));
  // A null event reads as an applied one, so the kind alone doesn't tell a caller that there is an
  // event.
  EXPECT_EQ(dk_event_kind(nullptr), DK_EVENT_APPLIED);
  EXPECT_EQ(dk_event_seq(nullptr), 0u);
  EXPECT_EQ(dk_event_subject(nullptr), 0u);
  EXPECT_EQ(dk_event_allocated_count(nullptr), 0u);
  EXPECT_EQ(dk_event_allocated_id(nullptr, 0), 0u);
  EXPECT_EQ(dk_event_take_mesh(nullptr), nullptr);
  dk_event_free(nullptr);
  EXPECT_EQ(dk_mesh_retain(nullptr), nullptr);
  dk_mesh_release(nullptr);
  EXPECT_EQ(dk_mesh_feature(nullptr), 0u);
  dk_engine_destroy(nullptr);
}

// A 10-byte text copied out at every capacity that matters.
TEST(CopyOut, Text) {
  const std::string text = "0123456789";
  struct Case {
    bool buffer;
    std::size_t capacity;
    int status;
    const char* written;  // null: nothing written
  };
  // Capacity counts the closing NUL, so ten characters need 11. At 9 the first eight and a NUL are
  // written and the status is 1. Without a buffer the capacity is ignored and the call is a size
  // query with status 0, but a real buffer of capacity 0 is refused.
  const Case cases[] = {
      {false, 100, 0, nullptr},   {true, 0, 1, nullptr}, {true, 9, 1, "01234567"},
      {true, 10, 1, "012345678"}, {true, 11, 0, "0123456789"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    std::size_t length = 0;
    EXPECT_EQ(copyOut(text, c.buffer ? buffer : nullptr, c.capacity, &length), c.status) << c.capacity;
    // The full length is reported even when the text was cut, so a caller can allocate and ask
    // again.
    EXPECT_EQ(length, 10u);
    if (c.written != nullptr) {
      EXPECT_STREQ(buffer, c.written) << c.capacity;
      // The index is the byte after the NUL: for "01234567" the NUL is at 8 and buffer[9] must
      // still hold '#'.
      EXPECT_EQ(buffer[std::strlen(c.written) + 1], '#') << "wrote past the NUL";
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
  }
  char small[4];
  EXPECT_EQ(copyOut(text, small, sizeof small, nullptr), 1);
  EXPECT_STREQ(small, "012");
  EXPECT_EQ(copyOut("", small, 1, nullptr), 0);
  EXPECT_STREQ(small, "");
}

TEST(CopyOut, BytesAllOrNothing) {
  // The length is passed explicitly because the third byte is a NUL, which would otherwise end the
  // string after "ab".
  const std::string bytes("ab\0cdefghi", 10);
  struct Case {
    bool buffer;
    std::size_t capacity;
    int status;
    bool copied;
  };
  // Bytes get no NUL, so a capacity of 10 is enough, and 9 copies nothing instead of a cut piece.
  // Capacity 0 with a real buffer counts as a size query here, where the text version refuses it.
  const Case cases[] = {{false, 100, 0, false}, {true, 0, 0, false}, {true, 9, 1, false},
                        {true, 10, 0, true},    {true, 11, 0, true}};
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    std::size_t length = 0;
    EXPECT_EQ(copyBytesOut(bytes, c.buffer ? buffer : nullptr, c.capacity, &length), c.status) << c.capacity;
    EXPECT_EQ(length, 10u);
    if (c.copied) {
      EXPECT_EQ(std::string(buffer, 10), bytes);
      EXPECT_EQ(buffer[10], '#');
    } else {
      EXPECT_EQ(buffer[0], '#') << c.capacity;
    }
  }
}

TEST(CopyOut, IdTakesSixtyFiveBytes) {
  const std::string id(64, 'a');
  // One byte more than the 64 characters and their NUL, as a guard: out[64] takes the NUL and
  // out[65] must stay '#'.
  char out[66];
  std::memset(out, '#', sizeof out);
  copyId(id, out);
  EXPECT_EQ(std::string(out), id);
  EXPECT_EQ(out[65], '#');
}

TEST_F(EngineTest, DeflectionMustBeFiniteAndPositive) {
  // NaN compares false with everything, so a check for "not above 0" written as value <= 0 would
  // let it through; infinity needs its own test too.
  for (double bad : {0.0, -0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    e->lastError = "kept";
    EXPECT_EQ(dk_engine_set_deflection(e, bad), DK_STATUS_INVALID_ARGUMENT) << bad;
    EXPECT_STREQ(dk_engine_last_error(e), "a deflection is a finite number of millimetres above 0, such as 0.1");
    EXPECT_EQ(e->deflection.linear, 0.1);
    EXPECT_TRUE(e->deflection.automatic);
  }
  e->lastError = "kept";
  EXPECT_EQ(dk_engine_set_deflection(e, 0.05), DK_STATUS_OK);
  EXPECT_EQ(e->deflection.linear, 0.05);
  EXPECT_FALSE(e->deflection.automatic);
  // Success leaves the old message in place here, whereas setting the document mode clears it.
  EXPECT_STREQ(dk_engine_last_error(e), "kept");
  // A new deflection marks no feature for rebuilding by itself.
  EXPECT_TRUE(d().dirtyFeatures.empty());
  EXPECT_FALSE(d().reevaluate);
}

TEST_F(EngineTest, DocumentModeRaisesTheRevisionOnChangeOnly) {
  e->lastError = "kept";
  EXPECT_EQ(dk_engine_set_document_mode(e, 2), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e),
               "document mode 2 is none; pass DK_DOCUMENT_MODE_MANUAL (0) or DK_DOCUMENT_MODE_AGENT (1)");
  EXPECT_EQ(dk_engine_document_mode(e), DK_DOCUMENT_MODE_MANUAL);
  EXPECT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_AGENT), DK_STATUS_OK);
  EXPECT_STREQ(dk_engine_last_error(e), "");
  // Setting the mode it already has succeeds without counting as a change: two calls for agent
  // mode bring the revision to 1, the return to manual mode to 2, and a refused value leaves it
  // there.
  EXPECT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_AGENT), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_document_mode(e), DK_DOCUMENT_MODE_AGENT);
  EXPECT_EQ(dk_engine_document_revision(e), 1u);
  EXPECT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_MANUAL), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_document_mode(e), DK_DOCUMENT_MODE_MANUAL);
  EXPECT_EQ(dk_engine_document_revision(e), 2u);
  EXPECT_EQ(dk_engine_set_document_mode(e, 0xffffffffu), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_document_revision(e), 2u);
  EXPECT_TRUE(drain().empty());
}

}  // namespace
}  // namespace dulko::capi::testing
