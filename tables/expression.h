#pragma once

#include "core/value.h"
#include "tables/field_codec.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dyx::tables {

/// What an expression reads: the table's columns when it is compiled, the current
/// record when it is evaluated.
class ExprContext {
public:
    virtual ~ExprContext() = default;
    /// Column number (0-based, over every column), -1 when the table has none of that name.
    virtual int fieldIndex(std::string_view name) const = 0;
    virtual const FieldDesc& field(int index) const = 0;
    /// True for the table's own alias in "alias.field" or "alias->field".
    virtual bool isOwnAlias(std::string_view alias) const = 0;
    /// The file errors name.
    virtual std::string fileName() const { return {}; }

    virtual Value fieldValue(int index) const = 0;
    virtual bool deleted() const = 0;
    virtual std::uint32_t recNo() const = 0;
};

enum class ExprType { Character, Numeric, Date, Logical, Datetime };

/// A compiled xBase expression, as index keys and FOR conditions hold them: field
/// names, literals, + - * /, comparisons, .AND./.OR./.NOT., and the functions UPPER,
/// LOWER, STR, DTOS, SUBSTR, LEFT, RIGHT, TRIM, RTRIM, LTRIM, ALLTRIM, PADL, PADR, PADC,
/// VAL, IIF, EMPTY, DELETED() and RECNO(). Function names may be shortened to four
/// letters, as the DOS engines allowed. A NULL operand makes the result NULL.
class Expression {
public:
    struct Node;

    /// Raises an error naming the expression when it cannot be understood.
    static Expression compile(std::string_view source, const ExprContext& schema);
    /// The same without raising: nothing, and the reason in *why.
    static std::optional<Expression> tryCompile(std::string_view source, const ExprContext& schema,
                                                std::string* why);

    Value evaluate(const ExprContext& record) const;
    ExprType type() const;
    /// Width of a character result, known from the expression alone (the widest result
    /// when trimming makes it vary).
    std::optional<int> width() const;
    const std::string& source() const { return source_; }
    /// Column number when the expression is a single field, else -1.
    int bareField() const;

private:
    std::string source_;
    std::shared_ptr<const Node> root_;
};

/// Text of STR(n, width, decimals): right-aligned, rounded; asterisks when it does not fit.
std::string strOf(double n, int width, int decimals);

} // namespace dyx::tables
