// TermProperties: the base of the annotations that passes attach to the
// terms they create (Formula::set_term_properties), so that later stages can
// recognise those terms by a flag name. Each subclass answers has_flag true
// for exactly its one flag name. The Formula owns attached objects and
// deletes them when it is destroyed or when another object replaces them.
// Subclasses private to one pass live in that pass's source file.
#pragma once

#include <cstdint>
#include <string>

namespace qorv {

class TermProperties {
public:
    TermProperties() = default;
    virtual ~TermProperties() = default;
    TermProperties(const TermProperties&) = delete;
    TermProperties& operator=(const TermProperties&) = delete;

    // True when the object carries the flag `name` (whole-string match).
    virtual bool has_flag(const std::string& name) const;
    // Named data of the annotation; no annotation has any (null).
    virtual void* get(const std::string& name);
};

// Atoms made by equality splitting: "splittedeqvar".
class SplittedEqProperties : public TermProperties {
public:
    bool has_flag(const std::string& name) const override;
};

// "atom": the record of an atom in the engine's atom table (and the mark a
// bit-vector solver puts on the atoms it registers). One word: bits 0-28 the
// atom's SAT variable (all set = none yet), bit 29 the atom is a CNF
// variable, bit 30 it was made by equality splitting.
class AtomProperties : public TermProperties {
public:
    static constexpr uint32_t VAR_MASK = (1u << 29) - 1;
    static constexpr uint32_t CNFVAR_BIT = 1u << 29;
    static constexpr uint32_t SPLITTEDEQ_BIT = 1u << 30;

    AtomProperties() = default;
    AtomProperties(int var, bool cnfvar, bool splittedeqvar)
        : word(((uint32_t)var & VAR_MASK) | (cnfvar ? CNFVAR_BIT : 0) |
               (splittedeqvar ? SPLITTEDEQ_BIT : 0)) {}
    AtomProperties(const AtomProperties& o) : TermProperties(), word(o.word) {}
    AtomProperties& operator=(const AtomProperties& o) {
        word = o.word;
        return *this;
    }

    bool has_flag(const std::string& name) const override;

    int var() const { return (int)(word & VAR_MASK); }
    bool cnfvar() const { return word & CNFVAR_BIT; }
    bool splittedeqvar() const { return word & SPLITTEDEQ_BIT; }

    uint32_t word = VAR_MASK;
};

}  // namespace qorv
