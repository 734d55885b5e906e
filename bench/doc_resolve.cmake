dulko_benchmark(doc_resolve "${CMAKE_CURRENT_LIST_DIR}/doc_resolve_bench.cpp"
  DEPS dulko_doc dulko_sketch dulko_doc_records)
