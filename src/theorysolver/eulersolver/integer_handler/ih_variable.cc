/*
 * Turns variables and monomes into text: a monome writes its coefficient and leaves the rest to
 * its variable, whose kind selects the letter.
 */
#include "theorysolver/eulersolver/integer_handler/ih_variable.h"

#include <iostream>

#include "core/os.h"

std::ostream& IhVariable::print(std::ostream& out) const {
    switch (type) {
        case IH_VAR_STANDARD: return out << 'x' << id;
        case IH_VAR_AUXILIARY: return out << 'a' << id;
        case IH_VAR_TRACKING: return out << 'z' << id;
        case IH_VAR_SLACK: return out << 's' << id;
    }
    // No text exists for such a variable, so the process ends here; exit_process must not return,
    // as this path yields no stream.
    std::cout << "Arisolver fatal error: variable at address " << static_cast<const void*>(this)
              << " has type " << static_cast<int>(type) << std::endl;
    qorv::os::exit_process(1);
}

std::ostream& IhMonome::print(std::ostream& out) const { return out << coeff << '*' << *var; }
