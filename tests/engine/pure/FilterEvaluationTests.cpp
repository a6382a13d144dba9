// Evaluation of filter expressions against a fetched work record: the six
// comparisons for every value class (exact across integers, floats and
// decimals), SQL's three-valued logic, blank tests, text compare nodes with
// whole and partial matching and case folding, dates that do not depend on
// the clock, and the nodes that are not evaluated.
#include <cmath>
#include <optional>

#include "FilterTestSupport.h"
#include "vcl/SysUtils.h"

namespace dorvane::filtertest {
namespace {

using vcl::canAND;
using vcl::canEQ;
using vcl::canGE;
using vcl::canGT;
using vcl::canLE;
using vcl::canLT;
using vcl::canNE;
using vcl::canNOT;
using vcl::canOR;

constexpr TVerdict T = TVerdict::True;
constexpr TVerdict F = TVerdict::False;
constexpr TVerdict U = TVerdict::Unknown;

TVerdict Of(bool b) {
    return b ? T : F;
}

using FilterEvaluation = FilterFixture;

// Each case names a field and three constants: one below the row's value,
// one equal to it and one above it. Every operator is checked with the
// constant on either side.
TEST_F(FilterEvaluation, ComparisonsOfEveryValueClass) {
    struct Case {
        const char* what;
        Node field;
        Node below;
        Node equal;
        std::optional<Node> above;
    };
    const double midnight = kDay * 86'400'000.0;
    const std::vector<Case> cases = {
        {"integer", Field("id"), Int(41), Int(42), Int(43)},
        {"integer against 16-bit", Field("id"), Const(vcl::fldINT16, int16_t{41}),
         Const(vcl::fldINT16, int16_t{42}), Const(vcl::fldUINT16, uint16_t{43})},
        {"integer against float", Field("id"), Float(41.999), Float(42.0), Float(42.001)},
        {"float", Field("price"), Float(2.25), Float(2.5), Float(2.75)},
        {"string", Field("name"), Text("Smit"), Text("Smith"), Text("Smithson")},
        {"date", Field("day"), Day(kDay - 1), Day(kDay), Day(kDay + 1)},
        {"time", Field("at"), TimeMs(kTime - 1), TimeMs(kTime), TimeMs(kTime + 1)},
        {"datetime", Field("stamp"), StampMs(kStamp - 1), StampMs(kStamp), StampMs(kStamp + 1)},
        {"date against datetime at its midnight", Field("day"), StampMs(midnight - 1), StampMs(midnight),
         StampMs(midnight + 1)},
        {"boolean", Field("flag"), Bool(false), Bool(true), std::nullopt},
        {"currency (decimal against float)", Field("amount"), Float(1234.55), Float(1234.56), Float(1234.57)},
        {"BCD", Field("amount"), Bcd("1234.559"), Bcd("1234.560"), Bcd("1234.561")},
        {"BCD against integer", Field("amount"), Int(1234), Bcd("1234.56"), Int(1235)},
        {"bigint beyond doubles", Field("big"), Int64(9007199254740992), Int64(9007199254740993),
         Int64(9007199254740994)},
    };
    struct Op {
        int32_t op;
        bool below, equal, above;  // field OP constant, for a constant below, equal, above
    };
    const Op ops[] = {{canEQ, false, true, false}, {canNE, true, false, true}, {canGT, true, false, false},
                      {canLT, false, false, true}, {canGE, true, true, false}, {canLE, false, true, true}};
    // The same comparison with the constant first.
    const auto mirrored = [](int32_t op) {
        switch (op) {
            case canGT:
                return canLT;
            case canLT:
                return canGT;
            case canGE:
                return canLE;
            case canLE:
                return canGE;
            default:
                return static_cast<vcl::CANOp>(op);
        }
    };
    for (const Case& c : cases) {
        for (const Op& o : ops) {
            const std::pair<const Node*, bool> constants[] = {
                {&c.below, o.below}, {&c.equal, o.equal}, {c.above ? &*c.above : nullptr, o.above}};
            for (const auto& [constant, expected] : constants) {
                if (constant == nullptr) {
                    continue;
                }
                EXPECT_EQ(Eval(Binary(o.op, c.field, *constant)), Of(expected)) << c.what << " op " << o.op;
                EXPECT_EQ(Eval(Binary(mirrored(o.op), *constant, c.field)), Of(expected))
                    << c.what << " mirrored op " << o.op;
            }
        }
    }
}

TEST_F(FilterEvaluation, FieldNamesMatchWithoutRegardToCase) {
    EXPECT_EQ(Eval(Binary(canEQ, Field("ID"), Int(42))), T);
    EXPECT_EQ(Eval(Binary(canEQ, Field("Name"), Field("NAME"))), T);
}

TEST_F(FilterEvaluation, ValuesOfUnlikeKindsAreNotComparable) {
    EXPECT_EQ(Eval(Binary(canEQ, Field("name"), Int(42))), U);
    EXPECT_EQ(Eval(Binary(canEQ, Field("id"), Text("42"))), U);
    EXPECT_EQ(Eval(Binary(canEQ, Field("flag"), Int(1))), U);
    EXPECT_EQ(Eval(Binary(canLT, Field("day"), Int(1))), U);
    EXPECT_EQ(Eval(Binary(canEQ, Field("price"), Float(std::nan("")))), U);
}

TEST_F(FilterEvaluation, NullFollowsThreeValuedLogic) {
    const Node t = Binary(canEQ, Field("id"), Int(42));
    const Node f = Binary(canEQ, Field("id"), Int(0));
    const Node n = Binary(canEQ, Field("small"), Int(1));  // small is blank
    struct Case {
        const char* what;
        Node root;
        TVerdict expected;
    };
    const Case cases[] = {
        {"blank = 1", n, U},
        {"blank <> 1", Binary(canNE, Field("small"), Int(1)), U},
        {"T and T", Binary(canAND, t, t), T},
        {"T and F", Binary(canAND, t, f), F},
        {"T and N", Binary(canAND, t, n), U},
        {"F and N", Binary(canAND, f, n), F},
        {"N and N", Binary(canAND, n, n), U},
        {"T or N", Binary(canOR, n, t), T},
        {"F or N", Binary(canOR, f, n), U},
        {"F or F", Binary(canOR, f, f), F},
        {"not T", Unary(canNOT, t), F},
        {"not F", Unary(canNOT, f), T},
        {"not N", Unary(canNOT, n), U},
        {"not (F or N)", Unary(canNOT, Binary(canOR, f, n)), U},
        {"a number is no truth value", Field("id"), U},
        {"T and a number", Binary(canAND, t, Field("id")), U},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.root), c.expected) << c.what;
    }
}

TEST_F(FilterEvaluation, BlankTests) {
    SetInt(1, 0);
    SetText(2, "");
    Fetch();
    EXPECT_EQ(Eval(Unary(vcl::canISBLANK, Field("small"))), T);
    EXPECT_EQ(Eval(Unary(vcl::canNOTBLANK, Field("small"))), F);
    EXPECT_EQ(Eval(Unary(vcl::canISBLANK, Field("id"))), F);    // holds 0
    EXPECT_EQ(Eval(Unary(vcl::canISBLANK, Field("name"))), F);  // holds an empty text
    EXPECT_EQ(Eval(Unary(vcl::canNOTBLANK, Field("name"))), T);
    EXPECT_EQ(Eval(Unary(vcl::canISBLANK, Field("notes"))), T);  // long values are not read here
}

TEST_F(FilterEvaluation, CompareNodesMatchWholeTextsOrPrefixes) {
    struct Case {
        const char* field;  // the name column's value; nullptr: blank
        const char* constant;
        bool caseInsensitive;
        uint16_t partial;
        TVerdict eq;  // the verdict of canEQ; canNE gives the opposite
    };
    const Case cases[] = {
        {"Smith", "Smith", false, 0, T},
        {"Smithson", "Smith", false, 0, F},  // a whole compare does not stop at a longer name
        {"Smithson", "Smith", true, 0, F},
        {"Smithson", "Smith", false, 5, T},  // a partial key matches the prefix
        {"Smith", "Smithson", false, 8, F},  // a shorter value does not match a longer key
        {"Smith", "SM", true, 2, T},
        {"Smith", "SM", false, 2, F},
        {"smith", "SMITH", true, 0, T},
        {"smith", "SMITH", false, 0, F},
        {"Smith", "Jones", true, 0, F},
        {"", "Smith", true, 0, F},
        {"Smith", "", true, 0, F},
        {"", "", false, 0, T},
        {"müller", "MÜLLER", true, 0, T},  // folding beyond ASCII
        {"Müller", "MÜ", true, 3, T},
        {"Mäx", "Ma", true, 2, F},  // the cut never splits the ä
    };
    for (const Case& c : cases) {
        if (c.field == nullptr) {
            SetNull(2);
        } else {
            SetText(2, c.field);
        }
        Fetch();
        const TVerdict ne = c.eq == T ? F : (c.eq == F ? T : U);
        EXPECT_EQ(Eval(Compare(canEQ, c.caseInsensitive, c.partial, Field("name"), Text(c.constant))), c.eq)
            << c.field << " = " << c.constant;
        EXPECT_EQ(Eval(Compare(canNE, c.caseInsensitive, c.partial, Field("name"), Text(c.constant))), ne)
            << c.field << " <> " << c.constant;
        EXPECT_EQ(Eval(Compare(canEQ, c.caseInsensitive, c.partial, Text(c.constant), Field("name"))), c.eq)
            << c.constant << " = " << c.field << " (constant first)";
    }
}

TEST_F(FilterEvaluation, CompareNodesWithBlanksAndNonTextValues) {
    // A blank value is unknown in either sense, folded or not.
    EXPECT_EQ(Eval(Compare(canEQ, true, 0, Field("small"), Text("1"))), U);
    EXPECT_EQ(Eval(Compare(canNE, true, 0, Field("small"), Text("1"))), U);
    // Other values meet texts in a fixed form, whatever the locale.
    EXPECT_EQ(Eval(Compare(canEQ, true, 0, Field("id"), Text("42"))), T);
    EXPECT_EQ(Eval(Compare(canEQ, true, 0, Field("amount"), Text("1234.56"))), T);
    EXPECT_EQ(Eval(Compare(canEQ, false, 4, Field("amount"), Text("1234"))), T);
    EXPECT_EQ(Eval(Compare(canEQ, true, 0, Field("day"), Text("2024-05-31"))), T);
    EXPECT_EQ(Eval(Compare(canEQ, true, 0, Field("stamp"), Text("2024-05-31 13:45:30"))), T);
    EXPECT_EQ(Eval(Compare(canEQ, true, 0, Field("flag"), Text("true"))), T);
    EXPECT_EQ(Eval(Compare(canEQ, true, 0, Field("price"), Text("2.5"))), T);
    // Ordering operators order the folded texts.
    EXPECT_EQ(Eval(Compare(canLT, true, 0, Field("name"), Text("SMITHSON"))), T);
    EXPECT_EQ(Eval(Compare(canGE, true, 0, Field("name"), Text("SMITHSON"))), F);
}

TEST_F(FilterEvaluation, DateEqualityDoesNotDependOnTheClock) {
    // Dates compare as day numbers; no time of day takes part.
    EXPECT_EQ(Eval(Binary(canEQ, Field("day"), Day(kDay))), T);
    EXPECT_EQ(Eval(Binary(canEQ, Day(kDay), Day(kDay))), T);
    // A time meets a timestamp on today's date, read once for the whole
    // evaluation, so both sides of this tree see the same day.
    const auto today = [] { return static_cast<int32_t>(vcl::Date()) + 693594; };
    const int32_t before = today();
    const double now = before * 86'400'000.0 + kTime;
    const TVerdict verdict = Eval(
        Binary(canAND, Binary(canEQ, Field("at"), StampMs(now)), Binary(canGE, StampMs(now), Field("at"))));
    if (today() == before) {  // not across midnight
        EXPECT_EQ(verdict, T);
    }
}

TEST_F(FilterEvaluation, NodesThatAreNotEvaluatedGiveNull) {
    const Node t = Binary(canEQ, Field("id"), Int(42));
    EXPECT_EQ(Eval(Binary(vcl::canADD, Field("id"), Int(1))), U);
    EXPECT_EQ(Eval(Binary(canEQ, Binary(vcl::canADD, Field("id"), Int(1)), Int(43))), U);
    EXPECT_EQ(Eval(Binary(vcl::canLIKE, Field("name"), Text("Sm%"))), U);
    EXPECT_EQ(Eval(Binary(canOR, Binary(vcl::canLIKE, Field("name"), Text("Sm%")), t)), T);
    EXPECT_EQ(Eval(Bare(vcl::nodeUDF, vcl::canUDF)), U);
    EXPECT_EQ(Eval(Bare(99, canEQ)), U);
    EXPECT_EQ(Eval(Bare(vcl::nodeNULL, canEQ)), U);
    EXPECT_EQ(Eval(Binary(vcl::canNOTDEFINED, t, t)), U);
    EXPECT_EQ(Eval(Binary(canEQ, Field("id"), Const(vcl::fldBLOB, int32_t{42}))), U);
    EXPECT_EQ(Eval(Unary(vcl::canISBLANK, Bare(vcl::nodeFUNC, vcl::canFUNC))), T);
}

TEST_F(FilterEvaluation, ARootThatIsAFieldOrAConstantIsItsOwnVerdict) {
    EXPECT_EQ(Eval(Field("flag")), T);
    EXPECT_EQ(Eval(Unary(vcl::canNOT, Field("flag"))), F);
    EXPECT_EQ(Eval(Bool(true)), T);
    EXPECT_EQ(Eval(Bool(false)), F);
    EXPECT_EQ(Eval(Field("id")), U);
    EXPECT_EQ(Eval(Int(1)), U);
}

TEST_F(FilterEvaluation, FieldTheCursorLacksRejectsTheRow) {
    const Node t = Binary(canEQ, Field("id"), Int(42));
    EXPECT_EQ(Eval(Binary(canEQ, Field("nosuch"), Int(1))), F);
    EXPECT_EQ(Eval(Binary(canOR, t, Unary(vcl::canISBLANK, Field("nosuch")))), F);
}

TEST_F(FilterEvaluation, SharedOperandsAndDeepTrees) {
    // A chain of 1000 ORs (as a long IN list becomes), the match at its far end.
    Node root = Binary(canEQ, Field("id"), Int(-1));
    for (int i = 0; i < 1000; ++i) {
        root = Binary(canOR, std::move(root), Binary(canEQ, Field("id"), Int(i == 999 ? 42 : -i - 2)));
    }
    EXPECT_EQ(Eval(root), T);

    // Two nodes whose operands are one and the same node.
    Node shared = Binary(canAND, Binary(canEQ, Field("id"), Int(42)), Binary(canEQ, Field("id"), Int(42)));
    std::vector<uint8_t> block = BlockOf(shared);
    // Point operand 2 of the root at operand 1's node.
    std::memcpy(&block[sizeof(vcl::CANExpr) + 10], &block[sizeof(vcl::CANExpr) + 8], 2);
    TASAFilter filter(&cursor_->GetFields(), Expr(block), nullptr, 0);
    filter.SetActive(true);
    EXPECT_EQ(filter.GetFilterResult(record_.data(), 1), T);
}

}  // namespace
}  // namespace dorvane::filtertest
