set(CMAKE_C_COMPILER   ${VEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VEX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Everything static: the programs must run from a bare game folder, with no MinGW runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
