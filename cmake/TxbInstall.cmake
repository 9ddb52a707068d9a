# Installation and packages.
#   Linux: bin/UNBRIEF, bin/ENBRIEF, the library, include/txb/txb.hpp, the
#   CMake package (find_package(txb) gives txb::txb), man pages and docs;
#   `cpack` makes a .deb.
#   Windows: the two .exe files with the README and the licence, in a ZIP.
include(CMakePackageConfigHelpers)

set(TXB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/txb)
if(WIN32)
    set(program_dir .)
    set(doc_dir .)
else()
    set(program_dir ${CMAKE_INSTALL_BINDIR})
    set(doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

if(TXB_BUILD_PROGRAMS)
    install(TARGETS UNBRIEF ENBRIEF RUNTIME DESTINATION ${program_dir} COMPONENT programs)
    if(NOT WIN32)
        install(FILES docs/UNBRIEF.1 docs/ENBRIEF.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
    endif()
endif()
install(FILES README.md LICENSE DESTINATION ${doc_dir} COMPONENT programs)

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

# Packages.
set(CPACK_PACKAGE_NAME txbtools)
set(CPACK_PACKAGE_VENDOR "txbtools")
set(CPACK_PACKAGE_CONTACT "txbtools maintainers <maintainers@txbtools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converters between Descent's TXB files and plain text")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "UNBRIEF turns the TXB files that Descent keeps in its HOG archives\n"
    "(briefings, endings, help texts) into plain text with CR LF line breaks;\n"
    "ENBRIEF turns such a text back into TXB. Both are exact to the byte.\n"
    "The txb library and its CMake package let other tools do the same.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
    # Windows users get the programs and their papers, nothing to build with.
    set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};programs;/")
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
    # The package is for the architecture that the compiler targets.
    find_program(TXB_DPKG_ARCHITECTURE dpkg-architecture)
    if(TXB_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
        execute_process(
            COMMAND ${TXB_DPKG_ARCHITECTURE} -qDEB_HOST_ARCH -t ${CMAKE_LIBRARY_ARCHITECTURE}
            OUTPUT_VARIABLE TXB_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TXB_DEB_ARCH})
    endif()
    if(CMAKE_CROSSCOMPILING)
        # dpkg-shlibdeps knows the libraries of this system's architecture
        # only; the C library version the programs need is read off them
        # when the package is made.
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
        if(TXB_BUILD_PROGRAMS)
            file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/TxbCPackOptions.cmake CONTENT "\
if(CPACK_GENERATOR STREQUAL \"DEB\")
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
    set(CPACK_DEBIAN_PACKAGE_DEPENDS \"libc6 (>= \${glibc})\")
endif()
")
            set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/TxbCPackOptions.cmake)
        endif()
    else()
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    endif()
endif()
include(CPack)
