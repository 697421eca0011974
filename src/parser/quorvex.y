/* Parser of the native language: sections VAR, DEFINE, CONST and FORMULA,
   types, and expressions on fourteen binding levels. Terms and declarations
   go straight into the ParserManager's formula. */
%define api.prefix {quorvex}
%define api.token.prefix {NTOK_}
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
class DataType;
}
}

%code provides {
[[noreturn]] void quorvexerror(const char* text);
int quorvexlex();
}

%{
#include <algorithm>
#include <cstdio>

#include "core/formula.h"
#include "core/logger.h"
#include "core/os.h"
#include "parser/parse_values.h"
#include "parser/parser_manager.h"
#include "parser/scanner_buffers.h"
#include "parser/sort_check.h"

#define YYINITDEPTH 200
/* The stacks grow as long as memory lasts: nesting is bounded by memory. */
#define YYMAXDEPTH (static_cast<YYPTRDIFF_T>(YYSIZE_MAXIMUM / 64))
#define YYMALLOC qorv::parser_stack_alloc
#define YYFREE qorv::parser_stack_free

using qorv::Term;
using Make2 = Term* (qorv::Formula::*)(Term*, Term*);
namespace sorts = qorv::sort_check;

[[noreturn]] void quorvexerror(const char* text);

namespace {

qorv::Formula& formula() { return *qorv::the_parser_manager().formula; }

qorv::ParseValues& values() { return qorv::parse_values(); }

// Takes the text of a pooled string and gives the string back.
std::string take(std::string* s) {
    std::string text = std::move(*s);
    values().strings.put(s);
    return text;
}

qorv::DataType* simple_type(qorv::SimpleDataType::type_t t, int width) {
    qorv::DataType* d = values().types.get();
    d->set_type(t, width);
    return d;
}

// An ill-sorted operand is a syntax error of the reader.
void check(const char* error) {
    if (error) quorvexerror(error);
}

Term* connective(Make2 make, Term* a, Term* b) {
    check(sorts::boolean(a, b));
    return (formula().*make)(a, b);
}

Term* equality(Make2 make, Term* a, Term* b) {
    check(sorts::equal(a, b));
    return (formula().*make)(a, b);
}

// A bit-vector operator on operands of one width.
Term* word_op(Make2 make, Term* a, Term* b) {
    check(sorts::words(a, b));
    return (formula().*make)(a, b);
}

// The operators whose meaning follows the left operand: the bit-vector
// form when it is a bit-vector, else the arithmetic form.
Term* overloaded(Make2 on_words, Make2 on_numbers, Term* a, Term* b) {
    if (a->is_word()) return word_op(on_words, a, b);
    check(sorts::numeric(a, b));
    return (formula().*on_numbers)(a, b);
}

Term* extension(Term* a, std::string* width, bool sign) {
    const unsigned long long n = qorv::read_decimal(take(width));
    check(sorts::extension(a, n));
    return sign ? formula().make_word_sext(a, unsigned(n)) : formula().make_word_zext(a, unsigned(n));
}

int word_width(std::string* digits) {
    const unsigned long long w = qorv::read_decimal(take(digits));
    check(sorts::word_width(w));
    return static_cast<int>(w);
}

// A FORMULA section: the first becomes the root, later ones are conjoined.
void add_formula(Term* t) {
    check(sorts::boolean(t));
    qorv::Formula& f = formula();
    f.set_root_term(f.get_root_term() ? f.make_and(f.get_root_term(), t) : t);
}

}  // namespace
%}

%union {
    qorv::Term* term;
    std::string* str;
    std::vector<std::string>* names;
    std::vector<qorv::Term*>* terms;
    qorv::DataType* type;
}

%token VAR DEFINE CONST FORMULA INTEGER WORD BOOLEAN REAL OBJECT
%token BVNOT BVAND BVOR BVXOR CONCAT SLE SLT SGT SGE UREM SDIV SREM LSR ASR LSL SMOD
%token WRITE READ ASSIGN LE GE NE IMPLIES IFF AND OR NOT XOR NAND TRUE FALSE ITE FRAC
%token <str> NAME BVLIT INTLIT DECLIT

%type <names> names
%type <type> type simple_type simple_types
%type <terms> arguments argument_list
%type <term> expr e2 e3 e4 e5 e6 e7 e8 e8b e9 e10 e11 e12 e13 atom

%initial-action { values().reclaim(); }

%%

input:
    section
  | input section
  ;

section:
    VAR declarations
  | DEFINE definitions
  | FORMULA expr                  { add_formula($2); }
  | CONST names                   { formula().declare_constants(*$2); values().names.put($2); }
  ;

declarations:
    %empty
  | declarations declaration
  ;

declaration:
    names ':' type {
        std::reverse($1->begin(), $1->end());
        formula().declare_variables(*$1, *$3);
        values().names.put($1);
        values().types.put($3);
    }
  ;

names:
    NAME                          { $$ = values().names.get(); $$->push_back(take($1)); }
  | names ',' NAME                { $$ = $1; $$->push_back(take($3)); }
  ;

definitions:
    %empty
  | definitions definition
  ;

definition:
    NAME ASSIGN expr              { formula().declare_define(take($1), $3); }
  | NAME ':' simple_type ASSIGN expr {
        qorv::the_logger() << qorv::loglevel(1) << "WARNING: `DEFINE d : type := term'"
                           << " is deprecated, type will be ignored "
                           << " (use `DEFINE d := term' instead)" << qorv::EndLog;
        values().types.put($3);
        formula().declare_define(take($1), $5);
    }
  ;

type:
    simple_type                   { $$ = $1; }
  | simple_types IMPLIES simple_type { $$ = $1; $$->add_type(*$3); values().types.put($3); }
  ;

simple_types:
    simple_type                   { $$ = $1; }
  | simple_types '*' simple_type  { $$ = $1; $$->add_type(*$3); values().types.put($3); }
  ;

simple_type:
    BOOLEAN                       { $$ = simple_type(qorv::SimpleDataType::TYPE_BOOLEAN, 0); }
  | INTEGER                       { $$ = simple_type(qorv::SimpleDataType::TYPE_INTEGER, 0); }
  | REAL                          { $$ = simple_type(qorv::SimpleDataType::TYPE_REAL, 0); }
  | OBJECT                        { $$ = simple_type(qorv::SimpleDataType::TYPE_OBJECT, 0); }
  | WORD '[' INTLIT ']'           { $$ = simple_type(qorv::SimpleDataType::TYPE_WORD, word_width($3)); }
  ;

expr:
    e2 IFF expr                   { $$ = connective(&qorv::Formula::make_iff, $1, $3); }
  | e2
  ;

e2:
    e3 IMPLIES e2                 { $$ = connective(&qorv::Formula::make_implies, $1, $3); }
  | e3
  ;

e3:
    e3 OR e4                      { $$ = connective(&qorv::Formula::make_or, $1, $3); }
  | e3 XOR e4                     { $$ = connective(&qorv::Formula::make_xor, $1, $3); }
  | e4
  ;

e4:
    e4 AND e5                     { $$ = connective(&qorv::Formula::make_and, $1, $3); }
  | e4 NAND e5                    { $$ = connective(&qorv::Formula::make_nand, $1, $3); }
  | e5
  ;

e5:
    NOT e5                        { check(sorts::boolean($2)); $$ = formula().make_not($2); }
  | e6
  ;

e6:
    e6 '=' e7                     { $$ = equality(&qorv::Formula::make_equal, $1, $3); }
  | e6 NE e7                      { $$ = equality(&qorv::Formula::make_not_equal, $1, $3); }
  | e7
  ;

e7:
    e7 LE e8  { $$ = overloaded(&qorv::Formula::make_word_ule, &qorv::Formula::make_leq, $1, $3); }
  | e7 '<' e8 { $$ = overloaded(&qorv::Formula::make_word_ult, &qorv::Formula::make_lt, $1, $3); }
  | e7 GE e8  { $$ = overloaded(&qorv::Formula::make_word_uge, &qorv::Formula::make_geq, $1, $3); }
  | e7 '>' e8 { $$ = overloaded(&qorv::Formula::make_word_ugt, &qorv::Formula::make_gt, $1, $3); }
  | e7 SLE e8                     { $$ = word_op(&qorv::Formula::make_word_sle, $1, $3); }
  | e7 SLT e8                     { $$ = word_op(&qorv::Formula::make_word_slt, $1, $3); }
  | e7 SGE e8                     { $$ = word_op(&qorv::Formula::make_word_sge, $1, $3); }
  | e7 SGT e8                     { $$ = word_op(&qorv::Formula::make_word_sgt, $1, $3); }
  | e8
  ;

/* "~~" takes the whole level-8 expression to its right. */
e8:
    BVNOT e8                      { check(sorts::word($2)); $$ = formula().make_word_not($2); }
  | e8b
  ;

e8b:
    e8b BVAND e9                  { $$ = word_op(&qorv::Formula::make_word_and, $1, $3); }
  | e8b BVOR e9                   { $$ = word_op(&qorv::Formula::make_word_or, $1, $3); }
  | e8b BVXOR e9                  { $$ = word_op(&qorv::Formula::make_word_xor, $1, $3); }
  | e8b LSR e9                    { $$ = word_op(&qorv::Formula::make_word_lsr, $1, $3); }
  | e8b ASR e9                    { $$ = word_op(&qorv::Formula::make_word_asr, $1, $3); }
  | e8b LSL e9                    { $$ = word_op(&qorv::Formula::make_word_lsl, $1, $3); }
  | e9
  ;

e9:
    e9 '+' e10 { $$ = overloaded(&qorv::Formula::make_word_add, &qorv::Formula::make_plus, $1, $3); }
  | e9 '-' e10 { $$ = overloaded(&qorv::Formula::make_word_sub, &qorv::Formula::make_minus, $1, $3); }
  | e10
  ;

e10:
    e10 '*' e11 { $$ = overloaded(&qorv::Formula::make_word_mul, &qorv::Formula::make_times, $1, $3); }
  | e10 '/' e11 { $$ = overloaded(&qorv::Formula::make_word_udiv, &qorv::Formula::make_divide, $1, $3); }
  | e10 SDIV e11                  { $$ = word_op(&qorv::Formula::make_word_sdiv, $1, $3); }
  | e10 SREM e11                  { $$ = word_op(&qorv::Formula::make_word_srem, $1, $3); }
  | e10 UREM e11                  { $$ = word_op(&qorv::Formula::make_word_urem, $1, $3); }
  | e10 SMOD e11                  { $$ = word_op(&qorv::Formula::make_word_smod, $1, $3); }
  | e11
  ;

e11:
    WORD '[' INTLIT ']' '(' e8 ')'     { $$ = extension($6, $3, false); }
  | '~' WORD '[' INTLIT ']' '(' e8 ')' { $$ = extension($7, $4, true); }
  | e12
  ;

e12:
    '-' e11 {
        if (!$2->is_word()) check(sorts::numeric($2));
        $$ = $2->is_word() ? formula().make_word_neg($2) : formula().make_negate($2);
    }
  | e13
  ;

e13:
    atom '^' INTLIT {
        check(sorts::numeric($1));
        $$ = formula().make_exp($1, formula().make_number(take($3)));
    }
  | e13 CONCAT atom               { check(sorts::concat($1, $3)); $$ = formula().make_word_concat($1, $3); }
  | atom
  ;

atom:
    NAME                          { $$ = formula().make_variable(take($1)); }
  | INTLIT                        { $$ = formula().make_number(take($1)); }
  | DECLIT                        { $$ = formula().make_number(take($1)); }
  | FRAC '(' INTLIT ',' INTLIT ')' {
        std::string text = take($3);
        text += '/';
        text += take($5);
        $$ = formula().make_number(text);
    }
  | BVLIT {
        const std::string text = take($1);
        check(sorts::word_constant(text));
        $$ = formula().make_word_constant(text);
    }
  | TRUE                          { $$ = formula().make_true(); }
  | FALSE                         { $$ = formula().make_false(); }
  | NAME '(' arguments ')'        { $$ = formula().make_UIF(take($1), *$3); values().terms.put($3); }
  | '(' expr ')'                  { $$ = $2; }
  | atom '[' INTLIT ':' INTLIT ']' {
        const unsigned long long hi = qorv::read_decimal(take($3));
        const unsigned long long lo = qorv::read_decimal(take($5));
        check(sorts::select($1, hi, lo));
        $$ = formula().make_word_select($1, unsigned(hi), unsigned(lo));
    }
  | ITE '(' expr ',' expr ',' expr ')' { check(sorts::ite($3, $5, $7)); $$ = formula().make_ite($3, $5, $7); }
  ;

arguments:
    %empty                        { $$ = values().terms.get(); }
  | argument_list
  ;

argument_list:
    expr                          { $$ = values().terms.get(); $$->push_back($1); }
  | argument_list ',' expr        { $$ = $1; $$->push_back($3); }
  ;

%%

void quorvexerror(const char* text) {
    std::printf("%d: %s\n", quorvexlineno, text);
    qorv::os::exit_process(1);
}
