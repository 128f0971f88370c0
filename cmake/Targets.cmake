# What all of our own targets have in common.

find_program(AMBIT_CCACHE ccache)
if(AMBIT_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${AMBIT_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${AMBIT_CCACHE}")
endif()

# The toolchain's flags seed a build folder's cache only when the folder is first configured, so a folder made before
# a flag joined them would go on building without it, and without -fno-ipa-ra a Windows caller may read a register
# that a linked-in copy of an inline function clobbered. Every configure puts back what the toolchain asks for.
foreach(language C CXX)
    foreach(flag IN LISTS AMBIT_TOOLCHAIN_FLAGS)
        separate_arguments(present UNIX_COMMAND "${CMAKE_${language}_FLAGS}")
        if(NOT flag IN_LIST present)
            string(STRIP "${CMAKE_${language}_FLAGS} ${flag}" flags)
            set(CMAKE_${language}_FLAGS "${flags}" CACHE STRING "Flags used by the ${language} compiler" FORCE)
            set(CMAKE_${language}_FLAGS "${flags}")
            message(STATUS "Added the toolchain's ${flag} to CMAKE_${language}_FLAGS")
        endif()
    endforeach()
endforeach()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

add_library(ambit_warnings INTERFACE)
if(MSVC)
    target_compile_options(ambit_warnings INTERFACE /W4 /WX /permissive- /utf-8)
else()
    # Fused multiply-add would change the exact zero tests of the gain solver from one machine to the next.
    target_compile_options(ambit_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Werror
        -Wno-missing-field-initializers -ffp-contract=off)
    # Log, assertion and out-of-memory lines name a source by its path in the repository, never by the folder it was
    # built in; so include folders are named without "..". The compiler sees the sources by absolute path, or relative
    # to the build folder when ccache rewrites the paths below its base folder.
    cmake_path(RELATIVE_PATH PROJECT_SOURCE_DIR BASE_DIRECTORY "${PROJECT_BINARY_DIR}" OUTPUT_VARIABLE fromBuild)
    target_compile_options(ambit_warnings INTERFACE
        "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=" "-fmacro-prefix-map=${fromBuild}/=")
endif()

# Adds each folder below the current one that has a CMakeLists.txt.
function(ambit_add_subdirectories)
    file(GLOB lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        add_subdirectory("${folder}")
    endforeach()
endfunction()
