// Names declared through the C API, whatever their characters, print so
// that each printer's reader takes them back as the same symbols: read in
// the printing environment, the text gives the printed term itself; read in
// a fresh environment, it names exactly the declared symbols. Each printer
// runs in a child: a text its reader refused once ended the process.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api_kit.h"
#include "printer/writer.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const char* const NAMES[] = {
    // Outside the plain names of every language.
    "a-b", "a b", "a:b", "a$b", "a@b", "x'", "1x", ".x", "#12", "@3", "?v", "$k", "tab\there", "a\nb",
    // Quote and escape characters.
    "a\"c", "a\\c", "\\", "'", "'q'", "it's", "\\'", "\"qq\"", "\"", "\"half", "\"a\"b\"",
    // Bytes above ASCII: UTF-8 and not.
    "\xc3\xa9t\xc3\xa9", "\xe2\x88\x80x", "\xff\xfe",
    // Texts of numbers, word constants and unsigned index constants.
    "3", "-3", "1/2", "0d8_5", "7u",
    // Reserved words of the readers, and a name that needs no quoting.
    "ITE", "write", "let", "Int", "bv5", "true", "FORMULA", "plain_name.1",
};

using PrintFn = std::function<std::string(ApiEnv&, qorv_term)>;
using ReadFn = qorv_term (*)(qorv_env, const char*);

// The C API has no FOCI printer: the writer's, on the environment's terms.
std::string foci_text(ApiEnv& a, qorv_term t) {
    Formula& f = *a.env().formula;
    f.set_root_term(T(t));
    std::ostringstream out;
    Writer::print_foci(f, out, true, true, true);
    f.set_root_term(nullptr);
    return out.str();
}

const struct Language {
    const char* name;
    PrintFn print;
    ReadFn read;
} LANGUAGES[] = {
    {"native", [](ApiEnv& a, qorv_term t) { return take_text(qorv_to_qorv(a.e, t)); }, qorv_from_qorv},
    {"SMT-LIB 1", [](ApiEnv& a, qorv_term t) { return take_text(qorv_to_smtlib(a.e, t)); }, qorv_from_smt},
    {"FOCI", foci_text, qorv_from_foci},
};

// The names of the variables and functions under t.
std::set<std::string> symbol_names(qorv_term t) {
    std::set<std::string> names;
    std::vector<qorv_term> stack{t};
    while (!stack.empty()) {
        qorv_term u = stack.back();
        stack.pop_back();
        qorv_decl d = qorv_term_get_decl(u);
        if (!QORV_ERROR_DECL(d)) names.insert(take_text(qorv_decl_get_name(d)));
        for (int i = 0; i < qorv_term_arity(u); i++) stack.push_back(qorv_term_get_arg(u, i));
    }
    return names;
}

// Each name stands for a Boolean variable in a disjunction and, in a second
// environment, for a real function in a comparison (built by the term
// manager itself: the API would canonize it): forms every language above
// writes.
bool round_trip(const Language& lang, const std::string& name) {
    bool ok = true;
    for (int role = 0; role < 2; role++) {
        ApiEnv a;
        qorv_term f;
        std::set<std::string> declared;
        if (role == 0) {
            f = a.lor(a.var(name.c_str()), a.var("p"));
            declared = {name, "p"};
        } else {
            qorv_type real = QORV_REAL;
            qorv_decl g = qorv_declare_uif(a.e, name.c_str(), QORV_REAL, 1, &real);
            qorv_term y = a.var("y", QORV_REAL);
            Formula& fm = *a.env().formula;
            f = handle_of(a.e, fm.make_leq(T(qorv_make_uif(a.e, g, &y)), fm.make_number(3)));
            declared = {name, "y"};
        }
        const std::string text = lang.print(a, f);
        qorv_term same = lang.read(a.e, text.c_str());
        ApiEnv b;
        qorv_term fresh = lang.read(b.e, text.c_str());
        if (same.repr != f.repr || QORV_ERROR_TERM(fresh) || symbol_names(fresh) != declared) {
            std::printf("role %d: printed\n%s\nread back as %s\n", role, text.c_str(),
                        QORV_ERROR_TERM(fresh) ? "nothing" : repr(fresh).c_str());
            ok = false;
        }
    }
    return ok;
}

TEST(HostileNames, EveryPrinterWritesNamesItsReaderTakesBack) {
    for (const Language& lang : LANGUAGES)
        EXPECT_TRUE(passes_in_child([&] {
            bool all = true;
            for (const char* name : NAMES) {
                std::fflush(stdout);
                if (!round_trip(lang, name)) {
                    std::printf("^ name [%s]\n", name);
                    all = false;
                }
            }
            return all;
        }))
            << lang.name;
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
