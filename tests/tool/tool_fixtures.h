#pragma once
// A replay over a fresh engine and a few model scripts shared by the harness tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "serial/dcmd_parser.h"
#include "tool/replay.h"

namespace dulko::harness::testing {

inline std::unique_ptr<Replay> makeReplay() {
  auto replay = std::make_unique<Replay>();
  EXPECT_EQ(dk_engine_create(&replay->engine), DK_STATUS_OK);
  return replay;
}

inline serial::Script read(const std::string& body) {
  auto parsed = serial::parse("dcmd 1\n" + body);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? std::string() : parsed.error->message) << "\n" << body;
  return parsed.ok() ? *parsed.value : serial::Script{};
}

// Runs the lines (header added) and returns whether every statement completed.
inline bool play(Replay& replay, const std::string& body) { return replay.run(read(body)); }

// A 10 x 20 x 30 box from the origin, captured as $b, its sketch as $s.
inline const std::string kBox =
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"10\" height \"20\" -> $r\n"
    "extrude profile ($s, 0) distance \"30\" -> $b\n";

}  // namespace dulko::harness::testing
