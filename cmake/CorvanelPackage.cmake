# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes
# of it in the build tree. The programs install themselves (src/cli, src/gui).

set(CORVANEL_PACKAGE_MAINTAINER "Corvanel developers <packages@corvanel.example>" CACHE STRING
    "Maintainer field of the Debian package")

# The README's links into docs/ keep working in the installed copy.
set(CORVANEL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvanel)
install(FILES README.md DESTINATION ${CORVANEL_INSTALL_DOCDIR})
file(GLOB corvanel_docs ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${corvanel_docs} DESTINATION ${CORVANEL_INSTALL_DOCDIR}/docs)

set(CPACK_PACKAGE_NAME corvanel)
set(CPACK_PACKAGE_VENDOR Corvanel)
set(CPACK_PACKAGE_CONTACT "${CORVANEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "pushes a web site's page addresses to a search engine's URL-submission interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvanel crawls a web site and submits every page address, one URL per request, to a
search engine's URL-submission (active push) interface, keeping a daily push log so that
no URL accepted today is sent again. corvanel-cli runs from the command line and from
daily schedules; corvanel is the desktop window (when built).")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CORVANEL_MAKER_SITE_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # corvanel_<version>_<arch>.deb
set(CPACK_STRIP_FILES ON)
# The shared libraries the programs link, found by dpkg-shlibdeps on the built
# files. What is loaded at run time no linker sees: the sitemap reader's
# libxml2 (src/crawler/LibXml.h), and Qt's platform plugins, without which the
# window cannot open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT WIN32)
  find_package(LibXml2 REQUIRED)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxml2 (>= ${LIBXML2_VERSION_STRING})")
endif()
if(CORVANEL_BUILD_GUI)
  list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
  string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wqy-microhei)  # the window's Chinese text
endif()
include(CPack)
