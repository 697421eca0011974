/* Parser of FOCI formulas: ";"-separated prefix formulas over real terms
   and uninterpreted functions, with labels (#n) and references (@n) to
   formulas and terms. Every symbol is declared on first use; each top-level
   formula is named by a fresh definition and conjoined into the root. */
%define api.prefix {foci}
%define api.token.prefix {FTOK_}
%expect 0
/* Reductions never run on a token that cannot follow: a syntax error is
   reported before the actions (and their sort checks) of the rules it cuts
   short. */
%define parse.lac full

%code requires {
#include <string>
#include <vector>

namespace qorv {
class Term;
}
}

%code provides {
[[noreturn]] void focierror(const char* text);
int focilex();
}

%{
#include <cstdio>

#include "core/formula.h"
#include "core/os.h"
#include "parser/foci_definitions.h"
#include "parser/parse_values.h"
#include "parser/parser_manager.h"
#include "parser/scanner_buffers.h"
#include "parser/sort_check.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYMALLOC qorv::parser_stack_alloc
#define YYFREE qorv::parser_stack_free

using qorv::Term;
namespace sorts = qorv::sort_check;

[[noreturn]] void focierror(const char* text);

namespace {

// An ill-sorted operand is a syntax error of the reader: labels let a
// formula stand where a term must and the other way round.
void check(const char* error) {
    if (error) focierror(error);
}

Term* formula_term(Term* t) {
    check(sorts::boolean(t));
    return t;
}

Term* real_term(Term* t) {
    check(sorts::numeric(t));
    return t;
}

qorv::Formula& formula() { return *qorv::the_parser_manager().formula; }
qorv::ParseValues& values() { return qorv::parse_values(); }

std::string take(std::string* s) {
    std::string text = std::move(*s);
    values().strings.put(s);
    return text;
}

// A symbol of type `type` (declared on first use) as a term.
Term* symbol(std::string* name, qorv::SimpleDataType::type_t type) {
    const std::string text = take(name);
    qorv::DataType d(type, 0);
    formula().declare_variable(text, d);
    return formula().make_variable(text);
}

// Names the next top-level formula by a fresh Boolean definition.
void name_top_formula(Term* t) {
    qorv::DataType boolean(qorv::SimpleDataType::TYPE_BOOLEAN, 0);
    formula().declare_define(qorv::make_foci_top_name(), boolean, t);
}

}  // namespace
%}

%union {
    qorv::Term* term;
    std::string* str;
    std::vector<qorv::Term*>* terms;
}

%token LE TRUE FALSE
%token <str> SYMBOL NUMBER DEFINITION REFERENCE

%type <term> formula core_formula term core_term
%type <terms> formula_list term_list

%initial-action { values().reclaim(); qorv::foci_definitions_clear(); }

%%

input:
    top_formulas                  { qorv::foci_definitions_clear(); }
  ;

top_formulas:
    formula                       { name_top_formula($1); formula().set_root_term($1); }
  | top_formulas ';' formula {
        name_top_formula($3);
        formula().set_root_term(formula().make_and(formula().get_root_term(), $3));
    }
  ;

formula:
    DEFINITION core_formula       { $$ = qorv::foci_define(take($1), $2); }
  | REFERENCE                     { $$ = formula_term(qorv::foci_lookup(take($1))); }
  | core_formula                  { $$ = $1; }
  ;

core_formula:
    SYMBOL                        { $$ = symbol($1, qorv::SimpleDataType::TYPE_BOOLEAN); }
  | TRUE                          { $$ = formula().make_true(); }
  | FALSE                         { $$ = formula().make_false(); }
  | '=' term term                 { $$ = formula().make_equal($2, $3); }
  | LE term term                  { $$ = formula().make_leq($2, $3); }
  | '&' '[' formula_list ']'      { $$ = formula().make_and(*$3); values().terms.put($3); }
  | '|' '[' formula_list ']'      { $$ = formula().make_or(*$3); values().terms.put($3); }
  | '~' formula                   { $$ = formula().make_not($2); }
  ;

formula_list:
    formula                       { $$ = values().terms.get(); $$->push_back($1); }
  | formula_list formula          { $$ = $1; $$->push_back($2); }
  ;

term:
    DEFINITION core_term          { $$ = qorv::foci_define(take($1), $2); }
  | REFERENCE                     { $$ = real_term(qorv::foci_lookup(take($1))); }
  | core_term                     { $$ = $1; }
  ;

core_term:
    SYMBOL '[' term_list ']' {
        const std::string name = take($1);
        qorv::DataType type;
        for (size_t i = 0; i <= $3->size(); ++i) type.add_type(qorv::SimpleDataType::TYPE_REAL, 0);
        formula().declare_variable(name, type);
        $$ = formula().make_UIF(name, *$3);
        values().terms.put($3);
    }
  | SYMBOL                        { $$ = symbol($1, qorv::SimpleDataType::TYPE_REAL); }
  | NUMBER                        { $$ = formula().make_number(take($1)); }
  | '+' '[' term_list ']' {
        Term* sum = $3->front();
        for (size_t i = 1; i < $3->size(); ++i) sum = formula().make_plus(sum, (*$3)[i]);
        values().terms.put($3);
        $$ = sum;
    }
  | '*' NUMBER term               { $$ = formula().make_times(formula().make_number(take($2)), $3); }
  ;

term_list:
    term                          { $$ = values().terms.get(); $$->push_back($1); }
  | term_list term                { $$ = $1; $$->push_back($2); }
  ;

%%

void focierror(const char* text) {
    std::printf("FOCI ERROR: %d: %s\n", focilineno, text);
    qorv::os::exit_process(1);
}
