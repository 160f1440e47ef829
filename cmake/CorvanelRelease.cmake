# The release's date, from CHANGELOG.md's heading of this version
# ("## 2.1.0 (2027-01-02)"): the date of the manual pages and of the Debian
# changelog, so that a rebuild of one version makes the same files.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md corvanel_release_heading
     REGEX "^## ${PROJECT_VERSION} \\([0-9-]+\\)$" LIMIT_COUNT 1)
if(NOT corvanel_release_heading MATCHES "\\(([0-9-]+)\\)")
  message(FATAL_ERROR "CHANGELOG.md has no heading \"## ${PROJECT_VERSION} (yyyy-mm-dd)\"")
endif()
set(CORVANEL_RELEASE_DATE ${CMAKE_MATCH_1})
