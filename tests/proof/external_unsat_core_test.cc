// The external unsat core: the DIMACS file with clause ids, the two outside
// programs (stub scripts written by the tests) started without a shell, the
// ids file, and the core built from the ids.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "core/logger.h"
#include "core/os.h"
#include "engine/engine_kit.h"
#include "proof/external_unsat_core_extractor.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const char* const kVariables[] = {"QORV_UNSAT_CORE_IN_NAME", "QORV_UNSAT_CORE_OUT_NAME",
                                  "QORV_UNSAT_CORE_IDS_NAME", "QORV_UNSAT_CORE_CMD",
                                  "QORV_UNSAT_CORE_IDS_CMD", "TEMP"};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A private directory for the files and the stub programs; the protocol's
// variables are cleared before and after each test.
struct ExternalCore : ::testing::Test {
    std::string dir;
    EngineKit kit;

    void SetUp() override {
        char templ[] = "/tmp/qorv_ext_core_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        for (const char* v : kVariables) unsetenv(v);
        setenv("TEMP", dir.c_str(), 1);
    }
    void TearDown() override {
        for (const char* v : kVariables) unsetenv(v);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    // An executable script named name in the directory.
    std::string script(const std::string& name, const std::string& body) {
        const std::string p = path(name);
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        chmod(p.c_str(), 0700);
        return p;
    }
    // Stubs: the core program copies its input; the ids program lists the
    // ids of the clauses of the core file.
    void use_copying_stubs() {
        setenv("QORV_UNSAT_CORE_CMD", script("core prog", "cp \"$2\" \"$1\"").c_str(), 1);
        setenv("QORV_UNSAT_CORE_IDS_CMD",
               script("ids prog", "sed -n 's/^c \\([0-9][0-9]*\\)$/\\1/p' \"$2\"").c_str(), 1);
    }
    // The unsatisfiable (a | b), (!a), (!b), next to the unused (c | d).
    void add_three_clause_refutation(int proof_mode) {
        kit.options.use_proof_logging = proof_mode;
        SmtSolver& e = kit.make_engine();
        Term* a = kit.boolv("a");
        Term* b = kit.boolv("b");
        Term* c = kit.boolv("c");
        Term* d = kit.boolv("d");
        e.add_clause({c, d}, false, true);
        e.add_clause({a, b}, false, true);
        e.add_clause({kit.neg(a)}, false, true);
        e.add_clause({kit.neg(b)}, false, true);
        ASSERT_FALSE(e.solve({}));
    }
};

TEST_F(ExternalCore, DimacsOfInputClausesWithIds) {
    SmtSolver& e = kit.make_engine();
    for (int i = 0; i < 3; i++) e.newVar();
    const Lit x0 = Lit(0), x2 = Lit(2);
    e.clauses.push(Clause_new(1, &x0, 1, false, false));
    const Lit two[] = {~x0, x2};
    e.clauses.push(Clause_new(2, two, 2, false, false));
    ExternalUnsatCoreExtractor ex(&e);
    ASSERT_TRUE(ex.dump_dimacs(path("in.cnf").c_str()));
    EXPECT_EQ(slurp(path("in.cnf")), "p cnf 3 2\nc 1\n1 0\nc 2\n-1 3 0\n");

    const Lit lits[] = {~Lit(0), Lit(4)};
    Clause* theory = Clause_new(12, lits, 2, true, true);
    std::ostringstream out;
    ex.dump_dimacs_clause(*theory, out);
    EXPECT_EQ(out.str(), "c theory clause follows\nc 12\n-1 5 0\n");
    clause_unref(theory);
    EXPECT_FALSE(ex.dump_dimacs(path("no/such/dir/in.cnf").c_str()));
}

// The whole protocol in both dump variants (the proof's leaves, or every
// clause): a core of three clauses, and no file left behind.
TEST_F(ExternalCore, ProtocolWithCopyingStubs) {
    for (int mode : {0, 1, 2}) {
        add_three_clause_refutation(mode);
        use_copying_stubs();
        ExternalUnsatCoreExtractor ex(kit.engine.get());
        Term* core = ex.get_unsat_core();
        ASSERT_NE(core, nullptr) << "mode " << mode;
        // Mode 0 writes every stored clause, so the ids name the unused one
        // too (the units went straight to the trail: no clause, no id).
        EXPECT_EQ(ex.get_unsat_core_size(), mode == 0 ? 2 : 3);
        std::set<int> ids;
        EXPECT_TRUE(ex.get_unsat_core_ids(ids, false));
        EXPECT_EQ(ids, ex.core_ids);
        // Re-solved, the core is unsatisfiable.
        SmtOptions options;
        SmtSolver again(options, &kit.f);
        std::vector<Term*> conjuncts{core};
        while (!conjuncts.empty()) {
            Term* t = conjuncts.back();
            conjuncts.pop_back();
            if (t->get_kind() == Term::TERM_AND) {
                conjuncts.push_back(t->get_child(0));
                conjuncts.push_back(t->get_child(1));
            } else if (t->get_kind() == Term::TERM_OR) {
                std::vector<Term*> clause;
                for (Term* x = t; ; x = x->get_child(0)) {
                    if (x->get_kind() != Term::TERM_OR) {
                        clause.push_back(x);
                        break;
                    }
                    clause.push_back(x->get_child(1));
                }
                again.add_clause(clause, false, true);
            } else if (t->get_kind() != Term::TERM_TRUE) {
                again.add_clause({t}, false, true);
            }
        }
        if (mode != 0) {
            EXPECT_FALSE(again.solve({}));
        }
        // Only the two stub programs are left in the directory.
        int files = 0;
        for (const char* name : {"core prog", "ids prog"}) files += exists(path(name));
        EXPECT_EQ(files, 2);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2)
            << "protocol files left in " << dir;
    }
}

// File names and program names are passed as they stand: shell syntax in
// them runs nothing.
TEST_F(ExternalCore, NamesAreNeverShellText) {
    add_three_clause_refutation(1);
    use_copying_stubs();
    // Run through a shell, each of these would create "pwned" in the
    // working directory.
    const std::string marker = "pwned_by_core_names";
    const std::string evil = path("in.cnf; touch " + marker + "; x $(touch " + marker + ")");
    setenv("QORV_UNSAT_CORE_IN_NAME", evil.c_str(), 1);
    setenv("QORV_UNSAT_CORE_OUT_NAME", path("out `touch " + marker + "`").c_str(), 1);
    setenv("QORV_UNSAT_CORE_IDS_NAME", path("ids > " + marker).c_str(), 1);
    ExternalUnsatCoreExtractor ex(kit.engine.get());
    EXPECT_NE(ex.get_unsat_core(), nullptr);
    EXPECT_EQ(ex.get_unsat_core_size(), 3);
    EXPECT_FALSE(exists(marker));
    EXPECT_FALSE(exists(evil));  // removed after success

    setenv("QORV_UNSAT_CORE_CMD", ("true; touch " + marker).c_str(), 1);
    ExternalUnsatCoreExtractor ex2(kit.engine.get());
    EXPECT_EQ(ex2.get_unsat_core(), nullptr);
    EXPECT_FALSE(exists(marker));
    unlink(marker.c_str());
}

// The library never writes through a symbolic link it is given.
TEST_F(ExternalCore, SymbolicLinksAreNotFollowed) {
    add_three_clause_refutation(1);
    use_copying_stubs();
    const std::string victim = path("victim");
    std::ofstream(victim) << "keep\n";
    ASSERT_EQ(symlink(victim.c_str(), path("in.cnf").c_str()), 0);
    setenv("QORV_UNSAT_CORE_IN_NAME", path("in.cnf").c_str(), 1);
    ExternalUnsatCoreExtractor ex(kit.engine.get());
    EXPECT_EQ(ex.get_unsat_core(), nullptr);
    EXPECT_EQ(slurp(victim), "keep\n");
}

TEST_F(ExternalCore, FailuresGiveTheNullCore) {
    add_three_clause_refutation(1);
    use_copying_stubs();
    const std::string in = path("in.cnf");
    setenv("QORV_UNSAT_CORE_IN_NAME", in.c_str(), 1);
    struct Case {
        const char* what;
        std::string core_cmd, ids_cmd;
    };
    const Case cases[] = {
        {"core program fails", script("fail", "exit 1"), ""},
        {"core program missing", path("missing"), ""},
        {"core program killed", script("killed", "kill -9 $$"), ""},
        {"ids program fails", "", script("fail2", "exit 3")},
    };
    the_logger().verbosity = 1;
    for (const Case& k : cases) {
        if (!k.core_cmd.empty()) setenv("QORV_UNSAT_CORE_CMD", k.core_cmd.c_str(), 1);
        if (!k.ids_cmd.empty()) setenv("QORV_UNSAT_CORE_IDS_CMD", k.ids_cmd.c_str(), 1);
        ExternalUnsatCoreExtractor ex(kit.engine.get());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ex.get_unsat_core(), nullptr) << k.what;
        EXPECT_EQ(ex.get_unsat_core_size(), 0) << k.what;
        std::set<int> ids{99};
        EXPECT_FALSE(ex.get_unsat_core_ids(ids, false));
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("ERROR: impossible to compute the unsat core with the external tool"),
                  std::string::npos)
            << k.what;
        EXPECT_TRUE(exists(in)) << k.what << ": the DIMACS file stays";
        use_copying_stubs();
    }
    the_logger().verbosity = 0;

    // A directory as the in path fails before anything is written or run.
    const std::string marker = path("ran");
    setenv("QORV_UNSAT_CORE_CMD", script("marks", "touch '" + marker + "'").c_str(), 1);
    setenv("QORV_UNSAT_CORE_IN_NAME", dir.c_str(), 1);
    ExternalUnsatCoreExtractor ex(kit.engine.get());
    EXPECT_EQ(ex.get_unsat_core(), nullptr);
    EXPECT_FALSE(exists(marker));
}

TEST_F(ExternalCore, IdsFileReading) {
    add_three_clause_refutation(1);
    setenv("QORV_UNSAT_CORE_CMD", "true", 1);
    struct Case {
        std::string text;
        bool all_ids;
        std::set<int> expected;
    };
    const Case cases[] = {
        {"c comment\n4\n\n7\n", false, {4, 7}},
        {"3\nc theory clauses\n9\n", false, {3}},
        {"3\nc theory clauses\n9\n", true, {3, 9}},
        {"12abc\nx\n", false, {0, 12}},
    };
    for (const Case& k : cases) {
        std::ofstream(path("ids.txt")) << k.text;
        setenv("QORV_UNSAT_CORE_IDS_CMD", script("ids", "cat '" + path("ids.txt") + "'").c_str(), 1);
        ExternalUnsatCoreExtractor ex(kit.engine.get());
        std::set<int> ids;
        EXPECT_TRUE(ex.get_unsat_core_ids(ids, k.all_ids)) << k.text;
        EXPECT_EQ(ids, k.expected) << k.text;
    }
    // No id of an input or unit clause (a made-up one, say): the true core.
    std::ofstream(path("ids.txt")) << "100000\n";
    ExternalUnsatCoreExtractor ex(kit.engine.get());
    EXPECT_EQ(ex.get_unsat_core(), kit.f.make_true());
    EXPECT_EQ(ex.get_unsat_core_size(), 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
