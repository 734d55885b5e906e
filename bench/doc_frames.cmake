dulko_benchmark(doc_frames "${CMAKE_CURRENT_LIST_DIR}/doc_frames_bench.cpp"
  DEPS dulko_doc)
