# Warnings for the project's own sources (JUCE's sources are not held to them).
add_library(kavo_warnings INTERFACE)
target_compile_options(kavo_warnings INTERFACE -Wall -Wextra)
