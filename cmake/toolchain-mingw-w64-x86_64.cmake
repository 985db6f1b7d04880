# Cross-builds for Windows x86-64 with Debian's mingw-w64 (posix threads) and runs the
# results under wine. The static dependencies come from scripts/windows/deps.sh; give their
# prefix as -DTESSARINE_WIN_DEPS=<dir> or in the environment variable of the same name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSARINE_WIN_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSARINE_WIN_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARINE_WIN_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARINE_WIN_HOST}-windres)
set(CMAKE_AR ${TESSARINE_WIN_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TESSARINE_WIN_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects read this file again without the cache; the environment carries it.
if(NOT TESSARINE_WIN_DEPS AND DEFINED ENV{TESSARINE_WIN_DEPS})
  set(TESSARINE_WIN_DEPS "$ENV{TESSARINE_WIN_DEPS}")
endif()
if(NOT TESSARINE_WIN_DEPS)
  message(FATAL_ERROR "Set TESSARINE_WIN_DEPS to the prefix printed by scripts/windows/deps.sh")
endif()
set(TESSARINE_WIN_DEPS "${TESSARINE_WIN_DEPS}" CACHE PATH "Prefix made by scripts/windows/deps.sh")
set(ENV{TESSARINE_WIN_DEPS} "${TESSARINE_WIN_DEPS}")

# Crypto++ picks its random source by _WIN32_WINNT, so everything is built with the same value.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00")
# Fully static runtime: a DLL or executable then imports only system DLLs
# (-static-libgcc -static-libstdc++ alone still leave libwinpthread-1.dll).
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

set(CMAKE_FIND_ROOT_PATH "${TESSARINE_WIN_DEPS}" /usr/${TESSARINE_WIN_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the dependency prefix, never the build machine's own packages.
set(ENV{PKG_CONFIG_LIBDIR} "${TESSARINE_WIN_DEPS}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# Test executables (CTest, gtest_discover_tests) run through wine with the project's prefix.
get_filename_component(TESSARINE_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TESSARINE_WINE_RUN}")
