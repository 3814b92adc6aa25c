# The layer table, cmake/layers.txt: REGISTER_LAYERS holds its folders bottom
# up, REGISTER_CORE_LAYERS those of kind "core".
set(REGISTER_LAYERS "")
set(REGISTER_CORE_LAYERS "")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/layers.txt)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/layers.txt layer_rows REGEX "^[a-z]")
foreach(row ${layer_rows})
    string(REGEX MATCHALL "[^ \t]+" fields "${row}")
    list(GET fields 0 folder)
    list(GET fields 2 kind)
    list(APPEND REGISTER_LAYERS ${folder})
    if(kind STREQUAL "core")
        list(APPEND REGISTER_CORE_LAYERS ${folder})
    endif()
endforeach()

# Adds the layer folders of the current folder that hold a CMakeLists.txt,
# bottom up: the libraries at the top, their test programs in tests/.
function(add_layer_folders)
    foreach(dir ${REGISTER_LAYERS})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# One static library per layer folder. Sources are the folder's own *.cpp/*.h
# (not its subfolders); includes are rooted at the repository top, so code
# writes #include "foundation/mlib/MPath.h".
function(add_layer_library name)
    cmake_parse_arguments(ARG "" "" "LINKS;PRIVATE_LINKS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# One test program per library, from the *.cpp of the current tests folder.
# TZ and the offscreen Qt platform are test properties, so a bare ctest
# behaves as CI does.
function(add_layer_tests name)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
    # The core layers' tests carry the label "core": CI's sanitizer pass
    # builds and runs only those when time is short.
    set(labels "")
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    if(rel IN_LIST REGISTER_CORE_LAYERS)
        set(labels core)
    endif()
    # The environment comes through env(1) as the test's launcher: a
    # discovered test's ENVIRONMENT property cannot hold two variables.
    set_target_properties(${name} PROPERTIES
        CROSSCOMPILING_EMULATOR "/usr/bin/env;TZ=Europe/Belgrade;QT_QPA_PLATFORM=offscreen")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${labels}")
    if(labels)
        set_property(GLOBAL APPEND PROPERTY REGISTER_CORE_TESTS ${name})
    endif()
endfunction()
