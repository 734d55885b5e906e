dulko_benchmark(serial_document "${CMAKE_CURRENT_LIST_DIR}/serial_document_bench.cpp"
  DEPS dulko_serial)
