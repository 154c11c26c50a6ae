# Cross-compiling for 64-bit Arm Linux with Debian's toolchain (g++-aarch64-linux-gnu);
# programs built for the target run under qemu-user where it is installed (qemu-user).
# Libraries and packages are looked for in the target's folders and in CMAKE_PREFIX_PATH
# (where a GoogleTest built for the target is installed).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
find_program(KAVO_QEMU_AARCH64 qemu-aarch64)
if(KAVO_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${KAVO_QEMU_AARCH64};-L;/usr/aarch64-linux-gnu")
endif()
