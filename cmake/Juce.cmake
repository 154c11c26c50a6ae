# JUCE either from a source tree given in KAVO_JUCE_DIR (for example JUCE 8) or
# from the system package (Debian's juce-modules-source, JUCE 7.0.5).
set(KAVO_JUCE_DIR "" CACHE PATH "Path to a JUCE source tree to use instead of the installed JUCE package")

if(KAVO_JUCE_DIR)
    add_subdirectory("${KAVO_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    set(KAVO_SYSTEM_JUCE OFF)
else()
    find_package(JUCE CONFIG REQUIRED)
    set(KAVO_SYSTEM_JUCE ON)
endif()

# What every target built on JUCE's modules shares: the framework's settings, its recommended flags and,
# with Debian's JUCE, the system FLAC and Ogg Vorbis codecs it is built against. GCC's dangling-pointer
# warning fires inside JUCE's own headers. A Debug framework would print its version on start-up, a line
# that does not belong in the renderer's output.
add_library(kavo_juce_config INTERFACE)
target_compile_definitions(kavo_juce_config INTERFACE
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1)
target_compile_options(kavo_juce_config INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
target_link_libraries(kavo_juce_config INTERFACE juce::juce_recommended_config_flags)
if(KAVO_SYSTEM_JUCE)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KAVO_CODECS REQUIRED IMPORTED_TARGET flac ogg vorbis vorbisenc vorbisfile)
    target_link_libraries(kavo_juce_config INTERFACE PkgConfig::KAVO_CODECS)
endif()
