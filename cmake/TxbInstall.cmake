# What is installed, in two components:
#   programs: on Linux bin/UNBRIEF, bin/ENBRIEF, bin/txbhog, their
#     compressed man pages and docs, and the converter page as
#     share/txbtools/txb.html where the build makes one (TXB_PACKAGE_PAGE); on Windows the three .exe files with a
#     README.txt, the licence and the converter page, txb.html;
#   development: the libraries, their headers, the CMake package
#     (find_package(txb) gives txb::txb and txb::hog) and txb.pc and
#     txb-hog.pc for pkg-config.
# The build tree serves find_package too (txb_DIR=<build dir>).
# TxbPackage.cmake makes packages of them.
include(CMakePackageConfigHelpers)

set(TXB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/txb)
set(TXB_DEV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libtxb-dev)

# The changelog and the man pages as Debian ships them: compressed, with no
# time stamp inside.
find_program(TXB_GZIP gzip)
function(txb_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${TXB_GZIP} -9nc ${source} > ${output}
        DEPENDS ${source} VERBATIM)
endfunction()

if(WIN32)
    if(TXB_BUILD_PROGRAMS)
        install(TARGETS ${TXB_PROGRAMS} RUNTIME DESTINATION . COMPONENT programs)
    endif()
    # Windows users get a README of their own, with the line ends their
    # editors expect.
    file(READ docs/README-windows.txt.in readme)
    string(CONFIGURE "${readme}" readme @ONLY)
    string(REPLACE "\r\n" "\n" readme "${readme}")
    string(REPLACE "\n" "\r\n" readme "${readme}")
    file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${readme}")
    install(FILES ${PROJECT_BINARY_DIR}/README.txt LICENSE DESTINATION . COMPONENT programs)
    # The converter page beside them, for those who would rather not use a
    # console (cmake/TxbWebPage.cmake says whether there is one).
    include(TxbWebPage)
    if(TXB_PAGE_FILE)
        install(FILES ${TXB_PAGE_FILE} DESTINATION . COMPONENT programs)
    endif()
else()
    if(TXB_BUILD_PROGRAMS)
        install(TARGETS ${TXB_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT programs)
    endif()
    # The changelog and, with the programs, their man pages: compressed,
    # where gzip is at hand.
    set(docs ${PROJECT_SOURCE_DIR}/docs/changelog)
    set(man_pages "")
    if(TXB_BUILD_PROGRAMS)
        list(TRANSFORM TXB_PROGRAMS REPLACE "(.+)" "${PROJECT_BINARY_DIR}/\\1.1"
            OUTPUT_VARIABLE man_pages)
    endif()
    if(TXB_GZIP)
        foreach(list docs man_pages)
            set(compressed "")
            foreach(file IN LISTS ${list})
                get_filename_component(name ${file} NAME)
                txb_gzip(${file} ${PROJECT_BINARY_DIR}/${name}.gz)
                list(APPEND compressed ${PROJECT_BINARY_DIR}/${name}.gz)
            endforeach()
            set(${list} ${compressed})
        endforeach()
        add_custom_target(txb_compressed_docs ALL DEPENDS ${docs} ${man_pages})
    endif()
    if(TXB_BUILD_PROGRAMS)
        install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
    endif()
    install(FILES README.md docs/copyright ${docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT programs)
    # The converter page, for those who would rather not use a console.
    if(TXB_PACKAGE_PAGE AND TXB_BUILD_PROGRAMS AND NOT CMAKE_CROSSCOMPILING)
        include(TxbWebPage)
        if(TXB_PAGE_FILE)
            install(FILES ${TXB_PAGE_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/txbtools
                COMPONENT programs)
        endif()
    else()
        file(WRITE ${PROJECT_BINARY_DIR}/package-page.txt "without-page\n")
    endif()
    install(FILES docs/copyright ${docs} DESTINATION ${TXB_DEV_DOC_DIR}
        COMPONENT development)
endif()

install(TARGETS txb hog EXPORT txbTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT txbTargets NAMESPACE txb:: DESTINATION ${TXB_CMAKE_DIR} COMPONENT development)
# The same targets for projects that use this build tree as it stands.
export(EXPORT txbTargets NAMESPACE txb:: FILE ${PROJECT_BINARY_DIR}/txbTargets.cmake)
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
# Each library's file name, as its target sets it.
foreach(target txb hog)
    get_target_property(name ${target} OUTPUT_NAME)
    string(TOUPPER "TXB_${target}_LIBRARY" variable)
    if(NOT name)
        set(${variable} ${target})
    else()
        set(${variable} ${name})
    endif()
endforeach()
foreach(pc txb txb-hog)
    configure_file(cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
endforeach()

