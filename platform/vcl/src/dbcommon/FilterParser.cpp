// TExprParser (see vcl/DBFilter.h): a recursive-descent parser from the tokens of
// FilterLexer.h to the nodes of TFilterExpr. Precedence, loosest first: OR, AND,
// NOT, then one comparison (= <> < > <= >=, IS [NOT] NULL, [NOT] LIKE,
// [NOT] IN (...)), then + and -, then * and /, then unary minus, then names,
// constants, function calls and parentheses. Nesting and size are bounded so that
// no text, however long or deep, can exhaust the stack.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FilterLexer.h"
#include "vcl/DBFilter.h"

namespace vcl {
namespace {

using detail::FilterSyntaxError;
using detail::TFilterToken;
using detail::TFilterTokenKind;

// Builds the node tree with one method per precedence level: each gets its operands from the next
// tighter level and then looks for its own operators. All of them share the token cursor, the
// nesting depth and the node count. Fields are checked against the filter's lookup and functions
// against the table here while parsing, so a bad name is reported at its own position. Errors
// leave as FilterSyntaxError, which TExprParser::Parse turns into EFilterExprError. Parse runs the
// lexer, then the parser, and then has the filter produce its data from the finished root.
constexpr int MaxNesting = 200;
// The nesting limit does not bound the depth of the tree: "a + a + a" is parsed by a loop, yet
// each further operator puts the tree one level deeper. This limit covers that case for any
// recursive walk of the tree.
constexpr int MaxNodes = 8000;  // far beyond what fits into a 64 KB block

// Both argument limits are inclusive.
struct FunctionInfo {
    const char* Name;
    int MinArgs;
    int MaxArgs;
};

// Names must be in upper case, because FunctionNode upper-cases the typed name and compares
// exactly. UPPER and LOWER are listed for the argument check, although they become operator nodes.
constexpr FunctionInfo Functions[] = {
    {"UPPER", 1, 1},     {"LOWER", 1, 1},  {"SUBSTRING", 2, 3}, {"TRIM", 1, 2}, {"TRIMLEFT", 1, 2},
    {"TRIMRIGHT", 1, 2}, {"YEAR", 1, 1},   {"MONTH", 1, 1},     {"DAY", 1, 1},  {"HOUR", 1, 1},
    {"MINUTE", 1, 1},    {"SECOND", 1, 1}, {"GETDATE", 0, 0},   {"DATE", 1, 1}, {"TIME", 1, 1},
};

// Listed so that they get a message of their own instead of "Unknown function". A field named
// Count still works, since only a word followed by '(' is looked up here.
constexpr const char* Aggregates[] = {"SUM", "COUNT", "MIN", "MAX", "AVG"};

class Parser {
  public:
    Parser(TFilterExpr& filter, std::vector<TFilterToken> tokens)
        : filter_(filter), tokens_(std::move(tokens)) {}

    // The whole text must be one condition. Tokens left over after the loosest level are an error:
    // "a = 1 b" fails at b. An empty text fails earlier, in ParsePrimary, with "Expression
    // expected".
    PExprNode ParseAll() {
        PExprNode root = Predicate(ParseOr());
        if (Peek().Kind != TFilterTokenKind::End) {
            Fail("Filter expression incorrectly terminated", Peek());
        }
        return root;
    }

  private:
    // Looking past the end gives the last token, which is End. This relies on the list never being
    // empty, as TokenizeFilter ensures.
    const TFilterToken& Peek(std::size_t ahead = 0) const {
        const std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    // The cursor never leaves the End token, so Peek stays valid however often this is called.
    const TFilterToken& Next() {
        const TFilterToken& token = Peek();
        if (pos_ + 1 < tokens_.size()) {
            ++pos_;
        }
        return token;
    }
    // Quoted names have another kind and never match, so [AND] can be used as a field.
    bool IsKeyword(const TFilterToken& token, const char* keyword) const {
        return token.Kind == TFilterTokenKind::Name && SameText(token.Text, keyword);
    }
    // The words that cannot be used as plain field names. TRUE and FALSE are absent because
    // ParsePrimary handles them before it asks.
    bool IsAnyKeyword(const TFilterToken& token) const {
        for (const char* k : {"AND", "OR", "NOT", "IS", "NULL", "LIKE", "IN"}) {
            if (IsKeyword(token, k)) {
                return true;
            }
        }
        return false;
    }
    [[noreturn]] void Fail(const std::string& message, const TFilterToken& at) const {
        throw FilterSyntaxError(message, at.Position);
    }
    [[noreturn]] void Expected(const char* what, const TFilterToken& found) const {
        Fail(std::string(what) + " expected but " + detail::DescribeToken(found) + " found", found);
    }

    // The parser creates its nodes through this method alone, so that the count covers the nodes
    // Predicate adds as well. The token only supplies the position kept for later error messages.
    PExprNode Node(TExprNodeKind kind, TCANOperator op, const Variant& data, PExprNode left, PExprNode right,
                   const TFilterToken& at) {
        if (++nodeCount_ > MaxNodes) {
            Fail("Filter expression too long", at);
        }
        return filter_.NewNode(kind, op, data, left, right, at.Position);
    }

    // A Boolean field standing alone as a condition means "field is True".
    PExprNode Predicate(PExprNode node) {
        // Anything but a bare field passes unchanged; no check is made here that a constant or a
        // sum is a condition.
        if (node->FKind != enField) {
            return node;
        }
        if (node->FDataType != ftBoolean) {
            throw FilterSyntaxError("Field '" + VarToStr(node->FData) + "' is not of type Boolean",
                                    node->FPosition);
        }
        // Only the position of this token is used, so both added nodes point at the field. "Active
        // AND X = 1" becomes (Active = True) AND (X = 1).
        TFilterToken at;
        at.Position = node->FPosition;
        return Node(enOperator, coEQ, Variant(), node,
                    Node(enConst, coNOTDEFINED, Variant(true), nullptr, nullptr, at), at);
    }

    // Counts one level of recursion for as long as it lives. It is placed wherever the grammar
    // re-enters itself: NOT, a sign, a parenthesis and a function call. A new recursive rule needs
    // one too, or the stack is no longer bounded.
    struct Nest {
        explicit Nest(Parser& p, const TFilterToken& at) : parser(p) {
            if (++parser.depth_ > MaxNesting) {
                parser.Fail("Filter expression nested too deeply", at);
            }
        }
        ~Nest() { --parser.depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        Parser& parser;
    };

    // Chains group to the left: "a OR b OR c" is (a OR b) OR c. Operands are wrapped by Predicate
    // only once an OR is found; without one the node is returned as it is, so that a field in
    // parentheses can still be a plain operand, as in "(Price) * 2".
    PExprNode ParseOr() {
        PExprNode left = ParseAnd();
        while (IsKeyword(Peek(), "OR")) {
            const TFilterToken& op = Next();
            PExprNode right = ParseAnd();
            left = Node(enOperator, coOR, Variant(), Predicate(left), Predicate(right), op);
        }
        return left;
    }

    PExprNode ParseAnd() {
        PExprNode left = ParseNot();
        while (IsKeyword(Peek(), "AND")) {
            const TFilterToken& op = Next();
            PExprNode right = ParseNot();
            left = Node(enOperator, coAND, Variant(), Predicate(left), Predicate(right), op);
        }
        return left;
    }

    // The operand reaches down to a whole comparison, so "NOT a = 1" negates a = 1, not a. The
    // recursion allows "NOT NOT a".
    PExprNode ParseNot() {
        if (IsKeyword(Peek(), "NOT")) {
            const TFilterToken& op = Next();
            Nest nest(*this, op);
            PExprNode operand = ParseNot();
            return Node(enOperator, coNOT, Variant(), Predicate(operand), nullptr, op);
        }
        return ParseComparison();
    }

    static bool IsNullConst(PExprNode node) { return node->FKind == enConst && VarIsNull(node->FData); }

    // Takes at most one comparison. In "1 < x < 5" the second '<' is left unread, and ParseAll
    // then reports it as a wrong termination.
    PExprNode ParseComparison() {
        PExprNode left = ParseAdditive();
        const TFilterToken& token = Peek();
        TCANOperator op = coNOTDEFINED;
        switch (token.Kind) {
            case TFilterTokenKind::EQ:
                op = coEQ;
                break;
            case TFilterTokenKind::NE:
                op = coNE;
                break;
            case TFilterTokenKind::LT:
                op = coLT;
                break;
            case TFilterTokenKind::GT:
                op = coGT;
                break;
            case TFilterTokenKind::LE:
                op = coLE;
                break;
            case TFilterTokenKind::GE:
                op = coGE;
                break;
            default:
                break;
        }
        if (op != coNOTDEFINED) {
            Next();
            PExprNode right = ParseAdditive();
            // "X = NULL" and "X <> NULL" are the blank tests, as in the class library.
            if (IsNullConst(left) || IsNullConst(right)) {
                if (op != coEQ && op != coNE) {
                    Fail("NULL only allowed with '=' and '<>'", token);
                }
                // NULL may stand on either side: "NULL = X" gives the same blank test on X as "X =
                // NULL".
                PExprNode operand = IsNullConst(right) ? left : right;
                return Node(enOperator, op == coEQ ? coISBLANK : coNOTBLANK, Variant(), operand, nullptr,
                            token);
            }
            return Node(enOperator, op, Variant(), left, right, token);
        }
        if (IsKeyword(token, "IS")) {
            Next();
            bool negate = false;
            if (IsKeyword(Peek(), "NOT")) {
                Next();
                negate = true;
            }
            if (!IsKeyword(Peek(), "NULL")) {
                Expected("NULL", Peek());
            }
            Next();
            return Node(enOperator, negate ? coNOTBLANK : coISBLANK, Variant(), left, nullptr, token);
        }
        bool negate = false;
        // Needs two tokens of lookahead, because NOT belongs to this operand only before LIKE or
        // IN. Any other NOT stays unread for the caller.
        if (IsKeyword(token, "NOT") && (IsKeyword(Peek(1), "LIKE") || IsKeyword(Peek(1), "IN"))) {
            Next();
            negate = true;
        }
        // Read again, since NOT may have been consumed. token still refers to that NOT, so the
        // negation and the LIKE or IN node each keep their own position.
        const TFilterToken& keyword = Peek();
        PExprNode result = nullptr;
        if (IsKeyword(keyword, "LIKE")) {
            Next();
            PExprNode pattern = ParseAdditive();
            result = Node(enOperator, coLIKE, Variant(), left, pattern, keyword);
        } else if (IsKeyword(keyword, "IN")) {
            Next();
            if (Peek().Kind != TFilterTokenKind::LParen) {
                Expected("'('", Peek());
            }
            Next();
            // The tested operand is the left child and the list goes into FArgs; the right child
            // stays null.
            result = Node(enOperator, coIN, Variant(), left, nullptr, keyword);
            if (Peek().Kind == TFilterTokenKind::RParen) {
                Fail("IN predicate list may not be empty", Peek());
            }
            for (;;) {
                // Items are parsed at the additive level: "IN (1, 2 + 3)" is accepted, while a
                // comparison or AND needs parentheses.
                result->FArgs.push_back(ParseAdditive());
                if (Peek().Kind == TFilterTokenKind::Comma) {
                    Next();
                    continue;
                }
                if (Peek().Kind != TFilterTokenKind::RParen) {
                    Expected("')' or ','", Peek());
                }
                Next();
                break;
            }
        } else {
            return left;
        }
        // "X NOT LIKE 'a'" becomes NOT (X LIKE 'a'); there is no separate operator for it.
        return negate ? Node(enOperator, coNOT, Variant(), result, nullptr, token) : result;
    }

    // The loop groups to the left, which matters for minus: "10 - 4 - 3" is (10 - 4) - 3 = 3,
    // whereas recursion on the right side would give 9.
    PExprNode ParseAdditive() {
        PExprNode left = ParseTerm();
        while (Peek().Kind == TFilterTokenKind::Plus || Peek().Kind == TFilterTokenKind::Minus) {
            const TFilterToken& op = Next();
            PExprNode right = ParseTerm();
            left = Node(enOperator, op.Kind == TFilterTokenKind::Plus ? coADD : coSUB, Variant(), left, right,
                        op);
        }
        return left;
    }

    PExprNode ParseTerm() {
        PExprNode left = ParseUnary();
        while (Peek().Kind == TFilterTokenKind::Star || Peek().Kind == TFilterTokenKind::Slash) {
            const TFilterToken& op = Next();
            PExprNode right = ParseUnary();
            left = Node(enOperator, op.Kind == TFilterTokenKind::Star ? coMUL : coDIV, Variant(), left, right,
                        op);
        }
        return left;
    }

    // Binds tighter than '*', so "-a * b" is (-a) * b. A plus sign leaves no node. In "--5" the
    // inner sign is folded into the constant -5 and the outer one becomes a minus node above it.
    PExprNode ParseUnary() {
        if (Peek().Kind == TFilterTokenKind::Minus || Peek().Kind == TFilterTokenKind::Plus) {
            const TFilterToken& op = Next();
            Nest nest(*this, op);
            // A sign before a number belongs to the constant, so that "-5" is typed like "5".
            if (Peek().Kind == TFilterTokenKind::Number) {
                const TFilterToken& number = Next();
                return NumberNode(number, op.Kind == TFilterTokenKind::Minus, op);
            }
            PExprNode operand = ParseUnary();
            if (op.Kind == TFilterTokenKind::Plus) {
                return operand;
            }
            return Node(enOperator, coMINUS, Variant(), operand, nullptr, op);
        }
        return ParsePrimary();
    }

    PExprNode NumberNode(const TFilterToken& number, bool negative, const TFilterToken& at) {
        // The sign is part of the text before conversion, so that -9223372036854775808 still reads
        // as an integer although its positive counterpart does not fit into 64 bits.
        const std::string text = (negative ? "-" : "") + number.Text;
        Variant value;
        const bool integral = number.Text.find_first_of(".eE") == std::string::npos;
        int64_t i = 0;
        // An integer too large for 64 bits is not an error here; it falls through to the
        // floating-point branch.
        if (integral && std::from_chars(text.data(), text.data() + text.size(), i).ec == std::errc()) {
            // The smallest type that fits is chosen: 2147483647 becomes an int, 2147483648 a long
            // long.
            if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()) {
                value = Variant(static_cast<int>(i));
            } else {
                value = Variant(static_cast<long long>(i));
            }
        } else {
            double d = 0;
            const auto result = std::from_chars(text.data(), text.data() + text.size(), d);
            // Reached by constants such as 1e400, which no double can hold. The end pointer must
            // also match, so that no part of the text is dropped unnoticed.
            if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
                Fail("Constant out of range", number);
            }
            value = Variant(d);
        }
        PExprNode node = Node(enConst, coNOTDEFINED, value, nullptr, nullptr, at);
        // Keeps the constant as written, sign included, since the converted value no longer shows
        // that 1.50 had two decimals.
        node->FText = text;
        return node;
    }

    PExprNode ParsePrimary() {
        const TFilterToken& token = Peek();
        switch (token.Kind) {
            case TFilterTokenKind::LParen: {
                Next();
                Nest nest(*this, token);
                PExprNode inner = ParseOr();
                if (Peek().Kind != TFilterTokenKind::RParen) {
                    Expected("')'", Peek());
                }
                Next();
                // Parentheses leave no node; they only shape the tree.
                return inner;
            }
            case TFilterTokenKind::Text:
                Next();
                return Node(enConst, coNOTDEFINED, Variant(token.Text), nullptr, nullptr, token);
            case TFilterTokenKind::Number:
                Next();
                return NumberNode(token, false, token);
            case TFilterTokenKind::QuotedName:
                Next();
                return FieldNode(token);
            case TFilterTokenKind::Name: {
                // NULL, TRUE and FALSE are tested before the reserved words, as NULL is among
                // those and would be refused as an operand.
                if (IsKeyword(token, "NULL")) {
                    Next();
                    return Node(enConst, coNOTDEFINED, Null(), nullptr, nullptr, token);
                }
                if (IsKeyword(token, "TRUE") || IsKeyword(token, "FALSE")) {
                    Next();
                    return Node(enConst, coNOTDEFINED, Variant(IsKeyword(token, "TRUE")), nullptr, nullptr,
                                token);
                }
                if (IsAnyKeyword(token)) {
                    Expected("Expression", token);
                }
                // The '(' alone decides: "Year" is a field and "Year(" a function. A quoted name
                // never gets here, so it cannot be called.
                if (Peek(1).Kind == TFilterTokenKind::LParen) {
                    return FunctionNode();
                }
                Next();
                return FieldNode(token);
            }
            default:
                Expected("Expression", token);
        }
    }

    PExprNode FieldNode(const TFilterToken& token) {
        TFilterField field;
        if (!filter_.LookupField(token.Text, field)) {
            Fail("Field '" + token.Text + "' not found", token);
        }
        // Stores the name the lookup returned, not the word that was typed.
        return Node(enField, coNOTDEFINED, Variant(field.FieldName), nullptr, nullptr, token);
    }

    PExprNode FunctionNode() {
        const TFilterToken& name = Next();
        const std::string upper = UpperCase(name.Text);
        for (const char* aggregate : Aggregates) {
            if (upper == aggregate) {
                Fail("Aggregate expressions not allowed in filters", name);
            }
        }
        const FunctionInfo* info = nullptr;
        for (const FunctionInfo& f : Functions) {
            if (upper == f.Name) {
                info = &f;
            }
        }
        if (info == nullptr) {
            Fail("Unknown function '" + name.Text + "'", name);
        }
        Nest nest(*this, name);
        Next();  // '('
        std::vector<PExprNode> args;
        if (Peek().Kind != TFilterTokenKind::RParen) {
            for (;;) {
                // An argument may be a full condition. Predicate is not applied, so a bare field
                // is passed on as a field of whatever type.
                args.push_back(ParseOr());
                if (Peek().Kind == TFilterTokenKind::Comma) {
                    Next();
                    continue;
                }
                break;
            }
        }
        if (Peek().Kind != TFilterTokenKind::RParen) {
            Expected(args.empty() ? "')'" : "')' or ','", Peek());
        }
        Next();
        const int count = static_cast<int>(args.size());
        // Checked after the list has been read, so syntax errors inside the arguments are reported
        // first. SUBSTRING(a) fails here with 1 argument against a minimum of 2.
        if (count < info->MinArgs || count > info->MaxArgs) {
            Fail("Wrong number of arguments to function '" + name.Text + "'", name);
        }
        // These two become one-operand operators with the argument as left child. args[0] exists
        // because the table demands exactly one.
        if (upper == "UPPER" || upper == "LOWER") {
            return Node(enOperator, upper == "UPPER" ? coUPPER : coLOWER, Variant(), args[0], nullptr, name);
        }
        PExprNode node = Node(enFunc, coFUNC, Variant(upper), nullptr, nullptr, name);
        node->FArgs = std::move(args);
        return node;
    }

    TFilterExpr& filter_;
    // Must not change after construction: the parse methods hold references to its elements while
    // they parse further operands.
    std::vector<TFilterToken> tokens_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    int nodeCount_ = 0;
};

}  // namespace

TExprParser::TExprParser(TDataSet* dataSet, const std::string& text, TFilterOptions options,
                         TParserOptions parserOptions, const std::string& fieldName,
                         const TFieldMap& fieldMap)
    : filter_(std::make_unique<TFilterExpr>(dataSet, options, parserOptions, fieldName, fieldMap)) {
    // The filter has to exist before this call, because parsing creates nodes in it and looks up
    // fields through it.
    Parse(text);
}

TExprParser::TExprParser(TFilterFieldLookup lookup, const std::string& text, TFilterOptions options,
                         TParserOptions parserOptions, const std::string& fieldName,
                         const TFieldMap& fieldMap)
    : filter_(std::make_unique<TFilterExpr>(std::move(lookup), options, parserOptions, fieldName, fieldMap)) {
    Parse(text);
}

TExprParser::~TExprParser() = default;

void TExprParser::Parse(const std::string& text) {
    try {
        Parser parser(*filter_, detail::TokenizeFilter(text));
        root_ = parser.ParseAll();
    } catch (const FilterSyntaxError& e) {
        throw EFilterExprError(e.what(), e.Position());
    }
    // Stands outside the try block, so errors raised while the data is built reach the caller
    // unchanged. It runs only when root_ is a complete tree.
    filterData_ = filter_->GetFilterData(root_);
}

}  // namespace vcl
