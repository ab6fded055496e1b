# Memory and undefined-behaviour checking for CI builds.
#
# EMBLEMIX_SANITIZE builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, stopping at the first report, and with the
# standard library's own bounds and precondition checks
# (_GLIBCXX_ASSERTIONS). EMBLEMIX_FUZZ implies it and adds libFuzzer's
# coverage instrumentation (clang only); the fuzz targets in tests/fuzz link
# libFuzzer's main themselves.
option(EMBLEMIX_SANITIZE "Build with AddressSanitizer, UBSan and library assertions" OFF)
option(EMBLEMIX_FUZZ "Build the libFuzzer targets (clang) in place of the unit tests" OFF)

if(EMBLEMIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "EMBLEMIX_FUZZ needs clang (libFuzzer): CMAKE_CXX_COMPILER=clang++")
  endif()
  set(EMBLEMIX_SANITIZE ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(EMBLEMIX_SANITIZE)
  set(emblemix_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
  # GCC leaves a float converted to an integer that cannot hold it out of
  # "undefined" (clang does not): asked for by name, as stb_truetype's
  # conversions of transformed glyph points must be checked too.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND emblemix_sanitizers -fsanitize=float-cast-overflow)
  endif()
  add_compile_options(${emblemix_sanitizers} -fno-omit-frame-pointer -g)
  add_link_options(${emblemix_sanitizers})
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()
