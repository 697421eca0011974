// More words of one small width asserted pairwise different than the width
// has values: a pigeonhole that the word solver's embedded CDCL solver can
// refute only in time exponential in the number of values. Under delayed
// combination it comes up by itself: the words of a width that EUF crowds
// are interface terms, and splitting decides their equalities false first.
// Every combination mode (and the emulation under interpolation) answers;
// the unsatisfiable formulas are so by counting, and every satisfiable one
// has a model that makes it true through the API.
#include <string>
#include <vector>

#include "api_kit.h"
#include "model_check.h"
#include "support/case_cap.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const qorv_type kNibble = qorv_type(QORV_BV + 4);
// 2^4 + 1: one word more than a nibble has values.
constexpr int kCrowd = 17;

enum class Setting { NONE, ACK, DTC, EMULATION };

const char* setting_name(Setting s) {
    return s == Setting::NONE ? "none" : s == Setting::ACK ? "ack" : s == Setting::DTC ? "dtc" : "emulation";
}

void set_up(ApiEnv& a, Setting s, const char* rail) {
    ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
    ASSERT_EQ(qorv_add_theory(a.e, QORV_LIA), 0);
    ASSERT_EQ(qorv_add_theory(a.e, QORV_WORD), 0);
    if (s != Setting::NONE) {
        ASSERT_EQ(qorv_set_theory_combination(a.e, s == Setting::ACK ? QORV_COMB_ACK : QORV_COMB_DTC), 0);
    }
    ASSERT_EQ(qorv_set_option(a.e, "dual_rail", rail), 0);
    if (s == Setting::EMULATION) {
        ASSERT_EQ(qorv_init_interpolation(a.e), 0);
        qorv_create_itp_group(a.e);
        qorv_create_itp_group(a.e);
        ASSERT_EQ(qorv_set_itp_group(a.e, 0), 0);
    }
}

std::vector<qorv_term> nibbles(ApiEnv& a, int n) {
    std::vector<qorv_term> out;
    for (int k = 0; k < n; k++) out.push_back(a.var(("x" + std::to_string(k)).c_str(), kNibble));
    return out;
}

qorv_term pairwise_different(ApiEnv& a, const std::vector<qorv_term>& words) {
    qorv_term all = a.t();
    for (size_t i = 0; i < words.size(); i++)
        for (size_t j = i + 1; j < words.size(); j++) all = a.land(all, a.lnot(a.eq(words[i], words[j])));
    return all;
}

// h(g(i_k)) = image(k) for k < kCrowd, with g: Int -> nibble and
// h: nibble -> Int: the words g(i_k) meet only in EUF.
qorv_term images(ApiEnv& a, int (*image)(int)) {
    qorv_type int_arg = QORV_INT;
    qorv_decl g = qorv_declare_uif(a.e, "g", kNibble, 1, &int_arg);
    qorv_decl h = qorv_declare_uif(a.e, "h", QORV_INT, 1, const_cast<qorv_type*>(&kNibble));
    qorv_term all = a.t();
    for (int k = 0; k < kCrowd; k++) {
        qorv_term i = a.var(("i" + std::to_string(k)).c_str(), QORV_INT);
        qorv_term gi = qorv_make_uif(a.e, g, &i);
        qorv_term hgi = qorv_make_uif(a.e, h, &gi);
        all = a.land(all, a.eq(hgi, a.num(std::to_string(image(k)).c_str())));
    }
    return all;
}

struct Case {
    const char* name;
    bool sat;
    qorv_term (*build)(ApiEnv&);
};

const Case kCases[] = {
    {"17 different images of nibbles", false, [](ApiEnv& a) { return images(a, [](int k) { return k; }); }},
    {"17 images of nibbles, one repeated", true,
     [](ApiEnv& a) { return images(a, [](int k) { return k == kCrowd - 1 ? 0 : k; }); }},
    {"17 nibbles pairwise different", false, [](ApiEnv& a) { return pairwise_different(a, nibbles(a, kCrowd)); }},
    {"15 nibbles pairwise different and apart from 0 and 1", false,
     [](ApiEnv& a) {
         std::vector<qorv_term> words = nibbles(a, kCrowd - 2);
         qorv_term all = pairwise_different(a, words);
         for (qorv_term w : words)
             all = a.land(all, a.land(a.lnot(a.eq(w, a.num("0d4_0"))), a.lnot(a.eq(w, a.num("0d4_1")))));
         return all;
     }},
    {"16 nibbles pairwise different", true, [](ApiEnv& a) { return pairwise_different(a, nibbles(a, kCrowd - 1)); }},
};

TEST(WordDomains, MoreWordsPairwiseDifferentThanValuesAreDecided) {
    const Setting settings[] = {Setting::NONE, Setting::ACK, Setting::DTC, Setting::EMULATION};
    int index = 0;
    for (const Case& c : kCases)
        for (Setting s : settings)
            for (const char* rail : {"off", "cnf", "circuit"}) {
                const std::string setting = std::string(c.name) + ", " + setting_name(s) + ", dual_rail " + rail;
                SCOPED_TRACE(setting);
                if (!begin_case(index++)) continue;
                note_case(setting);
                ApiEnv a;
                set_up(a, s, rail);
                const qorv_term f = c.build(a);
                ASSERT_EQ(a.assert_(f), 0);
                const int answer = a.solve();
                // Without a combination, applications whose words crowd
                // their width may leave the answer unknown (the header's
                // rule), never wrong.
                if (s == Setting::NONE && answer == QORV_UNKNOWN && !c.sat) continue;
                if (!c.sat) {
                    EXPECT_EQ(answer, QORV_UNSAT);
                    continue;
                }
                ASSERT_EQ(answer, QORV_SAT);
                ApiModelCheck check(a.e);
                EXPECT_TRUE(check.holds(f)) << check.listing();
                EXPECT_EQ(check.report(), "");
            }
    end_cases();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
