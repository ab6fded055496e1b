# The zip to hand out, made by the Windows builds' package target:
#
#   cmake --build --preset mingw-release --target package     Emblemix-<version>-win32.zip
#   cmake --build --preset mingw64-release --target package   Emblemix-<version>-win64.zip
#
# in the build folder, holding one folder of that name with Emblemix.exe,
# emblemix-cli.exe and readme.txt (doc/windows-readme.txt with CRLF line
# ends). The executables are linked statically and stripped
# (cmake/mingw-common.cmake), so no DLL goes beside them.
# tests/wine/check_package.sh checks what the zip holds.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(EMBLEMIX_PACKAGE_BITS win64)
else()
  set(EMBLEMIX_PACKAGE_BITS win32)
endif()
set(EMBLEMIX_PACKAGE_NAME Emblemix-${PROJECT_VERSION}-${EMBLEMIX_PACKAGE_BITS})

configure_file(${PROJECT_SOURCE_DIR}/doc/windows-readme.txt
               ${PROJECT_BINARY_DIR}/package/readme.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS Emblemix emblemix-cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/package/readme.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Emblemix)
set(CPACK_PACKAGE_VENDOR Emblemix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${EMBLEMIX_PACKAGE_NAME})
set(CPACK_STRIP_FILES ON)
include(CPack)
