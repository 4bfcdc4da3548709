option(ZEL_LIBFUZZER "Build fuzz targets with libFuzzer (needs clang)" OFF)

if(ZEL_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZEL_LIBFUZZER needs clang: configure a fresh folder with CC=clang CXX=clang++")
  endif()
  # The code under test is instrumented too, not only each target's own file:
  # otherwise the fuzzer sees none of the branches it is meant to explore.
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()

# zel_add_fuzz(NAME SOURCES... LIBS libs... [SEEDS dir] [DICT file]): a fuzz
# target. With the ordinary compiler it links the standalone driver and runs
# under ctest: every seed in SEEDS, then a bounded number of random inputs.
# With ZEL_LIBFUZZER it is a libFuzzer program; scripts/run-fuzzers.sh runs it
# from the list of targets written to fuzz/targets.txt in the build folder.
function(zel_add_fuzz name)
  cmake_parse_arguments(ARG "" "SEEDS;DICT" "SOURCES;LIBS" ${ARGN})
  if(ZEL_LIBFUZZER)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
    set_property(GLOBAL APPEND PROPERTY ZEL_FUZZ_TARGETS "${name}|${ARG_SEEDS}|${ARG_DICT}")
  else()
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/StandaloneDriver.cpp)
    add_test(NAME ${name} COMMAND ${name} 20000 ${ARG_SEEDS})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
