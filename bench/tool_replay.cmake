dulko_benchmark(tool_replay "${CMAKE_CURRENT_LIST_DIR}/tool_replay_bench.cpp" DEPS dulko_tool dulko_occt)
target_compile_definitions(bench_tool_replay PRIVATE DULKO_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
