// Parsing, printing and version through the C API: names of parsed
// formulas, the flags parsing raises, printed text that reads back to the
// same term, file printers equal to string printers, the version text, the
// fatal paths of the readers.
#include <regex>

#include "api_kit.h"
#include "core/logger.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Takes over a malloc'd C string, copies it and frees the block, so a printer call can sit
// directly inside an expectation. Null turns into "<null>", because building a std::string from
// null is undefined; the comparison then fails with readable text, and free accepts null.
std::string take(char* s) {
    std::string r = s ? s : "<null>";
    std::free(s);
    return r;
}

TEST(Text, FromStringNamesTheFormulaWithAFreshDefinition) {
    ApiEnv a;
    a.var("p");
    a.var("x", QORV_INT);
    qorv_term f = qorv_from_string(a.e, "p & x < 3");
    ASSERT_FALSE(QORV_ERROR_TERM(f));
    EXPECT_EQ(qorv_term_is_and(f), 1);
    const std::string name = take(qorv_term_get_name(a.e, f));
    // regex_match has to cover the whole name, so nothing may follow the digits. Their value is
    // left open, since the test should not depend on how many definitions came before.
    EXPECT_TRUE(std::regex_match(name, std::regex("__def_[0-9]+"))) << name;
    // Parsed text may hold anything: every pass is switched on.
    EXPECT_TRUE(a.env().flags.ite_removal && a.env().flags.canonization && a.env().flags.purification);
    // The parsed formula comes back only as the return value; it is not installed as the root.
    EXPECT_EQ(a.env().formula->get_root_term(), nullptr);
    // A variable is named by itself.
    EXPECT_EQ(take(qorv_term_get_name(a.e, qorv_from_string(a.e, "p"))), "p");
}

TEST(Text, FromStringAndNameBindsTheGivenNameTwice) {
    ApiEnv a;
    a.var("p");
    a.var("q");
    qorv_term f = qorv_from_string_and_name(a.e, "p | q", "both");
    // Binding a name again to the same formula must succeed and give the same term, not an error
    // or a second definition.
    qorv_term g = qorv_from_string_and_name(a.e, "p | q", "both");
    ASSERT_FALSE(QORV_ERROR_TERM(f));
    EXPECT_EQ(T(f), T(g));
    EXPECT_EQ(take(qorv_term_get_name(a.e, f)), "both");
    // The name now stands for the formula in later text.
    EXPECT_EQ(T(qorv_from_string(a.e, "both")), T(f));
}

TEST(Text, PrintedTextReadsBackToTheSameTerm) {
    ApiEnv a;
    qorv_term p = a.var("p"), x = a.var("x", QORV_INT), y = a.var("y", QORV_REAL);
    qorv_type arg = QORV_INT;
    qorv_decl fd = qorv_declare_uif(a.e, "f", QORV_INT, 1, &arg);
    qorv_term fx = qorv_make_uif(a.e, fd, &x);
    qorv_term w = a.var("w", QORV_BV + 8);
    // One formula mixes Boolean structure, an uninterpreted function, integer and real arithmetic
    // and a bit-vector comparison, so a single round trip exercises the printing and reading of
    // them all.
    qorv_term phi = a.land(a.lor(p, qorv_make_leq(a.e, qorv_make_plus(a.e, fx, a.num("1")), y)),
                           a.lor(a.lnot(p), qorv_make_bv_ult(a.e, w, a.num("0d8_7"))));
    // Reading declares nothing new: the reader meets the declared symbols.
    const std::string native = take(qorv_to_qorv(a.e, phi));
    EXPECT_EQ(T(qorv_from_qorv(a.e, native.c_str())), T(phi)) << native;
    // SMT-LIB text into a fresh environment, copied back: the same term.
    ApiEnv b;
    const std::string smt = take(qorv_to_smtlib(a.e, phi));
    // phi was built by calls and never given a name, and the SMT-LIB text shows that with this
    // word.
    EXPECT_NE(smt.find("unnamed"), std::string::npos);
    qorv_term back = qorv_from_smt(b.e, smt.c_str());
    ASSERT_FALSE(QORV_ERROR_TERM(back));
    // The term read back belongs to b, so it is copied into a before the comparison with phi.
    EXPECT_EQ(T(qorv_make_copy_from(a.e, back, b.e)), T(phi)) << smt;
}

TEST(Text, PrintingKeepsTheRootAndFilePrintersMatchStringPrinters) {
    ApiEnv a;
    qorv_term p = a.var("p"), q = a.var("q");
    qorv_term phi = a.lor(p, a.lnot(q));
    Term* root = T(q);
    // The root is deliberately a term other than phi, so a printer that installs phi as root and
    // does not restore the old one is caught.
    a.env().formula->set_root_term(root);
    const std::string native = take(qorv_to_qorv(a.e, phi));
    const std::string smt = take(qorv_to_smtlib(a.e, phi));
    EXPECT_EQ(a.env().formula->get_root_term(), root);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(qorv_to_qorv_file(a.e, phi, f), 0);
    EXPECT_EQ(qorv_to_smtlib_file(a.e, phi, f), 0);
    EXPECT_EQ(a.env().formula->get_root_term(), root);
    std::fputs("end\n", f);  // still open and positioned after the text
    // Going back to the start is also what allows reading after writing on the same stream.
    std::rewind(f);
    std::string all;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) all.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(all, native + smt + "end\n");
    a.env().formula->set_root_term(nullptr);
}

TEST(Text, ReadersOfFilesAndFoci) {
    ApiEnv a;
    FILE* f = std::tmpfile();
    std::fputs("VAR a, b : BOOLEAN\nFORMULA a -> b\n", f);
    std::rewind(f);
    qorv_term t = qorv_from_qorv_file(a.e, f);
    std::fclose(f);
    ASSERT_FALSE(QORV_ERROR_TERM(t));
    // The file itself declared a and b. The implication must equal the disjunction of the negated
    // left side and the right side.
    EXPECT_EQ(T(t), T(a.lor(a.lnot(a.var("a")), a.var("b"))));
    qorv_term g = qorv_from_foci(a.e, "& [ a ~b ]");
    ASSERT_FALSE(QORV_ERROR_TERM(g));
    EXPECT_EQ(T(g), T(a.land(a.var("a"), a.lnot(a.var("b")))));
}

TEST(Text, ReadingRaisesTheFlagsAlsoWhenTheReaderGivesUp) {
    ApiEnv a;
    // A null file yields an error term instead of ending the process, and the flags below must be
    // raised even so.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_from_qorv_file(a.e, nullptr)));
    EXPECT_TRUE(a.env().flags.ite_removal && a.env().flags.canonization && a.env().flags.purification);
    EXPECT_TRUE(a.env().shared->flags.purification);
}

TEST(Text, VersionAndVerbosity) {
    char* v1 = qorv_get_version();
    char* v2 = qorv_get_version();
    ASSERT_NE(v1, nullptr);
    // Both blocks are still held here, so differing addresses prove separate allocations; had v1
    // been freed before the second call, its address could have been reused.
    EXPECT_NE(v1, v2);  // a new block each time
    // The day may be padded with a space, as in the compiler's __DATE__, hence the class that
    // allows a blank or a digit.
    EXPECT_TRUE(std::regex_match(
        v1, std::regex(R"(Quorvex v[0-9.]+-itp \([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}, )"
                       R"(gmp [0-9.]+, gcc [0-9]+\.[0-9]+\.[0-9]+\))")))
        << v1;
    std::free(v1);
    std::free(v2);
    // The logger is shared by the whole process, so its level is saved here and put back at the
    // end for later tests.
    const int saved = the_logger().verbosity;
    // Levels are clamped to 0 or 1: 5 becomes 1 and -3 becomes 0.
    for (const auto& [level, want] : std::vector<std::pair<int, int>>{{5, 1}, {0, 0}, {-3, 0}, {1, 1}}) {
        qorv_set_verbosity(level);
        EXPECT_EQ(the_logger().verbosity, want) << level;
    }
    the_logger().verbosity = saved;
}

TEST(Text, SyntaxErrorsEndTheProcessAsTheReaderSays) {
    // These errors end the process, so each case runs in a child. The exit(0) after the failing
    // call is reached only if that call returns, and the status check then fails.
    ChildResult r = run_in_child([] {
        qorv_env e = qorv_create_env();
        qorv_declare_variable(e, "p", QORV_BOOL);
        qorv_from_string(e, "p &");
        std::exit(0);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("syntax error"), std::string::npos) << r.out;

    ChildResult undeclared = run_in_child([] {
        qorv_env e = qorv_create_env();
        qorv_from_string(e, "nothing_declared");
        std::exit(0);
    });
    EXPECT_TRUE(undeclared.exited);
    EXPECT_EQ(undeclared.status, 255);
    EXPECT_NE(undeclared.out.find("'nothing_declared' undeclared"), std::string::npos) << undeclared.out;

    // This error comes from building a term, not from reading text: a conjunction is given an
    // integer argument.
    ChildResult sorts = run_in_child([] {
        qorv_env e = qorv_create_env();
        qorv_term p = qorv_make_variable(e, qorv_declare_variable(e, "p", QORV_BOOL));
        qorv_term x = qorv_make_variable(e, qorv_declare_variable(e, "x", QORV_INT));
        qorv_make_and(e, p, x);
        std::exit(0);
    });
    EXPECT_EQ(sorts.status, 255);
    EXPECT_NE(sorts.out.find("boolean arguments required"), std::string::npos) << sorts.out;
}

// An accepted parse leaves no position behind: a later error that has
// nothing to do with parsing carries no "<string>(line,column) :" prefix.
TEST(Text, AnAcceptedParseLeavesNoPositionForLaterMessages) {
    // Both readers share one signature, so the same body runs for each through a function pointer.
    for (auto read : {qorv_from_string, qorv_from_qorv}) {
        ChildResult r = run_in_child([read] {
            ApiEnv a;
            a.var("p");
            a.var("q");
            const bool native = read == qorv_from_qorv;
            // The text spans several lines, so the reader has moved well past its start when it
            // accepts. Only the native text declares a variable of its own, r.
            const qorv_term f = read(a.e, native ? "VAR r : BOOLEAN\nFORMULA p &\n q &\n r\n" : "p &\n q\n");
            // Status 3 keeps a rejected parse apart from the 255 expected of the division below.
            if (QORV_ERROR_TERM(f)) std::exit(3);
            // Dividing one variable by another is nonlinear, which gives a fatal error unrelated
            // to parsing.
            qorv_make_divide(a.e, a.var("x", QORV_INT), a.var("y", QORV_INT));
            std::exit(0);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        // The whole output is compared rather than searched, so a leftover position in front of
        // the message would fail.
        EXPECT_EQ(r.out, "error : Nonlinear division not supported.\n");
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
