# Writes zeltool's manual page from its template with what `zeltool --help`
# and `zeltool COMMAND --help` print, so the page tells what the program does.
#   cmake -DZELTOOL=... -DTEMPLATE=... -DOUTPUT=... -DVERSION=... -DDATE=... -P GenerarManual.cmake

# The text as roff: backslashes escaped, minus signs as such, no line read as a request.
function(zel_as_roff text result)
  string(STRIP "${text}" text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

function(zel_help result)
  execute_process(COMMAND ${ZELTOOL} ${ARGN} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zeltool ${ARGN} --help failed: ${status}")
  endif()
  set(${result} "${help}" PARENT_SCOPE)
endfunction()

zel_help(overview)
zel_as_roff("${overview}" ZEL_COMMANDS)
string(REGEX MATCHALL "\n  zeltool [a-z-]+" names "${overview}")
set(ZEL_COMMAND_HELP "")
foreach(name IN LISTS names)
  string(REGEX REPLACE "^\n  zeltool " "" name "${name}")
  zel_help(help ${name})
  zel_as_roff("${help}" help)
  string(APPEND ZEL_COMMAND_HELP ".SS ${name}\n.nf\n${help}\n.fi\n")
endforeach()
set(ZEL_VERSION "${VERSION}")
set(ZEL_DATE "${DATE}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
