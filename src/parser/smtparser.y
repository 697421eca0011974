/* Parser of SMT-LIB 1 benchmarks, theories and logics. Declarations and the
   conjunction of the assumptions and formulas go into the ParserManager's
   formula; let and flet bindings are definitions in a scope (name prefix)
   of their own per assumption or formula. */
%define api.prefix {smt}
%define api.token.prefix {STOK_}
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
[[noreturn]] void smterror(const char* text);
int smtlex();
}

%{
#include <cstdio>

#include "core/formula.h"
#include "core/os.h"
#include "parser/parse_values.h"
#include "parser/parser_manager.h"
#include "parser/readers.h"
#include "parser/scanner_buffers.h"
#include "parser/sort_check.h"

#define YYINITDEPTH 200
/* The stacks grow as long as memory lasts. */
#define YYMAXDEPTH (static_cast<YYPTRDIFF_T>(YYSIZE_MAXIMUM / 64))
#define YYMALLOC qorv::parser_stack_alloc
#define YYFREE qorv::parser_stack_free

namespace qorv {
int benchmark_status = -1;
}

using qorv::Term;
using Make2 = Term* (qorv::Formula::*)(Term*, Term*);
namespace sorts = qorv::sort_check;

[[noreturn]] void smterror(const char* text);

namespace {

// An ill-sorted operand is a syntax error of the reader.
void check(const char* error) {
    if (error) smterror(error);
}

// Counter of the name prefixes #a<n>#: process-wide, never reset.
int prefix_counter = 0;
// The formula's prefix before the parse, put back at its end.
std::string prefix_before_parse;

qorv::Formula& formula() { return *qorv::the_parser_manager().formula; }
qorv::ParseValues& values() { return qorv::parse_values(); }

std::string take(std::string* s) {
    std::string text = std::move(*s);
    values().strings.put(s);
    return text;
}

// Opens a new scope for let and flet names.
void new_prefix() {
    formula().set_name_prefix("#a" + std::to_string(prefix_counter++) + "#");
}

void begin_parse() {
    values().reclaim();
    prefix_before_parse = formula().get_name_prefix();
    new_prefix();
}

void end_parse() { formula().set_name_prefix(prefix_before_parse); }

// An assumption or formula joins the root.
void add_formula(Term* t) {
    qorv::Formula& f = formula();
    f.set_root_term(f.get_root_term() ? f.make_and(f.get_root_term(), t) : t);
    new_prefix();
}

qorv::DataType* sort(qorv::SimpleDataType::type_t t, int width) {
    qorv::DataType* d = values().types.get();
    d->set_type(t, width);
    return d;
}

int width_of(std::string* digits) {
    const unsigned long long w = qorv::read_decimal(take(digits));
    check(sorts::word_width(w));
    return static_cast<int>(w);
}

void declare(std::string* name, qorv::DataType* type) {
    formula().declare_variable(take(name), *type);
    values().types.put(type);
}

// Word constant from digits in base 2 or 16 (width: bits per digit times digits).
Term* word_constant(std::string* text, size_t skip, int base, unsigned bits_per_digit) {
    const std::string digits = take(text).substr(skip);
    const unsigned long long width = static_cast<unsigned long long>(digits.size()) * bits_per_digit;
    check(sorts::word_width(width));
    const mpz_class value(digits, base);
    return formula().make_word_constant(mpq_class(value), static_cast<unsigned>(width));
}

// The reader form 0d<width>_<digits> of "bv" digits and a width.
Term* decimal_word_constant(const std::string& bv_token, const std::string& width) {
    const std::string text = "0d" + width + "_" + bv_token.substr(2);
    check(sorts::word_constant(text));
    return formula().make_word_constant(text);
}

// A formula: a Boolean term.
Term* formula_term(Term* t) {
    check(sorts::boolean(t));
    return t;
}

Term* numeric_op(Make2 make, Term* a, Term* b) {
    check(sorts::numeric(a, b));
    return (formula().*make)(a, b);
}

Term* word_op(Make2 make, Term* a, Term* b) {
    check(sorts::words(a, b));
    return (formula().*make)(a, b);
}

// "+" and "*": the last operand is the accumulator, combined with the
// operands before it from right to left, t1 op (t2 op (... op tn)).
template <class Op>
Term* fold_right(std::vector<Term*>* v, Op op) {
    for (Term* t : *v) check(sorts::numeric(t));
    Term* acc = v->back();
    for (size_t i = v->size() - 1; i-- > 0;) acc = op((*v)[i], acc);
    values().terms.put(v);
    return acc;
}

Term* minus(std::vector<Term*>* v) {
    for (Term* t : *v) check(sorts::numeric(t));
    qorv::Formula& f = formula();
    Term* acc = v->front();
    if (v->size() == 1)
        acc = f.make_negate(acc);
    else
        for (size_t i = 1; i < v->size(); ++i) acc = f.make_minus(acc, (*v)[i]);
    values().terms.put(v);
    return acc;
}

Term* distinct(std::vector<Term*>* v) {
    for (Term* t : *v) check(sorts::equal(v->front(), t));
    Term* t = v->size() < 2 ? formula().make_true() : formula().make_distinct(*v);
    values().terms.put(v);
    return t;
}

Term* extension(Term* t, std::string* added, bool sign) {
    check(sorts::word(t));
    const unsigned long long bits = qorv::read_decimal(take(added));
    const unsigned long long w = bits > 0xffffffffULL ? bits : t->get_width() + bits;
    check(sorts::extension(t, w));
    const unsigned n = static_cast<unsigned>(w);
    return sign ? formula().make_word_sext(t, n) : formula().make_word_zext(t, n);
}

Term* application(std::string* name, std::vector<Term*>* args) {
    check(sorts::arguments(*args));
    Term* t = formula().make_UIF(take(name), *args);
    values().terms.put(args);
    return t;
}

}  // namespace
%}

%union {
    qorv::Term* term;
    std::string* str;
    const std::string* text;
    std::vector<qorv::Term*>* terms;
    qorv::DataType* type;
}

%token GE LE CONCAT EXTRACT BVADD BVSUB BVULE BVULT BVSLE BVUGT BVUGE BVSLT BVSGT BVSGE
%token BVNOT BVMUL BVUDIV BVUREM BVSDIV BVSREM SHIFT_RIGHT0 SHIFT_LEFT0 BVAND BVOR BVXOR
%token BVLSHR BVASHR BVSHL ZERO_EXTEND SIGN_EXTEND BVNEG STORE SELECT
%token AND BENCHMARK DISTINCT EXISTS FALSE FLET FORALL IF_THEN_ELSE IFF IMPLIES ITE LET
%token LOGIC NOT OR SAT THEORY TRUE UNKNOWN UNSAT XOR
%token INT REAL BITVEC U ARRAY
%token A_ASSUMPTION A_AXIOMS A_DEFINITION A_EXTENSIONS A_FORMULA A_FUNS A_EXTRAFUNS
%token A_EXTRAPREDS A_EXTRASORTS A_LANGUAGE A_LOGIC A_NOTES A_PREDS A_SORTS A_STATUS
%token A_THEORY ATTRIBUTE BIT0 BIT1
%token <str> BV_NUMERAL BV_BINARY BV_HEX SYMBOL TERM_VARIABLE FORMULA_VARIABLE NUMERAL
%token <text> STRING USER_VALUE

%type <str> logic_name
%type <type> sort sorts
%type <term> formula term annotated_atom
%type <terms> formulas terms

%initial-action { begin_parse(); }

%%

input:
    items                         { end_parse(); }
  ;

items:
    %empty
  | items item
  ;

item:
    '(' BENCHMARK SYMBOL benchmark_attributes ')' { take($3); new_prefix(); }
  | '(' THEORY SYMBOL theory_attributes ')'       { take($3); }
  | '(' LOGIC logic_name logic_attributes ')'     { take($3); }
  ;

logic_name:
    SYMBOL                        { $$ = $1; }
  | SYMBOL '[' NUMERAL ']'        { $$ = $1; *$$ += '['; *$$ += take($3); *$$ += ']'; }
  ;

benchmark_attributes:
    benchmark_attribute
  | benchmark_attributes benchmark_attribute
  ;

benchmark_attribute:
    A_LOGIC logic_name            { qorv::the_parser_manager().logic_name = take($2); }
  | A_ASSUMPTION formula          { add_formula($2); }
  | A_FORMULA formula             { add_formula($2); }
  | A_STATUS SAT                  { qorv::benchmark_status = 1; }
  | A_STATUS UNSAT                { qorv::benchmark_status = 0; }
  | A_STATUS UNKNOWN              { qorv::benchmark_status = -1; }
  | A_EXTRASORTS '(' sorts ')'    { values().types.put($3); }
  | A_EXTRAFUNS '(' function_declarations ')'
  | A_EXTRAPREDS '(' predicate_declarations ')'
  | A_NOTES STRING
  | other_attribute
  ;

theory_attributes:
    theory_attribute
  | theory_attributes theory_attribute
  ;

theory_attribute:
    A_SORTS '(' sorts ')'         { values().types.put($3); }
  | A_FUNS '(' function_declarations ')'
  | A_PREDS '(' predicate_declarations ')'
  | A_DEFINITION STRING
  | A_AXIOMS STRING
  | A_NOTES STRING
  | other_attribute
  ;

logic_attributes:
    logic_attribute
  | logic_attributes logic_attribute
  ;

logic_attribute:
    A_THEORY SYMBOL               { take($2); }
  | A_LANGUAGE STRING
  | A_EXTENSIONS STRING
  | A_NOTES STRING
  | other_attribute
  ;

other_attribute:
    ATTRIBUTE
  | ATTRIBUTE USER_VALUE
  ;

annotations:
    other_attribute
  | annotations other_attribute
  ;

function_declarations:
    function_declaration
  | function_declarations function_declaration
  ;

function_declaration:
    '(' SYMBOL sorts ')'          { declare($2, $3); }
  ;

predicate_declarations:
    predicate_declaration
  | predicate_declarations predicate_declaration
  ;

predicate_declaration:
    '(' SYMBOL ')'                { declare($2, sort(qorv::SimpleDataType::TYPE_BOOLEAN, 0)); }
  | '(' SYMBOL sorts ')'          { $3->add_type(qorv::SimpleDataType::TYPE_BOOLEAN, 0); declare($2, $3); }
  ;

/* The first sort gives all its entries, each later one its first entry. */
sorts:
    sort                          { $$ = $1; }
  | sorts sort                    { $$ = $1; $$->add_type(*$2); values().types.put($2); }
  ;

sort:
    INT                           { $$ = sort(qorv::SimpleDataType::TYPE_INTEGER, 0); }
  | REAL                          { $$ = sort(qorv::SimpleDataType::TYPE_REAL, 0); }
  | BITVEC '[' NUMERAL ']'        { $$ = sort(qorv::SimpleDataType::TYPE_WORD, width_of($3)); }
  | U                             { $$ = sort(qorv::SimpleDataType::TYPE_INTEGER, 0); }
  | ARRAY '[' NUMERAL ':' NUMERAL ']' {
        $$ = sort(qorv::SimpleDataType::TYPE_ARRAY, 0);
        $$->add_type(qorv::SimpleDataType::TYPE_WORD, width_of($3));
        $$->add_type(qorv::SimpleDataType::TYPE_WORD, width_of($5));
    }
  | SYMBOL                        { take($1); $$ = sort(qorv::SimpleDataType::TYPE_INTEGER, 0); }
  ;

annotated_atom:
    TRUE                          { $$ = formula().make_true(); }
  | FALSE                         { $$ = formula().make_false(); }
  | FORMULA_VARIABLE              { $$ = formula_term(formula().make_variable(take($1))); }
  | SYMBOL                        { $$ = formula_term(formula().make_variable(take($1))); }
  ;

formula:
    annotated_atom                { $$ = $1; }
  | '(' SYMBOL terms ')'          { $$ = formula_term(application($2, $3)); }
  | '(' SYMBOL terms annotations ')' { smterror("pred_symbol"); }
  | '(' annotated_atom annotations ')' { std::fputs("Annotation ignored\n", stdout); $$ = $2; }
  | '(' '=' term term ')'         { check(sorts::equal($3, $4)); $$ = formula().make_equal($3, $4); }
  | '(' '<' term term ')'         { $$ = numeric_op(&qorv::Formula::make_lt, $3, $4); }
  | '(' LE term term ')'          { $$ = numeric_op(&qorv::Formula::make_leq, $3, $4); }
  | '(' '>' term term ')'         { $$ = numeric_op(&qorv::Formula::make_gt, $3, $4); }
  | '(' GE term term ')'          { $$ = numeric_op(&qorv::Formula::make_geq, $3, $4); }
  | '(' BVULE term term ')'       { $$ = word_op(&qorv::Formula::make_word_ule, $3, $4); }
  | '(' BVULT term term ')'       { $$ = word_op(&qorv::Formula::make_word_ult, $3, $4); }
  | '(' BVUGT term term ')'       { $$ = word_op(&qorv::Formula::make_word_ugt, $3, $4); }
  | '(' BVUGE term term ')'       { $$ = word_op(&qorv::Formula::make_word_uge, $3, $4); }
  | '(' BVSLE term term ')'       { $$ = word_op(&qorv::Formula::make_word_sle, $3, $4); }
  | '(' BVSLT term term ')'       { $$ = word_op(&qorv::Formula::make_word_slt, $3, $4); }
  | '(' BVSGE term term ')'       { $$ = word_op(&qorv::Formula::make_word_sge, $3, $4); }
  | '(' BVSGT term term ')'       { $$ = word_op(&qorv::Formula::make_word_sgt, $3, $4); }
  | '(' DISTINCT terms ')'        { $$ = distinct($3); }
  | '(' AND formulas ')'          { $$ = formula().make_and(*$3); values().terms.put($3); }
  | '(' OR formulas ')'           { $$ = formula().make_or(*$3); values().terms.put($3); }
  | '(' NOT formula ')'           { $$ = formula().make_not($3); }
  | '(' XOR formula formula ')'   { $$ = formula().make_xor($3, $4); }
  | '(' IFF formula formula ')'   { $$ = formula().make_iff($3, $4); }
  | '(' IMPLIES formula formula ')' { $$ = formula().make_implies($3, $4); }
  | '(' IF_THEN_ELSE formula formula formula ')' { $$ = formula().make_ite($3, $4, $5); }
  | '(' IF_THEN_ELSE formula formula formula annotations ')' { smterror("Error - annotation!!"); }
  | '(' LET '(' TERM_VARIABLE term ')' { formula().declare_define(take($4), $5); }
        formula ')'               { $$ = $8; }
  | '(' FLET '(' FORMULA_VARIABLE formula ')' {
        qorv::DataType boolean(qorv::SimpleDataType::TYPE_BOOLEAN, 0);
        formula().declare_define(take($4), boolean, $5);
    }
        formula ')'               { $$ = $8; }
  ;

formulas:
    formula                       { $$ = values().terms.get(); $$->push_back($1); }
  | formulas formula              { $$ = $1; $$->push_back($2); }
  ;

term:
    NUMERAL                       { $$ = formula().make_number(take($1)); }
  | BV_NUMERAL '[' NUMERAL ']'    { const std::string bv = take($1); $$ = decimal_word_constant(bv, take($3)); }
  | BV_NUMERAL                    { $$ = decimal_word_constant(take($1), "32"); }
  | BV_BINARY                     { $$ = word_constant($1, 5, 2, 1); }
  | BV_HEX                        { $$ = word_constant($1, 5, 16, 4); }
  | BIT0                          { $$ = formula().make_word_constant(0u, 1u); }
  | BIT1                          { $$ = formula().make_word_constant(1u, 1u); }
  | TERM_VARIABLE                 { $$ = formula().make_variable(take($1)); }
  | SYMBOL                        { $$ = formula().make_variable(take($1)); }
  | '(' SYMBOL terms ')'          { $$ = application($2, $3); }
  | '(' ITE formula term term ')' { check(sorts::ite($3, $4, $5)); $$ = formula().make_ite($3, $4, $5); }
  | '(' ITE formula term term annotations ')' { smterror("Error - annotation!!"); }
  | '(' '+' terms ')'             { $$ = fold_right($3, [](Term* a, Term* b) { return formula().make_plus(a, b); }); }
  | '(' '*' terms ')'             { $$ = fold_right($3, [](Term* a, Term* b) { return formula().make_times(a, b); }); }
  | '(' '-' terms ')'             { $$ = minus($3); }
  | '(' '~' term ')'              { check(sorts::numeric($3)); $$ = formula().make_negate($3); }
  | '(' '/' term term ')'         { $$ = numeric_op(&qorv::Formula::make_divide, $3, $4); }
  | '(' CONCAT term term ')'      { check(sorts::concat($3, $4)); $$ = formula().make_word_concat($3, $4); }
  | '(' EXTRACT '[' NUMERAL ':' NUMERAL ']' term ')' {
        const unsigned long long hi = qorv::read_decimal(take($4));
        const unsigned long long lo = qorv::read_decimal(take($6));
        check(sorts::select($8, hi, lo));
        $$ = formula().make_word_select($8, unsigned(hi), unsigned(lo));
    }
  | '(' ZERO_EXTEND '[' NUMERAL ']' term ')' { $$ = extension($6, $4, false); }
  | '(' SIGN_EXTEND '[' NUMERAL ']' term ')' { $$ = extension($6, $4, true); }
  | '(' BVADD term term ')'       { $$ = word_op(&qorv::Formula::make_word_add, $3, $4); }
  | '(' BVSUB term term ')'       { $$ = word_op(&qorv::Formula::make_word_sub, $3, $4); }
  | '(' BVMUL term term ')'       { $$ = word_op(&qorv::Formula::make_word_mul, $3, $4); }
  | '(' BVUDIV term term ')'      { $$ = word_op(&qorv::Formula::make_word_udiv, $3, $4); }
  | '(' BVUREM term term ')'      { $$ = word_op(&qorv::Formula::make_word_urem, $3, $4); }
  | '(' BVSDIV term term ')'      { $$ = word_op(&qorv::Formula::make_word_sdiv, $3, $4); }
  | '(' BVSREM term term ')'      { $$ = word_op(&qorv::Formula::make_word_srem, $3, $4); }
  | '(' BVLSHR term term ')'      { $$ = word_op(&qorv::Formula::make_word_lsr, $3, $4); }
  | '(' BVASHR term term ')'      { $$ = word_op(&qorv::Formula::make_word_asr, $3, $4); }
  | '(' BVSHL term term ')'       { $$ = word_op(&qorv::Formula::make_word_lsl, $3, $4); }
  | '(' BVAND term term ')'       { $$ = word_op(&qorv::Formula::make_word_and, $3, $4); }
  | '(' BVOR term term ')'        { $$ = word_op(&qorv::Formula::make_word_or, $3, $4); }
  | '(' BVXOR term term ')'       { $$ = word_op(&qorv::Formula::make_word_xor, $3, $4); }
  | '(' BVNOT term ')'            { check(sorts::word($3)); $$ = formula().make_word_not($3); }
  | '(' BVNEG term ')'            { check(sorts::word($3)); $$ = formula().make_word_neg($3); }
  | '(' SELECT term term ')'      { check(sorts::array_read($3, $4)); $$ = formula().make_array_read($3, $4); }
  | '(' STORE term term term ')'  {
        check(sorts::array_write($3, $4, $5));
        $$ = formula().make_array_write($3, $4, $5);
    }
  | '(' SHIFT_RIGHT0 term NUMERAL ')' { smterror("BitVec shift right not implemented"); }
  | '(' SHIFT_LEFT0 term NUMERAL ')'  { smterror("BitVec shift left not implemented"); }
  | '#'                           { smterror("Symbol # is not allowed!"); }
  | '@'                           { smterror("Symbol @ is not allowed!"); }
  | '&'                           { smterror("Symbol & is not allowed!"); }
  | '|'                           { smterror("Symbol | is not allowed!"); }
  | '%'                           { smterror("Symbol % is not allowed!"); }
  ;

terms:
    term                          { $$ = values().terms.get(); $$->push_back($1); }
  | terms term                    { $$ = $1; $$->push_back($2); }
  ;

%%

void smterror(const char* text) {
    std::printf("%d: %s\n", smtlineno, text);
    qorv::os::exit_process(1);
}
