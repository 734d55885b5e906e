# Installs the build into a fresh prefix and uses it as an outsider would:
#   cmake -DBUILD=<build> -DSOURCE=<checkout> -DWORK=<scratch folder> -DCC=<C compiler>
#         -DBINDIR=<bin> -DLIBDIR=<lib> -DINCLUDEDIR=<include> -P installed_tree.cmake
# The reader is never named through the environment here: the installed tool must find its own.
cmake_minimum_required(VERSION 3.25)

set(prefix "${WORK}/prefix")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# run(<what> <command>...): runs without DULKO_READER in the scratch folder; fails the test with
# the command's own output when it exits non-zero. Its standard output is left in `run_out`.
function(run what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DULKO_READER ${ARGN}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${ARGN}\n${out}${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")
foreach(file "${BINDIR}/dulko3d" "${BINDIR}/dulko_reader" "${LIBDIR}/libdulko.so" "${LIBDIR}/dulko_reader"
             "${INCLUDEDIR}/dulko.h" "${LIBDIR}/pkgconfig/dulko.pc")
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the installed tree lacks ${file}")
  endif()
endforeach()

# The tool from the prefix gives the example's stored report.
set(tool "${prefix}/${BINDIR}/dulko3d")
run("the example" "${tool}" run "${SOURCE}/examples/plate.dcmd" --check "${SOURCE}/examples/plate.report")
if(NOT run_out STREQUAL "plate.report: report matches\n")
  message(FATAL_ERROR "the example's report: ${run_out}")
endif()

# An import runs the reader program: the tool finds the one installed beside it.
run("a STEP export" "${tool}" run "${SOURCE}/tests/tool/reports/box.dcmd" --step "${WORK}/box.step")
file(WRITE "${WORK}/import.dcmd" "dcmd 1\nimport \"box.step\" -> $i\n!pump\n!assert bodies == 1\n!assert faces $i == 6\n")
run("an import" "${tool}" run "${WORK}/import.dcmd")

# The C client builds against the installed library through pkg-config alone, and runs.
set(pkg ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig" pkg-config)
run("pkg-config" ${pkg} --cflags --libs dulko)
separate_arguments(flags UNIX_COMMAND "${run_out}")
run("pkg-config" ${pkg} --variable=libdir dulko)
string(STRIP "${run_out}" libdir)
run("the C client's build" "${CC}" -std=c99 -pedantic -Wall -Wextra -Werror "${SOURCE}/tests/capi/c_client.c"
    ${flags} -lm "-Wl,-rpath,${libdir}" -o "${WORK}/c_client")
run("the C client" "${WORK}/c_client")

file(REMOVE_RECURSE "${WORK}")
