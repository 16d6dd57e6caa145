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

# The hardening Debian builds its packages with (dpkg-buildflags), in every build, so that
# what is tested is what ships: checked string and memory functions, stack protector,
# read-only relocations resolved at start-up. Sanitizer and fuzzing builds instrument
# these functions themselves and go without.
option(VIZORO_HARDENING "Build with fortify, stack protector, relro and bindnow" ON)
if(VIZORO_HARDENING AND NOT VIZORO_SANITIZE AND NOT VIZORO_FUZZ)
  include(CheckCXXCompilerFlag)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  check_cxx_compiler_flag(-fstack-clash-protection VIZORO_HAVE_STACK_CLASH_PROTECTION)
  if(VIZORO_HAVE_STACK_CLASH_PROTECTION)
    add_compile_options(-fstack-clash-protection)
  endif()
  # The checked functions need an optimised build. A level given in the flags (a package
  # build's) stands.
  if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
