# Build-wide options: warnings, sanitizers and fuzzing.

set(VIZORO_SANITIZE "" CACHE STRING
    "Comma-separated sanitizers to build everything with (e.g. address,undefined or thread)")
option(VIZORO_FUZZ "Build the fuzz targets as libFuzzer programs (needs clang)" OFF)
set(VIZORO_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz target runs under ctest -L fuzz")

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(VIZORO_SANITIZE)
  add_compile_options(-fsanitize=${VIZORO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${VIZORO_SANITIZE})
endif()

if(VIZORO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VIZORO_FUZZ needs clang (CXX=clang++-14)")
endif()
