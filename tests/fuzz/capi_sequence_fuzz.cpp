// Bytes drive a sequence of C interface calls: two engine slots that may be empty (a NULL
// handle), commands over ids the engine gave, ids it never gave and fixed ones, NULL pointers and
// short buffers, groups, undo and redo past either end, pumps, drags, loads and scripts in any
// order. Every call returns a status; nothing crashes, leaks or hangs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capi/dulko.h"

namespace {

// Turns the raw input into the choices behind every call. Each draw moves one cursor forward, so
// the meaning of a byte depends on all the draws before it, and adding or removing a draw anywhere
// changes what the rest of a stored input does. The cursor never goes back and nothing is read
// beyond size_, so a step that runs out of input midway still finishes, on zeros.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Costs one byte, or none for a zero bound, and reaches at most 255 however large the bound is.
  // Byte 200 with bound 24 gives 8, which in step is a redo.
  std::uint32_t small(std::uint32_t bound) { return bound == 0 ? 0 : byte() % bound; }
  bool flag() { return (byte() & 1) != 0; }
  // Picks from fixed values rather than building a double from raw bytes, so that one byte is
  // enough to hit zero, negatives and magnitudes whose squares overflow or vanish: 1e200 squared
  // is infinite, 1e-300 squared is 0.
  double number() {
    static constexpr double kValues[] = {0,   1,      -1,     2.5,   10,   -10,  40,    1e-9,  1e6,
                                         -1e300, 0.5, 3, 1e-300, 1e-12, 1e-8, 1e20, 1e200, 1e300};
    return kValues[small(sizeof kValues / sizeof kValues[0])];
  }
  // Mixes plain lengths with text that divides by zero, names a parameter that may not exist, is
  // empty, stops in the middle or overflows a double. The parameter "h" exists only if an earlier
  // command or script made it.
  const char* expression() {
    static constexpr const char* kTexts[] = {"10", "5 mm", "0", "-3", "1/0", "h", "h * 2", "", "30 deg", "abc(",
                                             "1e308 * 1e308", "2 + ", "1e-300", "1e-12", "1e-8",
                                             "1e20", "1e200", "1e300", "1e400", "-1e200"};
    return kTexts[small(sizeof kTexts / sizeof kTexts[0])];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What survives from one step to the next. Both engines feed the same id pool and it is never
// pruned, so an id from one engine is also tried on the other, and after its own engine is gone.
// Each entry in meshes stands for one reference still to be released, so the same pointer may be
// listed more than once.
struct State {
  DkEngine* engines[2] = {nullptr, nullptr};
  std::vector<std::uint64_t> ids;  // every id a submit or an event reported
  std::vector<DkMesh*> meshes;
  std::string saved;
};

// A slot, or 2 for no engine at all; read again after every call, which may have destroyed it.
std::uint32_t slotOf(Bytes& b) {
  // Draws 3 and 4 fold back onto the slots 0 and 1, so each slot gets about two fifths of the
  // calls and the missing engine one fifth.
  const std::uint32_t slot = b.small(5);
  return slot == 3 ? 0 : (slot == 4 ? 1 : slot);
}

DkEngine* engineAt(const State& s, std::uint32_t slot) { return slot < 2 ? s.engines[slot] : nullptr; }

std::uint64_t idOf(State& s, Bytes& b) {
  switch (b.small(6)) {
    case 0: return b.small(8);  // none, the fixed planes and the first part
    case 1: return 1024 + b.small(16);
    case 2: return UINT64_MAX - b.small(2);
    // Three draws of the six land here, counting back from the newest id: with three ids, a draw
    // of 0 gives ids[2] and a draw of 2 gives ids[0]. As a draw stops at 255, only the latest 256
    // ids can be reached. The empty check keeps the index from wrapping below zero.
    default: return s.ids.empty() ? 0 : s.ids[s.ids.size() - 1 - b.small(static_cast<std::uint32_t>(s.ids.size()))];
  }
}

DkRef refOf(State& s, Bytes& b) {
  switch (b.small(5)) {
    case 0: return dk_ref_plane(idOf(s, b));
    case 1: return dk_ref_sketch_profile(idOf(s, b), b.small(3));
    case 2: return dk_ref_sketch_entity(idOf(s, b));
    case 3: return dk_ref_body_face(idOf(s, b), b.small(8));
    // Fills the struct by hand to reach what the helper calls above are not given: kinds from -128
    // to 127, a sub from -1 to 4 and the largest possible index.
    default: {
      DkRef r{};
      r.kind = static_cast<std::int32_t>(b.byte()) - 128;
      r.id = idOf(s, b);
      r.sub = static_cast<std::int32_t>(b.small(6)) - 1;
      r.index = b.small(4) == 0 ? UINT32_MAX : b.small(8);
      return r;
    }
  }
}

// Builds one command, which the caller then owns and must either submit or free. The ids, indices,
// texts and count are drawn before the switch, for commands that ignore them too, so those bytes
// are spent whichever command is chosen. The arrays are locals that end with this call, while the
// submit comes later in step.
DkCommand* command(State& s, Bytes& b) {
  std::uint64_t ids[3] = {idOf(s, b), idOf(s, b), idOf(s, b)};
  std::uint32_t indices[3] = {b.small(12), b.small(12), b.small(12)};
  // The third text is NULL half the time, so every command given texts[2], or the whole array with
  // a count of 3, also meets a missing string.
  const char* texts[3] = {b.expression(), b.expression(), b.flag() ? nullptr : "1"};
  const std::uint32_t count = b.small(4);
  // Arrays stay valid for a count up to 3; a NULL array with a nonzero count must be refused.
  const std::uint64_t* idArray = b.small(8) == 0 ? nullptr : ids;
  const std::uint32_t* indexArray = b.small(8) == 0 ? nullptr : indices;
  switch (b.small(32)) {
    case 0: return dk_cmd_create_parameter(b.flag() ? "h" : "w", b.expression(), static_cast<int>(b.small(6)) - 1);
    case 1: return dk_cmd_create_sketch(ids[0]);
    case 2: return dk_cmd_sketch_add_rectangle(ids[0], b.expression(), b.expression(), b.number(), b.number());
    case 3: return dk_cmd_sketch_add_circle(ids[0], b.expression(), b.number(), b.number());
    case 4: {
      DkRef profiles[3] = {refOf(s, b), refOf(s, b), refOf(s, b)};
      // Only this side can carry a NULL expression; the second one has a text whenever it is
      // passed. Each side may also be left out as a whole below.
      DkExtrudeSide one{static_cast<std::int32_t>(b.small(4)), b.flag() ? nullptr : b.expression(), refOf(s, b)};
      DkExtrudeSide two{static_cast<std::int32_t>(b.small(4)), b.expression(), refOf(s, b)};
      return dk_cmd_create_extrude(b.small(8) == 0 ? nullptr : profiles, count, static_cast<int>(b.small(4)),
                                   b.flag() ? &one : nullptr, b.flag() ? &two : nullptr, b.flag(),
                                   static_cast<int>(b.small(5)), idArray, b.small(3));
    }
    case 5: return dk_cmd_delete_feature(ids[0]);
    case 6: return dk_cmd_set_feature_suppressed(ids[0], b.flag());
    case 7: return dk_cmd_create_part();
    case 8: return dk_cmd_activate_part(ids[0]);
    case 9: return dk_cmd_duplicate_part(ids[0]);
    case 10: return dk_cmd_create_sketch_on_face(ids[0], indices[0]);
    case 11: return dk_cmd_sketch_add_point(ids[0], b.number(), b.number());
    case 12: return dk_cmd_sketch_add_line(ids[0], ids[1], ids[2]);
    // Kinds run from -2 to 253, so values below zero and far up the range are tried as well.
    case 13: return dk_cmd_sketch_add_constraint(ids[0], static_cast<int>(b.byte()) - 2, ids[1], ids[2], idOf(s, b));
    case 14: return dk_cmd_sketch_add_dimension(ids[0], ids[1], ids[2], texts[b.small(3)]);
    case 15: return dk_cmd_set_parameter_expression(ids[0], b.expression());
    case 16: return dk_cmd_delete_parameter(ids[0]);
    case 17: return dk_cmd_create_plane(ids[0], texts[0], texts[1], texts[2], "0", b.expression(), nullptr);
    case 18: {
      DkRef profiles[3] = {refOf(s, b), refOf(s, b), refOf(s, b)};
      return dk_cmd_create_revolve(profiles, count, b.expression(), static_cast<int>(b.small(5)), idArray, b.small(3),
                                   refOf(s, b));
    }
    case 19: return dk_cmd_create_combine(static_cast<int>(b.small(5)), idArray, count);
    case 20: return dk_cmd_create_fillet(ids[0], indexArray, b.flag() ? nullptr : texts, count);
    case 21: return dk_cmd_create_chamfer(ids[0], indexArray, texts, count);
    case 22: return dk_cmd_create_shell(ids[0], indexArray, count, b.expression());
    case 23: return dk_cmd_create_move(idArray, count, texts[0], texts[1], texts[2], nullptr, "0", b.expression());
    case 24: return dk_cmd_create_pattern_grid(idArray, count, b.flag(), b.expression(), "5", "0", "0", texts[2],
                                               "0", "5", "0");
    case 25: {
      // Both ends of the mate share this one seat, and each is separately given it or NULL.
      double seat[3] = {b.number(), b.number(), b.number()};
      return dk_cmd_create_mate(ids[0], indices[0], b.flag() ? seat : nullptr, ids[1], indices[1],
                                b.flag() ? seat : nullptr, b.flag());
    }
    case 26: return dk_cmd_sketch_fillet(ids[0], ids[1], texts[b.small(3)]);
    case 27: return dk_cmd_sketch_trim(ids[0], ids[1], b.number(), b.number());
    // Side counts run from 0 to 9, which includes those too few to close a polygon.
    case 28: return dk_cmd_sketch_add_polygon(ids[0], b.small(10), b.flag(), b.number(), b.number(), b.number(),
                                              b.number());
    case 29: return dk_cmd_sketch_mirror(ids[0], idArray, count, ids[2]);
    case 30: return dk_cmd_rename_feature(ids[0], b.flag() ? nullptr : "Body");
    default: {
      // Two coordinates for each of up to three ids, so six values cover the largest count.
      double positions[6] = {b.number(), b.number(), b.number(), b.number(), b.number(), b.number()};
      return dk_cmd_sketch_set_positions(ids[0], idArray, b.flag() ? positions : nullptr, count);
    }
  }
}

// Takes at most seven events, so some may stay queued for a later step or for the engine's
// destruction. The NULL out pointer, about one poll in sixteen, leaves event empty and so ends the
// drain whatever status comes back. Every return happens with no event in hand, so none is left
// unfreed.
void drain(State& s, DkEngine* engine, Bytes& b) {
  for (std::uint32_t n = b.small(8); n > 0; --n) {
    DkEvent* event = nullptr;
    if (dk_engine_poll_event(engine, b.small(16) == 0 ? nullptr : &event) != DK_STATUS_OK || event == nullptr) return;
    // Keeps up to four ids of an event for later commands to use. The lookup after the loop then
    // asks for an index from 0 to 7 without regard to the count.
    for (std::size_t i = 0; i < dk_event_allocated_count(event) && i < 4; ++i) {
      s.ids.push_back(dk_event_allocated_id(event, static_cast<std::uint32_t>(i)));
    }
    (void)dk_event_allocated_id(event, b.small(8));
    // A taken mesh belongs to the harness and goes into s.meshes, where it waits for its release
    // after the event itself is freed.
    if (DkMesh* mesh = dk_event_take_mesh(event)) {
      const DkMeshView view = dk_mesh_view(mesh);
      // A view that claims vertices must point at their positions; anything else stops the run as
      // a failure.
      if (view.vertexCount > 0 && view.positions == nullptr) __builtin_trap();
      s.meshes.push_back(mesh);
    }
    dk_event_free(event);
  }
}

// Copy-out texts with a NULL, a short or a sufficient buffer.
void text(Bytes& b, DkStatus (*call)(DkEngine*, std::uint64_t, char*, std::size_t, std::size_t*), DkEngine* engine,
          std::uint64_t id) {
  char buffer[16];
  std::size_t length = 0;
  const std::uint32_t mode = b.small(3);
  // The NULL buffer goes with a capacity of 16 rather than 0, so the call has to look at the
  // pointer and not just the size.
  call(engine, id, mode == 0 ? nullptr : buffer, mode == 1 ? 1 : sizeof buffer, b.flag() ? nullptr : &length);
}

// Makes one choice of 24, most of them a single call or a few related ones. Statuses are mostly
// ignored, since a refusal is a proper answer here. Until a create has been drawn both slots are
// empty, and every engine call gets NULL.
void step(State& s, Bytes& b) {
  const std::uint32_t at = slotOf(b);
  DkEngine* engine = engineAt(s, at);
  switch (b.small(24)) {
    case 0: {
      const std::uint32_t slot = b.small(2);
      // Only an empty slot is filled; creating over a live engine would lose its handle and leak
      // it.
      if (s.engines[slot] == nullptr) {
        if (dk_engine_create(&s.engines[slot]) != DK_STATUS_OK) __builtin_trap();
      }
      break;
    }
    case 1: {
      const std::uint32_t slot = b.small(2);
      dk_engine_destroy(s.engines[slot]);  // also NULL
      // Without this the slot would be destroyed again by a later draw or at the end of the run.
      s.engines[slot] = nullptr;
      break;
    }
    // Three draws of the 24 go to commands, so that models grow enough for the other calls to have
    // something to work on.
    case 2:
    case 3:
    case 4: {
      DkCommand* c = command(s, b);
      (void)dk_cmd_kind(c);
      // About one command in ten is dropped without a submit, and then it is still the harness's
      // to free.
      if (b.small(10) == 0) {
        dk_cmd_free(c);
        break;
      }
      // Starts at zero, so that when NULL is passed instead of it, the id check below fails and
      // nothing is recorded.
      DkSubmitResult result{};
      // The submit takes the command whatever it answers, also without an engine.
      if (dk_engine_submit(engine, c, b.small(8) == 0 ? nullptr : &result) == DK_STATUS_OK && result.id != 0) {
        s.ids.push_back(result.id);
      }
      break;
    }
    case 5: dk_engine_begin_group(engine); break;
    case 6: dk_engine_end_group(engine); break;
    case 7: dk_engine_undo(engine); break;
    case 8: dk_engine_redo(engine); break;
    case 9: dk_engine_pump(engine); break;
    case 10: drain(s, engine, b); break;
    case 11: {
      std::size_t length = 0;
      // The capacity is 0 or one byte's worth, so a longer document meets a buffer too short for
      // it.
      const std::uint32_t capacity = b.small(3) == 0 ? 0 : b.byte();
      std::string buffer(capacity, '\0');
      // The second flag is drawn only if a save with no buffer succeeded. A length above zero then
      // shows that the length pointer was passed and written.
      if (dk_engine_save(engine, capacity == 0 ? nullptr : buffer.data(), capacity, b.flag() ? nullptr : &length) ==
              DK_STATUS_OK &&
          capacity == 0 && b.flag() && length > 0) {
        // One more than the length leaves room for the terminator: a length of 40 gives a buffer
        // of 41. Assigning through c_str() drops that last byte again, so saved holds just the
        // text.
        std::string whole(length + 1, '\0');
        if (dk_engine_save(engine, whole.data(), whole.size(), &length) == DK_STATUS_OK) s.saved = whole.c_str();
      }
      break;
    }
    // The saved text may come from the other engine, or be empty if no full save has happened yet.
    case 12: dk_engine_load(engine, b.small(4) == 0 ? nullptr : (b.flag() ? s.saved.c_str() : "{\"format\": 1}")); break;
    case 13: {
      const std::uint64_t id = idOf(s, b);
      std::int32_t value = 0;
      std::uint64_t other = 0;
      dk_engine_feature_kind(engine, id, b.flag() ? nullptr : &value);
      dk_engine_feature_state(engine, id, b.flag() ? nullptr : &value);
      dk_engine_feature_part(engine, id, b.flag() ? nullptr : &other);
      text(b, dk_engine_feature_failure, engine, id);
      text(b, dk_engine_name, engine, id);
      text(b, dk_engine_expression_text, engine, id);
      (void)dk_engine_feature_at(engine, b.small(8) == 0 ? UINT32_MAX : b.small(8));
      (void)dk_engine_body_at(engine, b.small(4));
      break;
    }
    case 14: {
      const std::uint64_t body = idOf(s, b);
      std::uint32_t count = 0;
      dk_engine_body_face_count(engine, body, b.flag() ? nullptr : &count);
      dk_engine_body_edge_count(engine, body, b.flag() ? nullptr : &count);
      double origin[3], normal[3], centroid[3], area = 0;
      std::int32_t planar = 0;
      // The planar variable takes two different outputs; neither is read afterwards, and the same
      // goes for the arrays.
      dk_engine_body_face_at(engine, body, b.small(8), b.flag() ? nullptr : &planar, origin, normal, centroid,
                             b.flag() ? nullptr : &area, b.flag() ? nullptr : &planar);
      const double point[3] = {b.number(), b.number(), b.number()};
      std::uint32_t face = 0;
      dk_engine_body_face_at_point(engine, body, b.flag() ? nullptr : point, b.number(), &face);
      break;
    }
    case 15: {
      std::int32_t active = 0;
      std::uint64_t planes[3], frame[6], feature = 0;
      const std::uint64_t part = idOf(s, b);
      dk_engine_part_info(engine, part, &active, b.flag() ? nullptr : planes, b.flag() ? nullptr : frame);
      // The rollback is set to an arbitrary id, often one that is not a feature of this part, and
      // then read back.
      dk_engine_set_part_rollback(engine, part, idOf(s, b));
      dk_engine_part_rollback(engine, part, b.flag() ? nullptr : &feature);
      break;
    }
    case 16: {
      // One phase per step, so a whole drag needs several steps, with undo, loads or even the
      // engine's destruction possibly falling between them. A move or an end can equally arrive
      // with no drag begun.
      switch (b.small(4)) {
        case 0: dk_engine_drag_begin(engine, idOf(s, b), idOf(s, b)); break;
        case 1: dk_engine_drag_move(engine, b.number(), b.number()); break;
        case 2: dk_engine_drag_cancel(engine); break;
        default: dk_engine_drag_end(engine); break;
      }
      break;
    }
    case 17: {
      dk_engine_set_recording(engine, b.small(3));
      char buffer[32];
      std::size_t length = 0;
      // The capacity runs from 0 to 32, the full buffer and no further; raise both together.
      dk_engine_transcript(engine, b.flag() ? nullptr : buffer, b.small(33), b.flag() ? nullptr : &length);
      break;
    }
    case 18: {
      // The brackets around the first entry mark its two adjacent literals as one script. The draw
      // below has its bound of 8 written out, so it must change with the number of entries.
      static constexpr const char* kScripts[] = {
          ("dcmd 1\nsketch on XY -> $s\nrect $s at (0, 0) width \"4\" height \"2\"\n"
           "extrude profile ($s, 0) distance \"3\" -> $b\n"),
          "dcmd 1\nparam h = \"2 mm\"\n", "dcmd 1\n!undo\n!redo\n", "dcmd 1\nbegin_group\n", "dcmd 1\nend_group\n",
          "dcmd 1\n!pump\n", "not a script", ""};
      std::int32_t line = 0;
      dk_engine_run_script(engine, b.small(10) == 0 ? nullptr : kScripts[b.small(8)], b.flag() ? nullptr : &line);
      break;
    }
    case 19: {
      std::size_t size = 0;
      std::uint8_t buffer[8];
      // Deflections a client would pass, and refused ones; a vanishing one meshes without end.
      static constexpr double kDeflections[] = {0.1, 0.5, 0, -1, __builtin_nan(""), __builtin_inf()};
      // The 6 matches the table and the 9 allows capacities of 0 to 8, the size of buffer; neither
      // follows by itself if those change.
      dk_engine_export_stl(engine, kDeflections[b.small(6)], b.flag() ? nullptr : buffer, b.small(9),
                           b.flag() ? nullptr : &size);
      break;
    }
    case 20: dk_engine_set_document_mode(engine, b.small(4)); break;
    case 21: dk_engine_set_sketch_scope(engine, idOf(s, b)); break;
    case 22: {
      double value = 0;
      dk_engine_evaluate(engine, b.small(6) == 0 ? nullptr : b.expression(), b.small(6), b.flag() ? nullptr : &value);
      (void)dk_engine_find(engine, b.flag() ? nullptr : "h");
      break;
    }
    default: {
      // Meshes outlive their events and engines: retained and released in any order.
      if (s.meshes.empty()) break;
      const std::size_t i = b.small(static_cast<std::uint32_t>(s.meshes.size()));
      if (b.flag()) {
        // A retain adds a second entry for the same mesh, so that the entries and the references
        // held stay equal in number.
        s.meshes.push_back(dk_mesh_retain(s.meshes[i]));
      } else {
        dk_mesh_release(s.meshes[i]);
        // Dropping the entry along with its reference keeps the final loop from releasing it a
        // second time; other entries for the same mesh stay good.
        s.meshes.erase(s.meshes.begin() + static_cast<std::ptrdiff_t>(i));
      }
      break;
    }
  }
  // The engine pointer taken at the top may be stale by now: a destroy draws its own slot, which
  // can be this one. A create can likewise have filled a slot that was empty.
  engine = engineAt(s, at);
  (void)dk_engine_last_error(engine);
  (void)dk_engine_undo_depth(engine);
}

}  // namespace

// Runs one input from a fresh State, so nothing carries over and a failing input can be replayed
// alone. It has a name of its own, so a driver other than libFuzzer can call it too.
extern "C" int dulkoCapiSequenceFuzz(const std::uint8_t* data, std::size_t size) {
  Bytes b(data, size);
  State s;
  // At most this many calls, whatever the size, so that no input runs for long.
  for (int n = 0; n < 256 && !b.empty(); ++n) step(s, b);
  // Gives back one reference per entry, while the engines that are still alive go only afterwards.
  for (DkMesh* mesh : s.meshes) dk_mesh_release(mesh);
  dk_engine_destroy(s.engines[0]);
  dk_engine_destroy(s.engines[1]);
  return 0;
}

#ifdef DULKO_LIBFUZZER
// libFuzzer looks for exactly this name, and a program can define it only once, so it is compiled
// in only when the macro asks for it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dulkoCapiSequenceFuzz(data, size);
}
#endif
