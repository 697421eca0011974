# The Java binding: the JNI headers for the native methods in src/jni (part
# of libquorvexj.so) and the class NativeApi, compiled into quorvex.jar.
find_package(Java REQUIRED COMPONENTS Development Runtime)
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  # The JDK of the javac found above (bin/javac under its home).
  get_filename_component(_qorv_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
  get_filename_component(JAVA_HOME "${_qorv_javac}" DIRECTORY)
  get_filename_component(JAVA_HOME "${JAVA_HOME}" DIRECTORY)
endif()
find_package(JNI REQUIRED COMPONENTS JVM)
include(UseJava)

target_include_directories(quorvex_objs SYSTEM PUBLIC ${JNI_INCLUDE_DIRS})

# The native methods of the interpolation functions are built once the C
# header declares them. The check runs again whenever the header changes.
include(CheckSymbolExists)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/quorvex)
set(CMAKE_REQUIRED_INCLUDES ${PROJECT_SOURCE_DIR}/include)
set(CMAKE_REQUIRED_QUIET ON)
set(QORV_HAVE_INTERPOLATION_API ON)
foreach(fn qorv_init_interpolation qorv_create_itp_group qorv_set_itp_group qorv_get_interpolant
           qorv_get_unsat_core qorv_get_theory_lemmas)
  unset(QORV_HAVE_${fn} CACHE)
  check_symbol_exists(${fn} "quorvex" QORV_HAVE_${fn})
  if(NOT QORV_HAVE_${fn})
    set(QORV_HAVE_INTERPOLATION_API OFF)
  endif()
endforeach()
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_QUIET)
if(QORV_HAVE_INTERPOLATION_API)
  target_compile_definitions(quorvex_objs PRIVATE QORV_HAVE_INTERPOLATION_API=1)
endif()

add_jar(quorvex_java
  SOURCES ${PROJECT_SOURCE_DIR}/java/org/tarn_grp/lumenprobe/util/predicates/quorvex/NativeApi.java
  OUTPUT_NAME quorvex
  OUTPUT_DIR ${PROJECT_BINARY_DIR}/java)
