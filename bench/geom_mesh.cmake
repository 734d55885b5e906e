dulko_benchmark(geom_mesh "${CMAKE_CURRENT_LIST_DIR}/geom_mesh_bench.cpp"
  DEPS dulko_capi_static dulko_geom dulko_occt)
