# Shared build settings of every target of the project.

find_program(DULKO_CCACHE ccache)
if(DULKO_CCACHE)
  # Precompiled headers need these allowances, or ccache never hits.
  set(_launcher "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${DULKO_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER "${_launcher}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${_launcher}")
endif()

add_library(dulko_options INTERFACE)
target_compile_options(dulko_options INTERFACE -Wall -Wextra)
target_include_directories(dulko_options INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
if(DULKO_SANITIZE)
  # -O1: sanitized code builds much faster and still runs well.
  target_compile_options(dulko_options INTERFACE -O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(dulko_options INTERFACE -fsanitize=address,undefined)
endif()

# The OpenCASCADE toolkits the geometry layer uses.
set(DULKO_OCCT_LIBS
    TKernel TKMath TKG2d TKG3d TKGeomBase TKBRep TKGeomAlgo TKTopAlgo TKPrim TKBO TKBool
    TKFillet TKOffset TKShHealing TKMesh TKXSBase TKSTEPBase TKSTEPAttr TKSTEP209 TKSTEP)

# dulko_library(<name> [DEPS <targets>...]): one static library from the *.cpp of the
# calling folder, named dulko_<name>.
function(dulko_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(_srcs OR ARG_SOURCES)
    add_library(dulko_${name} STATIC ${_srcs} ${ARG_SOURCES})
    target_link_libraries(dulko_${name} PUBLIC dulko_options ${ARG_DEPS})
  else()
    # A folder of headers only, so far.
    add_library(dulko_${name} INTERFACE)
    target_link_libraries(dulko_${name} INTERFACE dulko_options ${ARG_DEPS})
  endif()
endfunction()

# dulko_test(<name> [DEPS <targets>...]): one GoogleTest program from the *.cpp of the
# calling folder, registered with ctest.
function(dulko_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(test_${name} ${_srcs})
  target_link_libraries(test_${name} PRIVATE dulko_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  if(TARGET dulko_reader)
    # Imports run the reader program of this build.
    add_dependencies(test_${name} dulko_reader)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "DULKO_READER=$<TARGET_FILE:dulko_reader>")
  endif()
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
