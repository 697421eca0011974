# Cross build for 32-bit x86 Linux on an x86_64 Debian host (gcc-multilib
# with the i386 libraries of GMP and GoogleTest): cmake -DCMAKE_TOOLCHAIN_FILE=
# cmake/i386.toolchain.cmake.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# 64-bit file offsets: directory reads under the emulator return 64-bit inodes.
set(CMAKE_C_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
# Libraries come from the i386 multiarch directories only.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# Kernels without 32-bit emulation cannot run the programs: there tests and
# the install test run them under qemu's user-mode emulator (Debian
# qemu-user). A small program compiled and run once tells.
if(NOT DEFINED QORV_I386_NATIVE)
  set(_probe "${CMAKE_BINARY_DIR}/CMakeFiles/i386_probe")
  file(WRITE "${_probe}.c" "int main(void) { return sizeof(void*) == 4 ? 0 : 1; }\n")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -m32 "${_probe}.c" -o "${_probe}"
                  RESULT_VARIABLE _compiled OUTPUT_QUIET ERROR_QUIET)
  set(_ran 1)
  if(_compiled EQUAL 0)
    execute_process(COMMAND "${_probe}" RESULT_VARIABLE _ran OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
  endif()
  if(_ran EQUAL 0)
    set(QORV_I386_NATIVE ON CACHE INTERNAL "the kernel runs 32-bit x86 programs")
  else()
    set(QORV_I386_NATIVE OFF CACHE INTERNAL "the kernel runs 32-bit x86 programs")
  endif()
endif()
find_program(QORV_I386_EMULATOR qemu-i386)
if(QORV_I386_EMULATOR AND NOT QORV_I386_NATIVE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QORV_I386_EMULATOR})
endif()
