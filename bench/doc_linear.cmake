dulko_benchmark(doc_linear "${CMAKE_CURRENT_LIST_DIR}/doc_linear_bench.cpp"
  DEPS dulko_capi_static dulko_rebuild dulko_doc dulko_geom)
