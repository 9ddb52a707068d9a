# Decodes the bundled briefing with UNBRIEF and shows the text, then lists
# the bundled archive with txbhog.
# cmake -DUNBRIEF=<program> -DTXBHOG=<program> -DIN=<txb> -DOUT=<txt> -DHOG=<archive>
#       [-DLAUNCHER=<emulator>] -P demo.cmake
execute_process(COMMAND ${LAUNCHER} "${UNBRIEF}" "${IN}" "${OUT}"
    RESULT_VARIABLE status OUTPUT_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "UNBRIEF ended with status ${status}: ${said}")
endif()
file(READ "${OUT}" text)
string(REPLACE "\r" "" text "${text}")
message("UNBRIEF ${IN} ${OUT}\n---\n${text}\n---")
execute_process(COMMAND ${LAUNCHER} "${TXBHOG}" list "${HOG}"
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "txbhog ended with status ${status}: ${said}")
endif()
message("txbhog list ${HOG}\n${listing}")
