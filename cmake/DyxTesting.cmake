# dyx_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
#
# One place fixes the environment every test runs in: no display (offscreen),
# a fixed locale and time zone, a private temporary folder, and every drive of
# the drive map pointing into that folder, so no test touches a real system folder.
# Tests reach the read-only fixtures through DYX_FIXTURES and the repository's own
# small data through DYX_TESTDATA.
find_package(GTest REQUIRED)

set(DYX_SHARED_FIXTURES "${CMAKE_SOURCE_DIR}/../shared/fixtures" CACHE PATH "Folder of the shared xBase fixtures")

function(dyx_add_test name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} dyx_testcommon GTest::gtest GTest::gmock)
    if(T_GUI)
        target_link_libraries(${name} PRIVATE dyx_guimain)
    else()
        target_link_libraries(${name} PRIVATE dyx_testmain)
    endif()
    target_compile_definitions(${name} PRIVATE
        DYX_TESTDATA="${CMAKE_SOURCE_DIR}/tests/data"
        DYX_FIXTURES="${DYX_SHARED_FIXTURES}"
        DYX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}.work")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
        LABELS "${T_LABELS}"
        TIMEOUT 900
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=Europe/Lisbon;DYX_TEST_WORK=${work};DYX_DRIVES=;DYX_DRIVE_TYPES=;DYX_HELP_VIEWER=;DISPLAY=;WAYLAND_DISPLAY=")
endfunction()
