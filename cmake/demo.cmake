# Decodes the bundled briefing with UNBRIEF and shows the text, encodes it
# back with ENBRIEF, lists the bundled archive with txbhog, and says where
# the three programs are.
# cmake -DUNBRIEF=<program> -DENBRIEF=<program> -DTXBHOG=<program> -DIN=<txb>
#       -DOUT=<txt> -DHOG=<archive> [-DLAUNCHER=<emulator>] -P demo.cmake
execute_process(COMMAND ${LAUNCHER} "${UNBRIEF}" "${IN}" "${OUT}"
    RESULT_VARIABLE status OUTPUT_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "UNBRIEF ended with status ${status}: ${said}")
endif()
file(READ "${OUT}" text)
string(REPLACE "\r" "" text "${text}")
message("UNBRIEF ${IN} ${OUT}\n---\n${text}\n---")
execute_process(COMMAND ${LAUNCHER} "${ENBRIEF}" "${OUT}" "${OUT}.txb"
    RESULT_VARIABLE status OUTPUT_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ENBRIEF ended with status ${status}: ${said}")
endif()
file(SHA256 "${IN}" before)
file(SHA256 "${OUT}.txb" after)
if(NOT before STREQUAL after)
    message(FATAL_ERROR "ENBRIEF ${OUT} ${OUT}.txb did not give back ${IN}")
endif()
message("ENBRIEF ${OUT} ${OUT}.txb\n(the very bytes of ${IN})\n")
execute_process(COMMAND ${LAUNCHER} "${TXBHOG}" list "${HOG}"
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "txbhog ended with status ${status}: ${said}")
endif()
message("txbhog list ${HOG}\n${listing}")
message("The programs are ${UNBRIEF}, ${ENBRIEF} and ${TXBHOG}.")
