// Every refused call tells its own refusal: after an earlier, unrelated failure, the last error of
// each failing call is about that call's failure, never the one before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/capi/body_fixtures.h"

namespace dulko::capi::testing {
namespace {

// Each row of one table pairs a refused call with the status and the piece of message it must
// give. For every row the loop first plants an unrelated failure with failElsewhere, then makes
// the call, then reads dk_engine_last_error, so a message left standing from before cannot pass
// for the new one. All rows run against the same engine, holding one box and its sketch, and share
// the output variables they capture by reference. The table therefore counts on a refused call
// leaving the document as it was.
class LastErrorTest : public BodyTest {
 protected:
  // A refused submit whose message the next failure must replace.
  void failElsewhere() {
    // No parameter is called 'nope', so the submit fails while resolving the expression, with a
    // text that satisfies none of the fragments in the table.
    ASSERT_EQ(dk_engine_submit(e, dk_cmd_create_parameter("w", "nope * 2", DK_UNIT_LENGTH), nullptr),
              DK_STATUS_EXPR_UNKNOWN_NAME);
    // The exact match shows that the old message is in place before the row's call. A failed
    // ASSERT leaves only this helper, so the loop would still go on to the call.
    ASSERT_STREQ(dk_engine_last_error(e), "unknown name 'nope'");
  }
};

// A row that fails does not stop the others, since the loop checks with EXPECT. Messages are
// matched by a fragment, so the wording around it may change without touching the table.
TEST_F(LastErrorTest, EachRefusalTellsItsOwnFailure) {
  // The numbers in the table come from this 10 × 10 × 5 box: 6 faces numbered 0 to 5 and 12 edges
  // numbered 0 to 11. Edge 12 is thus the first index past the end.
  const Id box = boxBody(0, 0, 10, 10, 5);
  // The sketch under the box stands first in the timeline. Rows that need an existing feature of
  // the wrong kind, or a real profile, use this id.
  const Id sketch = d().features.front().id;
  // One id that nothing in the document has, tried in turn as body, feature, part, symbol,
  // relation, sketch and plane. The messages quote it, so the fragments can look for 999999.
  const Id missing = 999999;
  // far lies hundreds of units outside the box and zero has no direction. middle is the centre of
  // the box, so the section row is left with its direction as the reason to refuse.
  const double far[3] = {500, 500, 500}, zero[3] = {0, 0, 0}, middle[3] = {5, 5, 2.5};
  // Scratch outputs for the lambdas. Their contents are not checked afterwards; only the mesh
  // handle is.
  std::uint32_t n = 0;
  double value = 0;
  int32_t flag = 0;
  uint64_t id = 0;
  // Two bytes hold one character and the terminator, too little for the part's name.
  char small[2];
  // Starts as null so that the check after the loop can tell whether a refused preview wrote a
  // handle.
  DkMesh* mesh = nullptr;
  // Handed over together with a count of 0, so the refusal is about the count and this index plays
  // no part in it.
  const uint32_t beyond = 5;
  struct Case {
    const char* what;
    // Keeps the call for later: it has to run after the planted failure, not while the table is
    // being built. The lambdas capture by reference, so the locals above must outlive the loop.
    std::function<int()> call;
    int status;
    std::string told;  // a part of the message that is about this failure
  };
  const Case cases[] = {
      {"submit without a command", [&] { return dk_engine_submit(e, nullptr, nullptr); },
       DK_STATUS_INVALID_ARGUMENT, "dk_engine_submit needs a command"},
      {"a face of a missing body",
       [&] { return dk_engine_body_face_at(e, missing, 0, &flag, nullptr, nullptr, nullptr, nullptr, nullptr); },
       DK_STATUS_NOT_FOUND, "there is no body 999999 as the last pump left the document"},
      {"faces of a missing body", [&] { return dk_engine_body_face_count(e, missing, &n); }, DK_STATUS_NOT_FOUND,
       "there is no body 999999"},
      {"a face under no point", [&] { return dk_engine_body_face_at_point(e, box, nullptr, 1, &n); },
       DK_STATUS_INVALID_ARGUMENT, "dk_engine_body_face_at_point needs a point"},
      {"a face under a point far off", [&] { return dk_engine_body_face_at_point(e, box, far, 1, &n); },
       DK_STATUS_NOT_FOUND, "no face of that body under the point"},
      {"a face past the last",
       [&] { return dk_engine_body_face_at(e, box, 99, &flag, nullptr, nullptr, nullptr, nullptr, nullptr); },
       DK_STATUS_NOT_FOUND,
       "no such face: body 0 (" + std::to_string(box) +
           ") has 6 faces, numbered 0 to 5; ask dk_engine_body_face_count"},
      {"an edge past the last",
       [&] { return dk_engine_body_edge_at(e, box, 12, &flag, nullptr, nullptr, nullptr, nullptr); },
       DK_STATUS_NOT_FOUND, "no such edge: body 0 (" + std::to_string(box) + ") has 12 edges, numbered 0 to 11"},
      {"a face list that does not fit",
       [&] {
         // n is both the capacity going in and a variable other rows hand over, so it is set to 1
         // right before the call. One slot against 6 faces is too small.
         int32_t planar[1];
         n = 1;
         return dk_engine_body_face_list(e, box, &n, planar, nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       DK_STATUS_INVALID_ARGUMENT, "capacity is smaller than the result"},
      {"a section facing nowhere",
       [&] { return dk_engine_body_section(e, box, middle, zero, &n, nullptr, &n, nullptr); },
       DK_STATUS_INVALID_ARGUMENT, "a section plane needs a direction to face"},
      {"the kind of a missing feature", [&] { return dk_engine_feature_kind(e, missing, &flag); },
       DK_STATUS_NOT_FOUND, "999999 names no feature"},
      {"extrude arguments of a sketch",
       [&] {
         // The sketch exists, so looking it up succeeds and the refusal has to be about its kind.
         // That gives a different status from a missing id.
         return dk_engine_extrude_info(e, sketch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       DK_STATUS_WRONG_FEATURE_KIND, "is not of the kind dk_engine_extrude_info reads"},
      {"the name of a missing symbol", [&] { return dk_engine_name(e, missing, nullptr, 0, nullptr); },
       DK_STATUS_NOT_FOUND, "999999 names no parameter or dimension"},
      {"a part name into two bytes",
       [&] { return dk_engine_part_name(e, dk_engine_active_part(e), small, sizeof small, nullptr); },
       DK_STATUS_INVALID_ARGUMENT, "the buffer of 2 bytes is too small"},
      {"a missing part", [&] { return dk_engine_part_info(e, missing, nullptr, nullptr, nullptr); },
       DK_STATUS_NOT_FOUND, "999999 names no part"},
      {"a missing relation", [&] { return dk_engine_relation_state(e, missing, &flag); }, DK_STATUS_NOT_FOUND,
       "999999 names no relation"},
      {"an expression that is not there", [&] { return dk_engine_evaluate(e, nullptr, DK_UNIT_LENGTH, &value); },
       DK_STATUS_INVALID_ARGUMENT, "dk_engine_evaluate needs an expression text"},
      {"a sketch point past the last",
       [&] { return dk_engine_sketch_point_at(e, sketch, 99, &id, &value, &value, &flag); }, DK_STATUS_NOT_FOUND,
       "has nothing at that index"},
      {"the lines of a missing sketch", [&] { return dk_engine_sketch_line_count(e, missing, &n); },
       DK_STATUS_NOT_FOUND, "999999 names no sketch"},
      {"a redo with nothing undone", [&] { return dk_engine_redo(e); }, DK_STATUS_NOTHING_TO_REDO,
       "there is nothing to redo"},
      {"an STL of a body past the last",
       [&] { return dk_engine_export_stl_body(e, 5, 0.1, nullptr, 0, nullptr); }, DK_STATUS_NOT_FOUND,
       "there is no body at that index (5); the last pump left 1 body"},
      {"an STL at no deflection", [&] { return dk_engine_export_stl(e, 0, nullptr, 0, nullptr); },
       DK_STATUS_INVALID_ARGUMENT, "an STL deflection of 0 mm asks for no mesh"},
      {"a STEP of no indices", [&] { return dk_engine_export_step(e, &beyond, 0, nullptr, 0, nullptr); },
       DK_STATUS_INVALID_ARGUMENT, "a count of 0"},
      {"the bytes of an unknown asset",
       [&] { return dk_engine_asset_bytes(e, std::string(64, 'a').c_str(), nullptr, 0, nullptr); },
       DK_STATUS_NOT_FOUND, "holds no asset"},
      {"an asset past the last", [&] { return dk_engine_asset_at(e, 5, nullptr, nullptr); }, DK_STATUS_NOT_FOUND,
       "no asset at index 5"},
      {"a measure without picks",
       [&] { return dk_engine_measure(e, nullptr, 0, nullptr, nullptr, nullptr, nullptr); },
       DK_STATUS_INVALID_ARGUMENT, "measuring takes one or two picks, and 0 were given"},
      {"a measure of three picks",
       [&] {
         // Faces 0, 1 and 2 all exist on the box, which leaves the number of picks as the reason
         // to refuse.
         const DkRef picks[3] = {dk_ref_body_face(box, 0), dk_ref_body_face(box, 1), dk_ref_body_face(box, 2)};
         return dk_engine_measure(e, picks, 3, nullptr, nullptr, nullptr, nullptr);
       },
       DK_STATUS_INVALID_ARGUMENT, "3 were given — pass one face or edge to measure it, or two for the distance"},
      // A bare "no such ..." left the caller to guess which id and where a valid one comes from.
      {"the frame of a missing part", [&] { return dk_engine_part_frame(e, missing, nullptr, nullptr, nullptr, nullptr); },
       DK_STATUS_NOT_FOUND, "999999 names no part; take part ids from dk_engine_part_at"},
      {"a rollback of a missing part", [&] { return dk_engine_set_part_rollback(e, missing, 0); },
       DK_STATUS_NOT_FOUND, "999999 names no part; take part ids from dk_engine_part_at"},
      {"a rollback to a missing feature",
       [&] { return dk_engine_set_part_rollback(e, dk_engine_active_part(e), missing); }, DK_STATUS_NOT_FOUND,
       "999999 names no feature; take feature ids from dk_engine_feature_at, or pass 0"},
      {"the frame of a missing sketch",
       [&] { return dk_engine_sketch_frame(e, missing, nullptr, nullptr, nullptr, nullptr); }, DK_STATUS_NOT_FOUND,
       "999999 names no sketch; take sketch ids from dk_engine_feature_at"},
      {"the frame of a missing plane",
       [&] { return dk_engine_plane_frame(e, missing, nullptr, nullptr, nullptr, nullptr); }, DK_STATUS_NOT_FOUND,
       "999999 names no plane; take a part's origin planes from dk_engine_part_info"},
      {"the scope of a missing sketch", [&] { return dk_engine_set_sketch_scope(e, missing); }, DK_STATUS_NOT_FOUND,
       "999999 names no sketch; take sketch ids from dk_engine_feature_at"},
      {"a mirror preview of a missing seed",
       [&] { return dk_engine_mirror_preview(e, &missing, 1, 1, dk_ref_plane(kOriginPlaneYZ), &mesh); },
       DK_STATUS_NOT_FOUND, "999999 names no feature; take feature ids from dk_engine_feature_at"},
      {"a pattern preview of a missing seed",
       [&] {
         // The grid's texts are plain numbers that parse, so the missing seed is what the call
         // stumbles over.
         return dk_engine_pattern_preview_grid(e, &missing, 1, 0, "2", "20", "0", "0", "1", "0", "0", "0", &mesh);
       },
       DK_STATUS_NOT_FOUND, "999999 names no feature; take feature ids from dk_engine_feature_at"},
      {"a sweep preview from a missing sketch",
       [&] {
         // Here the missing id travels inside a DkRef. The status is therefore a lost reference
         // instead of not found, though the message is the same as for a plain sketch id.
         const DkRef profile = dk_ref_sketch_profile(missing, 0);
         return dk_engine_sweep_preview(e, &profile, 1, dk_ref_sketch_entity(missing), &mesh);
       },
       DK_STATUS_LOST_REFERENCE, "999999 names no sketch; take sketch ids from dk_engine_feature_at"},
      {"the value of a missing symbol", [&] { return dk_engine_value(e, missing, &value, &n); },
       DK_STATUS_EXPR_UNKNOWN_NAME,
       "999999 names no parameter or dimension; take parameter ids from dk_engine_parameter_at"},
      {"a reference of no kind",
       [&] {
         // Filled in by hand because the kind has to be 0. The box id in it is real, so the kind
         // alone makes the reference unusable.
         const DkRef none{0, box, DK_REF_SUB_NONE, 0};
         return dk_engine_resolve(e, none, &id);
       },
       DK_STATUS_LOST_REFERENCE, "kind 0 is none — make the reference with dk_ref_plane"},
      {"a STEP import of bytes that are no STEP",
       [&] {
         // Four slots of 65 bytes match the capacity of 4 passed below, so the buffer gives no
         // cause to refuse.
         char ids[65 * 4];
         const char text[] = "hello, this is no STEP file";
         // sizeof counts the terminator as well; taking 1 off passes the 27 characters of the
         // text.
         return dk_engine_import_step(e, text, sizeof text - 1, ids, 4, &n, nullptr);
       },
       DK_STATUS_INVALID_ARGUMENT, "those bytes are no STEP file: a STEP file begins with 'ISO-10303-21;'"},
      {"a move with no drag", [&] { return dk_engine_drag_move(e, 1, 1); }, DK_STATUS_INVALID_ARGUMENT,
       "no drag is in progress"},
      {"a mode that is none", [&] { return dk_engine_set_document_mode(e, 7); }, DK_STATUS_INVALID_ARGUMENT,
       "document mode 7 is none"},
      {"a poll into nowhere", [&] { return dk_engine_poll_event(e, nullptr); }, DK_STATUS_INVALID_ARGUMENT,
       "dk_engine_poll_event needs a place for the event"},
      {"a load of no text", [&] { return dk_engine_load(e, nullptr); }, DK_STATUS_INVALID_ARGUMENT,
       "dk_engine_load needs the document's text"},
      {"a preview into nowhere",
       [&] { return dk_engine_mirror_preview(e, &box, 1, 1, dk_ref_plane(kOriginPlaneYZ), nullptr); },
       DK_STATUS_INVALID_ARGUMENT, "needs a place for the preview's mesh handle"},
      {"an extrude span without a side",
       [&] {
         // A real profile and both outputs are given, so the missing first side is what remains to
         // complain about.
         DkRef profile = dk_ref_sketch_profile(sketch, 0);
         return dk_engine_extrude_span(e, &profile, 1, DK_DIRECTION_ONE_SIDE, nullptr, nullptr, 0, nullptr, 0,
                                       &value, &value);
       },
       DK_STATUS_INVALID_ARGUMENT, "dk_engine_extrude_span needs its first side"},
      {"a script of no text", [&] { return dk_engine_run_script(e, nullptr, nullptr); }, DK_STATUS_INVALID_ARGUMENT,
       "dk_engine_run_script needs the script's text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Planted anew for each row, because neighbouring rows can expect the same text. Both the
    // frame and the rollback of a missing part look for "999999 names no part; take part ids from
    // dk_engine_part_at", and the second would pass on the first one's message.
    failElsewhere();
    EXPECT_EQ(c.call(), c.status);
    // Copied before anything else is called on the engine, so the text searched is the one this
    // row's call left.
    const std::string told = dk_engine_last_error(e);
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
  }
  // The mirror, pattern and sweep previews were given this handle's address. A refusal must not
  // leave a mesh there that nobody would release.
  EXPECT_EQ(mesh, nullptr);
}

}  // namespace
}  // namespace dulko::capi::testing
