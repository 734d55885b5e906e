# Shared build settings of every target of the project.

find_program(DULKO_CCACHE ccache)
if(DULKO_CCACHE)
  # Paths are taken relative to the checkout, so that another clone of it hits the same entries;
  # the launcher keeps precompiled headers out of the cache (it says why).
  set(_launcher "sh;${PROJECT_SOURCE_DIR}/cmake/compiler_launcher.sh;${PROJECT_SOURCE_DIR};${DULKO_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER "${_launcher}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${_launcher}")
endif()

add_library(dulko_options INTERFACE)
target_compile_options(dulko_options INTERFACE -Wall -Wextra)
target_include_directories(dulko_options INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
# Test programs are built without optimisation: they run in moments, and optimising their many
# template instantiations took most of the build. Sanitized code elsewhere takes -O1, which builds
# much faster than -O2 and still runs well.
set(_test_program "$<BOOL:$<TARGET_PROPERTY:DULKO_TEST_PROGRAM>>")
if(DULKO_SANITIZE)
  target_compile_options(dulko_options INTERFACE "$<IF:${_test_program},-O0,-O1>"
                         -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(dulko_options INTERFACE -fsanitize=address,undefined)

  # The sanitizers' run-time options for every test. Leaks are errors; only the kernel's own
  # one-time set-up is suppressed (see the file).
  set(_asan "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1")
  set(_others
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/sanitize/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      # The solver library brings its own allocator, which warns on standard error about every
      # aligned mapping the sanitizer's address layout refuses it; the tests read standard error.
      "MIMALLOC_SHOW_ERRORS=0")
  set(DULKO_SANITIZE_ENV "ASAN_OPTIONS=${_asan}" ${_others})
  # The suppressed set-up belongs to the STEP writer, and only the slow unwinder sees through the
  # kernel (built without frame pointers) to the frames they name: it makes every allocation
  # several times dearer, so only runs that write STEP take it.
  set(DULKO_SANITIZE_STEP_ENV "ASAN_OPTIONS=${_asan}:fast_unwind_on_malloc=0:malloc_context_size=16" ${_others})
else()
  target_compile_options(dulko_options INTERFACE "$<${_test_program}:-O0>")
endif()
if(DULKO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "DULKO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  # Coverage for the fuzzer in every library; the fuzz programs link libFuzzer's main themselves.
  target_compile_options(dulko_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The OpenCASCADE toolkits the geometry layer uses.
set(DULKO_OCCT_LIBS
    TKernel TKMath TKG2d TKG3d TKGeomBase TKBRep TKGeomAlgo TKTopAlgo TKPrim TKBO TKBool
    TKFillet TKOffset TKShHealing TKMesh TKXSBase TKSTEPBase TKSTEPAttr TKSTEP209 TKSTEP)

# dulko_library(<name> [RECURSE] [DEPS <targets>...]): one static library from the *.cpp of the
# calling folder (and, with RECURSE, of its subfolders), named dulko_<name>.
function(dulko_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(_srcs OR ARG_SOURCES)
    add_library(dulko_${name} STATIC ${_srcs} ${ARG_SOURCES})
    target_link_libraries(dulko_${name} PUBLIC dulko_options ${ARG_DEPS})
  else()
    # A folder of headers only, so far.
    add_library(dulko_${name} INTERFACE)
    target_link_libraries(dulko_${name} INTERFACE dulko_options ${ARG_DEPS})
  endif()
endfunction()

# dulko_test_environment(<test> [WRITES_STEP] [ENV <name=value>...]): what a test run needs: the
# reader program of this build (imports run it) and, when sanitized, the sanitizers' options;
# WRITES_STEP for runs that write STEP files; ENV for anything more.
function(dulko_test_environment test)
  cmake_parse_arguments(ARG "WRITES_STEP" "" "ENV" ${ARGN})
  set(_env ${ARG_ENV})
  if(TARGET dulko_reader)
    list(APPEND _env "DULKO_READER=$<TARGET_FILE:dulko_reader>")
  endif()
  if(DULKO_SANITIZE AND ARG_WRITES_STEP)
    list(APPEND _env ${DULKO_SANITIZE_STEP_ENV})
  elseif(DULKO_SANITIZE)
    list(APPEND _env ${DULKO_SANITIZE_ENV})
  endif()
  if(_env)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${_env}")
  endif()
endfunction()

# dulko_test(<name> [UNITY] [DEPS <targets>...] [WRITES_STEP <gtest filter>] [SHARDS <n>] [COST <seconds>]):
# one GoogleTest program from the *.cpp of the calling folder, registered with ctest. UNITY
# compiles its sources eight to a unit: they share their heavy template instantiations, which
# otherwise took most of the build (their file-local names must then differ). WRITES_STEP names
# the tests that write STEP files ("*" for all); in the sanitized build those that are not all
# run as a ctest of their own, <name>_step. SHARDS <n> runs each of these ctests as n entries,
# <name>_0 to <name>_n-1 (<name>_step_0 ...), each with its share of the tests: side by side, and
# each within the time limit of one entry. COST is the sanitized run's seconds of the program as a
# whole: ctest starts the costliest entries first, so that a long one does not start last.
function(dulko_test name)
  cmake_parse_arguments(ARG "UNITY" "WRITES_STEP;SHARDS;COST" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(test_${name} ${_srcs})
  set_target_properties(test_${name} PROPERTIES DULKO_TEST_PROGRAM ON)
  if(ARG_UNITY)
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  target_link_libraries(test_${name} PRIVATE dulko_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  if(TARGET dulko_reader)
    add_dependencies(test_${name} dulko_reader)
  endif()
  set(_shards 1)
  if(ARG_SHARDS)
    set(_shards ${ARG_SHARDS})
  endif()
  set(_cost 0)
  if(ARG_COST)
    math(EXPR _cost "${ARG_COST} / ${_shards}")
  endif()
  # The ctests of the program: a suffix, the filter that picks its tests, whether they write STEP.
  if(DULKO_SANITIZE AND ARG_WRITES_STEP AND NOT ARG_WRITES_STEP STREQUAL "*")
    set(_parts "|-${ARG_WRITES_STEP}|" "_step|${ARG_WRITES_STEP}|WRITES_STEP")
  elseif(ARG_WRITES_STEP STREQUAL "*")
    set(_parts "||WRITES_STEP")
  else()
    set(_parts "||")
  endif()
  foreach(_part ${_parts})
    string(REPLACE "|" ";" _part "${_part}")
    list(GET _part 0 _suffix)
    list(GET _part 1 _filter)
    list(GET _part 2 _step)
    set(_command test_${name})
    if(_filter)
      list(APPEND _command --gtest_filter=${_filter})
    endif()
    if(_shards EQUAL 1)
      add_test(NAME ${name}${_suffix} COMMAND ${_command})
      dulko_test_environment(${name}${_suffix} ${_step})
      set_tests_properties(${name}${_suffix} PROPERTIES TIMEOUT 900 COST ${_cost})
      continue()
    endif()
    math(EXPR _last "${_shards} - 1")
    foreach(_shard RANGE ${_last})
      set(_test ${name}${_suffix}_${_shard})
      add_test(NAME ${_test} COMMAND ${_command})
      dulko_test_environment(${_test} ${_step} ENV GTEST_TOTAL_SHARDS=${_shards} GTEST_SHARD_INDEX=${_shard})
      set_tests_properties(${_test} PROPERTIES TIMEOUT 1800 COST ${_cost})
    endforeach()
  endforeach()
endfunction()

# dulko_benchmark(<name> <source> [DEPS <targets>...]): one Google Benchmark program.
function(dulko_benchmark name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${source})
  target_link_libraries(bench_${name} PRIVATE dulko_options ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# dulko_occt: the kernel's toolkits with their headers as system headers (no warnings from them).
function(dulko_define_occt)
  add_library(dulko_occt INTERFACE)
  target_include_directories(dulko_occt SYSTEM INTERFACE "${OpenCASCADE_INCLUDE_DIR}")
  target_link_libraries(dulko_occt INTERFACE ${DULKO_OCCT_LIBS})
endfunction()

# dulko_slvs: the solver library with its public header.
function(dulko_define_slvs)
  add_library(dulko_slvs INTERFACE)
  target_link_libraries(dulko_slvs INTERFACE slvs)
endfunction()

# dulko_stb: stb's single-file headers, as system headers.
function(dulko_define_stb)
  add_library(dulko_stb INTERFACE)
  target_include_directories(dulko_stb SYSTEM INTERFACE /usr/include/stb)
endfunction()
