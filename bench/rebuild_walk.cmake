dulko_benchmark(rebuild_walk "${CMAKE_CURRENT_LIST_DIR}/rebuild_walk_bench.cpp"
  DEPS dulko_rebuild dulko_doc dulko_sketch dulko_geom)
