# The bundled sample/ is what tools/make_sample writes, byte for byte, and
# nothing of it is missing. Files the generator does not write (the preview
# picture) are not its business.
#   cmake -DMAKE_SAMPLE=... -DSAMPLE=... -DSCRATCH=... -P check_sample.cmake
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${MAKE_SAMPLE}" "${SCRATCH}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_sample failed: ${status}")
endif()
file(GLOB_RECURSE written RELATIVE "${SCRATCH}" "${SCRATCH}/*")
list(LENGTH written count)
if(count LESS 4)
  message(FATAL_ERROR "make_sample wrote only: ${written}")
endif()
foreach(name IN LISTS written)
  if(NOT EXISTS "${SAMPLE}/${name}")
    message(FATAL_ERROR "sample/${name} is missing: run make_sample sample")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SCRATCH}/${name}" "${SAMPLE}/${name}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "sample/${name} differs from what make_sample writes now")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "sample/ matches make_sample: ${written}")
