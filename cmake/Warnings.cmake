# Warnings for the project's own sources. JUCE compiles its module sources into every target that uses its
# modules and they are not held to these, so the flags go on each target's own listed sources, never on the
# target: call kavo_warnings (target) after the target has all its sources.
set(KAVO_WARNING_FLAGS -Wall -Wextra)

function(kavo_warnings target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(directory ${target} SOURCE_DIR)
    set(own "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "^\\$<")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${directory}" NORMALIZE OUTPUT_VARIABLE path)
            list(APPEND own "${path}")
        endif()
    endforeach()
    set_source_files_properties(${own} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${KAVO_WARNING_FLAGS}")
endfunction()
