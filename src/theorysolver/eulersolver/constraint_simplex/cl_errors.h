// Exceptions of the constraint simplex. ExCLError and ExCLTooDifficult are
// catch categories; a failed addition throws ExCLRequiredFailure, or
// ExCLRequiredFailureWithExplanation naming the constraints to blame.
#pragma once

#include <exception>
#include <string>

#include "theorysolver/eulersolver/constraint_simplex/cl_constraint_order.h"

class ExCLError : public std::exception {
public:
    // `text` is the throw site's message; it must outlive the exception and
    // its copies (every throw site passes a string literal).
    explicit ExCLError(const char* text = nullptr) noexcept : text(text) {}
    ~ExCLError() override = default;
    virtual std::string description() const;
    const char* Text() const { return text; }

protected:
    // The throw site's text when there is one, else `fallback`.
    std::string TextOr(const char* fallback) const { return text ? text : fallback; }

    const char* text;
};

class ExCLEditMisuse : public ExCLError {
public:
    using ExCLError::ExCLError;
    std::string description() const override;
};

class ExCLRequiredFailure : public ExCLError {
public:
    using ExCLError::ExCLError;
    std::string description() const override;
};

class ExCLRequiredFailureWithExplanation : public ExCLRequiredFailure {
public:
    using ExCLRequiredFailure::ExCLRequiredFailure;
    std::string description() const override;
    virtual void AddConstraint(const ClConstraint* cn) { explanation_set.insert(cn); }
    virtual const ClConstraintSet& explanation() const { return explanation_set; }

protected:
    ClConstraintSet explanation_set;  // in creation order
};

class ExCLTooDifficult : public ExCLError {
public:
    using ExCLError::ExCLError;
    std::string description() const override;
};

class ExCLTooDifficultSpecial : public ExCLTooDifficult {
public:
    using ExCLTooDifficult::ExCLTooDifficult;
    std::string description() const override;
};

class ExCLStrictInequalityNotAllowed : public ExCLTooDifficult {
public:
    using ExCLTooDifficult::ExCLTooDifficult;
    std::string description() const override;
};

class ExCLReadOnlyNotAllowed : public ExCLTooDifficult {
public:
    using ExCLTooDifficult::ExCLTooDifficult;
    std::string description() const override;
};

class ExCLConstraintNotFound : public ExCLError {
public:
    using ExCLError::ExCLError;
    std::string description() const override;
};

class ExCLInternalError : public ExCLError {
public:
    using ExCLError::ExCLError;
    std::string description() const override;
};

class ExCLNonlinearExpression : public ExCLError {
public:
    using ExCLError::ExCLError;
    std::string description() const override;
};
