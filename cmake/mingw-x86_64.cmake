# The same program as a 64-bit build, for running under Wine on machines
# whose kernel cannot run 32-bit programs.
set(EMBLEMIX_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
