# make demo's script as the Makefile runs it: the report, then one closing line with the verdict
# and the paths of the STL, the STEP, the project and the report, each of which must be there.
#   cmake -DTOOL=<dulko3d> -DSOURCE=<checkout> -DWORK=<scratch folder> -P demo.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(out "${WORK}/demo")
execute_process(COMMAND bash "${SOURCE}/scripts/demo.sh" "${TOOL}" "${out}"
                RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the demo failed (${status}):\n${text}${err}")
endif()

file(STRINGS "${out}/plate.report" report)
list(GET report 1 verdict)
string(REGEX MATCH "[^\n]*\n$" last "${text}")
set(expected "demo: ${verdict}; STL ${out}/plate.stl, STEP ${out}/plate.step, project ${out}/plate.dulko, report ${out}/plate.report\n")
if(NOT verdict MATCHES "^ok: " OR NOT last STREQUAL expected)
  message(FATAL_ERROR "the demo's last line:\n${last}\nexpected:\n${expected}")
endif()
foreach(file plate.stl plate.step plate.dulko/document.json plate.report)
  if(NOT EXISTS "${out}/${file}")
    message(FATAL_ERROR "the demo did not write ${file}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
