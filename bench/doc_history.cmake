dulko_benchmark(doc_history "${CMAKE_CURRENT_LIST_DIR}/doc_history_bench.cpp"
  DEPS dulko_doc dulko_doc_records)
