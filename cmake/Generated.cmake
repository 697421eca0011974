# Scanners and grammars of the readers, generated with flex and bison into
# ${PROJECT_BINARY_DIR}/generated/parser and compiled into the library.
find_package(FLEX 2.6 REQUIRED)
find_package(BISON 3.5 REQUIRED)

set(QORV_PARSER_SRC ${PROJECT_SOURCE_DIR}/src/parser)
set(QORV_PARSER_GEN ${PROJECT_BINARY_DIR}/generated/parser)
file(MAKE_DIRECTORY ${QORV_PARSER_GEN})

# qorv_reader(<name> <grammar> <scanner>): <name>_parser.{cc,h} and
# <name>_scanner.cc from the grammar and scanner sources in src/parser.
function(qorv_reader name grammar scanner)
  bison_target(${name}_parser ${QORV_PARSER_SRC}/${grammar}
    ${QORV_PARSER_GEN}/${name}_parser.cc
    DEFINES_FILE ${QORV_PARSER_GEN}/${name}_parser.h
    COMPILE_FLAGS "-Wall -Werror")
  flex_target(${name}_scanner ${QORV_PARSER_SRC}/${scanner}
    ${QORV_PARSER_GEN}/${name}_scanner.cc)
  add_flex_bison_dependency(${name}_scanner ${name}_parser)
  set(srcs ${BISON_${name}_parser_OUTPUT_SOURCE} ${FLEX_${name}_scanner_OUTPUTS})
  # flex always emits its default fatal-error function, which the scanners
  # replace by their own.
  set_source_files_properties(${FLEX_${name}_scanner_OUTPUTS} PROPERTIES COMPILE_OPTIONS
    "-Wno-unused-function")
  set(QORV_GENERATED_SOURCES ${QORV_GENERATED_SOURCES} ${srcs} PARENT_SCOPE)
endfunction()

qorv_reader(native quorvex.y quorvex.l)
qorv_reader(smt smtparser.y smt.l)
qorv_reader(foci foci.y foci.l)
