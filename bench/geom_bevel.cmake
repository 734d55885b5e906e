dulko_benchmark(geom_bevel "${CMAKE_CURRENT_LIST_DIR}/geom_bevel_bench.cpp"
  DEPS dulko_geom dulko_occt)
