# cmake -DIN=FILE -DOUT=FILE [-DGROFF=PROGRAM] -P WindowsText.cmake: writes
# IN as Windows text, every line ended by CR LF; with GROFF, IN is a man page
# and its text is the page as groff renders it for a terminal, without the
# overstrikes that make bold and underlined letters.
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -T utf8 -P -cbou -ww ${IN}
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff could not render ${IN}: ${warnings}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
