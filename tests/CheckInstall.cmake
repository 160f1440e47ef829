# Installs the build tree into a fresh folder and checks what lands there: the
# programs in bin/ answering --version with the project's version, the docs in
# share/doc/corvanel/, and nothing else (no libraries, headers or tests).
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DWITH_GUI=ON|OFF -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected bin/corvanel-cli share/doc/corvanel/README.md
             share/doc/corvanel/docs/SCHEDULING.md share/doc/corvanel/docs/window.png)
if(WITH_GUI)
  list(APPEND expected bin/corvanel)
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
  if(NOT file MATCHES "^(bin/corvanel(-cli)?|share/doc/corvanel/.*)$")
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
