dulko_benchmark(doc_duplicate "${CMAKE_CURRENT_LIST_DIR}/doc_duplicate_bench.cpp"
  DEPS dulko_doc)
