# Puts the engine, the API and the page's script into the page template, and
# the font (in base64) into the API:
#   cmake -DTEMPLATE=… -DENGINE=… -DAPI=… -DPAGE=… -DFONT=… -DTEXTS=… -DOUT=… -P make_page.cmake
# Each script goes inline in its own <script> element, so none may contain
# "</script"; the page must stay within 1.5 MiB. A mark "@TXT_...@" in the
# page's script becomes that row's Russian text of TEXTS (job/texts.txt), as
# it stands between double quotes: for what the page says before its engine,
# which gives every other text, is running.
cmake_policy(SET CMP0054 NEW)  # a quoted "PAGE" is that word, not the variable
file(READ ${TEMPLATE} html)
file(READ ${TEXTS} table)
set(table "\n${table}")
foreach(part ENGINE API PAGE)
  file(READ ${${part}} code)
  if(part STREQUAL "PAGE")
    string(REGEX MATCHALL "@(IDS|TXT)_[A-Z0-9_]+@" marks "${code}")
    list(REMOVE_DUPLICATES marks)
    foreach(mark IN LISTS marks)
      string(REPLACE "@" "" id "${mark}")
      if(NOT table MATCHES "\n${id}[ ]+([^\n]*[^ \n])")
        message(FATAL_ERROR "${${part}}: ${id} has no row in ${TEXTS}")
      endif()
      string(REPLACE "\"" "\\\"" text "${CMAKE_MATCH_1}")
      string(REPLACE "${mark}" "${text}" code "${code}")
    endforeach()
  endif()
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
