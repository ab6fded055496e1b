# Memory and undefined-behaviour checking for CI builds.
#
# EMBLEMIX_SANITIZE builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, stopping at the first report, and with the
# standard library's own bounds and precondition checks
# (_GLIBCXX_ASSERTIONS).
option(EMBLEMIX_SANITIZE "Build with AddressSanitizer, UBSan and library assertions" OFF)

if(EMBLEMIX_SANITIZE)
  set(emblemix_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${emblemix_sanitizers} -fno-omit-frame-pointer -g)
  add_link_options(${emblemix_sanitizers})
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()
