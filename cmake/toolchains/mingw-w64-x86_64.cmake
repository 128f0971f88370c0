# Cross-builds 64-bit Windows programs with MinGW-w64 (POSIX thread model), linked statically so
# that a program runs under Wine or on Windows without any DLL beside it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(AMBIT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${AMBIT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AMBIT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${AMBIT_MINGW_TRIPLET}-windres)

# Headers and libraries come from the MinGW sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${AMBIT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Large translation units (JUCE's among them) overflow COFF's section count without -mbig-obj.
#
# -fno-ipa-ra: GCC lets a caller keep values in registers that a callee in the same translation unit happens not to
# touch. On COFF it does so for inline and template functions too, whose copy the linker may take from another
# translation unit, compiled with other register choices; the caller then reads a clobbered register.
set(AMBIT_TOOLCHAIN_FLAGS -Wa,-mbig-obj -fno-ipa-ra)
list(JOIN AMBIT_TOOLCHAIN_FLAGS " " CMAKE_C_FLAGS_INIT)
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# find_package(ZLIB) would otherwise take the import library and leave the program needing zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs run under Wine, through the wrapper that gives them a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../tests/support/run-wine")
