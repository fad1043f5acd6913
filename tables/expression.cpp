/*
 * Compiles an expression over a table's fields into a typed tree, then evaluates that tree against
 * one record at a time. The Parser reads tokens one ahead and parses by precedence climbing. It
 * resolves aliases and field names through the ExprContext and checks operand types as it builds
 * each node, so a type error stops compilation rather than evaluation. Each node carries its
 * result type and, when known at compile time, a character width. tryCompile turns a ParseError
 * into an empty result with the reason, and compile raises an engine error instead. evaluate walks
 * the tree with evalNode, asking the context for field values, the deletion mark and the record
 * number; a nil operand mostly yields a nil result.
 */
#include "tables/expression.h"

#include "core/cp1252.h"
#include "core/runtime_error.h"
#include "tables/table_error.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dyx::tables {

namespace {

// Not, Neg and Plus are made only by prefix(); every other operator comes from the precedence
// table in Parser::precedence.
enum class Op { Or, And, Not, Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains, Add, Sub, Mul, Div, Mod, Neg, Plus };

enum class Func {
    Upper,
    Lower,
    Str,
    Dtos,
    Substr,
    Left,
    Right,
    Trim,
    Rtrim,
    Ltrim,
    Alltrim,
    Padl,
    Padr,
    Padc,
    Val,
    Iif,
    Empty,
    Deleted,
    Recno
};

// minArgs and maxArgs are checked by call() only after every argument and the closing parenthesis
// have been parsed.
struct FuncInfo {
    const char* name;
    Func id;
    int minArgs, maxArgs;
};

// lookup() searches this table twice: first for an exact name, then for a function whose name
// starts with a given abbreviation of four or more letters, so "SUBS" means SUBSTR while "STR",
// "VAL" and "IIF" must be spelled in full.
constexpr FuncInfo kFunctions[] = {
    {"UPPER", Func::Upper, 1, 1}, {"LOWER", Func::Lower, 1, 1},     {"STR", Func::Str, 1, 3},
    {"DTOS", Func::Dtos, 1, 1},   {"SUBSTR", Func::Substr, 2, 3},   {"LEFT", Func::Left, 2, 2},
    {"RIGHT", Func::Right, 2, 2}, {"TRIM", Func::Trim, 1, 1},       {"RTRIM", Func::Rtrim, 1, 1},
    {"LTRIM", Func::Ltrim, 1, 1}, {"ALLTRIM", Func::Alltrim, 1, 1}, {"PADL", Func::Padl, 2, 3},
    {"PADR", Func::Padr, 2, 3},   {"PADC", Func::Padc, 2, 3},       {"VAL", Func::Val, 1, 1},
    {"IIF", Func::Iif, 3, 3},     {"EMPTY", Func::Empty, 1, 1},     {"DELETED", Func::Deleted, 0, 0},
    {"RECNO", Func::Recno, 0, 0},
};

// Lowers only ASCII A to Z; every other byte, accented letters included, is left as it is.
std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Strips blanks only; tabs and other white space stay.
std::string rtrim(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

std::string ltrim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return std::string(s);
}

// Types N, F, I, B and Y are numeric; any type not listed, memo included, is treated as character.
ExprType typeOfField(const FieldDesc& f) {
    switch (f.type) {
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y':
        return ExprType::Numeric;
    case 'D':
        return ExprType::Date;
    case 'L':
        return ExprType::Logical;
    case 'T':
        return ExprType::Datetime;
    default:
        return ExprType::Character;
    }
}

// Names in the language of the parse error messages that quote them.
const char* typeName(ExprType t) {
    switch (t) {
    case ExprType::Character:
        return "carácter";
    case ExprType::Numeric:
        return "número";
    case ExprType::Date:
        return "data";
    case ExprType::Logical:
        return "lógico";
    case ExprType::Datetime:
        return "data e hora";
    }
    return "?";
}

} // namespace

// One struct serves every kind: a Literal uses literal, a Field uses field, Unary and Binary use
// op, a Call uses func, and args holds the operands in order. width is the fixed character width
// when compilation can know it; otherwise it is empty.
struct Expression::Node {
    enum class Kind { Literal, Field, Unary, Binary, Call };
    Kind kind = Kind::Literal;
    ExprType type = ExprType::Character;
    std::optional<int> width;
    Value literal;
    int field = -1;
    Op op = Op::Add;
    Func func = Func::Upper;
    std::vector<std::shared_ptr<Node>> args;
};

namespace {

using NodePtr = std::shared_ptr<Expression::Node>;

// Thrown by Parser::error and caught only in tryCompile.
struct ParseError {
    std::string why;
};
using Node = Expression::Node;

// text holds an operator's spelling, an identifier, or a string's contents without its delimiters;
// number is set only for Number tokens.
struct Token {
    enum Kind { End, Number, String, Ident, Operator, LParen, RParen, Comma, Dot, Arrow, True, False };
    Kind kind = End;
    std::string text;
    double number = 0;
};

// Keeps one token of lookahead in tok_, with tokStart_ marking where that token begins in src_ so
// error messages can quote the text from there on.
class Parser {
public:
    // Reads the first token at once, so parseAll can tell an empty expression from a malformed
    // one.
    Parser(std::string_view src, const ExprContext& schema) : src_(src), schema_(schema) { next(); }

    // The whole text must form one expression: in "A B" the parse stops after A and the error
    // quotes "B" onwards.
    NodePtr parseAll() {
        if (tok_.kind == Token::End)
            error("expressão vazia");
        NodePtr n = parse(0);
        if (tok_.kind != Token::End)
            error("texto a mais a partir de '" + std::string(src_.substr(tokStart_)) + "'");
        return n;
    }

private:
    [[noreturn]] void error(const std::string& why) const { throw ParseError{why}; }

    static bool identStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9'); }
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // ".AND." and friends, when they start at `at`.
    bool dotWord(std::size_t at, std::string* word) const {
        static const char* words[] = {".AND.", ".OR.", ".NOT.", ".T.", ".F.", ".Y.", ".N."};
        for (const char* w : words) {
            const std::size_t n = std::char_traits<char>::length(w);
            if (at + n <= src_.size() && upperAscii(src_.substr(at, n)) == w) {
                *word = w;
                return true;
            }
        }
        return false;
    }

    // Dot words are tried before numbers and single characters, so ".T." becomes a logical literal
    // and ".AND." an operator, not a dot followed by a name.
    void next() {
        while (pos_ < src_.size() && (src_[pos_] == ' ' || src_[pos_] == '\t'))
            ++pos_;
        tokStart_ = pos_;
        tok_ = Token{};
        if (pos_ >= src_.size())
            return;
        const char c = src_[pos_];
        std::string word;
        if (c == '.' && dotWord(pos_, &word)) {
            pos_ += word.size();
            if (word == ".T." || word == ".Y.")
                tok_.kind = Token::True;
            else if (word == ".F." || word == ".N.")
                tok_.kind = Token::False;
            else {
                tok_.kind = Token::Operator;
                tok_.text = word;
            }
            return;
        }
        // A number is digits with an optional fraction, or a fraction alone such as ".5"; a lone
        // dot not followed by a digit falls through to the Dot token used after an alias.
        if (digit(c) || (c == '.' && pos_ + 1 < src_.size() && digit(src_[pos_ + 1]))) {
            const std::size_t start = pos_;
            while (pos_ < src_.size() && digit(src_[pos_]))
                ++pos_;
            // Stops before a dot word, so "5.AND.X" reads as 5 followed by .AND., not "5."
            // followed by "AND.X".
            if (pos_ < src_.size() && src_[pos_] == '.' && !dotWord(pos_, &word)) {
                ++pos_;
                while (pos_ < src_.size() && digit(src_[pos_]))
                    ++pos_;
            }
            tok_.kind = Token::Number;
            tok_.text = std::string(src_.substr(start, pos_ - start));
            tok_.number = parseNumber(tok_.text);
            return;
        }
        if (identStart(c)) {
            const std::size_t start = pos_;
            while (pos_ < src_.size() && identChar(src_[pos_]))
                ++pos_;
            tok_.kind = Token::Ident;
            tok_.text = std::string(src_.substr(start, pos_ - start));
            return;
        }
        // Strings take three delimiters and no escapes; a string ends at the first closing
        // character, so [it's] may hold an apostrophe, but '[a]' cannot hold a quote.
        if (c == '"' || c == '\'' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = src_.find(close, pos_ + 1);
            if (end == std::string_view::npos)
                error("texto sem fim");
            tok_.kind = Token::String;
            tok_.text = std::string(src_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
            return;
        }
        // pos_ now lies past c, so a second character of a two-character operator is read at pos_.
        ++pos_;
        switch (c) {
        case '(':
            tok_.kind = Token::LParen;
            return;
        case ')':
            tok_.kind = Token::RParen;
            return;
        case ',':
            tok_.kind = Token::Comma;
            return;
        case '.':
            tok_.kind = Token::Dot;
            return;
        }
        // Two-character operators are ==, !=, <>, <= and >=, and "->" is the alias arrow. A lone
        // '!' stays an operator and serves as NOT in prefix(); any character outside the listed
        // set is an error.
        tok_.kind = Token::Operator;
        tok_.text = std::string(1, c);
        const char n = pos_ < src_.size() ? src_[pos_] : '\0';
        if ((c == '=' && n == '=') || (c == '!' && n == '=') || (c == '<' && (n == '>' || n == '=')) ||
            (c == '>' && n == '=')) {
            tok_.text += n;
            ++pos_;
        } else if (c == '-' && n == '>') {
            tok_.kind = Token::Arrow;
            ++pos_;
        } else if (std::string_view("+-*/%=<>#$!").find(c) == std::string_view::npos) {
            error(std::string("carácter '") + c + "' inesperado");
        }
    }

    void expect(Token::Kind kind, const char* what) {
        if (tok_.kind != kind)
            error(std::string("falta ") + what);
        next();
    }

    // Returns -1 for anything that is not a binary operator, which ends the loop in parse().
    // Levels are .OR. 1, .AND. 2, comparisons and $ 4, + and - 5, and *, / and % 6; level 3 is
    // reserved for the operand of .NOT.
    static int precedence(const Token& t, Op* op) {
        if (t.kind != Token::Operator)
            return -1;
        const std::string& s = t.text;
        struct Entry {
            const char* text;
            Op op;
            int prec;
        };
        static const Entry table[] = {
            {".OR.", Op::Or, 1}, {".AND.", Op::And, 2}, {"=", Op::Eq, 4},  {"==", Op::ExactEq, 4},
            {"!=", Op::Ne, 4},   {"<>", Op::Ne, 4},     {"#", Op::Ne, 4},  {"<", Op::Lt, 4},
            {"<=", Op::Le, 4},   {">", Op::Gt, 4},      {">=", Op::Ge, 4}, {"$", Op::Contains, 4},
            {"+", Op::Add, 5},   {"-", Op::Sub, 5},     {"*", Op::Mul, 6}, {"/", Op::Div, 6},
            {"%", Op::Mod, 6},
        };
        for (const auto& e : table)
            if (s == e.text) {
                *op = e.op;
                return e.prec;
            }
        return -1;
    }

    // Precedence climbing: an operator binds only when its level exceeds minPrec, so operators of
    // equal level group to the left. For "A-B-C", parse(0) reads A, then parse(5) returns B
    // because the second '-' has level 5 <= 5, which gives (A-B); the loop then takes '-' C.
    NodePtr parse(int minPrec) {
        NodePtr left = prefix();
        for (;;) {
            Op op;
            const int prec = precedence(tok_, &op);
            if (prec < 0 || prec <= minPrec)
                return left;
            next();
            NodePtr right = parse(prec);
            left = binary(op, left, right);
        }
    }

    // Only string literals pass a width, their length; numeric and logical literals have none.
    NodePtr literal(Value v, ExprType t, std::optional<int> width = std::nullopt) {
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Literal;
        n->literal = std::move(v);
        n->type = t;
        n->width = width;
        return n;
    }

    NodePtr prefix() {
        const Token t = tok_;
        switch (t.kind) {
        case Token::Number:
            next();
            return literal(t.number, ExprType::Numeric);
        case Token::String:
            next();
            return literal(t.text, ExprType::Character, static_cast<int>(t.text.size()));
        case Token::True:
        case Token::False:
            next();
            return literal(t.kind == Token::True, ExprType::Logical);
        case Token::LParen: {
            next();
            NodePtr n = parse(0);
            expect(Token::RParen, "')'");
            return n;
        }
        case Token::Operator:
            // The operand is parsed at level 6, so no binary operator can bind inside it: "-2*3"
            // is (-2)*3.
            if (t.text == "-" || t.text == "+") {
                next();
                NodePtr arg = parse(6);
                if (arg->type != ExprType::Numeric)
                    error("sinal '" + t.text + "' antes de " + typeName(arg->type));
                return unary(t.text == "-" ? Op::Neg : Op::Plus, arg, ExprType::Numeric);
            }
            if (t.text == "!" || t.text == ".NOT.") {
                next();
                // Level 3 lets comparisons and arithmetic into the operand but stops at .AND. and
                // .OR.: ".NOT. A = B .AND. C" is (.NOT. (A = B)) .AND. C.
                NodePtr arg = parse(3);
                if (arg->type != ExprType::Logical)
                    error(".NOT. antes de " + std::string(typeName(arg->type)));
                return unary(Op::Not, arg, ExprType::Logical);
            }
            break;
        case Token::Ident:
            return identifier();
        default:
            break;
        }
        // At the end of the text the expression is incomplete; otherwise the unexpected token's
        // text is quoted, at least one character of it.
        if (t.kind == Token::End)
            error("expressão incompleta");
        error("'" + std::string(src_.substr(tokStart_, std::max<std::size_t>(1, pos_ - tokStart_))) +
              "' inesperado");
    }

    NodePtr unary(Op op, NodePtr arg, ExprType type) {
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Unary;
        n->op = op;
        n->type = type;
        n->args = {std::move(arg)};
        return n;
    }

    // A name followed by '(' is a function call. Followed by "->" or '.', it is an alias that the
    // context must accept as its own, and the field name comes next. Only non-memo character
    // fields get a fixed width, their field width.
    NodePtr identifier() {
        std::string name = tok_.text;
        next();
        if (tok_.kind == Token::LParen) {
            next();
            return call(name);
        }
        if (tok_.kind == Token::Arrow || tok_.kind == Token::Dot) {
            if (!schema_.isOwnAlias(name))
                error("alias " + name + " desconhecido");
            next();
            if (tok_.kind != Token::Ident)
                error("falta o nome do campo depois de " + name);
            name = tok_.text;
            next();
        }
        const int index = schema_.fieldIndex(name);
        if (index < 0)
            error("campo " + name + " desconhecido");
        const FieldDesc& f = schema_.field(index);
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Field;
        n->field = index;
        n->type = typeOfField(f);
        if (n->type == ExprType::Character && !f.isMemo())
            n->width = f.width;
        return n;
    }

    // An abbreviation must match only one function; a second match is an error. Names under four
    // letters never match by prefix.
    const FuncInfo& lookup(const std::string& name) {
        const std::string u = upperAscii(name);
        for (const auto& f : kFunctions)
            if (u == f.name)
                return f;
        // The DOS engines take the first four letters of a function name as enough.
        const FuncInfo* found = nullptr;
        if (u.size() >= 4)
            for (const auto& f : kFunctions)
                if (std::string_view(f.name).substr(0, u.size()) == u) {
                    if (found)
                        error("função " + name + " ambígua");
                    found = &f;
                }
        if (!found)
            error("função " + name + "() desconhecida");
        return *found;
    }

    // "F()" gives no arguments. Each argument is parsed at level 0, so it may be any full
    // expression.
    NodePtr call(const std::string& name) {
        const FuncInfo& info = lookup(name);
        std::vector<NodePtr> args;
        if (tok_.kind != Token::RParen) {
            for (;;) {
                args.push_back(parse(0));
                if (tok_.kind == Token::Comma) {
                    next();
                    continue;
                }
                break;
            }
        }
        expect(Token::RParen, "')'");
        if (static_cast<int>(args.size()) < info.minArgs || static_cast<int>(args.size()) > info.maxArgs)
            error(std::string(info.name) + "() com " + std::to_string(args.size()) + " argumentos");
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Call;
        n->func = info.id;
        n->args = std::move(args);
        typeCall(*n, info);
        return n;
    }

    void need(const Node& arg, ExprType t, const FuncInfo& info) {
        if (arg.type != t)
            error(std::string(info.name) + "() recebe " + typeName(arg.type) + " em vez de " + typeName(t));
    }

    // Only a numeric literal counts as a constant, so "5+1" gives nothing. The value is clamped to
    // ±1e9 before the cast so the conversion to int cannot overflow, and it is truncated toward
    // zero.
    static std::optional<int> constInt(const Node& n) {
        if (n.kind == Node::Kind::Literal && n.literal.isNumber())
            return static_cast<int>(std::clamp(n.literal.number(), -1e9, 1e9));
        return std::nullopt;
    }

    // Sets the call's result type and, where arguments allow, its width. Argument types are
    // enforced with need(); EMPTY accepts any type. STR is 10 wide unless a constant second
    // argument says otherwise, and a non-constant one leaves the width unknown. The trimming and
    // case functions keep their argument's width. For SUBSTR a constant length wins; otherwise a
    // 10-wide field with constant start 3 gives 10 - 3 + 1 = 8.
    void typeCall(Node& n, const FuncInfo& info) {
        auto& a = n.args;
        const auto w0 = a.empty() ? std::nullopt : a[0]->width;
        switch (n.func) {
        case Func::Upper:
        case Func::Lower:
        case Func::Trim:
        case Func::Rtrim:
        case Func::Ltrim:
        case Func::Alltrim:
            need(*a[0], ExprType::Character, info);
            n.type = ExprType::Character;
            n.width = w0;
            break;
        case Func::Str: {
            need(*a[0], ExprType::Numeric, info);
            for (std::size_t i = 1; i < a.size(); ++i)
                need(*a[i], ExprType::Numeric, info);
            n.type = ExprType::Character;
            n.width = a.size() > 1 ? constInt(*a[1]) : std::optional<int>(10);
            break;
        }
        case Func::Dtos:
            need(*a[0], ExprType::Date, info);
            n.type = ExprType::Character;
            n.width = 8;
            break;
        case Func::Substr: {
            need(*a[0], ExprType::Character, info);
            need(*a[1], ExprType::Numeric, info);
            if (a.size() > 2)
                need(*a[2], ExprType::Numeric, info);
            n.type = ExprType::Character;
            const auto start = constInt(*a[1]);
            if (a.size() > 2 && constInt(*a[2]))
                n.width = std::max(0, *constInt(*a[2]));
            else if (w0 && start && *start >= 1)
                n.width = std::max(0, *w0 - *start + 1);
            else
                n.width = w0;
            break;
        }
        case Func::Left:
        case Func::Right:
            need(*a[0], ExprType::Character, info);
            need(*a[1], ExprType::Numeric, info);
            n.type = ExprType::Character;
            n.width = constInt(*a[1]) ? std::optional<int>(std::max(0, *constInt(*a[1]))) : w0;
            break;
        case Func::Padl:
        case Func::Padr:
        case Func::Padc:
            need(*a[0], ExprType::Character, info);
            need(*a[1], ExprType::Numeric, info);
            if (a.size() > 2)
                need(*a[2], ExprType::Character, info);
            n.type = ExprType::Character;
            if (constInt(*a[1]))
                n.width = std::max(0, *constInt(*a[1]));
            break;
        case Func::Val:
            need(*a[0], ExprType::Character, info);
            n.type = ExprType::Numeric;
            break;
        // The branches must share a type; for widths 5 and 8 the result is 8 wide, and it is
        // unknown if either branch's width is.
        case Func::Iif:
            need(*a[0], ExprType::Logical, info);
            if (a[1]->type != a[2]->type)
                error("IIF() com ramos de tipos diferentes");
            n.type = a[1]->type;
            if (a[1]->width && a[2]->width)
                n.width = std::max(*a[1]->width, *a[2]->width);
            break;
        case Func::Empty:
        case Func::Deleted:
            n.type = ExprType::Logical;
            break;
        case Func::Recno:
            n.type = ExprType::Numeric;
            break;
        }
    }

    // Type rules: .AND. and .OR. need logicals; comparisons need equal types; $ needs texts. '+'
    // joins texts, adds numbers, or adds a number to a date in either order. '-' joins texts,
    // subtracts numbers, takes a number from a date, or gives the days between two dates. *, / and
    // % need numbers. Text widths add up: 10 + 5 gives 15.
    NodePtr binary(Op op, NodePtr l, NodePtr r) {
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Binary;
        n->op = op;
        const ExprType lt = l->type, rt = r->type;
        auto mismatch = [&] {
            error(std::string("tipos incompatíveis: ") + typeName(lt) + " e " + typeName(rt));
        };
        switch (op) {
        case Op::Or:
        case Op::And:
            if (lt != ExprType::Logical || rt != ExprType::Logical)
                mismatch();
            n->type = ExprType::Logical;
            break;
        case Op::Eq:
        case Op::ExactEq:
        case Op::Ne:
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge:
            if (lt != rt)
                mismatch();
            n->type = ExprType::Logical;
            break;
        case Op::Contains:
            if (lt != ExprType::Character || rt != ExprType::Character)
                mismatch();
            n->type = ExprType::Logical;
            break;
        case Op::Add:
            if (lt == ExprType::Character && rt == ExprType::Character) {
                n->type = ExprType::Character;
                if (l->width && r->width)
                    n->width = *l->width + *r->width;
            } else if (lt == ExprType::Numeric && rt == ExprType::Numeric) {
                n->type = ExprType::Numeric;
            } else if ((lt == ExprType::Date && rt == ExprType::Numeric) ||
                       (lt == ExprType::Numeric && rt == ExprType::Date)) {
                n->type = ExprType::Date;
            } else {
                mismatch();
            }
            break;
        case Op::Sub:
            if (lt == ExprType::Character && rt == ExprType::Character) {
                n->type = ExprType::Character;
                if (l->width && r->width)
                    n->width = *l->width + *r->width;
            } else if (lt == ExprType::Numeric && rt == ExprType::Numeric) {
                n->type = ExprType::Numeric;
            } else if (lt == ExprType::Date && rt == ExprType::Numeric) {
                n->type = ExprType::Date;
            } else if (lt == ExprType::Date && rt == ExprType::Date) {
                n->type = ExprType::Numeric;
            } else {
                mismatch();
            }
            break;
        default:
            if (lt != ExprType::Numeric || rt != ExprType::Numeric)
                mismatch();
            n->type = ExprType::Numeric;
            break;
        }
        n->args = {std::move(l), std::move(r)};
        return n;
    }

    std::string_view src_;
    const ExprContext& schema_;
    std::size_t pos_ = 0;
    std::size_t tokStart_ = 0;
    Token tok_;
};

// ---------------------------------------------------------------------------------------

bool truthy(const Value& v) {
    return v.isLogical() && v.logical();
}

// Compares unsigned bytes, padding the shorter text with blanks: "AB" equals "AB  ", and "AB"
// sorts before "AB!" because '!' is above the blank.
int compareText(const std::string& a, const std::string& b) {
    // The shorter text counts as padded with blanks.
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

// Dispatches on the left value's kind, since the parser has made both sides the same type. An
// empty date sorts before every real date, false sorts before true, and any other kind compares
// equal.
int compareValues(const Value& a, const Value& b) {
    if (a.isText())
        return compareText(a.text(), b.text());
    if (a.isNumber())
        return a.number() < b.number() ? -1 : (a.number() > b.number() ? 1 : 0);
    if (a.isDate()) {
        const auto da = a.date().empty() ? INT64_MIN : a.date().days();
        const auto db = b.date().empty() ? INT64_MIN : b.date().days();
        return da < db ? -1 : (da > db ? 1 : 0);
    }
    if (a.isLogical())
        return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    return 0;
}

// "=" on texts: the right side is a prefix of the left one (an empty right side
// matches anything).
bool textEquals(const std::string& l, const std::string& r) {
    // A right side longer than the left matches only if its extra characters are blanks: "AB" =
    // "AB  " is true, but "AB" = "ABC" is false.
    if (r.size() > l.size())
        return compareText(l, r) == 0 && rtrim(r).size() <= l.size();
    return l.compare(0, r.size(), r) == 0;
}

// A negative where fills on the left, a positive one on the right, and zero centres the text with
// the odd extra on the right: "AB" in 5 gives one fill, "AB", then two. A text longer than width
// keeps its first width characters.
std::string pad(const std::string& s, int width, char fill, int where) {
    if (width <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    if (s.size() >= w)
        return s.substr(0, w);
    const std::size_t room = w - s.size();
    if (where < 0)
        return std::string(room, fill) + s;
    if (where > 0)
        return s + std::string(room, fill);
    return std::string(room / 2, fill) + s + std::string(room - room / 2, fill);
}

// The widest text STR() and the PAD functions make: an index or a field holds far less, and
// a width from a damaged tag header ("STR(AMOUNT,1222222222,2)") must not take the memory.
constexpr double kWidestText = 65535;

// A NaN, zero or negative width gives 0, and so an empty result. A width above kWidestText raises
// an engine error; the number shown in its message is capped at 1e18 so the cast to long long
// holds. Any other width is truncated.
int widthOf(double v, const ExprContext& ctx, const char* function) {
    if (!(v > 0))
        return 0; // negative, zero or not a number: nothing
    if (v > kWidestText)
        fail(engineError(gencode::kInvalidExpression, subcode::kExpression,
                         std::string("Largura ") + std::to_string(static_cast<long long>(std::min(v, 1e18))) +
                             " demasiado grande em " + function + "()",
                         ctx.fileName(), "avaliar expressão"));
    return static_cast<int>(v);
}

// A count or a position from a number of any size (a damaged header may hold 1e300).
long long wholeOf(double v) {
    // v == v is false only for NaN, which gives 0. Clamping to ±9e15 keeps the cast within long
    // long.
    return v == v ? static_cast<long long>(std::clamp(v, -9e15, 9e15)) : 0;
}

// Declared ahead so evalCall and evalBinary can recurse into it.
Value evalNode(const Node& n, const ExprContext& ctx);

// DELETED, RECNO and IIF are handled before any argument is evaluated, and IIF evaluates only the
// branch it picks. A nil or false condition picks the third argument. All other functions evaluate
// their arguments in order and give nil at the first nil argument, later arguments unevaluated,
// except EMPTY, which treats nil as empty.
Value evalCall(const Node& n, const ExprContext& ctx) {
    if (n.func == Func::Deleted)
        return ctx.deleted();
    if (n.func == Func::Recno)
        return static_cast<double>(ctx.recNo());
    if (n.func == Func::Iif) {
        return truthy(evalNode(*n.args[0], ctx)) ? evalNode(*n.args[1], ctx) : evalNode(*n.args[2], ctx);
    }
    std::vector<Value> a;
    a.reserve(n.args.size());
    for (const auto& arg : n.args) {
        a.push_back(evalNode(*arg, ctx));
        if (a.back().isNil() && n.func != Func::Empty)
            return Value();
    }
    auto num = [&](std::size_t i) { return a[i].number(); };
    auto text = [&](std::size_t i) -> const std::string& { return a[i].text(); };
    switch (n.func) {
    case Func::Upper:
        return upperAscii(text(0));
    case Func::Lower:
        return lower(text(0));
    case Func::Trim:
    case Func::Rtrim:
        return rtrim(text(0));
    case Func::Ltrim:
        return ltrim(text(0));
    case Func::Alltrim:
        return ltrim(rtrim(text(0)));
    case Func::Str: {
        // Without a second argument the width is 10, and without a third the decimals are 0.
        const int width = a.size() > 1 ? widthOf(num(1), ctx, "STR") : 10;
        return strOf(num(0), width, a.size() > 2 ? widthOf(num(2), ctx, "STR") : 0);
    }
    case Func::Dtos:
        return a[0].date().toDtos();
    case Func::Substr: {
        const std::string& s = text(0);
        // Start is 1-based, and 0 acts as 1. A negative start counts from the end: "ABCDE" with -2
        // starts at index 3 and gives "DE". A start past the end gives an empty text, and a length
        // past the end stops at the end: ("ABCDE", 2, 3) gives "BCD".
        long long start = wholeOf(num(1));
        if (start < 0)
            start = std::max<long long>(0, static_cast<long long>(s.size()) + start);
        else if (start > 0)
            --start;
        if (start >= static_cast<long long>(s.size()))
            return std::string();
        long long len = a.size() > 2 ? wholeOf(num(2)) : static_cast<long long>(s.size());
        if (len <= 0)
            return std::string();
        return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(len));
    }
    case Func::Left: {
        // A count of zero or less gives an empty text, and a count past the end gives the whole
        // text.
        const long long k = wholeOf(num(1));
        return k <= 0 ? std::string() : text(0).substr(0, static_cast<std::size_t>(k));
    }
    case Func::Right: {
        const std::string& s = text(0);
        const long long k = wholeOf(num(1));
        if (k <= 0)
            return std::string();
        return k >= static_cast<long long>(s.size()) ? s : s.substr(s.size() - static_cast<std::size_t>(k));
    }
    case Func::Padl:
    case Func::Padr:
    case Func::Padc: {
        // The fill is the first character of the third argument, or a blank when it is absent or
        // empty: PADL("7", 3, "0") gives "007".
        const char fill = a.size() > 2 && !text(2).empty() ? text(2)[0] : ' ';
        const int where = n.func == Func::Padl ? -1 : (n.func == Func::Padr ? 1 : 0);
        return pad(text(0),
                   widthOf(num(1), ctx,
                           n.func == Func::Padl   ? "PADL"
                           : n.func == Func::Padr ? "PADR"
                                                  : "PADC"),
                   fill, where);
    }
    case Func::Val:
        return parseNumber(text(0));
    // Empty means blank-only text, zero, an empty date, false or nil; a value of any other kind is
    // not empty.
    case Func::Empty: {
        const Value& v = a[0];
        if (v.isNil())
            return true;
        if (v.isText())
            return rtrim(v.text()).empty();
        if (v.isNumber())
            return v.number() == 0;
        if (v.isDate())
            return v.date().empty();
        if (v.isLogical())
            return !v.logical();
        return false;
    }
    default:
        return Value();
    }
}

// .AND. and .OR. short-circuit, so the right side is not evaluated once the left decides, and nil
// counts as false, so their result is always logical. Every other operator evaluates both sides
// and gives nil if either is nil.
Value evalBinary(const Node& n, const ExprContext& ctx) {
    if (n.op == Op::And)
        return truthy(evalNode(*n.args[0], ctx)) && truthy(evalNode(*n.args[1], ctx));
    if (n.op == Op::Or)
        return truthy(evalNode(*n.args[0], ctx)) || truthy(evalNode(*n.args[1], ctx));
    const Value l = evalNode(*n.args[0], ctx);
    const Value r = evalNode(*n.args[1], ctx);
    if (l.isNil() || r.isNil())
        return Value();
    switch (n.op) {
    case Op::Eq:
        // '=' and its negation use the prefix rule of textEquals, while "==" needs byte-for-byte
        // equality, trailing blanks included; non-text values go through compareValues.
        return l.isText() ? textEquals(l.text(), r.text()) : compareValues(l, r) == 0;
    case Op::ExactEq:
        return l.isText() ? l.text() == r.text() : compareValues(l, r) == 0;
    case Op::Ne:
        return l.isText() ? !textEquals(l.text(), r.text()) : compareValues(l, r) != 0;
    case Op::Lt:
        return compareValues(l, r) < 0;
    case Op::Le:
        return compareValues(l, r) <= 0;
    case Op::Gt:
        return compareValues(l, r) > 0;
    case Op::Ge:
        return compareValues(l, r) >= 0;
    case Op::Contains:
        // True when the left text occurs inside the right one; an empty left text occurs in any
        // text.
        return r.text().find(l.text()) != std::string::npos;
    case Op::Add:
        if (l.isText())
            return l.text() + r.text();
        // The number is rounded to whole days, so adding 1.6 moves a date two days; an empty date
        // stays empty.
        if (l.isDate())
            return l.date().empty() ? l
                                    : Value(os::Date::fromDays(l.date().days() + std::llround(r.number())));
        if (r.isDate())
            return r.date().empty() ? r
                                    : Value(os::Date::fromDays(r.date().days() + std::llround(l.number())));
        return l.number() + r.number();
    case Op::Sub:
        if (l.isText()) {
            // The left side's trailing blanks move to the end of the result.
            const std::string t = rtrim(l.text());
            // "AB  " - "CD" gives "ABCD  ": the result keeps the combined length.
            return t + r.text() + std::string(l.text().size() - t.size(), ' ');
        }
        if (l.isDate() && r.isDate()) {
            // The difference of two dates is 0 when either of them is empty.
            if (l.date().empty() || r.date().empty())
                return 0.0;
            return static_cast<double>(l.date().days() - r.date().days());
        }
        if (l.isDate())
            return l.date().empty() ? l
                                    : Value(os::Date::fromDays(l.date().days() - std::llround(r.number())));
        return l.number() - r.number();
    case Op::Mul:
        return l.number() * r.number();
    case Op::Div:
        return safeDivide(l.number(), r.number());
    case Op::Mod:
        // A zero divisor gives 0; otherwise fmod keeps the left operand's sign, so -7 % 3 gives
        // -1.
        return r.number() == 0 ? 0.0 : std::fmod(l.number(), r.number());
    default:
        return Value();
    }
}

Value evalNode(const Node& n, const ExprContext& ctx) {
    switch (n.kind) {
    case Node::Kind::Literal:
        return n.literal;
    case Node::Kind::Field:
        return ctx.fieldValue(n.field);
    case Node::Kind::Unary: {
        const Value v = evalNode(*n.args[0], ctx);
        // NOT of nil is nil, not true; Neg and Plus pass nil through, and Plus returns the value
        // unchanged.
        if (n.op == Op::Not)
            return v.isNil() ? Value() : Value(!truthy(v));
        if (v.isNil())
            return v;
        return n.op == Op::Neg ? Value(-v.number()) : v;
    }
    case Node::Kind::Binary:
        return evalBinary(n, ctx);
    case Node::Kind::Call:
        return evalCall(n, ctx);
    }
    return Value();
}

} // namespace

std::string strOf(double n, int width, int decimals) {
    if (width <= 0)
        return {};
    // Decimals are clamped to between 0 and width - 2, leaving room for a digit and the point:
    // width 5 with 4 decimals becomes 3.
    decimals = std::clamp(decimals, 0, std::max(0, width - 2));
    const auto text = formatNumber(n, width, decimals);
    // When formatNumber gives no text, the result is width asterisks, "***" for width 3.
    return text ? *text : std::string(static_cast<std::size_t>(width), '*');
}

std::optional<Expression> Expression::tryCompile(std::string_view source, const ExprContext& schema,
                                                 std::string* why) {
    // The source is copied into the Expression before parsing, and the Parser's view refers to
    // that copy. Only ParseError is caught here; any other exception from the context passes
    // through.
    Expression e;
    e.source_ = std::string(source);
    try {
        Parser parser(e.source_, schema);
        e.root_ = parser.parseAll();
    } catch (const ParseError& p) {
        if (why)
            *why = p.why;
        return std::nullopt;
    }
    return e;
}

// Raises an engine error quoting the source and the parser's reason.
Expression Expression::compile(std::string_view source, const ExprContext& schema) {
    std::string why;
    auto e = tryCompile(source, schema, &why);
    if (!e)
        fail(engineError(gencode::kInvalidExpression, subcode::kExpression,
                         "Expressão inválida: " + std::string(source) + " (" + why + ")", schema.fileName(),
                         std::string(source)));
    return std::move(*e);
}

// The record supplies field values, its deletion mark and its number; the result may be nil when a
// field value is nil.
Value Expression::evaluate(const ExprContext& record) const {
    return evalNode(*root_, record);
}

ExprType Expression::type() const {
    return root_->type;
}

// Empty when compilation could not fix the width, as for a function with non-constant arguments.
std::optional<int> Expression::width() const {
    return root_->width;
}

// Gives the field's index only when the whole expression is one field: "NAME" gives its index,
// "UPPER(NAME)" gives -1.
int Expression::bareField() const {
    return root_->kind == Node::Kind::Field ? root_->field : -1;
}

} // namespace dyx::tables
