# Runs smt_solve on the small files of CASES (tests/data/smt_solve) and checks
# each answer, exit status and, where given, a text of standard error:
# theories chosen for files without a logic, the combination of a logic that
# mixes EUF with another theory, and the placing of --tsolver.
#   cmake -DSOLVER=path/to/smt_solve -DCASES=dir -P smt_solve_cases.cmake
set(failures 0)

# check(file answer status stderr-text args...)
function(check file answer status errtext)
  execute_process(COMMAND ${SOLVER} ${CASES}/${file} ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
  string(REGEX REPLACE "\n.*" "" first "${out}")
  set(ok TRUE)
  if(NOT first STREQUAL answer OR NOT rc STREQUAL status)
    set(ok FALSE)
  endif()
  if(NOT errtext STREQUAL "")
    string(FIND "${err}" "${errtext}" at)
    if(at EQUAL -1)
      set(ok FALSE)
    endif()
  endif()
  if(NOT ok)
    message(SEND_ERROR "smt_solve ${file} ${ARGN}: got '${first}' status ${rc}, want '${answer}' status "
                       "${status} and '${errtext}' on stderr\nstderr: ${err}")
  endif()
endfunction()

# Files without a logic get the theories their terms need.
check(words.q unsat 20 "")
check(reals.q unsat 20 "")
# EUF with integers: the preset's delayed combination, unless --comb says.
check(shared_integers.q unsat 20 "")
check(shared_uflia.smt unsat 20 "")
check(shared_uflia.smt unsat 20 "" --comb=ack)
check(shared_uflia.smt unknown 0 "" --comb=none)
# A term if-then-else under every combination (x1 = -3 satisfies it).
check(ite_uflia.smt sat 10 "")
check(ite_uflia.smt sat 10 "" --comb=ack)
check(ite_uflia.smt sat 10 "" --comb=dtc)
check(ite_uflia.smt sat 10 "" --comb=none)
# EUF with bit-vectors: Ackermann expansion, or delayed combination over
# the purified words.
check(shared_ufbv.smt unsat 20 "")
check(shared_ufbv.smt unsat 20 "" --comb=dtc)
# --tsolver puts a solver in place of the one of its kind.
check(words.smt unsat 20 "Theory solver #0 (bvb)" --tsolver=bvb --stats)
check(shared_uflia.smt unsat 20 "Theory solver #1 (lazold)" --tsolver=lazold --stats)
check(words.smt "" 1 "no place for theory solver laz" --tsolver=laz)
check(words.smt "" 1 "unknown theory solver" --tsolver=nothing)
