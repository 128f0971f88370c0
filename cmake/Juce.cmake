# JUCE, and what the plug-in's JUCE modules link with. include(Juce) where the plug-in is built.
#
# JUCE comes from Debian's juce-modules-source by default. To use another JUCE, set JUCE_DIR to the
# folder that holds its JUCEConfig.cmake (an installed JUCE, or a package manager's).
#
# Debian's JUCE carries no libpng or libjpeg of its own. On Linux the system's are used; for
# Windows, scripts/build-windows-libraries cross-builds them into the build folder at configure
# time. spdlog and fmt are used header-only, and for Windows only their own include folders are
# exposed, never all of the build machine's /usr/include.
#
# Defines ambit::png, ambit::jpeg, ambit::spdlog, ambit_juce_settings(<target>) and
# ambit_add_juce_library(<target> MODULES <module>...).

include_guard(GLOBAL)

set(AMBIT_JUCE_VERSION 7.0.5)

# JUCE's splash screen may only be turned off under JUCE's GPL or a paid licence (see the README).
option(AMBIT_JUCE_SPLASH_SCREEN "Show JUCE's splash screen in the editor" OFF)

if(NOT JUCE_DIR)
    foreach(candidate IN ITEMS /usr/lib/x86_64-linux-gnu/cmake/JUCE-${AMBIT_JUCE_VERSION}
                               /usr/lib/cmake/JUCE-${AMBIT_JUCE_VERSION})
        if(EXISTS "${candidate}/JUCEConfig.cmake")
            set(JUCE_DIR "${candidate}" CACHE PATH "The folder of JUCEConfig.cmake")
            break()
        endif()
    endforeach()
endif()
# A cross-build searches its target's root only, so JUCE (which is source) is named by its folder.
find_package(JUCE CONFIG REQUIRED)
if(JUCE_VERSION VERSION_LESS 7.0)
    message(FATAL_ERROR "JUCE ${JUCE_VERSION} in ${JUCE_DIR} is too old; 7.0 or newer is needed")
endif()

if(CMAKE_CROSSCOMPILING AND WIN32)
    set(AMBIT_WINDOWS_LIBRARIES "${PROJECT_BINARY_DIR}/windows-libraries" CACHE PATH
        "Where scripts/build-windows-libraries puts the cross-built libpng and libjpeg")
    set(prefix "${AMBIT_WINDOWS_LIBRARIES}/prefix")
    if(NOT EXISTS "${prefix}/.complete")
        message(STATUS "Cross-building libpng and libjpeg-turbo into ${AMBIT_WINDOWS_LIBRARIES}")
        execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/build-windows-libraries"
                                "${AMBIT_WINDOWS_LIBRARIES}"
                        RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "scripts/build-windows-libraries failed")
        endif()
    endif()

    add_library(ambit::png STATIC IMPORTED GLOBAL)
    set_target_properties(ambit::png PROPERTIES
        IMPORTED_LOCATION "${prefix}/lib/libpng16.a"
        INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include"
        INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
    add_library(ambit::jpeg STATIC IMPORTED GLOBAL)
    set_target_properties(ambit::jpeg PROPERTIES
        IMPORTED_LOCATION "${prefix}/lib/libjpeg.a"
        INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include")

    # Only spdlog's and fmt's own folders, linked into a folder of their own. Log file names are wide,
    # so that a user name outside ASCII still gives a log file.
    set(headers "${PROJECT_BINARY_DIR}/header-only/include")
    file(MAKE_DIRECTORY "${headers}")
    foreach(library IN ITEMS spdlog fmt)
        if(NOT EXISTS "/usr/include/${library}")
            message(FATAL_ERROR "/usr/include/${library} is missing; install lib${library}-dev")
        endif()
        file(CREATE_LINK "/usr/include/${library}" "${headers}/${library}" SYMBOLIC)
    endforeach()
    add_library(ambit::spdlog INTERFACE IMPORTED GLOBAL)
    set_target_properties(ambit::spdlog PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${headers}"
        INTERFACE_COMPILE_DEFINITIONS "SPDLOG_FMT_EXTERNAL;FMT_HEADER_ONLY=1;SPDLOG_WCHAR_FILENAMES"
        INTERFACE_LINK_LIBRARIES Threads::Threads)
else()
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    add_library(ambit::png INTERFACE IMPORTED GLOBAL)
    set_target_properties(ambit::png PROPERTIES INTERFACE_LINK_LIBRARIES PNG::PNG)
    add_library(ambit::jpeg INTERFACE IMPORTED GLOBAL)
    set_target_properties(ambit::jpeg PROPERTIES INTERFACE_LINK_LIBRARIES JPEG::JPEG)
    # Not Debian's spdlog targets: even the header-only one links the shared fmt and gives fmt's
    # functions default visibility, so that copies of the plug-in would share them with each other
    # and with the host.
    foreach(library IN ITEMS spdlog fmt)
        if(NOT EXISTS "/usr/include/${library}")
            message(FATAL_ERROR "/usr/include/${library} is missing; install lib${library}-dev")
        endif()
    endforeach()
    add_library(ambit::spdlog INTERFACE IMPORTED GLOBAL)
    set_target_properties(ambit::spdlog PROPERTIES
        INTERFACE_COMPILE_DEFINITIONS "SPDLOG_FMT_EXTERNAL;FMT_HEADER_ONLY=1"
        INTERFACE_LINK_LIBRARIES Threads::Threads)
endif()

# What every target that compiles JUCE modules needs: no web browser or curl (the plug-in has no
# use for them and they drag in large system libraries), a VST3 that does not stand in for a VST2,
# and the image libraries above in place of the copies JUCE would otherwise compile.
function(ambit_juce_settings target)
    target_compile_definitions(${target} PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_DISPLAY_SPLASH_SCREEN=$<BOOL:${AMBIT_JUCE_SPLASH_SCREEN}>)
    target_link_libraries(${target} PRIVATE ambit::png ambit::jpeg)
endfunction()

# ambit_add_juce_library(<target> MODULES <module>...)
#
# Compiles the named JUCE modules once, into one static library, in place of JUCE's own way of
# compiling every module into each target that links it. Targets that link <target> get the
# modules' include folders (as system headers, so that our warnings stay on our code) and their
# definitions.
function(ambit_add_juce_library target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "MODULES")
    list(TRANSFORM ARG_MODULES PREPEND juce:: OUTPUT_VARIABLE modules)
    add_library(${target} STATIC)
    target_link_libraries(${target} PRIVATE ${modules})
    ambit_juce_settings(${target})
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
