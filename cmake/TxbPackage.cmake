# Packages of what TxbInstall.cmake installs: on Linux two .deb packages,
# txbtools (the programs) and libtxb-dev (the development files), and a
# tarball; on Windows a ZIP of the programs.
set(CPACK_PACKAGE_NAME txbtools)
set(CPACK_PACKAGE_VENDOR "txbtools")
set(CPACK_PACKAGE_CONTACT "txbtools maintainers <maintainers@txbtools.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
    # Windows users get the programs and their papers, nothing to build with.
    set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};programs;/")
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL programs development)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME txbtools)
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
    string(CONCAT CPACK_DEBIAN_PROGRAMS_DESCRIPTION
        "converters between Descent's TXB files and plain text\n"
        "UNBRIEF turns the TXB files that Descent keeps in its HOG archives\n"
        "(briefings, endings, help texts) into plain text with CR LF line\n"
        "breaks; ENBRIEF turns such a text back into TXB. Both are exact to the\n"
        "byte.")

    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtxb-dev)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
    string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
        "library for Descent's TXB text encoding (development files)\n"
        "The txb library converts between the TXB files that Descent keeps in\n"
        "its HOG archives and plain text, in memory or between streams. This\n"
        "package holds the static library, its header, and its CMake and\n"
        "pkg-config packages.")

    # The packages are for the architecture that the compiler targets.
    find_program(TXB_DPKG_ARCHITECTURE dpkg-architecture)
    if(TXB_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
        execute_process(
            COMMAND ${TXB_DPKG_ARCHITECTURE} -qDEB_HOST_ARCH -t ${CMAKE_LIBRARY_ARCHITECTURE}
            OUTPUT_VARIABLE TXB_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TXB_DEB_ARCH})
    endif()
    # At packaging time: each package's description carries its own first
    # line, so the common summary stays out of it; and a cross build's
    # programs are read for the C library version they need, as
    # dpkg-shlibdeps knows only this system's architecture.
    set(options "\
if(CPACK_GENERATOR STREQUAL \"DEB\")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"\${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}\")
")
    if(CMAKE_CROSSCOMPILING AND TXB_BUILD_PROGRAMS)
        string(APPEND options "\
    set(glibc 2.0)
    foreach(program \"$<TARGET_FILE:UNBRIEF>\" \"$<TARGET_FILE:ENBRIEF>\")
        execute_process(COMMAND \"${CMAKE_OBJDUMP}\" -T \${program} OUTPUT_VARIABLE symbols)
        string(REGEX MATCHALL \"GLIBC_[0-9.]+\" versions \"\${symbols}\")
        foreach(v IN LISTS versions)
            string(SUBSTRING \${v} 6 -1 v)
            if(v VERSION_GREATER glibc)
                set(glibc \${v})
            endif()
        endforeach()
    endforeach()
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS \"libc6 (>= \${glibc})\")
")
    else()
        set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
    endif()
    string(APPEND options "endif()\n")
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/TxbCPackOptions.cmake CONTENT "${options}")
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/TxbCPackOptions.cmake)
endif()
include(CPack)
