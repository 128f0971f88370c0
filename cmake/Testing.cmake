# GoogleTest and the registration of test programs.
#
# On Linux the installed GoogleTest is used. A cross-build has no GoogleTest for its target, so it
# compiles the installed GoogleTest sources inside the build instead.

set(AMBIT_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for cross-builds")

if(CMAKE_CROSSCOMPILING)
    if(NOT EXISTS "${AMBIT_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "A cross-build compiles GoogleTest from source, but none was found in "
                            "${AMBIT_GOOGLETEST_SOURCE_DIR}. Set AMBIT_GOOGLETEST_SOURCE_DIR.")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    # GoogleTest's own CMake defines the GTest:: names that the installed package has.
    add_subdirectory("${AMBIT_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()

set(AMBIT_RUN_ISOLATED "${PROJECT_SOURCE_DIR}/tests/support/run-isolated")
set(AMBIT_RUN_DISPLAY "${PROJECT_SOURCE_DIR}/tests/support/run-display")
set(AMBIT_WINEPREFIX "${PROJECT_BINARY_DIR}/wine-prefix")
# The Windows build cannot link the simulator, so its tests talk to the Linux one, run as a process
# beside them in the sandbox; it is taken from the Linux build of the same tree unless named.
if(CMAKE_CROSSCOMPILING)
    set(AMBIT_LINUX_SIMULATOR "${PROJECT_SOURCE_DIR}/build/linux/bin/tessaron-sim"
        CACHE FILEPATH "The Linux simulator program that the Windows tests under Wine talk to")
endif()

# Tests that need no sandbox still get a home of the build's own under ctest, so that none writes
# into the real one.
set(AMBIT_TEST_HOME "${PROJECT_BINARY_DIR}/test-home")
foreach(folder IN ITEMS home config data cache state)
    file(MAKE_DIRECTORY "${AMBIT_TEST_HOME}/${folder}")
endforeach()
set(AMBIT_TEST_HOME_ENVIRONMENT
    "HOME=${AMBIT_TEST_HOME}/home"
    "XDG_CONFIG_HOME=${AMBIT_TEST_HOME}/config"
    "XDG_DATA_HOME=${AMBIT_TEST_HOME}/data"
    "XDG_CACHE_HOME=${AMBIT_TEST_HOME}/cache"
    "XDG_STATE_HOME=${AMBIT_TEST_HOME}/state")

# A locale whose decimal separator is a comma, compiled into the build, so that tests can show that
# our number printing and parsing ignore the locale even where the machine has none installed.
set(AMBIT_TEST_LOCALE_ENVIRONMENT "")
if(NOT CMAKE_CROSSCOMPILING)
    find_program(AMBIT_LOCALEDEF localedef)
    set(locales "${PROJECT_BINARY_DIR}/test-locales")
    if(AMBIT_LOCALEDEF AND EXISTS /usr/share/i18n/locales/de_DE AND NOT EXISTS "${locales}/de_DE.UTF-8")
        file(MAKE_DIRECTORY "${locales}")
        execute_process(COMMAND "${AMBIT_LOCALEDEF}" -i de_DE -f UTF-8 "${locales}/de_DE.UTF-8"
                        OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(EXISTS "${locales}/de_DE.UTF-8")
        set(AMBIT_TEST_LOCALE_ENVIRONMENT "LOCPATH=${locales}:/usr/lib/locale")
    endif()
endif()

# ambit_add_test(<name> SOURCES <file>... [LIBRARIES <target>...] [ISOLATED] [DISPLAY] [LAUNCHER <command>...])
#
# Builds one test program and registers it under the label of its top folder in tests/.
# ISOLATED runs it in a network namespace of its own (loopback and a veth pair) with a scratch home
# folder, however it is started; every test that opens a socket or creates the plug-in must say so.
# DISPLAY runs it under ctest on a virtual display of its own (tests/support/run-display), for
# tests that open windows or send mouse events, and adds the label "display".
# LAUNCHER starts the program (and its emulator) through the given command, inside the sandbox when
# ISOLATED; tests/support/with-simulator is one.
function(ambit_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "ISOLATED;DISPLAY" "" "SOURCES;LIBRARIES;LAUNCHER")
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_ISOLATED)
        set(main test_sandbox_main)
    else()
        set(main GTest::gmock_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} test_support ${main} ambit_warnings)

    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX MATCH "^[^/]+" label "${folder}")
    # JUCE's message thread on Windows posts to a hidden window, and Wine makes windows only on a display:
    # without one, whatever another thread posts is lost. So under Wine every plug-in test gets a display.
    if(CMAKE_CROSSCOMPILING AND label MATCHES "^(plugin|host)$")
        set(ARG_DISPLAY TRUE)
    endif()

    set(command $<TARGET_FILE:${name}>)
    set(environment ${AMBIT_TEST_LOCALE_ENVIRONMENT})
    if(CMAKE_CROSSCOMPILING)
        list(PREPEND command ${CMAKE_CROSSCOMPILING_EMULATOR})
        if(ARG_DISPLAY)
            # A prefix, and so a wineserver, of its own, that ends with the test: Wine's desktop
            # then lives on this test's display, never on one that another test started without.
            list(APPEND environment "WINEPREFIX=${AMBIT_WINEPREFIX}-${name}" "AMBIT_PRIVATE_WINESERVER=1")
        else()
            list(APPEND environment "WINEPREFIX=${AMBIT_WINEPREFIX}")
        endif()
    endif()
    if(ARG_LAUNCHER)
        list(PREPEND command ${ARG_LAUNCHER})
    endif()
    set(labels ${label})
    if(ARG_DISPLAY)
        list(PREPEND command "${AMBIT_RUN_DISPLAY}")
        list(APPEND labels display)
    endif()
    if(ARG_ISOLATED)
        list(PREPEND command "${AMBIT_RUN_ISOLATED}")
    else()
        list(APPEND environment ${AMBIT_TEST_HOME_ENVIRONMENT})
    endif()

    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600)
    if(environment)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
endfunction()
