# PCRE2's POSIX interface, the one regular-expression engine of every build, so that patterns match alike on each
# platform, byte by byte and whatever the host's locale. include(Pcre2) defines ambit::pcre2posix.
#
# On Linux the system's libpcre2-dev is used. For Windows, scripts/build-windows-libraries cross-builds PCRE2 into the
# build folder at configure time, beside the image libraries of the plug-in.

include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING AND WIN32)
    set(AMBIT_WINDOWS_LIBRARIES "${PROJECT_BINARY_DIR}/windows-libraries" CACHE PATH
        "Where scripts/build-windows-libraries puts the cross-built libpng, libjpeg and PCRE2")
    set(prefix "${AMBIT_WINDOWS_LIBRARIES}/prefix")
    if(NOT EXISTS "${prefix}/.complete")
        message(STATUS "Cross-building the Windows libraries into ${AMBIT_WINDOWS_LIBRARIES}")
        execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/build-windows-libraries"
                                "${AMBIT_WINDOWS_LIBRARIES}"
                        RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "scripts/build-windows-libraries failed")
        endif()
    endif()

    add_library(ambit::pcre2-8 STATIC IMPORTED GLOBAL)
    set_target_properties(ambit::pcre2-8 PROPERTIES
        IMPORTED_LOCATION "${prefix}/lib/libpcre2-8.a"
        INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include"
        INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)
    add_library(ambit::pcre2posix STATIC IMPORTED GLOBAL)
    set_target_properties(ambit::pcre2posix PROPERTIES
        IMPORTED_LOCATION "${prefix}/lib/libpcre2-posix.a"
        INTERFACE_LINK_LIBRARIES ambit::pcre2-8)
else()
    find_path(AMBIT_PCRE2_INCLUDE_DIR pcre2posix.h)
    find_library(AMBIT_PCRE2_LIBRARY pcre2-8)
    find_library(AMBIT_PCRE2_POSIX_LIBRARY pcre2-posix)
    if(NOT AMBIT_PCRE2_INCLUDE_DIR OR NOT AMBIT_PCRE2_LIBRARY OR NOT AMBIT_PCRE2_POSIX_LIBRARY)
        message(FATAL_ERROR "PCRE2 with its POSIX interface is missing; install libpcre2-dev")
    endif()

    add_library(ambit::pcre2-8 UNKNOWN IMPORTED GLOBAL)
    set_target_properties(ambit::pcre2-8 PROPERTIES
        IMPORTED_LOCATION "${AMBIT_PCRE2_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${AMBIT_PCRE2_INCLUDE_DIR}")
    add_library(ambit::pcre2posix UNKNOWN IMPORTED GLOBAL)
    set_target_properties(ambit::pcre2posix PROPERTIES
        IMPORTED_LOCATION "${AMBIT_PCRE2_POSIX_LIBRARY}"
        INTERFACE_LINK_LIBRARIES ambit::pcre2-8)
endif()
