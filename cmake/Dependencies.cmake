# Finds the Debian packages Corvalume builds against and exposes each as an
# imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(tinyxml2 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(GLEW REQUIRED)
find_package(Freetype REQUIRED)
# PDFs written by the tests and a benchmark (the program itself reads PDFs
# with poppler and writes its own).
pkg_check_modules(PODOFO REQUIRED IMPORTED_TARGET libpodofo)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Text of PDF riders; cairo only writes the test PDFs.
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# The toolkit under wxWidgets (gui/shell/pointer_grab).
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
find_library(GLU_LIBRARY GLU REQUIRED)

# wxWidgets through wx-config. Every target compiles with the same flags (the
# GUI build's), so headers mean the same in every library; the headless
# libraries link wxBase only.
find_program(WX_CONFIG wx-config REQUIRED)
execute_process(COMMAND ${WX_CONFIG} --cxxflags std,gl,aui,html,richtext,propgrid
    OUTPUT_VARIABLE _wx_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WX_CONFIG} --libs base
    OUTPUT_VARIABLE _wx_base_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WX_CONFIG} --libs std,gl,aui,html,richtext,propgrid
    OUTPUT_VARIABLE _wx_gui_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

separate_arguments(_wx_cxxflags UNIX_COMMAND "${_wx_cxxflags}")
set(_wx_includes "")
set(_wx_defs "")
set(_wx_other "")
foreach(flag IN LISTS _wx_cxxflags)
    if(flag MATCHES "^-I(.*)")
        list(APPEND _wx_includes "${CMAKE_MATCH_1}")
    elseif(flag MATCHES "^-D(.*)")
        list(APPEND _wx_defs "${CMAKE_MATCH_1}")
    else()
        list(APPEND _wx_other "${flag}")
    endif()
endforeach()
separate_arguments(_wx_base_libs UNIX_COMMAND "${_wx_base_libs}")
separate_arguments(_wx_gui_libs UNIX_COMMAND "${_wx_gui_libs}")

add_library(wx_flags INTERFACE)
target_include_directories(wx_flags SYSTEM INTERFACE ${_wx_includes})
target_compile_definitions(wx_flags INTERFACE ${_wx_defs})
target_compile_options(wx_flags INTERFACE ${_wx_other})

add_library(wx_base INTERFACE)
target_link_libraries(wx_base INTERFACE wx_flags ${_wx_base_libs})
add_library(wx_gui INTERFACE)
target_link_libraries(wx_gui INTERFACE wx_flags ${_wx_gui_libs})
