# Puts the engine, the API and the page's script into the page template, and
# the font (in base64) into the API:
#   cmake -DTEMPLATE=… -DENGINE=… -DAPI=… -DPAGE=… -DFONT=… -DOUT=… -P make_page.cmake
# Each script goes inline in its own <script> element, so none may contain
# "</script"; the page must stay within 1.5 MiB.
file(READ ${TEMPLATE} html)
foreach(part ENGINE API PAGE)
  file(READ ${${part}} code)
  string(TOLOWER "${code}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${${part}} contains </script and cannot be inlined")
  endif()
  string(REPLACE "/*@${part}@*/" "${code}" html "${html}")
endforeach()
execute_process(COMMAND base64 -w0 ${FONT} OUTPUT_VARIABLE font RESULT_VARIABLE failed)
if(failed OR font STREQUAL "")
  message(FATAL_ERROR "could not read ${FONT} in base64")
endif()
string(REPLACE "@FONT_BASE64@" "${font}" html "${html}")
file(WRITE ${OUT} "${html}")
file(SIZE ${OUT} size)
if(size GREATER 1572864)
  message(FATAL_ERROR "${OUT} is ${size} bytes, more than 1.5 MiB")
endif()
