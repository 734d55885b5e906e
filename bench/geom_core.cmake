dulko_benchmark(geom_core "${CMAKE_CURRENT_LIST_DIR}/geom_core_bench.cpp"
  DEPS dulko_geom dulko_occt)
