# One static library per source folder: every .cpp and .h of the folder, no subfolders.
function(quillet_add_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${name} STATIC ${sources})
    # The generated form headers too: page classes derive from their forms in their public headers.
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src"
        "${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include")
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    set_property(GLOBAL APPEND PROPERTY QUILLET_LIBRARIES ${name})
endfunction()

# Fails the configure step when a library links one defined after it (above it in the build order),
# which also rules out two libraries linking each other.
function(quillet_check_layers)
    get_property(libraries GLOBAL PROPERTY QUILLET_LIBRARIES)
    set(below "")
    foreach(library ${libraries})
        get_target_property(links ${library} LINK_LIBRARIES)
        foreach(link ${links})
            if(link MATCHES "^quillet_" AND NOT link IN_LIST below)
                message(FATAL_ERROR "${library} links ${link}, which is not below it in the build order")
            endif()
        endforeach()
        list(APPEND below ${library})
    endforeach()
endfunction()

# A QtTest program run by CTest in a fresh temporary home (tests/support/run-test.sh).
# PARTS n runs the program as n tests (name1 .. namen) that CTest runs side by side, each with
# QUILLET_TEST_SHARD=k/n: the program keeps that part of its rows (TestSupport::inShard). COST, the seconds a
# test takes, lets CTest start the long ones first on a machine that has no timings of its own yet. TIMEOUT
# only detects a hang: at least four times the program's time on two quiet cores, so that a busy machine
# never ends a working run. QtTest's own watchdog (five minutes a function) gets the same limit: a long row on a
# busy machine is not a hang.
function(quillet_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT;PARTS;COST" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} quillet_testsupport quillet_resources Qt6::Test)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    if(NOT ARG_COST)
        set(ARG_COST 0)
    endif()
    if(NOT ARG_PARTS)
        add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tests/support/run-test.sh" $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} COST ${ARG_COST} LABELS "${ARG_LABELS}"
            ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${ARG_TIMEOUT}000")
        return()
    endif()
    foreach(part RANGE 1 ${ARG_PARTS})
        add_test(NAME ${name}${part}
            COMMAND "${PROJECT_SOURCE_DIR}/tests/support/run-test.sh" $<TARGET_FILE:${name}>)
        set_tests_properties(${name}${part} PROPERTIES TIMEOUT ${ARG_TIMEOUT} COST ${ARG_COST}
            LABELS "${ARG_LABELS}"
            ENVIRONMENT "QUILLET_TEST_SHARD=${part}/${ARG_PARTS};QTEST_FUNCTION_TIMEOUT=${ARG_TIMEOUT}000")
    endforeach()
endfunction()
