# Makes the zip's text files (cmake -P): the manual page rendered as plain
# text (no overstriking, no escape sequences) and the README and the
# deployment guide, all with CR LF line ends for Windows editors.
#   -DGROFF= -DMAN_PAGE= -DREADME= -DGUIDE= -DOUT=
file(MAKE_DIRECTORY ${OUT})

function(write_crlf text name)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUT}/${name} "${text}")
endfunction()

execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${MAN_PAGE}
                OUTPUT_VARIABLE page RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not render ${MAN_PAGE}: ${errors}")
endif()
write_crlf("${page}" jqjob.txt)

file(READ ${README} readme)
write_crlf("${readme}" README.txt)
file(READ ${GUIDE} guide)
write_crlf("${guide}" deployment.txt)
