# Writes OUTPUT, a C++ source that names the commit of the tree in
# SOURCE_DIR (empty where the tree is no git checkout of its own, or git is
# missing): the random oracle tests derive their seeds from it. Run at every
# build; the file is rewritten only when the commit changed.
set(commit "")
find_program(QORV_GIT git)
if(QORV_GIT)
  # The tree's own repository only, not one that holds it.
  execute_process(COMMAND ${QORV_GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel HEAD
                  OUTPUT_VARIABLE out RESULT_VARIABLE status ERROR_QUIET TIMEOUT 30
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    string(REPLACE "\n" ";" lines "${out}")
    list(LENGTH lines n)
    if(n EQUAL 2)
      list(GET lines 0 top)
      list(GET lines 1 head)
      get_filename_component(top "${top}" REALPATH)
      get_filename_component(src "${SOURCE_DIR}" REALPATH)
      if(top STREQUAL src AND head MATCHES "^[0-9a-f]+$")
        set(commit "${head}")
      endif()
    endif()
  endif()
endif()
set(text "// Generated at build time (cmake/TreeCommit.cmake): the commit of the tree.\n")
string(APPEND text "namespace qorv::test {\nextern const char* const kTreeCommit;\n")
string(APPEND text "const char* const kTreeCommit = \"${commit}\";\n}  // namespace qorv::test\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
