/* Parser of the native language: sections VAR, DEFINE, CONST and FORMULA,
   types, and expressions on fourteen binding levels. Terms and declarations
   go straight into the ParserManager's formula. */
%define api.prefix {quorvex}
%define api.token.prefix {NTOK_}
%expect 0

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

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYMALLOC qorv::parser_stack_alloc
#define YYFREE qorv::parser_stack_free

using qorv::Term;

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

int word_width(std::string* digits) {
    const unsigned long long w = qorv::read_decimal(take(digits));
    return w > 0x7fffffffULL ? 0x7fffffff : static_cast<int>(w);
}

// A FORMULA section: the first becomes the root, later ones are conjoined.
void add_formula(Term* t) {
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
    e2 IFF expr                   { $$ = formula().make_iff($1, $3); }
  | e2
  ;

e2:
    e3 IMPLIES e2                 { $$ = formula().make_implies($1, $3); }
  | e3
  ;

e3:
    e3 OR e4                      { $$ = formula().make_or($1, $3); }
  | e3 XOR e4                     { $$ = formula().make_xor($1, $3); }
  | e4
  ;

e4:
    e4 AND e5                     { $$ = formula().make_and($1, $3); }
  | e4 NAND e5                    { $$ = formula().make_nand($1, $3); }
  | e5
  ;

e5:
    NOT e5                        { $$ = formula().make_not($2); }
  | e6
  ;

e6:
    e6 '=' e7                     { $$ = formula().make_equal($1, $3); }
  | e6 NE e7                      { $$ = formula().make_not_equal($1, $3); }
  | e7
  ;

e7:
    e7 LE e8  { $$ = $1->is_word() ? formula().make_word_ule($1, $3) : formula().make_leq($1, $3); }
  | e7 '<' e8 { $$ = $1->is_word() ? formula().make_word_ult($1, $3) : formula().make_lt($1, $3); }
  | e7 GE e8  { $$ = $1->is_word() ? formula().make_word_uge($1, $3) : formula().make_geq($1, $3); }
  | e7 '>' e8 { $$ = $1->is_word() ? formula().make_word_ugt($1, $3) : formula().make_gt($1, $3); }
  | e7 SLE e8                     { $$ = formula().make_word_sle($1, $3); }
  | e7 SLT e8                     { $$ = formula().make_word_slt($1, $3); }
  | e7 SGE e8                     { $$ = formula().make_word_sge($1, $3); }
  | e7 SGT e8                     { $$ = formula().make_word_sgt($1, $3); }
  | e8
  ;

/* "~~" takes the whole level-8 expression to its right. */
e8:
    BVNOT e8                      { $$ = formula().make_word_not($2); }
  | e8b
  ;

e8b:
    e8b BVAND e9                  { $$ = formula().make_word_and($1, $3); }
  | e8b BVOR e9                   { $$ = formula().make_word_or($1, $3); }
  | e8b BVXOR e9                  { $$ = formula().make_word_xor($1, $3); }
  | e8b LSR e9                    { $$ = formula().make_word_lsr($1, $3); }
  | e8b ASR e9                    { $$ = formula().make_word_asr($1, $3); }
  | e8b LSL e9                    { $$ = formula().make_word_lsl($1, $3); }
  | e9
  ;

e9:
    e9 '+' e10 { $$ = $1->is_word() ? formula().make_word_add($1, $3) : formula().make_plus($1, $3); }
  | e9 '-' e10 { $$ = $1->is_word() ? formula().make_word_sub($1, $3) : formula().make_minus($1, $3); }
  | e10
  ;

e10:
    e10 '*' e11 { $$ = $1->is_word() ? formula().make_word_mul($1, $3) : formula().make_times($1, $3); }
  | e10 '/' e11 { $$ = $1->is_word() ? formula().make_word_udiv($1, $3) : formula().make_divide($1, $3); }
  | e10 SDIV e11                  { $$ = formula().make_word_sdiv($1, $3); }
  | e10 SREM e11                  { $$ = formula().make_word_srem($1, $3); }
  | e10 UREM e11                  { $$ = formula().make_word_urem($1, $3); }
  | e10 SMOD e11                  { $$ = formula().make_word_smod($1, $3); }
  | e11
  ;

e11:
    WORD '[' INTLIT ']' '(' e8 ')'     { $$ = formula().make_word_zext($6, qorv::read_unsigned(take($3))); }
  | '~' WORD '[' INTLIT ']' '(' e8 ')' { $$ = formula().make_word_sext($7, qorv::read_unsigned(take($4))); }
  | e12
  ;

e12:
    '-' e11 { $$ = $2->is_word() ? formula().make_word_neg($2) : formula().make_negate($2); }
  | e13
  ;

e13:
    atom '^' INTLIT               { $$ = formula().make_exp($1, formula().make_number(take($3))); }
  | e13 CONCAT atom               { $$ = formula().make_word_concat($1, $3); }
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
  | BVLIT                         { $$ = formula().make_word_constant(take($1)); }
  | TRUE                          { $$ = formula().make_true(); }
  | FALSE                         { $$ = formula().make_false(); }
  | NAME '(' arguments ')'        { $$ = formula().make_UIF(take($1), *$3); values().terms.put($3); }
  | '(' expr ')'                  { $$ = $2; }
  | atom '[' INTLIT ':' INTLIT ']' {
        const unsigned hi = qorv::read_unsigned(take($3));
        $$ = formula().make_word_select($1, hi, qorv::read_unsigned(take($5)));
    }
  | ITE '(' expr ',' expr ',' expr ')' { $$ = formula().make_ite($3, $5, $7); }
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
