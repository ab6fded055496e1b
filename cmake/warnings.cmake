# Warnings on everywhere, and errors in CI builds (EMBLEMIX_WERROR, on in the
# presets the build and test scripts use); asserts stay on in release builds.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
option(EMBLEMIX_WERROR "Treat compiler warnings as errors" OFF)
if(EMBLEMIX_WERROR)
  add_compile_options(-Werror)
endif()
foreach(cfg RELEASE RELWITHDEBINFO MINSIZEREL)
  string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_${cfg} "${CMAKE_CXX_FLAGS_${cfg}}")
endforeach()
