# Decodes the bundled briefing with UNBRIEF and shows the text.
# cmake -DUNBRIEF=<program> -DIN=<txb> -DOUT=<txt> [-DLAUNCHER=<emulator>] -P demo.cmake
execute_process(COMMAND ${LAUNCHER} "${UNBRIEF}" "${IN}" "${OUT}"
    RESULT_VARIABLE status OUTPUT_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "UNBRIEF ended with status ${status}: ${said}")
endif()
file(READ "${OUT}" text)
string(REPLACE "\r" "" text "${text}")
message("UNBRIEF ${IN} ${OUT}\n---\n${text}\n---")
