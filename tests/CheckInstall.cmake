# Installs the build tree into a fresh folder and checks what lands there: the
# programs in bin/ answering --version with the project's version, the manual
# pages, completions, systemd units, menu entry, icons and docs where Debian
# looks for them, and nothing else (no libraries, headers or tests).
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DWITH_GUI=ON|OFF -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(cli_files
    bin/corvanel-cli
    share/man/man1/corvanel-cli.1.gz
    share/bash-completion/completions/corvanel-cli
    share/zsh/vendor-completions/_corvanel-cli
    lib/systemd/user/corvanel-push.service
    lib/systemd/user/corvanel-push.timer
    lib/systemd/system/corvanel-push@.service
    lib/systemd/system/corvanel-push@.timer
    share/doc/corvanel-cli/README.md
    share/doc/corvanel-cli/copyright
    share/doc/corvanel-cli/changelog.gz
    share/doc/corvanel-cli/docs/SCHEDULING.md
    share/doc/corvanel-cli/docs/window.png)
set(gui_files
    bin/corvanel
    share/man/man1/corvanel.1.gz
    share/applications/corvanel.desktop
    share/doc/corvanel/copyright
    share/doc/corvanel/changelog.gz)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND gui_files share/icons/hicolor/${size}x${size}/apps/corvanel.png)
endforeach()

set(expected ${cli_files})
if(WITH_GUI)
  list(APPEND expected ${gui_files})
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(NOT WITH_GUI AND EXISTS "${PREFIX}/bin/corvanel")
  message(FATAL_ERROR "the window is installed by a build without it")
endif()

file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
foreach(file IN LISTS installed)
  if(NOT file IN_LIST expected AND NOT file MATCHES "^share/doc/corvanel-cli/docs/")
    message(FATAL_ERROR "installed but not part of the package: ${file}")
  endif()
endforeach()

function(expect_version program expected_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                          "${PREFIX}/bin/${program}" --version
                  OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "${expected_text}\n")
    message(FATAL_ERROR "${program} --version: exit ${result}, printed '${output}'")
  endif()
endfunction()
expect_version(corvanel-cli "corvanel-cli ${VERSION}")
if(WITH_GUI)
  expect_version(corvanel "Corvanel ${VERSION}")
endif()

# The manual page lists every command and every option that --help lists: both
# are written from the same command tree at build time.
execute_process(COMMAND "${PREFIX}/bin/corvanel-cli" --help OUTPUT_VARIABLE help)
string(REGEX MATCHALL "\n  ([a-z][a-z-]+) " commands "${help}")
execute_process(COMMAND gzip -dc "${PREFIX}/share/man/man1/corvanel-cli.1.gz"
                OUTPUT_VARIABLE page)
foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  if(NOT page MATCHES "\\.SS \"corvanel-cli ${command}\"")
    message(FATAL_ERROR "the manual page lacks the command ${command}")
  endif()
  execute_process(COMMAND "${PREFIX}/bin/corvanel-cli" ${command} --help
                  OUTPUT_VARIABLE command_help)
  string(REGEX MATCHALL "--[a-z][a-z-]+" options "${command_help}")
  foreach(option IN LISTS options)
    string(REPLACE "-" "\\\\-" roff_option "${option}")
    if(NOT page MATCHES "${roff_option}")
      message(FATAL_ERROR "the manual page lacks ${option} of ${command}")
    endif()
  endforeach()
endforeach()
