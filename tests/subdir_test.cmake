# Builds and runs a consumer project that takes the library in with
# add_subdirectory.
#   -DSOURCE=<txbtools> -DCONSUMER=<consumer source> -DWORK=<scratch dir>
#   -DCXX=<compiler> -DCONFIG=<build type> -DFLAGS=<compiler flags of the build>
file(REMOVE_RECURSE "${WORK}")
foreach(step
        "${CMAKE_COMMAND};-S;${CONSUMER};-B;${WORK};-DTXB_SOURCE_DIR=${SOURCE};-DCMAKE_CXX_COMPILER=${CXX};-DCMAKE_BUILD_TYPE=${CONFIG};-DCMAKE_CXX_FLAGS=${FLAGS}"
        "${CMAKE_COMMAND};--build;${WORK};--config;${CONFIG}"
        "${WORK}/consumer")
    execute_process(COMMAND ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${step}\n${out}")
    endif()
endforeach()
message(STATUS "add_subdirectory consumer works")
