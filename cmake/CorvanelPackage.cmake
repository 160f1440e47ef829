# What `cmake --install` puts where, and the Debian packages `cpack -G DEB`
# makes of it in the build tree: `corvanel-cli` (the command line, its manual
# page, completions and systemd units, the docs) and `corvanel` (the window,
# its manual page, menu entry and icons), which depends on the first. The
# programs install themselves (src/cli, src/gui); a build without the window
# makes `corvanel-cli` alone. The Windows build installs only the programs
# (its installer: packaging/windows).

set(CORVANEL_PACKAGE_MAINTAINER "Corvanel developers <packages@corvanel.example>" CACHE STRING
    "Maintainer field of the Debian packages")

if(WIN32)
  return()
endif()

set(packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
set(generated ${PROJECT_BINARY_DIR}/share)

# Each package's /usr/share/doc/PACKAGE: copyright and the changelog (from
# CHANGELOG.md), and with the command line this README and docs/, whose links
# keep working in the installed copy.
add_custom_command(
  OUTPUT ${generated}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/doc
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DPACKAGE=corvanel
          "-DMAINTAINER=${CORVANEL_PACKAGE_MAINTAINER}" -DOUTPUT=${generated}/doc/changelog
          -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMENT "the Debian changelog from CHANGELOG.md"
  VERBATIM)
add_custom_target(corvanel-changelog ALL DEPENDS ${generated}/doc/changelog.gz)

set(CORVANEL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvanel-cli)
install(FILES README.md ${packaging}/copyright ${generated}/doc/changelog.gz
        DESTINATION ${CORVANEL_INSTALL_DOCDIR} COMPONENT cli)
file(GLOB corvanel_docs ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${corvanel_docs} DESTINATION ${CORVANEL_INSTALL_DOCDIR}/docs COMPONENT cli)

# The daily runs: a user's timer and the system's, one instance per
# configuration file in /etc/corvanel (docs/SCHEDULING.md).
install(FILES ${packaging}/systemd/corvanel-push.service ${packaging}/systemd/corvanel-push.timer
        DESTINATION lib/systemd/user COMPONENT cli)
install(FILES ${packaging}/systemd/corvanel-push@.service
              ${packaging}/systemd/corvanel-push@.timer
        DESTINATION lib/systemd/system COMPONENT cli)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME corvanel-cli)
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "push a web site's page addresses to a search engine (command line)
corvanel-cli crawls a web site, or reads a sitemap or a list, and submits
every page address to a search engine's URL-submission (active push)
interface, keeping a daily push log so that no address accepted today is
sent again. It pushes the sites of a configuration file in one run, and
comes with systemd timers for a daily push, a manual page and shell
completion.")

if(CORVANEL_BUILD_GUI)
  configure_file(${packaging}/corvanel.1.in ${generated}/man/corvanel.1 @ONLY)
  add_custom_command(
    OUTPUT ${generated}/man/corvanel.1.gz
    COMMAND gzip -9nkf ${generated}/man/corvanel.1
    DEPENDS ${generated}/man/corvanel.1
    VERBATIM)
  add_custom_target(corvanel-manual ALL DEPENDS ${generated}/man/corvanel.1.gz)
  install(FILES ${generated}/man/corvanel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT gui)
  install(FILES ${packaging}/copyright ${generated}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvanel COMPONENT gui)
  install(FILES ${packaging}/corvanel.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT gui)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${packaging}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
            RENAME corvanel.png COMPONENT gui)
  endforeach()

  list(APPEND CPACK_COMPONENTS_ALL gui)
  set(CPACK_DEBIAN_GUI_PACKAGE_NAME corvanel)
  set(CPACK_COMPONENT_GUI_DEPENDS cli)
  set(CPACK_COMPONENT_GUI_DESCRIPTION
      "push a web site's page addresses to a search engine (desktop window)
Corvanel is a window in which a site owner types the site's address, the
access token of the search engine's URL-submission interface and a crawl
depth; it crawls the site and submits every page address, keeping a daily
push log shared with corvanel-cli so that nothing accepted today is sent
again.")
  # Qt's platform plugins are loaded at run time: no linker sees them, and
  # the window cannot open without them.
  set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS qt6-qpa-plugins)
  set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS fonts-wqy-microhei)  # the window's Chinese text
  set(CPACK_DEBIAN_GUI_PACKAGE_SECTION web)
endif()

set(CPACK_PACKAGE_NAME corvanel)
set(CPACK_PACKAGE_VENDOR Corvanel)
set(CPACK_PACKAGE_CONTACT "${CORVANEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE corvanel)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CORVANEL_MAKER_SITE_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # corvanel-cli_<version>_<arch>.deb, corvanel_...
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)  # corvanel: Depends corvanel-cli (= version)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The shared libraries the programs link, found by dpkg-shlibdeps on the built
# files. What is loaded at run time no linker sees: the sitemap reader's
# libxml2 (src/crawler/LibXml.h) and the keychain's libsecret
# (src/cli/Keychain_secret.cpp).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_package(LibXml2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS
    "libxml2 (>= ${LIBXML2_VERSION_STRING}), libsecret-1-0 (>= ${LIBSECRET_VERSION})")
include(CPack)
