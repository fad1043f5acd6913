#pragma once

#include "os/date.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace dyx {

class Value;
using Array = std::vector<Value>;

/// NIL: a value that was not given.
struct Nil {
    friend bool operator==(Nil, Nil) = default;
};
/// An object as far as the program's texts speak of it: its class name.
struct ObjectRef {
    std::string className;
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};
/// A code block, kept as its source text ("{|| ... }").
struct CodeBlock {
    std::string source;
    friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
};

/// A loosely typed value, as the message boxes and the error report receive them.
class Value {
public:
    using Storage =
        std::variant<Nil, std::string, double, os::Date, bool, std::shared_ptr<Array>, ObjectRef, CodeBlock>;

    Value() = default;
    Value(Nil) {}
    Value(const char* text) : v_(std::string(text)) {}
    Value(std::string text) : v_(std::move(text)) {}
    Value(std::string_view text) : v_(std::string(text)) {}
    Value(double n) : v_(n) {}
    Value(int n) : v_(static_cast<double>(n)) {}
    Value(long n) : v_(static_cast<double>(n)) {}
    Value(long long n) : v_(static_cast<double>(n)) {}
    Value(os::Date d) : v_(d) {}
    Value(bool l) : v_(l) {}
    Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
    Value(ObjectRef o) : v_(std::move(o)) {}
    Value(CodeBlock b) : v_(std::move(b)) {}

    bool isNil() const { return std::holds_alternative<Nil>(v_); }
    bool isText() const { return std::holds_alternative<std::string>(v_); }
    bool isNumber() const { return std::holds_alternative<double>(v_); }
    bool isDate() const { return std::holds_alternative<os::Date>(v_); }
    bool isLogical() const { return std::holds_alternative<bool>(v_); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<Array>>(v_); }
    bool isObject() const { return std::holds_alternative<ObjectRef>(v_); }
    bool isBlock() const { return std::holds_alternative<CodeBlock>(v_); }

    const std::string& text() const { return std::get<std::string>(v_); }
    double number() const { return std::get<double>(v_); }
    os::Date date() const { return std::get<os::Date>(v_); }
    bool logical() const { return std::get<bool>(v_); }
    const Array& array() const { return *std::get<std::shared_ptr<Array>>(v_); }
    const ObjectRef& object() const { return std::get<ObjectRef>(v_); }
    const CodeBlock& block() const { return std::get<CodeBlock>(v_); }

    /// The type letter of the runtime: C, N, D, L, A, O, B or U.
    char typeLetter() const;

    const Storage& storage() const { return v_; }

private:
    Storage v_;
};

/// Whole part of a number (fraction dropped toward zero), in decimal, "-" before a
/// negative value. Exact for every whole number a double holds.
std::string wholeNumberText(double n);

} // namespace dyx
