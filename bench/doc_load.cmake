dulko_benchmark(doc_load "${CMAKE_CURRENT_LIST_DIR}/doc_load_bench.cpp"
  DEPS dulko_doc)
