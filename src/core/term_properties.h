// TermProperties: the base of the annotations that passes attach to the
// terms they create (Formula::set_term_properties), so that later stages can
// recognise those terms by a flag name. Each subclass answers has_flag true
// for exactly its one flag name. The Formula owns attached objects and
// deletes them when it is destroyed or when another object replaces them.
// Subclasses private to one pass live in that pass's source file.
#pragma once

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

// Atoms registered by a bit-vector solver: "atom".
class AtomProperties : public TermProperties {
public:
    bool has_flag(const std::string& name) const override;
};

}  // namespace qorv
