# `ninja bench_scripts`: dulko3d on generated 10 MB scripts, time and peak memory (the scripts
# are made in the build folder, never kept in the sources).
add_custom_target(bench_scripts
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/script_run.sh" "$<TARGET_FILE:dulko3d>" "${CMAKE_CURRENT_BINARY_DIR}/scripts"
  DEPENDS dulko3d
  USES_TERMINAL)
