find_package(GTest REQUIRED)

# ambit_add_test(<name> SOURCES <file>... [LIBRARIES <target>...] [ISOLATED])
#
# Builds one test program and registers it under the label of its top folder in tests/.
function(ambit_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "ISOLATED" "" "SOURCES;LIBRARIES")
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} test_support GTest::gmock_main ambit_warnings)

    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX MATCH "^[^/]+" label "${folder}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 600)
endfunction()
