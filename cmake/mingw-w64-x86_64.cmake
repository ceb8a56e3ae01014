# Cross build for Windows x86-64 with Debian's MinGW-w64, POSIX-threads flavour
# (std::thread and std::mutex need it). The test programs run under Wine:
# ctest and gtest_discover_tests start them through the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PRIMER_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PRIMER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PRIMER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PRIMER_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PRIMER_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the programs then need none of the toolchain's DLLs at run time,
# neither in the Wine prefix nor beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine's loader starts the test programs through a script that starts one
# once more when the loader, not the program, failed; the loader alone is
# what the Linux program gets as the runner of the Windows tools.
set(PRIMER_WINE_LOADER /usr/lib/wine/wine64)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test-emulator ${PRIMER_WINE_LOADER})
