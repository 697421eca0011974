// Variables of the constraint simplex and the handle ClVariable that every
// expression, set and map of that solver is keyed by. The client's variables
// are ClFloatVariables; the solver makes slack (inequality markers and
// artificial variables), dummy (equality markers) and objective variables.
// Handles order by the variables' creation serials; that order fixes every
// tie-break of the solver, independently of where the objects were allocated.
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <vector>

class ClAbstractVariable {
public:
    // An empty name becomes "v" and the counter's new value.
    explicit ClAbstractVariable(const std::string& name = "");
    // Named prefix followed by number ("s" and 3 give s3).
    ClAbstractVariable(long number, const char* prefix);
    ClAbstractVariable(const ClAbstractVariable&) = delete;
    ClAbstractVariable& operator=(const ClAbstractVariable&) = delete;
    virtual ~ClAbstractVariable() = default;

    virtual bool IsFloatVariable() const { return false; }
    virtual bool IsFDVariable() const { return false; }
    virtual bool IsDummy() const { return false; }
    // A variable of the client, whose value the solver reports.
    virtual bool IsExternal() const { return false; }
    // May enter or leave the basis during optimisation. The base throws
    // ExCLTooDifficultSpecial: every concrete class answers itself.
    virtual bool IsPivotable() const;
    // Must stay >= 0. The base throws like IsPivotable.
    virtual bool IsRestricted() const;
    virtual std::ostream& PrintOn(std::ostream& out) const = 0;
    virtual const mpq_class& Value() const;
    virtual void SetValue(const mpq_class&) {}
    virtual void ChangeValue(const mpq_class&) {}

    const std::string& Name() const { return name; }
    // Position in the process-wide creation order (from 1): the handle order.
    uint64_t Serial() const { return serial; }

    // Counts every variable ever constructed in the process.
    static long iVariableNumber;

protected:
    std::string name;

private:
    const uint64_t serial;
};

// The client's variable; its value is written by
// ClSimplexSolver::SetExternalVariables.
class ClFloatVariable : public ClAbstractVariable {
public:
    explicit ClFloatVariable(const std::string& name = "", const mpq_class& value = 0)
        : ClAbstractVariable(name), value(value) {}

    bool IsFloatVariable() const override { return true; }
    bool IsExternal() const override { return true; }
    bool IsPivotable() const override { return false; }
    bool IsRestricted() const override { return false; }
    std::ostream& PrintOn(std::ostream& out) const override;  // [name:value]
    const mpq_class& Value() const override { return value; }
    void SetValue(const mpq_class& v) override { value = v; }
    void ChangeValue(const mpq_class& v) override { value = v; }

private:
    mpq_class value;
};

// Marker of an inequality (s1, s2, ...) and the artificial variable of the
// solver's first phase (a1, a2, ...).
class ClSlackVariable : public ClAbstractVariable {
public:
    ClSlackVariable(long number, const char* prefix) : ClAbstractVariable(number, prefix) {}
    bool IsPivotable() const override { return true; }
    bool IsRestricted() const override { return true; }
    std::ostream& PrintOn(std::ostream& out) const override;  // [name:slack]
};

// Marker of an equality (d1, d2, ...).
class ClDummyVariable : public ClAbstractVariable {
public:
    ClDummyVariable(long number, const char* prefix) : ClAbstractVariable(number, prefix) {}
    bool IsDummy() const override { return true; }
    bool IsPivotable() const override { return false; }
    bool IsRestricted() const override { return true; }
    std::ostream& PrintOn(std::ostream& out) const override;  // [name:dummy]
};

// Basic variable of an objective row ("Z", and "az" during phase one).
class ClObjectiveVariable : public ClAbstractVariable {
public:
    explicit ClObjectiveVariable(const std::string& name) : ClAbstractVariable(name) {}
    bool IsPivotable() const override { return false; }
    bool IsRestricted() const override { return false; }
    std::ostream& PrintOn(std::ostream& out) const override;  // [name:obj]
};

// A non-owning handle to a variable, copied by value. Handles order by the
// variable's creation serial, the null handle first. The variable is deleted by
// whoever created it, through get_pclv().
class ClVariable {
public:
    constexpr explicit ClVariable(ClAbstractVariable* pclv) : pclv(pclv) {}
    // A new ClFloatVariable with the given name (empty: the default name).
    ClVariable(const std::string& name, const mpq_class& value);
    // A new unnamed ClFloatVariable. The default constructor makes one too,
    // so a container must never default-construct a handle (a map's [ ]).
    explicit ClVariable(const mpq_class& value = 0);

    ClAbstractVariable* get_pclv() const { return pclv; }
    ClAbstractVariable* operator->() const { return pclv; }
    bool IsNil() const { return pclv == nullptr; }

    friend bool operator<(ClVariable a, ClVariable b) {
        return (a.pclv ? a.pclv->Serial() : 0) < (b.pclv ? b.pclv->Serial() : 0);
    }
    friend bool operator==(ClVariable a, ClVariable b) { return a.pclv == b.pclv; }
    friend bool operator!=(ClVariable a, ClVariable b) { return a.pclv != b.pclv; }

private:
    ClAbstractVariable* pclv;
};

// A set of variables in handle order, kept as a sorted vector: the tableau's
// columns and external sets change member by member on every row rewrite,
// where a flat array beats a node-based tree. Changing a set invalidates its
// iterators.
class ClVarSet {
public:
    typedef std::vector<ClVariable>::const_iterator const_iterator;
    typedef const_iterator iterator;

    ClVarSet() = default;
    ClVarSet(std::initializer_list<ClVariable> vars) {
        for (ClVariable v : vars) insert(v);
    }

    // True when v was not a member.
    bool insert(ClVariable v) {
        auto it = std::lower_bound(items.begin(), items.end(), v);
        if (it != items.end() && *it == v) return false;
        items.insert(it, v);
        return true;
    }
    size_t erase(ClVariable v) {
        auto it = std::lower_bound(items.begin(), items.end(), v);
        if (it == items.end() || *it != v) return 0;
        items.erase(it);
        return 1;
    }
    const_iterator erase(const_iterator it) { return items.erase(it); }
    const_iterator find(ClVariable v) const {
        auto it = std::lower_bound(items.begin(), items.end(), v);
        return it != items.end() && *it == v ? it : items.end();
    }
    size_t count(ClVariable v) const { return find(v) != items.end() ? 1 : 0; }
    const_iterator begin() const { return items.begin(); }
    const_iterator end() const { return items.end(); }
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    void clear() { items.clear(); }

    friend bool operator==(const ClVarSet& a, const ClVarSet& b) { return a.items == b.items; }
    friend bool operator!=(const ClVarSet& a, const ClVarSet& b) { return a.items != b.items; }

private:
    std::vector<ClVariable> items;  // ascending
};

// The null handle and the shared rational zero.
extern const ClVariable clvNil;
extern const mpq_class clZero;
extern const char* szCassowaryVersion;

// A null handle prints as "clvNil", any other through its PrintOn.
std::ostream& operator<<(std::ostream& out, const ClVariable& v);
std::ostream& operator<<(std::ostream& out, const ClAbstractVariable& v);

// "{ a, b }" ("{  }" when empty).
std::ostream& PrintTo(std::ostream& out, const ClVarSet& vars);
std::ostream& operator<<(std::ostream& out, const ClVarSet& vars);
// "2:[ a, b ]".
std::ostream& PrintTo(std::ostream& out, const std::vector<ClVariable>& vars);
std::ostream& operator<<(std::ostream& out, const std::vector<ClVariable>& vars);
