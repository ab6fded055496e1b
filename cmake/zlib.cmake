# zlib for the PNG reader, as the target emblemix_zlib, in every build:
# - natively, the system's (zlib1g-dev);
# - for Windows, Debian's MinGW-w64 build (libz-mingw-w64-dev), linked
#   statically like the rest of the program;
# - for the browser page, whose Emscripten in Debian ships no zlib, zlib's
#   inflate sources as Debian ships them inside binutils-source
#   (/usr/src/binutils/binutils-VERSION.tar.xz, which holds a copy of zlib),
#   unpacked into the build folder at configure time and compiled here.
add_library(emblemix_zlib INTERFACE)
if(EMSCRIPTEN)
  file(GLOB binutils_tarball /usr/src/binutils/binutils-*.tar.xz)
  if(NOT binutils_tarball)
    message(FATAL_ERROR "zlib's sources not found: install binutils-source (scripts/setup.sh)")
  endif()
  list(GET binutils_tarball 0 binutils_tarball)
  get_filename_component(binutils_name ${binutils_tarball} NAME)
  string(REGEX REPLACE "\\.tar\\.xz$" "" binutils_name ${binutils_name})
  set(zlib_source ${CMAKE_BINARY_DIR}/zlib-source)
  set(zlib_files adler32.c crc32.c inffast.c inflate.c inftrees.c zutil.c)
  if(NOT EXISTS ${zlib_source}/${binutils_name}/zlib/inflate.c)
    file(MAKE_DIRECTORY ${zlib_source})
    find_program(EMBLEMIX_TAR tar REQUIRED)
    execute_process(
      COMMAND ${EMBLEMIX_TAR} -xJf ${binutils_tarball} -C ${zlib_source} --wildcards
              "${binutils_name}/zlib/*.[ch]"
      RESULT_VARIABLE unpacked)
    if(NOT unpacked EQUAL 0)
      message(FATAL_ERROR "zlib's sources could not be unpacked from ${binutils_tarball}")
    endif()
  endif()
  enable_language(C)
  list(TRANSFORM zlib_files PREPEND ${zlib_source}/${binutils_name}/zlib/)
  add_library(emblemix_zlib_inflate STATIC ${zlib_files})
  target_include_directories(emblemix_zlib_inflate SYSTEM PUBLIC ${zlib_source}/${binutils_name}/zlib)
  # zlib's own code, not the project's: no warnings; no gzip header reading.
  target_compile_options(emblemix_zlib_inflate PRIVATE -w)
  target_compile_definitions(emblemix_zlib_inflate PUBLIC NO_GZIP)
  target_link_libraries(emblemix_zlib INTERFACE emblemix_zlib_inflate)
else()
  if(WIN32)
    set(ZLIB_USE_STATIC_LIBS ON)
  endif()
  find_package(ZLIB REQUIRED)
  target_link_libraries(emblemix_zlib INTERFACE ZLIB::ZLIB)
endif()
