dulko_benchmark(dcmd_writer "${CMAKE_CURRENT_LIST_DIR}/dcmd_writer_bench.cpp"
  DEPS dulko_serial)
