# Installation and packages.
#   Linux: bin/UNBRIEF, bin/ENBRIEF, compressed man pages and docs (the
#   programs); the static library, its headers, the CMake package
#   (find_package(txb) gives txb::txb) and txb.pc for pkg-config (the
#   development files). `cpack` makes two .deb packages of them: txbtools and
#   libtxb-dev.
#   Windows: the two .exe files with a README.txt and the licence, in a ZIP.
include(CMakePackageConfigHelpers)

set(TXB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/txb)
set(TXB_DEV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libtxb-dev)

# The changelog and the man pages as Debian ships them: compressed, with no
# time stamp inside.
function(txb_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9nc ${source} > ${output}
        DEPENDS ${source} VERBATIM)
endfunction()
find_program(TXB_GZIP gzip)

if(WIN32)
    if(TXB_BUILD_PROGRAMS)
        install(TARGETS UNBRIEF ENBRIEF RUNTIME DESTINATION . COMPONENT programs)
    endif()
    # Windows users get a README of their own, with the line ends their
    # editors expect.
    file(READ docs/README-windows.txt readme)
    string(REPLACE "\r\n" "\n" readme "${readme}")
    string(REPLACE "\n" "\r\n" readme "${readme}")
    file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${readme}")
    install(FILES ${PROJECT_BINARY_DIR}/README.txt LICENSE DESTINATION . COMPONENT programs)
else()
    if(TXB_BUILD_PROGRAMS)
        install(TARGETS UNBRIEF ENBRIEF RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT programs)
    endif()
    set(docs_gz ${PROJECT_BINARY_DIR}/changelog.gz)
    set(man_pages "")
    if(TXB_GZIP)
        txb_gzip(${PROJECT_SOURCE_DIR}/docs/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
        foreach(page UNBRIEF ENBRIEF)
            txb_gzip(${PROJECT_SOURCE_DIR}/docs/${page}.1 ${PROJECT_BINARY_DIR}/${page}.1.gz)
            list(APPEND man_pages ${PROJECT_BINARY_DIR}/${page}.1.gz)
        endforeach()
        add_custom_target(txb_compressed_docs ALL DEPENDS ${docs_gz} ${man_pages})
    else()
        set(docs_gz docs/changelog)
        set(man_pages docs/UNBRIEF.1 docs/ENBRIEF.1)
    endif()
    if(TXB_BUILD_PROGRAMS)
        install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
    endif()
    install(FILES README.md docs/copyright ${docs_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT programs)
    install(FILES docs/copyright ${docs_gz} DESTINATION ${TXB_DEV_DOC_DIR}
        COMPONENT development)
endif()

install(TARGETS txb EXPORT txbTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES txb/include/txb/txb.hpp ${PROJECT_BINARY_DIR}/txb/include/txb/version.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/txb COMPONENT development)
install(EXPORT txbTargets NAMESPACE txb:: DESTINATION ${TXB_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/txbConfig.cmake.in
    ${PROJECT_BINARY_DIR}/txbConfig.cmake INSTALL_DESTINATION ${TXB_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/txbConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/txbConfig.cmake ${PROJECT_BINARY_DIR}/txbConfigVersion.cmake
    DESTINATION ${TXB_CMAKE_DIR} COMPONENT development)
# For builds that use pkg-config rather than CMake; the paths are taken
# from where the file itself lies, so the installed tree can move.
file(RELATIVE_PATH TXB_PC_TO_PREFIX
    /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/txb.pc.in ${PROJECT_BINARY_DIR}/txb.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/txb.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)

# Packages.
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
