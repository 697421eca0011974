/*
 * The base answers false and null to every name, so the two subclasses here need to override
 * has_flag alone.
 */
#include "core/term_properties.h"

namespace qorv {

bool TermProperties::has_flag(const std::string&) const { return false; }
void* TermProperties::get(const std::string&) { return nullptr; }

bool SplittedEqProperties::has_flag(const std::string& name) const {
    return name == "splittedeqvar";
}

bool AtomProperties::has_flag(const std::string& name) const { return name == "atom"; }

}  // namespace qorv
