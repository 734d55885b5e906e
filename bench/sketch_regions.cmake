dulko_benchmark(sketch_regions "${CMAKE_CURRENT_LIST_DIR}/sketch_regions_bench.cpp"
  DEPS dulko_rebuild dulko_doc dulko_sketch dulko_geom dulko_occt ${CMAKE_DL_LIBS})
