dulko_benchmark(capi_chain "${CMAKE_CURRENT_LIST_DIR}/capi_chain_bench.cpp"
  DEPS dulko_capi_static dulko_rebuild dulko_doc dulko_geom)
