/*
 * Creates the variables, gives the base class its default answers and prints variables, handles
 * and their containers. Construction draws on two process-wide counters: one supplies default
 * names, the other the serials by which handles compare. Printing a container goes through the
 * handle's operator, which deals with null and then dispatches to the concrete class's PrintOn.
 */
#include "theorysolver/eulersolver/constraint_simplex/cl_variable.h"

#include <atomic>
#include <ostream>

#include "theorysolver/eulersolver/constraint_simplex/cl_errors.h"

long ClAbstractVariable::iVariableNumber = 0;

namespace {
// Holds the last serial given out. fetch_add returns the old value, so the first variable gets 1,
// and 0 stays free for the null handle in operator<.
std::atomic<uint64_t> variables_created{0};
}  // namespace

const ClVariable clvNil(nullptr);
const mpq_class clZero(0);
const char* szCassowaryVersion = "VORPA";

ClAbstractVariable::ClAbstractVariable(const std::string& name)
    : name(name), serial(variables_created.fetch_add(1, std::memory_order_relaxed) + 1) {
    // Named variables use up numbers too: after a first variable "a", an unnamed one becomes v2.
    ++iVariableNumber;
    if (this->name.empty()) this->name = "v" + std::to_string(iVariableNumber);
}

ClAbstractVariable::ClAbstractVariable(long number, const char* prefix)
    : name(std::string(prefix) + std::to_string(number)),
      serial(variables_created.fetch_add(1, std::memory_order_relaxed) + 1) {
    ++iVariableNumber;
}

bool ClAbstractVariable::IsPivotable() const {
    throw ExCLTooDifficultSpecial("Variable not usable inside SimplexSolver");
}

bool ClAbstractVariable::IsRestricted() const {
    throw ExCLTooDifficultSpecial("Variable not usable inside SimplexSolver");
}

// Slack, dummy and objective variables inherit this and the empty setters, so they read as zero
// whatever is set.
const mpq_class& ClAbstractVariable::Value() const { return clZero; }

std::ostream& ClFloatVariable::PrintOn(std::ostream& out) const {
    return out << "[" << name << ":" << value << "]";
}

std::ostream& ClSlackVariable::PrintOn(std::ostream& out) const {
    return out << "[" << name << ":slack]";
}

std::ostream& ClDummyVariable::PrintOn(std::ostream& out) const {
    return out << "[" << name << ":dummy]";
}

std::ostream& ClObjectiveVariable::PrintOn(std::ostream& out) const {
    return out << "[" << name << ":obj]";
}

// The handle never frees this object; its creator must delete it through get_pclv().
ClVariable::ClVariable(const std::string& name, const mpq_class& value)
    : pclv(new ClFloatVariable(name, value)) {}

ClVariable::ClVariable(const mpq_class& value) : pclv(new ClFloatVariable("", value)) {}

std::ostream& operator<<(std::ostream& out, const ClVariable& v) {
    // Must come first, since the arrow below dereferences the pointer.
    if (v.IsNil()) return out << "clvNil";
    return v->PrintOn(out);
}

std::ostream& operator<<(std::ostream& out, const ClAbstractVariable& v) { return v.PrintOn(out); }

std::ostream& PrintTo(std::ostream& out, const ClVarSet& vars) {
    out << "{ ";
    const char* sep = "";
    for (const ClVariable& v : vars) {
        out << sep << v;
        sep = ", ";
    }
    return out << " }";
}

std::ostream& operator<<(std::ostream& out, const ClVarSet& vars) { return PrintTo(out, vars); }

std::ostream& PrintTo(std::ostream& out, const std::vector<ClVariable>& vars) {
    out << vars.size() << ":[ ";
    const char* sep = "";
    for (const ClVariable& v : vars) {
        out << sep << v;
        sep = ", ";
    }
    return out << " ]";
}

std::ostream& operator<<(std::ostream& out, const std::vector<ClVariable>& vars) {
    return PrintTo(out, vars);
}
