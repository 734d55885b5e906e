dulko_benchmark(rebuild_large "${CMAKE_CURRENT_LIST_DIR}/rebuild_large_bench.cpp"
  DEPS dulko_rebuild dulko_doc dulko_sketch dulko_geom dulko_occt)
