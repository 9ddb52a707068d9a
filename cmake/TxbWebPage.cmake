# The converter page for the packages (the Windows ZIP, the txbtools .deb):
# TXB_WEB_PAGE names one built already; otherwise it is built here with
# emscripten, where that is installed. Sets TXB_PAGE_FILE (empty without a
# page) and records the answer in <build>/package-page.txt ("with-page" or
# "without-page"), which the package test reads.
set(TXB_PAGE_FILE ${TXB_WEB_PAGE})
find_program(TXB_EM_CONFIG em-config)
if(NOT TXB_PAGE_FILE AND TXB_EM_CONFIG)
    include(ExternalProject)
    set(TXB_PAGE_FILE ${PROJECT_BINARY_DIR}/web-page/txb.html)
    ExternalProject_Add(web_page
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${PROJECT_BINARY_DIR}/web-page
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/emscripten.cmake
            -DBUILD_TESTING=OFF -DTXB_WERROR=${TXB_WERROR}
        BUILD_BYPRODUCTS ${TXB_PAGE_FILE}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON)
endif()
if(TXB_PAGE_FILE)
    file(WRITE ${PROJECT_BINARY_DIR}/package-page.txt "with-page\n")
else()
    file(WRITE ${PROJECT_BINARY_DIR}/package-page.txt "without-page\n")
    message(STATUS "Packages: without the converter page, as emscripten was not found")
endif()
