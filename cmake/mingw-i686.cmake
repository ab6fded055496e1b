# The shipped Emblemix.exe: a 32-bit Windows program (runs on 64-bit Windows too).
set(EMBLEMIX_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
