# Builds and runs a project of someone else's that uses the library, one of
# three ways:
#   MODE=installed     find_package after installing this build into a
#                      fresh prefix (also checks what is installed there,
#                      and builds the consumer with pkg-config too);
#   MODE=build_tree    find_package straight from this build tree;
#   MODE=subdirectory  add_subdirectory of the sources.
#   -DSOURCE=<txbtools> -DBUILD=<build dir> -DCONSUMERS=<tests folder>
#   -DWORK=<scratch dir> -DCXX=<compiler> -DCONFIG=<build type>
#   -DFLAGS=<compiler flags of the build> [-DPKG_CONFIG=<pkg-config>]
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)
file(REMOVE_RECURSE "${WORK}")
set(common "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${CONFIG}"
    "-DCMAKE_CXX_FLAGS=${FLAGS}")

if(MODE STREQUAL "subdirectory")
    run("${CMAKE_COMMAND}" -S "${CONSUMERS}/subdir_consumer" -B "${WORK}"
        "-DTXB_SOURCE_DIR=${SOURCE}" ${common})
    run("${CMAKE_COMMAND}" --build "${WORK}" --config "${CONFIG}")
    run("${WORK}/consumer")
    message(STATUS "add_subdirectory consumer works")
    return()
endif()

if(MODE STREQUAL "build_tree")
    set(package_dir "${BUILD}")
else()
    set(prefix "${WORK}/prefix")
    run("${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}" --config "${CONFIG}")
    foreach(f bin/UNBRIEF bin/ENBRIEF bin/txbhog include/txb/txb.hpp include/txb/version.hpp include/txb/hog.hpp
            share/man/man1/UNBRIEF.1.gz share/man/man1/ENBRIEF.1.gz share/man/man1/txbhog.1.gz share/doc/txbtools/copyright
            share/doc/txbtools/README.md)
        if(NOT EXISTS "${prefix}/${f}")
            message(FATAL_ERROR "not installed: ${f}")
        endif()
    endforeach()
    file(GLOB_RECURSE version_file "${prefix}/*/txbConfigVersion.cmake")
    if(NOT version_file)
        message(FATAL_ERROR "no CMake package version file installed")
    endif()
    get_filename_component(package_dir "${version_file}" DIRECTORY)
endif()
run("${CMAKE_COMMAND}" -S "${CONSUMERS}/consumer" -B "${WORK}/consumer"
    "-Dtxb_DIR=${package_dir}" -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON ${common})
run("${CMAKE_COMMAND}" --build "${WORK}/consumer" --config "${CONFIG}")
run("${WORK}/consumer/consumer")
if(MODE STREQUAL "build_tree")
    message(STATUS "build-tree consumer works")
    return()
endif()

# The same consumer, built with pkg-config instead of CMake.
if(PKG_CONFIG)
    file(GLOB_RECURSE pc "${prefix}/*/txb.pc")
    get_filename_component(pc_dir "${pc}" DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
    execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs txb txb-hog
        OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pkg-config knows no txb or txb-hog")
    endif()
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
    separate_arguments(flags UNIX_COMMAND "${FLAGS}")
    run("${CXX}" -std=c++20 ${flags} "${CONSUMERS}/consumer/main.cpp" ${pc_flags}
        -o "${WORK}/consumer-pc")
    run("${WORK}/consumer-pc")
endif()

# The installed programs work from their new place.
run("${prefix}/bin/UNBRIEF" "${SOURCE}/examples/briefing.txb" "${WORK}/briefing.txt")
message(STATUS "installed package works")
