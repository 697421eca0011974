// Difference-logic graph: declaration tables, the edges of each kind, push
// and pop bookkeeping, trace lines, model values and destruction, for every
// number type.
#include <gtest/gtest.h>

#include "theorysolver/dlsolver/dl_test_util.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Tests the difference-logic solver at the level of its tables, graph edges and counters, once for
// each number type in the list. A test declares constraints by id, pushes them so that their edges
// enter the graph, often runs a satisfiability check, and pops in reverse order. The check is what
// moves the potentials and the counts of checked and propagated edges, so the expected values
// depend on whether it ran after the last push. The fixture holds no state, and each test builds
// its own solvers.
template <class T>
class DlConstraints : public ::testing::Test {};
TYPED_TEST_SUITE(DlConstraints, DlNumberTypes);

// The weight b, minus epsilon when strict, as an exact pair.
template <class T>
DeltaQ weight(long b, bool strict) {
    if (!strict) return {b, 0};
    // A type without an epsilon part takes the next lower integer instead: strict 5 gives 4 and
    // strict -5 gives -6, against the pairs (5, -1) and (-5, -1).
    return dl_is_delta<T> ? DeltaQ{b, -1} : DeltaQ{b - 1, 0};
}

TYPED_TEST(DlConstraints, TablesGrowToTheIndexPlus50) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 0, 0, 1, DL_LEQ, 3);
    EXPECT_EQ(s->constraints.size(), 50u);
    EXPECT_EQ(s->variables.size(), 50u);
    EXPECT_EQ(s->pushed.size(), 50u);
    // Each table grows by its own index: id 1000 gives 1050 constraint slots, while variable 700
    // gives 750 variable slots.
    declare(*s, 1000, 700, 1, DL_LEQ, 3);
    EXPECT_EQ(s->constraints.size(), 1050u);
    EXPECT_EQ(s->variables.size(), 750u);
    EXPECT_EQ(s->pushed.size(), 1050u);
    EXPECT_TRUE(s->has_constraint(1000));
    EXPECT_FALSE(s->has_constraint(500));  // in the gap
    EXPECT_EQ(s->variables[300], nullptr);
    // One id in the gap, one past the end and one negative: both queries must answer false for an
    // id without a record.
    for (int id : {500, 5000, -1}) {
        EXPECT_FALSE(s->has_constraint(id));
        EXPECT_FALSE(s->constraint_is_pushed(id));
    }
    s->reset();  // nothing pushed: nothing happens
    EXPECT_EQ(s->get_num_constraints_on_stack(), 0);
}

TYPED_TEST(DlConstraints, EdgesOfEachKind) {
    struct Case {
        int kind;
        int from, to;  // first edge; the second runs the other way
        long w1;
        bool strict;
        bool two;
        long w2;
    };
    // Every case is x1 - x2 rel 5. The lower bounds are turned round, so x1 - x2 >= 5 becomes x2 -
    // x1 <= -5, an edge from 2 to 1. A disequality gets the two strict edges for < 5 and > 5.
    const Case cases[] = {
        {DL_LEQ, 1, 2, 5, false, false, 0}, {DL_LT, 1, 2, 5, true, false, 0},
        {DL_GEQ, 2, 1, -5, false, false, 0}, {DL_GT, 2, 1, -5, true, false, 0},
        {DL_EQ, 1, 2, 5, false, true, -5},   {DL_NEQ, 1, 2, 5, true, true, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto s = make_dl_solver<TypeParam>();
        declare(*s, 7, 1, 2, c.kind, 5);
        s->push_constraint(7);
        auto* con = s->constraints[7];
        auto* e = con->edge;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->id, 7);
        EXPECT_EQ(e->source->index, c.from);
        EXPECT_EQ(e->target->index, c.to);
        EXPECT_EQ(as_delta(e->weight), weight<TypeParam>(c.w1, c.strict));
        // No check has run yet, so the slack still equals the weight.
        EXPECT_EQ(as_delta(e->slack), as_delta(e->weight));
        EXPECT_EQ(con->edge2 != nullptr, c.two);
        if (c.two) {
            auto* e2 = con->edge2;
            EXPECT_EQ(e2->source, e->target);
            EXPECT_EQ(e2->target, e->source);
            EXPECT_EQ(as_delta(e2->weight), weight<TypeParam>(c.w2, c.strict));
            EXPECT_EQ(e->is_eq, c.kind == DL_EQ);
            EXPECT_EQ(e2->is_eq, c.kind == DL_EQ);
            EXPECT_EQ(e->is_neq, c.kind == DL_NEQ);
            EXPECT_EQ(e2->is_neq, c.kind == DL_NEQ);
            // Only the two edges of an equality point at each other; those of a disequality have
            // no twin.
            EXPECT_EQ(e->twin, c.kind == DL_EQ ? e2 : nullptr);
            EXPECT_EQ(e2->twin, c.kind == DL_EQ ? e : nullptr);
        }
        // Linked into the end nodes' lists, first edge first.
        EXPECT_EQ(e->source->out_edges.front(), e);
        EXPECT_EQ(e->target->in_edges.front(), e);
        const size_t queued = c.kind == DL_NEQ ? 0 : c.kind == DL_EQ ? 2 : 1;
        EXPECT_EQ(s->edge_queue.size(), queued);
    }
}

TYPED_TEST(DlConstraints, EqualityCountsTwiceAndPopsBothEdges) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 1, 0, 1, DL_EQ, 2);
    s->push_constraint(1);
    auto* c = s->constraints[1];
    EXPECT_EQ(s->edge_queue.size(), 2u);
    // Both edges touch both end nodes, so a single equality counts two uses at each.
    EXPECT_EQ(c->x->node->use_count, 2);
    EXPECT_EQ(c->y->node->use_count, 2);
    // Filled by hand so that the pop has something to clear. The edges outlive the pop and are
    // read again below.
    c->edge->eq_explanation = {4, 5};
    c->edge2->eq_explanation = {6};
    s->pop_constraint();
    EXPECT_TRUE(s->edge_queue.empty());
    EXPECT_EQ(c->x->node->use_count, 0);
    EXPECT_TRUE(c->edge->eq_explanation.empty());
    EXPECT_TRUE(c->edge2->eq_explanation.empty());
    EXPECT_FALSE(s->constraint_is_pushed(1));
}

TYPED_TEST(DlConstraints, ConstraintDeclaredAfterTheFirstPushGetsEdgesOnlyWhenPushed) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 1, 0, 1, DL_LEQ, 2);
    declare(*s, 2, 1, 2, DL_LEQ, 2);  // built by the first push, not pushed
    s->push_constraint(1);
    // The first push builds and links the edges of everything declared so far, including
    // constraints that are not pushed themselves.
    EXPECT_NE(s->constraints[2]->edge, nullptr);
    declare(*s, 3, 0, 2, DL_LEQ, 2);
    EXPECT_EQ(s->constraints[3]->edge, nullptr);
    EXPECT_EQ(s->variables[0]->node->out_edges.size(), 1u);
    s->push_constraint(3);
    EXPECT_EQ(s->variables[0]->node->out_edges.size(), 2u);
    // One of these is the edge of constraint 2, which is linked although it was never pushed; the
    // other belongs to constraint 3.
    EXPECT_EQ(s->variables[2]->node->in_edges.size(), 2u);
}

TYPED_TEST(DlConstraints, DisequalityQueuesNothingAndMarksTheFirstUnchecked) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 1, 0, 1, DL_LEQ, 2);
    declare(*s, 2, 0, 1, DL_NEQ, 1);
    declare(*s, 3, 1, 2, DL_NEQ, 1);
    s->push_constraint(1);
    s->push_constraint(2);
    EXPECT_EQ(s->edge_queue.size(), 1u);
    // This is a position on the constraint stack, not an id: constraint 2 sits at position 1.
    EXPECT_EQ(s->first_unchecked_neq, 1);
    s->push_constraint(3);
    EXPECT_EQ(s->first_unchecked_neq, 1);  // an earlier one is pending
    // Constraint 3 is the only pushed one at node 2, and a disequality adds no use to its nodes.
    EXPECT_EQ(s->variables[2]->node->use_count, 0);
    s->pop_constraint();
    EXPECT_EQ(s->first_unchecked_neq, 1);
    s->pop_constraint();
    EXPECT_EQ(s->first_unchecked_neq, -1);
}

TYPED_TEST(DlConstraints, PoppingTheLastConstraintZeroesPotentialsUnlessADisequality) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 1, 0, 1, DL_LEQ, -3);
    declare(*s, 2, 0, 1, DL_NEQ, 7);
    s->push_constraint(1);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    s->push_constraint(2);
    ASSERT_TRUE(s->is_satisfiable());
    const auto before = potentials(*s);
    // Were the potentials all zero here, the comparisons after the pops would prove nothing.
    EXPECT_NE(before, std::vector<std::string>(before.size(), "0"));
    s->pop_constraint();  // the disequality: potentials stay
    EXPECT_EQ(potentials(*s), before);
    s->pop_constraint();
    EXPECT_EQ(potentials(*s), std::vector<std::string>(before.size(), "0"));
}

TYPED_TEST(DlConstraints, PopLowersTheCheckedAndPropagatedCounters) {
    auto s = make_dl_solver<TypeParam>();
    s->initialize_deduction(2, false);
    declare(*s, 1, 0, 1, DL_EQ, -1);
    declare(*s, 2, 1, 2, DL_LEQ, -1);
    s->push_constraint(1);
    s->push_constraint(2);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    // The counters count edges, not constraints: two for the equality and one for the single
    // bound.
    EXPECT_EQ(s->num_checked_edges, 3u);
    EXPECT_EQ(s->next_propagation_edge, 3u);
    s->pop_constraint();
    EXPECT_EQ(s->num_checked_edges, 2u);
    EXPECT_EQ(s->next_propagation_edge, 2u);
    s->push_constraint(2);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    s->pop_constraint();
    s->pop_constraint();
    EXPECT_EQ(s->num_checked_edges, 0u);
    EXPECT_EQ(s->next_propagation_edge, 0u);

    // Order [single, equality]: popping the equality leaves 1 and 1.
    s->push_constraint(2);
    s->push_constraint(1);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    // The equality takes both its edges away at once, so the counters drop from 3 to 1.
    s->pop_constraint();
    EXPECT_EQ(s->num_checked_edges, 1u);
    EXPECT_EQ(s->next_propagation_edge, 1u);
}

TYPED_TEST(DlConstraints, NodesAreListedEachTimeTheyEnterTheGraph) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 1, 0, 1, DL_LEQ, 1);
    declare(*s, 2, 1, 2, DL_LEQ, 1);
    // Without a reader of the list it stays empty.
    s->push_constraint(1);
    s->pop_constraint();
    EXPECT_TRUE(s->graph_nodes.empty());
    // Set while the stack is empty, so that nodes 0 and 1 enter the graph anew on the next push
    // and are recorded.
    s->keeps_graph_nodes = true;
    s->push_constraint(1);
    s->push_constraint(2);
    EXPECT_EQ(s->graph_nodes.size(), 3u);
    s->pop_constraint();  // node 2 leaves
    s->push_constraint(2);
    // Popping does not shorten the list. Node 2 is appended a second time when it comes back, so a
    // reader must expect duplicates.
    ASSERT_EQ(s->graph_nodes.size(), 4u);
    EXPECT_EQ(s->graph_nodes[3]->index, 2);
}

TYPED_TEST(DlConstraints, ConstraintTextAndTraceLines) {
    testing::internal::CaptureStdout();
    {
        // The inner scope ends the solver's life before the capture is read, so that the line
        // printed on destruction is included.
        auto s = make_dl_solver<TypeParam>(false, 1);
        declare(*s, 12, 3, 0, DL_LEQ, 5);
        s->push_constraint(12);
        s->pop_constraint();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string bound = dl_is_delta<TypeParam> ? "<5,0>" : "5";
    EXPECT_NE(out.find("): Difference Solver Created\n"), std::string::npos);
    EXPECT_NE(out.find("): Pushing x3 - x0 <= " + bound + " # c12\n"), std::string::npos);
    EXPECT_NE(out.find("): Popping x3 - x0 <= " + bound + " # c12\n"), std::string::npos);
    EXPECT_NE(out.find("): Difference Solver Destroyed\n"), std::string::npos);
    EXPECT_EQ(out.rfind("DS(#", 0), 0u);
}

TYPED_TEST(DlConstraints, SolversOfOneTypeAreNumberedConsecutively) {
    using Other = typename std::conditional<std::is_same<TypeParam, long>::value, QNumber, long>::type;
    DlSolver<TypeParam> a(0, false);
    // Created between the other two, so a counter shared by both types would leave a gap between a
    // and b.
    DlSolver<Other> other(0, false);  // counts apart
    DlSolver<TypeParam> b(0, false);
    // Solvers of this type made earlier in the same process may have raised the counter, so only a
    // lower bound is certain.
    EXPECT_GE(a.solver_number, 1);
    EXPECT_EQ(b.solver_number, a.solver_number + 1);
}

TYPED_TEST(DlConstraints, IntegerDisequalityIsAnnouncedWhenPushed) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 4, 1, 2, DL_NEQ, 0, true);
    // Capturing starts after the declaration, so the message has to come from the push.
    testing::internal::CaptureStdout();
    s->push_constraint(4);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("): PROBLEM: x1 - x2 != "), std::string::npos);
}

TYPED_TEST(DlConstraints, ModelValuesAreZeroVariableMinusPotential) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 1, 1, 0, DL_LEQ, -4);  // x1 - x0 <= -4
    declare(*s, 2, 2, 1, DL_LT, 0);    // x2 - x1 < 0
    s->push_constraint(1);
    s->push_constraint(2);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    std::string text;
    s->get_value(99, text);
    EXPECT_EQ(text, "");
    s->get_value(5, text);  // in the gap of the variable table
    EXPECT_EQ(text, "");
    // Epsilon becomes 1/3, which turns a strict bound held as a pair into an ordinary number in
    // the model.
    s->set_true_epsilon(mpq_class(1, 3));
    s->get_value(1, text);
    const std::string x1 = text;
    s->get_value(2, text);
    const std::string x2 = text;
    s->set_zero_var_index(0);
    s->get_value(0, text);
    EXPECT_EQ(text, "0");
    s->get_value(1, text);
    mpq_class v1(text), v2;
    s->get_value(2, text);
    v2 = mpq_class(text);
    // With x0 at 0, the first constraint reads x1 <= -4 and the second x2 < x1.
    EXPECT_LE(v1, -4);
    EXPECT_LT(v2, v1);
    // Both bounds are met exactly here: x1 is -4 and x2 is -4 - 1/3 = -13/3.
    if (dl_is_delta<TypeParam>) {
        EXPECT_EQ(v1, -4);
        EXPECT_EQ(v2, v1 - mpq_class(1, 3));
    }
    // Without a zero variable record the value is the negated potential.
    s->set_zero_var_index(30);
    s->get_value(1, text);
    EXPECT_EQ(text, x1);
    // The zero variable shifts all values by the same amount, so differences between variables
    // must not depend on it.
    EXPECT_EQ(mpq_class(x2) - mpq_class(x1), v2 - v1);
}

TYPED_TEST(DlConstraints, DestroyingWithPushedConstraintsAndPendingDeductionsFreesAll) {
    auto s = make_dl_solver<TypeParam>(true);
    s->initialize_deduction(2, false);
    declare(*s, 1, 0, 1, DL_LEQ, -1);
    declare(*s, 2, 1, 2, DL_LEQ, -1);
    declare(*s, 5, 2, 3, DL_LEQ, -1);
    declare(*s, 3, 0, 3, DL_LEQ, -1);  // implied by 1, 2 and 5
    declare(*s, 4, 3, 0, DL_LEQ, 1);
    s->push_constraint(1);
    s->push_constraint(5);
    // Joins 0 to 1 and 2 to 3 into one path of weight -3, so x0 - x3 <= -3 holds and implies
    // constraint 3.
    s->push_constraint(2);  // the middle of the path
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_FALSE(s->get_deductions().empty());
    EXPECT_FALSE(s->implication_proofs.empty());
    // x3 - x0 <= 1 closes the cycle with weight -3 + 1 = -2, which is negative and hence a
    // conflict.
    s->push_constraint(4);
    ASSERT_FALSE(s->is_maybe_satisfiable());
    EXPECT_NE(s->get_conflict_proof(), nullptr);
    s->set_true_epsilon(mpq_class(1, 2));
    // This resets the owning pointer and so destroys the solver while constraints, deductions and
    // a conflict are still held; it is not the solver's own reset method.
    s.reset();  // LeakSanitizer checks that rules, numbers and edges are freed
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
