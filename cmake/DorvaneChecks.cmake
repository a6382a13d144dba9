# Builds for checks beyond the tests themselves: ThreadSanitizer and libFuzzer.

# ThreadSanitizer (-DDORVANE_TSAN=ON): everything is built with it, for the tests
# that run threads (CTest label "threads").
option(DORVANE_TSAN "Build with ThreadSanitizer" OFF)
if(DORVANE_TSAN)
  if(DORVANE_SANITIZE)
    message(FATAL_ERROR "DORVANE_TSAN and DORVANE_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# libFuzzer targets (-DDORVANE_FUZZ=ON, clang only).
#
# Every library is compiled with the fuzzer's coverage instrumentation, so that a
# fuzzer is guided by the code it drives and not just by its own file; only the
# fuzzers link libFuzzer itself. The fuzzers run under ASan and UBSan, whose runtime
# also answers the coverage hooks in the programs that are not fuzzers.
#
# dorvane_fuzz_target(NAME <name> SOURCES <file>... LIBS <target>... CORPUS <dir>
#                     [INCLUDES <dir>...])
#
# Builds one fuzzer (part of the fuzz_targets target) and registers a CTest test,
# labelled fuzz, that runs it for a fixed number of runs from its seed corpus: the
# corpus files first, then mutations of them; nothing is written back. Run one longer
# by hand, e.g. bin/<name> -max_total_time=600 <new-folder> <corpus-folder>
if(DORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DORVANE_FUZZ needs clang")
  endif()
  if(NOT DORVANE_SANITIZE)
    message(FATAL_ERROR "DORVANE_FUZZ needs DORVANE_SANITIZE=ON")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzz_targets)
  enable_testing()
  set(DORVANE_FUZZ_RUNS 2000 CACHE STRING "Runs of each fuzzer in its CTest test")
endif()

function(dorvane_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT IS_DIRECTORY ${F_CORPUS})
    message(FATAL_ERROR "fuzzer ${F_NAME}: no seed corpus at ${F_CORPUS}")
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(F_INCLUDES)
    target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
  endif()
  add_dependencies(fuzz_targets ${F_NAME})
  # The seeds are handed over as a list of files, with no corpus folder, so the run
  # keeps what it finds in memory only.
  file(GLOB seeds CONFIGURE_DEPENDS ${F_CORPUS}/*)
  list(JOIN seeds "," seed_list)
  set(seed_file ${CMAKE_BINARY_DIR}/fuzz-seeds/${F_NAME}.txt)
  file(WRITE ${seed_file} "${seed_list}")
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -runs=${DORVANE_FUZZ_RUNS} -seed=1 -timeout=30 -seed_inputs=@${seed_file})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz)
endfunction()
