# Helpers shared by tests/, bench/ and fuzz/ (included only when BUILD_TESTING is on).
#
# Every test carries labels; tools/test.sh runs the whole suite in a plain build and
# the labelled subsets in sanitizer builds:
#   sanitize  - run again under AddressSanitizer + UndefinedBehaviorSanitizer (+ LeakSanitizer)
#   tsan      - run again under ThreadSanitizer
#   fuzz      - libFuzzer runs (only in a VIZORO_FUZZ build)
# A label's build target (build_sanitize, build_tsan, build_fuzz) builds just what its
# tests need, so the sanitizer builds stay short.

find_package(GTest REQUIRED)
include(GoogleTest)

# vizoro_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [DEPENDS targets...]
#                 [ENVIRONMENT VAR=value...] [TIMEOUT seconds])
function(vizoro_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "unit;${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "VIZORO_SOURCE_DIR=${PROJECT_SOURCE_DIR};VIZORO_BINARY_DIR=${PROJECT_BINARY_DIR};${T_ENVIRONMENT}")
  foreach(label IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY VIZORO_LABEL_TARGETS_${label} ${name} ${T_DEPENDS})
  endforeach()
endfunction()

# vizoro_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir>)
# In a VIZORO_FUZZ build: a libFuzzer program and a bounded run labelled "fuzz".
# In every other build: the same entry point driven by fuzz/ReplayMain.cpp over the seed
# corpus, so the seeds stay a regression test everywhere.
function(vizoro_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(VIZORO_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                     $<TARGET_FILE:${name}> -max_total_time=${VIZORO_FUZZ_SECONDS}
                     -timeout=10 -rss_limit_mb=2048 ${work} ${F_CORPUS})
    set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 900
                         FIXTURES_REQUIRED ${name}-corpus)
    add_test(NAME ${name}-corpus COMMAND ${CMAKE_COMMAND} -E make_directory ${work})
    set_tests_properties(${name}-corpus PROPERTIES LABELS "fuzz" FIXTURES_SETUP ${name}-corpus)
    set_property(GLOBAL APPEND PROPERTY VIZORO_LABEL_TARGETS_fuzz ${name})
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    add_test(NAME ${name}-replay COMMAND ${name} ${F_CORPUS})
    set_tests_properties(${name}-replay PROPERTIES LABELS "unit;sanitize" TIMEOUT 300)
    set_property(GLOBAL APPEND PROPERTY VIZORO_LABEL_TARGETS_sanitize ${name})
  endif()
endfunction()

function(vizoro_finish_label_targets)
  foreach(label sanitize tsan fuzz)
    get_property(targets GLOBAL PROPERTY VIZORO_LABEL_TARGETS_${label})
    add_custom_target(build_${label})
    if(targets)
      list(REMOVE_DUPLICATES targets)
      add_dependencies(build_${label} ${targets})
    endif()
  endforeach()
endfunction()
