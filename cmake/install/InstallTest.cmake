# Installs the build into a scratch prefix, builds the C example against the
# installed package with CMake (find_package) and with pkg-config, and runs
# both programs. Run by ctest as a script (cmake -P) with BUILD_DIR, SCRATCH,
# CONSUMER_DIR, EXAMPLE, C_COMPILER, C_FLAGS and GENERATOR (and TOOLCHAIN and EMULATOR for a cross build) defined.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(check_example_output program)
  run(${EMULATOR} ${program})
  if(NOT run_output MATCHES "sat")
    message(FATAL_ERROR "${program} printed no answer:\n${run_output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

file(GLOB_RECURSE libs LIST_DIRECTORIES false ${prefix}/*/libquorvexj.so*)
file(GLOB_RECURSE pcs ${prefix}/*/quorvex.pc)
if(NOT EXISTS ${prefix}/include/quorvex OR NOT libs OR NOT pcs)
  message(FATAL_ERROR "incomplete installation in ${prefix}")
endif()
# The shared object carries its major version as soname.
list(GET pcs 0 pc)
get_filename_component(pcdir ${pc} DIRECTORY)
get_filename_component(libdir ${pcdir} DIRECTORY)
run(objdump -p ${libdir}/libquorvexj.so)
if(NOT run_output MATCHES "SONAME +libquorvexj\\.so\\.[0-9]+\n")
  message(FATAL_ERROR "libquorvexj.so has no versioned soname")
endif()

# 1. CMake: find_package(quorvex) and the imported target.
set(toolchain "")
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${SCRATCH}/cmake-build -G ${GENERATOR} ${toolchain}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" -DEXAMPLE=${EXAMPLE})
run(${CMAKE_COMMAND} --build ${SCRATCH}/cmake-build)
check_example_output(${SCRATCH}/cmake-build/quickstart)

# 2. pkg-config, with the installed library found at run time by an rpath.
set(ENV{PKG_CONFIG_PATH} ${pcdir})
run(pkg-config --cflags --libs quorvex)
string(STRIP "${run_output}" pkg_flags)
separate_arguments(pkg_flags UNIX_COMMAND "${pkg_flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
run(${C_COMPILER} ${c_flags} ${EXAMPLE} ${pkg_flags} -Wl,-rpath,${libdir}
    -o ${SCRATCH}/quickstart-pc)
check_example_output(${SCRATCH}/quickstart-pc)
message(STATUS "installed package builds and runs with CMake and pkg-config")
