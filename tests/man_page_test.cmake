# Formats a man page with every warning on; any warning fails.
#   -DGROFF=<groff> -DPAGE=<page>
execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${PAGE}: ${err}")
endif()
