# Bumping the version is a one-line change: a copy of the sources with only
# the version in project() changed builds packages, a header, man pages and
# a pkg-config file that all carry the new version.
#   -DSOURCE=<txbtools> -DWORK=<scratch dir> -DCXX=<compiler> -DARCH=<Debian architecture>
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)
set(bumped 9.8.7)
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE}/" DESTINATION "${WORK}/src"
    PATTERN ".git" EXCLUDE PATTERN "build" EXCLUDE PATTERN "node_modules" EXCLUDE)

file(READ "${WORK}/src/CMakeLists.txt" top)
string(REGEX REPLACE "(project\\(txbtools[^)]*VERSION )[0-9.]+" "\\1${bumped}" bumped_top "${top}")
if(bumped_top STREQUAL top)
    message(FATAL_ERROR "no version found in the project() call")
endif()
file(WRITE "${WORK}/src/CMakeLists.txt" "${bumped_top}")

run("${CMAKE_COMMAND}" -S "${WORK}/src" -B "${WORK}/build" "-DCMAKE_CXX_COMPILER=${CXX}"
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
run("${CMAKE_COMMAND}" --build "${WORK}/build")
execute_process(COMMAND cpack -G DEB WORKING_DIRECTORY "${WORK}/build"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${out}")
endif()

set(failures "")
foreach(package txbtools libtxb-dev)
    set(deb "${WORK}/build/${package}_${bumped}_${ARCH}.deb")
    if(NOT EXISTS "${deb}")
        string(APPEND failures "no ${package}_${bumped}_${ARCH}.deb\n")
        continue()
    endif()
    execute_process(COMMAND dpkg-deb -f "${deb}" Version OUTPUT_VARIABLE version
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT version STREQUAL bumped)
        string(APPEND failures "${package} has version ${version}\n")
    endif()
endforeach()
foreach(check
        "txb/include/txb/version.hpp|TXB_VERSION_MAJOR 9"
        "txb/include/txb/version.hpp|TXB_VERSION_MINOR 8"
        "txb/include/txb/version.hpp|TXB_VERSION_PATCH 7"
        "UNBRIEF.1|\"txbtools ${bumped}\""
        "ENBRIEF.1|\"txbtools ${bumped}\""
        "txb.pc|Version: ${bumped}"
        "txbConfigVersion.cmake|PACKAGE_VERSION \"${bumped}\"")
    string(REPLACE "|" ";" check "${check}")
    list(GET check 0 file)
    list(GET check 1 text)
    file(READ "${WORK}/build/${file}" content)
    string(FIND "${content}" "${text}" at)
    if(at EQUAL -1)
        string(APPEND failures "${file} lacks ${text}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "after bumping the version to ${bumped}:\n${failures}")
endif()
message(STATUS "everything follows a version bump to ${bumped}")
