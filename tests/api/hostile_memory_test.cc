// Text for the caller under an address-space limit: when memory runs out
// the text functions answer NULL (the file printers -1), never a cut text,
// and the process goes on. Each case runs in a child that lowers its own
// limit; the sanitizer build reserves far more address space than it uses
// and cannot run under such a limit.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api_kit.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

constexpr int NO_LIMIT = 77;  // the child's answer when the limit does not hold

size_t mapped_bytes() {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Lets this process map only `margin` bytes more than it maps now. False
// when the limit does not hold (an emulator may ignore it).
bool lower_address_space(size_t margin) {
    const rlimit limit{mapped_bytes() + margin, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
    void* volatile probe = std::malloc(margin + (64u << 20));
    std::free(probe);
    return probe == nullptr;
}

void lift_address_space() {
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &none);
}

#ifdef QORV_SANITIZE
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Runs `body` (which lowers the limit itself) in a child: passes on 0, skips
// when the child found no working limit.
void expect_in_limited_child(const std::function<int()>& body) {
    const ChildResult r = run_in_child([&] { std::exit(body()); });
    if (r.exited && r.status == NO_LIMIT) GTEST_SKIP() << "the address-space limit does not hold here";
    EXPECT_TRUE(r.exited && r.status == 0) << "status " << r.status << " signal " << r.signal << "\n"
                                           << r.out << r.err;
}

// Each step uses its argument twice once the connectives are expanded: the
// tree form of the result has 2^24 leaves (about 450 MB of text).
TEST(TextUnderMemoryLimit, TreeTextOfAHugeTermIsNull) {
    if (SANITIZED) GTEST_SKIP() << "no address-space limit under the sanitizers";
    expect_in_limited_child([] {
        ApiEnv a;
        qorv_term t = a.var("p");
        for (int i = 0; i < 24; i++) {
            qorv_term q = a.var(("q" + std::to_string(i)).c_str());
            t = i % 2 ? qorv_make_xor(a.e, t, q) : qorv_make_iff(a.e, t, q);
        }
        const std::string small = repr(a.land(a.var("q0"), a.var("q1")));
        if (!lower_address_space(16u << 20)) return NO_LIMIT;
        char* text = qorv_term_repr(t);
        lift_address_space();
        if (text != nullptr) return 1;
        // The library goes on.
        return repr(a.land(a.var("q0"), a.var("q1"))) == small && a.assert_(t) == 0 ? 0 : 2;
    });
}

// A formula of 5000 atoms: its texts are a few hundred kilobytes. Under limits from
// none to more than the texts need, each text is whole or NULL.
TEST(TextUnderMemoryLimit, PrintedFormulaIsWholeOrNull) {
    if (SANITIZED) GTEST_SKIP() << "no address-space limit under the sanitizers";
    ApiEnv a;
    qorv_term x = a.var("x", QORV_INT), f = a.t();
    for (int i = 0; i < 5000; i++) f = a.land(f, qorv_make_leq(a.e, x, a.num(std::to_string(i).c_str())));
    const std::string native = take_text(qorv_to_qorv(a.e, f)), smt = take_text(qorv_to_smtlib(a.e, f));
    for (size_t margin : {size_t(0), size_t(64) << 10, size_t(1) << 20, size_t(8) << 20}) {
        SCOPED_TRACE("margin " + std::to_string(margin));
        expect_in_limited_child([&] {
            FILE* sink = std::fopen("/dev/null", "w");
            if (!lower_address_space(margin)) return NO_LIMIT;
            char* n = qorv_to_qorv(a.e, f);
            char* s = qorv_to_smtlib(a.e, f);
            const int to_file = qorv_to_smtlib_file(a.e, f, sink);
            lift_address_space();
            std::fclose(sink);
            const auto whole_or_null = [](char* got, const std::string& whole) {
                return got == nullptr || take_text(got) == whole;
            };
            if (!whole_or_null(n, native) || !whole_or_null(s, smt) || (to_file != 0 && to_file != -1)) return 1;
            // The printed term was the root only while printing.
            return a.env().formula->get_root_term() == nullptr && take_text(qorv_to_qorv(a.e, f)) == native ? 0 : 2;
        });
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
