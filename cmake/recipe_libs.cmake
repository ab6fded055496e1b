# What the recipe file (job/recipe.cc) is read and written with, the same in
# every build (native, MinGW, Emscripten):
# - emblemix_json: Debian's nlohmann-json3-dev (header only). Only its
#   folder goes on the include path, through a link in the build folder:
#   the MinGW builds must never see the system's /usr/include.
# - emblemix_sha256: SHA-256 from gnulib's sources as Debian ships them
#   (the gnulib package, /usr/share/gnulib/lib), copied into the build
#   folder with the two headers gnulib's configure would otherwise make
#   (config.h; byteswap.h, which MinGW lacks) and compiled here.
set(recipe_libs_dir ${CMAKE_BINARY_DIR}/recipe-libs)
file(MAKE_DIRECTORY ${recipe_libs_dir}/json ${recipe_libs_dir}/sha256
     ${recipe_libs_dir}/sha256-config)

if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/setup.sh)")
endif()
file(CREATE_LINK /usr/include/nlohmann ${recipe_libs_dir}/json/nlohmann SYMBOLIC)
add_library(emblemix_json INTERFACE)
target_include_directories(emblemix_json SYSTEM INTERFACE ${recipe_libs_dir}/json)

set(gnulib_lib /usr/share/gnulib/lib)
foreach(file sha256.c sha256.h byteswap.in.h)
  if(NOT EXISTS ${gnulib_lib}/${file})
    message(FATAL_ERROR "gnulib's ${file} not found: install gnulib (scripts/setup.sh)")
  endif()
endforeach()
configure_file(${gnulib_lib}/sha256.c ${recipe_libs_dir}/sha256/sha256.c COPYONLY)
configure_file(${gnulib_lib}/sha256.h ${recipe_libs_dir}/sha256/sha256.h COPYONLY)
configure_file(${gnulib_lib}/byteswap.in.h ${recipe_libs_dir}/sha256-config/byteswap.h COPYONLY)
# All sha256.c takes from a configured gnulib: C11's alignof.
file(WRITE ${recipe_libs_dir}/sha256-config/config.h.new "#include <stdalign.h>\n")
configure_file(${recipe_libs_dir}/sha256-config/config.h.new ${recipe_libs_dir}/sha256-config/config.h
               COPYONLY)
enable_language(C)
add_library(emblemix_sha256 STATIC ${recipe_libs_dir}/sha256/sha256.c)
set_target_properties(emblemix_sha256 PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
target_include_directories(emblemix_sha256 SYSTEM PUBLIC ${recipe_libs_dir}/sha256)
# The configured headers for sha256.c alone (its byteswap.h shadows no one else's).
target_include_directories(emblemix_sha256 BEFORE PRIVATE ${recipe_libs_dir}/sha256-config)
# gnulib's own code, not the project's: no warnings.
target_compile_options(emblemix_sha256 PRIVATE -w)
