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
        "byte. txbhog lists a HOG archive's entries, takes them out and puts\n"
        "them back, as they are or converted, and never leaves an archive half\n"
        "written; txbhog new makes a mission's archive from a folder, unpack\n"
        "takes one apart into a folder, rename renames an entry, and check\n"
        "checks a mission file against its archive. The converter page,\n"
        "/usr/share/txbtools/txb.html, does the same in a web browser.")

    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtxb-dev)
    # Static libraries: what links them needs the C library's own.
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libc6-dev | libc-dev")
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
    string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
        "library for Descent's TXB text encoding (development files)\n"
        "The txb library converts between the TXB files that Descent keeps in\n"
        "its HOG archives and plain text, in memory or between streams; the\n"
        "hog library reads a HOG archive's index and writes archives. This\n"
        "package holds the static libraries, their headers, and their CMake\n"
        "and pkg-config packages.")

    # The packages are for the architecture that the compiler targets.
    find_program(TXB_DPKG_ARCHITECTURE dpkg-architecture)
    if(TXB_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
        execute_process(
            COMMAND ${TXB_DPKG_ARCHITECTURE} -qDEB_HOST_ARCH -t ${CMAKE_LIBRARY_ARCHITECTURE}
            OUTPUT_VARIABLE TXB_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TXB_DEB_ARCH})
    endif()
    # At packaging time: the options of cmake/TxbCPackOptions.cmake.in,
    # which reads a cross build's programs for the C library they need.
    set(txb_cross_programs "")
    if(CMAKE_CROSSCOMPILING AND TXB_BUILD_PROGRAMS)
        foreach(program IN LISTS TXB_PROGRAMS)
            list(APPEND txb_cross_programs "$<TARGET_FILE:${program}>")
        endforeach()
    else()
        set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
    endif()
    configure_file(cmake/TxbCPackOptions.cmake.in ${PROJECT_BINARY_DIR}/TxbCPackOptions.cmake.in
        @ONLY)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/TxbCPackOptions.cmake
        INPUT ${PROJECT_BINARY_DIR}/TxbCPackOptions.cmake.in)
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/TxbCPackOptions.cmake)
endif()
include(CPack)
