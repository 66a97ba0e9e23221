# Each source folder is one library: every .cpp below it (found anew at each
# build) belongs to it, so adding a file needs no edit of a CMakeLists.
# A folder without sources yet gives an interface library with the same
# usage requirements.
function(corvalume_library name)
    cmake_parse_arguments(ARG "" "" "EXCLUDE;LINK" ${ARGN})
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER _srcs EXCLUDE REGEX "${pattern}")
    endforeach()
    if(_srcs)
        add_library(${name} STATIC ${_srcs})
        set(_scope PUBLIC)
    else()
        add_library(${name} INTERFACE)
        set(_scope INTERFACE)
    endif()
    target_include_directories(${name} ${_scope} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} ${_scope} ${ARG_LINK})
endfunction()
