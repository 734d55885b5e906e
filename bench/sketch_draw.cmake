dulko_benchmark(sketch_draw "${CMAKE_CURRENT_LIST_DIR}/sketch_draw_bench.cpp"
  DEPS dulko_capi_static dulko_sketch dulko_doc_records dulko_expr)
