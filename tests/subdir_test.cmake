# Builds and runs a consumer project that takes the library in with
# add_subdirectory.
#   -DSOURCE=<txbtools> -DCONSUMER=<consumer source> -DWORK=<scratch dir>
#   -DCXX=<compiler> -DCONFIG=<build type> -DFLAGS=<compiler flags of the build>
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)
file(REMOVE_RECURSE "${WORK}")
run("${CMAKE_COMMAND}" -S "${CONSUMER}" -B "${WORK}" "-DTXB_SOURCE_DIR=${SOURCE}"
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_CXX_FLAGS=${FLAGS}")
run("${CMAKE_COMMAND}" --build "${WORK}" --config "${CONFIG}")
run("${WORK}/consumer")
message(STATUS "add_subdirectory consumer works")
