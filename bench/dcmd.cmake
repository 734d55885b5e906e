dulko_benchmark(dcmd "${CMAKE_CURRENT_LIST_DIR}/dcmd_bench.cpp"
  DEPS dulko_serial)
