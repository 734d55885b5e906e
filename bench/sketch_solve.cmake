dulko_benchmark(sketch_solve "${CMAKE_CURRENT_LIST_DIR}/sketch_solve_bench.cpp"
  DEPS dulko_sketch dulko_doc_records dulko_expr ${CMAKE_DL_LIBS})
