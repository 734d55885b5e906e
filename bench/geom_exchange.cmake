dulko_benchmark(geom_exchange "${CMAKE_CURRENT_LIST_DIR}/geom_exchange_bench.cpp"
  DEPS dulko_geom)
