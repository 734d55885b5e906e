dulko_benchmark(expr "${CMAKE_CURRENT_LIST_DIR}/expr_bench.cpp"
  DEPS dulko_expr)
