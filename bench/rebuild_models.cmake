dulko_benchmark(rebuild_models "${CMAKE_CURRENT_LIST_DIR}/rebuild_models_bench.cpp"
  DEPS dulko_rebuild dulko_doc dulko_sketch dulko_geom dulko_occt)
