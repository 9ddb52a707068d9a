# Builds the library alone as a shared library and checks that it exports
# the four conversions, what a file holds and how a text is read, and
# nothing else.
#   -DSOURCE=<project> -DWORK=<scratch dir> -DCXX=<compiler> -DNM=<nm>
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)
file(REMOVE_RECURSE "${WORK}")
run("${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF
    -DTXB_BUILD_PROGRAMS=OFF -DTXB_INSTALL=OFF "-DCMAKE_CXX_COMPILER=${CXX}")
run("${CMAKE_COMMAND}" --build "${WORK}")
file(GLOB library "${WORK}/txb/libtxb.so.*.*.*")
run("${CMAKE_COMMAND}" -DFILE=${library} -DTOOL=${NM} -DMODE=exports
    -P "${SOURCE}/cmake/check_symbols.cmake")
