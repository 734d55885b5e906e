dulko_benchmark(text_regions "${CMAKE_CURRENT_LIST_DIR}/text_regions_bench.cpp"
  DEPS dulko_sketch dulko_text dulko_doc_records dulko_expr)
