// Entry points of the Writer: format codes, C FILE and file-name targets,
// failed targets, DIMACS edge cases, and formulas far deeper than the call
// stack could follow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_scale.h"
#include "support/child_process.h"
#include "printer_test_util.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {
namespace QORV_UNITY_ID {

using test::node;
using test::var;

// Prints hand-built formulas through Writer and checks the returned bool, the text and the state
// of the target, mostly against text from the test helpers' own print functions. read_fd and
// read_file fetch what actually reached a FILE or a named path, so text still held in a stdio
// buffer does not count as written. read_fd reads with pread, which leaves the file offset alone,
// so a test can go on writing to the same FILE afterwards. The depth test sends its output to
// CountingBuf, because only the amount of text matters there.
std::string read_fd(FILE* f) {
    std::string text;
    char buf[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fileno(f), buf, sizeof buf, at)) > 0; at += n) text.append(buf, size_t(n));
    return text;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WriterFormats, CodesOneToFourSelectTheFormats) {
    // Each call builds its own formula, so the reference text cannot depend on anything the print
    // under test does to its formula. The default branch stands for code 4, as the loop below
    // passes only 1 to 4.
    const auto expected = [](int code) {
        Formula f;
        test::worked_example(f, Term::TERM_LEQ, test::real_type());
        f.get_clauses() = {{f.get_root_term()}};
        switch (code) {
            case 1: return test::print_native(f).text;
            case 2: return test::print_smt(f).text;
            case 3: return test::print_dimacs(f).text;
            default: return test::print_foci(f).text;
        }
    };
    for (int code = 1; code <= 4; ++code) {
        // The cast pins the numeric values of format_t: 1 is native, 2 SMT, 3 DIMACS and 4 FOCI.
        // Renumbering the enumerators breaks this test.
        const auto format = static_cast<ParserManager::format_t>(code);
        Formula f;
        test::worked_example(f, Term::TERM_LEQ, test::real_type());
        f.get_clauses() = {{f.get_root_term()}};
        std::ostringstream os;
        EXPECT_TRUE(Writer::print(f, os, format));
        EXPECT_EQ(os.str(), expected(code)) << code;
    }
}

TEST(WriterFormats, UnknownCodeIsRefusedOnStandardError) {
    // These are the two neighbours just outside the accepted range 1 to 4.
    for (int code : {0, 5}) {
        const auto format = static_cast<ParserManager::format_t>(code);
        // A child process lets the two output streams be checked apart: results and target
        // contents come back on standard output, the refusals on standard error. The message is
        // expected twice because the stream form and the FILE form are each called once. It is
        // compared exactly, so a change of wording in Writer must be repeated here.
        const test::ChildResult r = test::run_in_child([format] {
            Formula f;
            f.set_root_term(f.make_true());
            std::ostringstream os;
            const bool stream_ok = Writer::print(f, os, format);
            FILE* out = std::tmpfile();
            const bool file_ok = Writer::print(f, out, format);
            std::printf("%d %d [%s] [%s]", stream_ok, file_ok, os.str().c_str(), read_fd(out).c_str());
            std::fclose(out);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.out, "0 0 [] []");
        EXPECT_EQ(r.err, "UKNOWN output format\nUKNOWN output format\n");
    }
}

TEST(WriterFiles, FileFormsLeaveTheFileOpenAndFlushed) {
    using FilePrint = bool (*)(Formula&, FILE*);
    // Entry i here is checked against texts[i] below, so both arrays must keep the same order and
    // length. The SMT entry passes "b" where its reference text passes "", so the test also
    // requires that this argument leaves the output unchanged.
    const FilePrint forms[] = {
        [](Formula& f, FILE* out) { return Writer::print_quorvex(f, out); },
        [](Formula& f, FILE* out) { return Writer::print_smt(f, out, "b", "QF_LRA", ""); },
        [](Formula& f, FILE* out) { return Writer::print_dimacs(f, out); },
        [](Formula& f, FILE* out) { return Writer::print_foci(f, out, false, true, false); },
        [](Formula& f, FILE* out) { return Writer::print_dot(f, out); },
        [](Formula& f, FILE* out) { return Writer::print(f, out, ParserManager::FORMAT_SMTLIB); },
    };
    const auto make = [](Formula& f) {
        test::worked_example(f, Term::TERM_LEQ, test::real_type());
        f.get_clauses() = {{f.get_root_term()}};
    };
    const std::string texts[] = {
        [&] { Formula f; make(f); return test::print_native(f).text; }(),
        [&] { Formula f; make(f); std::ostringstream os; Writer::print_smt(f, os, "", "QF_LRA", ""); return os.str(); }(),
        [&] { Formula f; make(f); return test::print_dimacs(f).text; }(),
        [&] { Formula f; make(f); return test::print_foci(f).text; }(),
        [&] { Formula f; make(f); return test::print_dot(f).text; }(),
        [&] { Formula f; make(f); return test::print_smt(f).text; }(),
    };
    for (size_t i = 0; i < std::size(forms); ++i) {
        FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        // This goes through the FILE's buffer, so the check after the print also requires that
        // earlier buffered text lands ahead of the printed text.
        std::fputs("before\n", out);
        Formula f;
        make(f);
        EXPECT_TRUE(forms[i](f, out));
        // Everything reached the file without closing it ...
        EXPECT_EQ(read_fd(out), "before\n" + texts[i]);
        // ... and the FILE still takes more text after the printed one.
        EXPECT_GE(std::fputs("after\n", out), 0);
        // read_fd looks at the descriptor, so without this flush the last line could still sit in
        // the buffer and be missed.
        std::fflush(out);
        EXPECT_EQ(read_fd(out), "before\n" + texts[i] + "after\n");
        std::fclose(out);
    }
}

TEST(WriterFiles, NativeIntoANamedFile) {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/qorv_writer_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/out.q";
    {
        // The enclosing block closes this stream, so the old text is in the file before Writer
        // opens the same path.
        std::ofstream old(path);
        old << "old text that is longer than the new one, to be truncated\n";
    }
    Formula f;
    test::worked_example(f, Term::TERM_LT, test::int_type());
    EXPECT_TRUE(Writer::print_quorvex(f, path));
    EXPECT_EQ(read_file(path), test::print_native(f).text);
    // The directory "missing" is never created, so the file cannot be opened.
    EXPECT_FALSE(Writer::print_quorvex(f, std::string(dir) + "/missing/out.q"));
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(path.c_str());
    rmdir(dir);
}

TEST(WriterFiles, FailedTargetsAnswerFalse) {
    Formula f;
    test::worked_example(f, Term::TERM_LT, test::int_type());
    EXPECT_FALSE(Writer::print_quorvex(f, static_cast<FILE*>(nullptr)));
    EXPECT_FALSE(Writer::print_smt(f, static_cast<FILE*>(nullptr), "", "", ""));
    std::ostringstream bad;
    // With badbit set beforehand every insertion fails, so the writer must report the state of the
    // stream and not merely that it reached its end.
    bad.setstate(std::ios::badbit);
    EXPECT_FALSE(Writer::print_quorvex(f, bad));
    EXPECT_FALSE(Writer::print_dot(f, bad));
    // A FILE that cannot be written: the flush fails.
    FILE* ro = std::fopen("/dev/null", "r");
    ASSERT_NE(ro, nullptr);
    EXPECT_FALSE(Writer::print_quorvex(f, ro));
    std::fclose(ro);
}

TEST(Dimacs, LiteralSignsEmptyClausesAndNoClauses) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    Term* not_not_a = node(f, Term::TERM_NOT, {node(f, Term::TERM_NOT, {a})});
    Term* not_3_b = node(f, Term::TERM_NOT, {node(f, Term::TERM_NOT, {f.make_not(b)})});
    // Variables are numbered by first appearance in the clauses, so b is 1 and a is 2 although a
    // was made first. Two negations cancel, giving "1 2 0"; three leave one, giving "-1 2 0". The
    // empty clause becomes a lone "0" and still counts in the header's 3.
    f.get_clauses() = {{b, not_not_a}, {}, {not_3_b, a}};
    const test::Printed out = test::print_dimacs(f);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text, "p cnf 2 3\n1 2 0\n0\n-1 2 0\n");

    Formula g;
    // A root term alone is not enough for DIMACS: without clauses the print fails and writes
    // nothing, not even a header.
    g.set_root_term(var(g, "p"));
    EXPECT_FALSE(test::print_dimacs(g).ok);
    EXPECT_EQ(test::print_dimacs(g).text, "");
}

// A stream that counts and drops what it is given.
class CountingBuf : public std::streambuf {
public:
    CountingBuf() { setp(buf, buf + sizeof buf); }
    // total covers the blocks already dropped and the pointer difference what is still in the
    // buffer, so the count is right without a flush.
    size_t count() const { return total + size_t(pptr() - pbase()); }

protected:
    // Called when the buffer is full; the extra 1 counts c, which is never stored. After 65536
    // characters, one more makes total 65537 and empties the buffer. not_eof keeps the result from
    // reading as failure, which would set badbit on the stream.
    int_type overflow(int_type c) override {
        total += size_t(pptr() - pbase()) + 1;
        setp(buf, buf + sizeof buf);
        return traits_type::not_eof(c);
    }

private:
    char buf[1 << 16];
    size_t total = 0;
};

TEST(WriterDepth, MillionDeepChainsPrintInEveryFormat) {
    const int DEPTH = test::deep(1000000);
    Formula f;
    Term* t = var(f, "x", test::real_type());
    Term* y = var(f, "y", test::real_type());
    t = node(f, Term::TERM_LEQ, {t, y});
    // Wraps a single atom in DEPTH negations with a loop, so a writer that recursed per level
    // would need that many stack frames.
    for (int i = 0; i < DEPTH; ++i) t = node(f, Term::TERM_NOT, {t});
    f.set_root_term(t);
    using Print = bool (*)(Formula&, std::ostream&);
    const Print prints[] = {
        [](Formula& g, std::ostream& os) { return Writer::print_quorvex(g, os); },
        [](Formula& g, std::ostream& os) { return Writer::print_smt(g, os, "", "", ""); },
        [](Formula& g, std::ostream& os) { return Writer::print_foci(g, os, true, true, true); },
        [](Formula& g, std::ostream& os) { return Writer::print_dot(g, os); },
    };
    for (Print print : prints) {
        CountingBuf buf;
        std::ostream os(&buf);
        EXPECT_TRUE(print(f, os));
        // At a depth of 1,000,000 this asks for more than 5,000,000 characters, so a writer that
        // cancelled double negations or stopped early would fail.
        EXPECT_GT(buf.count(), size_t(DEPTH) * 5);
    }
    // The FOCI writer on the conjunction of many unit clauses (a DIMACS
    // file read back is one long chain of conjunctions).
    Formula g;
    std::vector<Formula::Clause>& clauses = g.get_clauses();
    // Each unit clause has its own variable, so a depth of 1,000,000 gives 250,000 clauses over as
    // many variables. No root term is set, so both prints below must work from the clause list.
    for (int i = 0; i < DEPTH / 4; ++i) clauses.push_back({var(g, "v" + std::to_string(i))});
    CountingBuf buf;
    std::ostream os(&buf);
    EXPECT_TRUE(Writer::print_foci(g, os, true, true, true));
    EXPECT_TRUE(Writer::print_dimacs(g, os));
}

}  // namespace QORV_UNITY_ID
}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
