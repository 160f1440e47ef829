# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads
# variant: the win32 one has no std::thread or std::mutex on GCC 12).
# CORVANEL_WINDOWS_DEPS names the prefix scripts/windows/build-deps.sh filled.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(DEFINED ENV{CORVANEL_WINDOWS_DEPS} AND NOT CORVANEL_WINDOWS_DEPS)
  set(CORVANEL_WINDOWS_DEPS "$ENV{CORVANEL_WINDOWS_DEPS}")
endif()
if(CORVANEL_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${CORVANEL_WINDOWS_DEPS})
  # try_compile projects do not see the cache; hand the prefix on.
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANEL_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${CORVANEL_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static: the programs need no DLL beside the system's.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, one process per program.
find_program(CORVANEL_WINE NAMES wine64 wine)
if(CORVANEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANEL_WINE})
endif()
