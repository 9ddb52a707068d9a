# Installs the build into a fresh prefix, checks what is there, and builds and
# runs a consumer project against the installed package.
#   -DBUILD=<build dir> -DCONSUMER=<consumer source> -DWORK=<scratch dir>
#   -DCXX=<compiler> -DCONFIG=<build type> -DFLAGS=<compiler flags of the build>
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

run("${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}" --config "${CONFIG}")
foreach(f bin/UNBRIEF bin/ENBRIEF include/txb/txb.hpp include/txb/version.hpp
        share/man/man1/UNBRIEF.1.gz share/man/man1/ENBRIEF.1.gz share/doc/txbtools/copyright
        share/doc/txbtools/README.md)
    if(NOT EXISTS "${prefix}/${f}")
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(GLOB_RECURSE config "${prefix}/*/txbConfigVersion.cmake")
if(NOT config)
    message(FATAL_ERROR "no CMake package version file installed")
endif()

run("${CMAKE_COMMAND}" -S "${CONSUMER}" -B "${WORK}/consumer" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_CXX_FLAGS=${FLAGS}")
run("${CMAKE_COMMAND}" --build "${WORK}/consumer" --config "${CONFIG}")
run("${WORK}/consumer/consumer")

# The same consumer, built with pkg-config instead of CMake.
if(PKG_CONFIG)
    file(GLOB_RECURSE pc "${prefix}/*/txb.pc")
    get_filename_component(pc_dir "${pc}" DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
    execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs txb
        OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pkg-config knows no txb")
    endif()
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
    separate_arguments(flags UNIX_COMMAND "${FLAGS}")
    run("${CXX}" -std=c++20 ${flags} "${CONSUMER}/main.cpp" ${pc_flags}
        -o "${WORK}/consumer-pc")
    run("${WORK}/consumer-pc")
endif()

# The installed programs work from their new place.
run("${prefix}/bin/UNBRIEF" "${CONSUMER}/../../examples/briefing.txb" "${WORK}/briefing.txt")
message(STATUS "installed package works")
