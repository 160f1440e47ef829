# Compile options shared by every target of the project, as one INTERFACE target.
add_library(corvanel_options INTERFACE)
add_library(corvanel::options ALIAS corvanel_options)

target_compile_options(corvanel_options INTERFACE -Wall -Wextra -Wpedantic)
if(MINGW)
  # GCC 12 at -O3 reports overlapping copies inside std::string's own
  # concatenation (GCC bug 105329): a false alarm on library code.
  target_compile_options(corvanel_options INTERFACE -Wno-restrict)
endif()
if(CORVANEL_WERROR)
  target_compile_options(corvanel_options INTERFACE -Werror)
endif()

if(CORVANEL_SANITIZE OR CORVANEL_FUZZ)
  target_compile_options(corvanel_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(corvanel_options INTERFACE -fsanitize=address,undefined)
endif()

# add_corvanel_library(NAME sources... DEPS targets...)
# One static library per folder of src/, reachable as corvanel::NAME.
function(add_corvanel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(corvanel_${name} STATIC ${ARG_SOURCES})
  add_library(corvanel::${name} ALIAS corvanel_${name})
  target_include_directories(corvanel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(corvanel_${name} PUBLIC corvanel::options ${ARG_PUBLIC_DEPS}
                                         PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# The hardening Debian's packages are built with: fortified C library calls
# where the code is optimised, relocations read-only and bound at start.
if(NOT WIN32)
  if(NOT CORVANEL_SANITIZE AND NOT CORVANEL_FUZZ)
    target_compile_definitions(corvanel_options INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(corvanel_options INTERFACE LINKER:-z,relro,-z,now)
endif()
