dulko_benchmark(geom_exchange "${CMAKE_CURRENT_LIST_DIR}/geom_exchange_bench.cpp"
  DEPS dulko_geom)
# Imports run the reader program of this build.
add_dependencies(bench_geom_exchange dulko_reader)
target_compile_definitions(bench_geom_exchange PRIVATE "DULKO_BENCH_READER=\"$<TARGET_FILE:dulko_reader>\"")
