dulko_benchmark(serial_json "${CMAKE_CURRENT_LIST_DIR}/serial_json_bench.cpp"
  DEPS dulko_serial)
