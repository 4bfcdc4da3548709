option(ZEL_LIBFUZZER "Build fuzz targets with libFuzzer (needs clang)" OFF)

# zel_add_fuzz(NAME SOURCES... LIBS libs... [SEEDS dir]): a fuzz target. With the
# ordinary compiler it links the standalone driver and runs briefly under ctest.
function(zel_add_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ZEL_LIBFUZZER)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  else()
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/StandaloneDriver.cpp)
    add_test(NAME ${name} COMMAND ${name} 20000)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
