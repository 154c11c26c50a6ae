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

# Debian's JUCE builds against the system FLAC and Ogg Vorbis codecs.
if(KAVO_SYSTEM_JUCE)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KAVO_CODECS REQUIRED IMPORTED_TARGET flac ogg vorbis vorbisenc vorbisfile)
endif()
