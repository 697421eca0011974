// TermProperties: the base of the annotations that passes attach to the
// terms they create (Formula::set_term_properties), so that later stages can
// recognise those terms by a flag name. Each subclass answers has_flag true
// for exactly its one flag name. The Formula owns attached objects and
// deletes them when it is destroyed or when another object replaces them
// (except shared ones, which say so).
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
    // Whether the Formula that holds it deletes it: an annotation without
    // data can be one object for every term it marks, living for the
    // process (a Formula then never deletes it).
    virtual bool owned_by_formula() const { return true; }
};

// Atoms made by equality splitting: "splittedeqvar".
class SplittedEqProperties : public TermProperties {
public:
    bool has_flag(const std::string& name) const override;
};

// The record of an atom in the engine's atom table. One word: bits 0-28
// the atom's SAT variable (all set = none yet), bit 29 the atom is a CNF
// variable, bit 30 it was made by equality splitting. No virtual table: the
// table holds one record per atom, so each byte counts at 10^6 atoms.
struct AtomRecord {
    static constexpr uint32_t VAR_MASK = (1u << 29) - 1;
    static constexpr uint32_t CNFVAR_BIT = 1u << 29;
    static constexpr uint32_t SPLITTEDEQ_BIT = 1u << 30;

    AtomRecord() = default;
    AtomRecord(int var, bool cnfvar, bool splittedeqvar)
        : word(((uint32_t)var & VAR_MASK) | (cnfvar ? CNFVAR_BIT : 0) |
               (splittedeqvar ? SPLITTEDEQ_BIT : 0)) {}

    int var() const { return (int)(word & VAR_MASK); }
    bool cnfvar() const { return word & CNFVAR_BIT; }
    bool splittedeqvar() const { return word & SPLITTEDEQ_BIT; }

    uint32_t word = VAR_MASK;
};
static_assert(sizeof(AtomRecord) == sizeof(uint32_t), "an atom record is one word");

// "atom": an atom record as an annotation (the mark a bit-vector solver
// puts on the atoms it registers).
class AtomProperties : public TermProperties, public AtomRecord {
public:
    AtomProperties() = default;
    AtomProperties(int var, bool cnfvar, bool splittedeqvar) : AtomRecord(var, cnfvar, splittedeqvar) {}

    bool has_flag(const std::string& name) const override;
};

}  // namespace qorv
