/*
 * Walks a formula's term graph with explicit stacks and has a FormulaPrinter write each shared
 * compound subterm once. The clause list is folded into the root first, then the reachable symbols
 * are declared, then terms are handled bottom-up: a compound term is known to its parents by its
 * definition name, a leaf by its inline text. The printers reuse the helpers for names and the
 * leaf test, so driver and printers agree on which terms are compound.
 */
#include "printer/formula_printer.h"

#include <algorithm>
#include <deque>
#include <sstream>

#include "core/term_index.h"

namespace qorv::printer {

bool is_compound(const Term* t) {
    const uint32_t k = t->get_kind();
    // The range test leans on the numeric order of the enum: a kind added between these two
    // becomes compound, while one added outside needs its own test here.
    if (k >= Term::TERM_IFF && k <= Term::TERM_WORD_POPCOUNT) return true;
    if (k == Term::TERM_ARRAY_READ || k == Term::TERM_ARRAY_WRITE || k == Term::TERM_ITE) return true;
    return k == Term::TERM_UIF && t->get_arity() > 0;
}

void root_from_clauses(Formula& f) {
    const std::vector<Formula::Clause>& clauses = f.get_clauses();
    if (clauses.empty()) return;
    Term* root = nullptr;
    for (const Formula::Clause& c : clauses) {
        // make_or needs a non-empty list; the empty disjunction is false.
        Term* d = c.empty() ? f.make_false() : f.make_or(c);
        // For the clauses {a, b}, {}, {c} the steps are make_or({a, b}), then make_and of that
        // with false, then make_and of the result with c.
        root = root ? f.make_and(root, d) : d;
    }
    f.set_root_term(root);
}

// With def_7 and def_7_ both declared, the result is def_7__. Only the symbol table is consulted,
// so the printers keep their bases distinct by putting the term id in them.
std::string unused_name(Formula& f, std::string base) {
    const SymbolTable& st = f.get_symbol_table();
    while (st.find_symbol(base)) base += '_';
    return base;
}

std::string quoted_name(const std::string& name) {
    std::string out = "'";
    for (char c : name) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

namespace {

// The symbols of the variables and applications reachable from root, by id.
std::vector<const Symbol*> collect_symbols(const Term* root) {
    std::vector<const Symbol*> symbols;
    TermIndex seen(root->get_id());
    std::vector<const Term*> stack{root};
    while (!stack.empty()) {
        const Term* t = stack.back();
        stack.pop_back();
        if (seen.get(t)) continue;
        seen.set(t, 1);
        const uint32_t k = t->get_kind();
        if (k == Term::TERM_VARIABLE || k == Term::TERM_UIF) symbols.push_back(t->get_symbol());
        for (unsigned i = 0, n = t->get_arity(); i < n; ++i) stack.push_back(t->get_child(i));
    }
    std::sort(symbols.begin(), symbols.end(),
              [](const Symbol* a, const Symbol* b) { return a->get_id() < b->get_id(); });
    // f(x) and f(y) both push f. The sort by id brings the equal pointers together, which unique
    // needs to drop the repeats.
    symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
    return symbols;
}

}  // namespace

bool print_formula_dag(FormulaPrinter& p, std::ostream& os, Formula& f) {
    root_from_clauses(f);
    const Term* root = f.get_root_term();
    if (!root) return false;

    if (!p.print_header(os)) return false;
    for (const Symbol* s : collect_symbols(root))
        if (!p.print_declaration(os, s)) return false;
    if (!p.begin_formula(os)) return false;

    // texts[text_of[t] - 1] is the text of t. A deque keeps the strings in
    // place, so the views handed to print_term stay valid.
    std::deque<std::string> texts;
    TermIndex text_of(root->get_id());
    ArgTexts args;
    std::ostringstream leaf_text;
    std::vector<const Term*> stack{root};
    while (!stack.empty()) {
        const Term* t = stack.back();
        // A term with several parents can be on the stack more than once; without this check the
        // later copies would define it again.
        if (text_of.get(t)) {
            stack.pop_back();
            continue;
        }
        // Arguments without a text go above t; t is looked at again once
        // they all have one (the last argument is defined first).
        args.clear();
        bool pushed = false;
        for (unsigned i = 0, n = t->get_arity(); i < n; ++i) {
            const Term* a = t->get_child(i);
            if (const uint32_t k = text_of.get(a)) {
                // The stored number is the deque position plus one, because 0 means that the term
                // has no text yet.
                args.emplace_back(texts[k - 1]);
            } else {
                stack.push_back(a);
                pushed = true;
            }
        }
        // args may have gaps here, so it is not used; the next visit to t fills it again from the
        // start.
        if (pushed) continue;
        stack.pop_back();
        if (is_compound(t)) {
            std::string name;
            if (!p.term_name(t, name)) return false;
            texts.push_back(std::move(name));
            text_of.set(t, static_cast<uint32_t>(texts.size()));
            if (!p.begin_definition(os, texts.back(), t) || !p.print_term(os, t, args) ||
                !p.end_definition(os, t))
                return false;
        } else {
            leaf_text.str(std::string());
            leaf_text.clear();
            if (!p.print_term(leaf_text, t, args)) return false;
            texts.push_back(leaf_text.str());
            text_of.set(t, static_cast<uint32_t>(texts.size()));
        }
    }

    if (!p.end_definitions(os)) return false;
    if (!p.print_root(os, texts[text_of.get(root) - 1], root)) return false;
    return p.print_footer(os);
}

}  // namespace qorv::printer
