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

add_jar(quorvex_java
  SOURCES ${PROJECT_SOURCE_DIR}/java/org/tarn_grp/lumenprobe/util/predicates/quorvex/NativeApi.java
  OUTPUT_NAME quorvex
  OUTPUT_DIR ${PROJECT_BINARY_DIR}/java)
