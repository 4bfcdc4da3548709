# Writes zeltool's manual page from its template with the command list that
# `zeltool --help` prints, so the page lists what the program offers.
#   cmake -DZELTOOL=... -DTEMPLATE=... -DOUTPUT=... -DVERSION=... -DDATE=... -P GenerarManual.cmake
execute_process(COMMAND ${ZELTOOL} --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zeltool --help failed: ${status}")
endif()
string(STRIP "${usage}" usage)
# roff: backslashes escaped, minus signs as such, no line read as a request.
string(REPLACE "\\" "\\e" usage "${usage}")
string(REPLACE "-" "\\-" usage "${usage}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" usage "${usage}")
set(ZEL_COMMANDS "${usage}")
set(ZEL_VERSION "${VERSION}")
set(ZEL_DATE "${DATE}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
