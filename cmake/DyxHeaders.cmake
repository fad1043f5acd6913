# dyx_public_headers(<target> [FOLDER <folder>] [HEADERS <name.h>...])
#
# Headers are included by folder and name ("tables/rdd.h"). Each library gets an include
# root of its own in the build tree, holding links to its headers only, and passes it on to
# what links it: a file can include a header only from its own library or from one below it
# in the link order, so an include in the wrong direction does not build. FOLDER defaults to
# the source folder's path below the project; HEADERS to every header in that folder.
function(dyx_public_headers target)
    cmake_parse_arguments(H "" "FOLDER" "HEADERS" ${ARGN})
    if(NOT H_FOLDER)
        file(RELATIVE_PATH H_FOLDER ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    if(NOT H_HEADERS)
        file(GLOB H_HEADERS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS *.h)
    endif()
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${H_FOLDER})
    foreach(header IN LISTS H_HEADERS)
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${H_FOLDER}/${header} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
