# Builds the library alone as a shared library and checks that it exports
# the four conversions and nothing else.
#   -DSOURCE=<project> -DWORK=<scratch dir> -DCXX=<compiler> -DNM=<nm>
file(REMOVE_RECURSE "${WORK}")
foreach(step
        "-S;${SOURCE};-B;${WORK};-DBUILD_SHARED_LIBS=ON;-DBUILD_TESTING=OFF;-DTXB_BUILD_PROGRAMS=OFF;-DTXB_INSTALL=OFF;-DCMAKE_CXX_COMPILER=${CXX}"
        "--build;${WORK}")
    execute_process(COMMAND "${CMAKE_COMMAND}" ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE out
        ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cmake ${step} failed:\n${out}")
    endif()
endforeach()
file(GLOB library "${WORK}/txb/libtxb.so.*.*.*")
execute_process(COMMAND "${CMAKE_COMMAND}" -DFILE=${library} -DTOOL=${NM} -DMODE=exports
    -P "${SOURCE}/cmake/check_symbols.cmake" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the shared library exports more than it should")
endif()
