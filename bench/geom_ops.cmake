dulko_benchmark(geom_ops "${CMAKE_CURRENT_LIST_DIR}/geom_ops_bench.cpp"
  DEPS dulko_geom dulko_occt)
