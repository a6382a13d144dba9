// Shared by the filter tests: a cursor over a hand-made result descriptor that
// fetches one row of every value class into a real work record, and a small
// builder of CANExpr blocks (root first, as the framework's tree maker writes
// them), so that filters are tested on the bytes the engine really sees.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ASAFilter.h"
#include "CursorProbe.h"
#include "EngineCalendar.h"
#include "NativeConnect.h"
#include "NativeCursor.h"
#include "RecordLayout.h"
#include "vcl/FMTBcd.h"
#include "vcl/Forms.h"

namespace dorvane::filtertest {

// ---- CANExpr blocks -------------------------------------------------------------

struct Node {
    int32_t Class = vcl::nodeNULL;
    int32_t Op = vcl::canNOTDEFINED;
    // Operands are held by value, so copying a Node copies its whole subtree; the builders below
    // take nodes by value and move them in.
    std::vector<Node> Operands;
    std::string Name;   // field nodes
    uint16_t Type = 0;  // constant nodes: logical type and value bytes
    std::string Bytes;
    bool CaseInsensitive = false;  // compare nodes
    uint16_t Partial = 0;
};

inline Node Field(const std::string& name) {
    Node n;
    n.Class = vcl::nodeFIELD;
    n.Op = vcl::canFIELD;
    n.Name = name;
    return n;
}

// Stores the bytes of value as they lie in memory, so T sets the length as well as the content and
// nothing checks it against type. A 16-bit constant needs int16_t{41}, since a plain 41 would
// store four bytes.
template <class T>
Node Const(uint16_t type, T value) {
    Node n;
    n.Class = vcl::nodeCONST;
    n.Op = vcl::canCONST;
    n.Type = type;
    n.Bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
    return n;
}

// Const only supplies the class, operator and type here; its one byte is replaced. The terminator
// counts towards the length, so "Smith" gives 6 bytes and an empty text gives 1.
inline Node Text(const std::string& text) {
    Node n = Const<char>(vcl::fldZSTRING, 0);
    n.Bytes = text;
    n.Bytes.push_back('\0');
    return n;
}
inline Node Int(int32_t v) {
    return Const(vcl::fldINT32, v);
}
inline Node Int64(int64_t v) {
    return Const(vcl::fldINT64, v);
}
inline Node Float(double v) {
    return Const(vcl::fldFLOAT, v);
}
// A 16-bit value with all bits set for true, not 1.
inline Node Bool(bool v) {
    return Const(vcl::fldBOOL, static_cast<int16_t>(v ? -1 : 0));
}
inline Node Bcd(const std::string& text) {
    return Const(vcl::fldBCD, vcl::StrToBcd(text));
}
inline Node Day(int32_t dayNumber) {
    return Const(vcl::fldDATE, dayNumber);
}
inline Node TimeMs(int32_t ms) {
    return Const(vcl::fldTIME, ms);
}
// Day number times 86,400,000 plus the milliseconds of the day. kStamp comes to
// 63,852,846,330,000, far below 2^53, so a double holds it exactly and one millisecond either way
// is a different value.
inline Node StampMs(double ms) {
    return Const(vcl::fldTIMESTAMP, ms);
}

inline Node Unary(int32_t op, Node a) {
    Node n;
    n.Class = vcl::nodeUNARY;
    n.Op = op;
    n.Operands.push_back(std::move(a));
    return n;
}
inline Node Binary(int32_t op, Node a, Node b) {
    Node n;
    n.Class = vcl::nodeBINARY;
    n.Op = op;
    n.Operands.reserve(2);  // moved in: a list initializer would copy whole subtrees
    n.Operands.push_back(std::move(a));
    n.Operands.push_back(std::move(b));
    return n;
}
// Partial 0 compares whole texts; any other value is the length of the prefix to match. Class must
// be changed from what Binary set, because Put picks the node's size and operand offsets by it.
inline Node Compare(int32_t op, bool caseInsensitive, uint16_t partial, Node a, Node b) {
    Node n = Binary(op, std::move(a), std::move(b));
    n.Class = vcl::nodeCOMPARE;
    n.CaseInsensitive = caseInsensitive;
    n.Partial = partial;
    return n;
}
// A node of any class with no fields of its own.
inline Node Bare(int32_t nodeClass, int32_t op) {
    // Operands stays empty, so a unary, binary or compare class must not be passed: Put would read
    // operands that do not exist.
    Node n;
    n.Class = nodeClass;
    n.Op = op;
    return n;
}

// Collects nodes and literals in two separate areas, then joins them behind a header. Offsets
// inside nodes count from the start of their own area, so they can be written before the final
// sizes are known. The areas are not cleared between calls, so each block needs a fresh writer, as
// BlockOf makes.
class BlockWriter {
  public:
    std::vector<uint8_t> Write(const Node& root) {
        // Must run first: the header takes its count and both area sizes from what this leaves
        // behind.
        Put(root);
        vcl::CANExpr header{};
        header.iVer = vcl::CANEXPRVERSION;
        header.iNodes = count_;
        header.iNodeStart = sizeof header;
        // For id = 42 the header has 10 bytes and the nodes 12 + 12 + 14 = 38, so literals start
        // at 48; "id" with its terminator and the integer add 7, for a total of 55.
        header.iLiteralStart = static_cast<uint16_t>(sizeof header + nodes_.size());
        // Sizes and offsets are 16-bit and the casts do not check, so a block must stay within
        // 65,535 bytes. The chain of 1000 ORs takes 55 + 1000 * 57 = 57,055; beyond 1148 such ORs
        // the total would wrap.
        header.iTotalSize = static_cast<uint16_t>(header.iLiteralStart + literals_.size());
        std::vector<uint8_t> block(header.iTotalSize);
        std::memcpy(block.data(), &header, sizeof header);
        std::copy(nodes_.begin(), nodes_.end(), block.begin() + sizeof header);
        std::copy(literals_.begin(), literals_.end(), block.begin() + header.iLiteralStart);
        return block;
    }

  private:
    void Word(size_t at, uint16_t v) { std::memcpy(&nodes_[at], &v, 2); }
    // Returns the offset at which the bytes begin. Equal literals are not merged: a name used
    // twice is stored twice.
    uint16_t Literal(const std::string& bytes) {
        const auto at = static_cast<uint16_t>(literals_.size());
        literals_.insert(literals_.end(), bytes.begin(), bytes.end());
        return at;
    }
    // Appends n and, recursively, its operands, and returns n's offset in the node area. Recursion
    // goes as deep as the tree.
    uint16_t Put(const Node& n) {
        ++count_;
        const size_t at = nodes_.size();
        size_t size = sizeof(vcl::CANHdr);
        switch (n.Class) {
            case vcl::nodeUNARY:
                size = sizeof(vcl::CANUnary);
                break;
            case vcl::nodeBINARY:
                size = sizeof(vcl::CANBinary);
                break;
            case vcl::nodeCOMPARE:
                size = sizeof(vcl::CANCompare);
                break;
            case vcl::nodeFIELD:
                size = sizeof(vcl::CANField);
                break;
            case vcl::nodeCONST:
                size = sizeof(vcl::CANConst);
                break;
            default:
                break;
        }
        // The node claims its space before its operands are written, which puts the root at offset
        // 0 and each parent ahead of its children. Operands make the vector grow and may move it,
        // so only the index at stays usable, not a pointer into it.
        nodes_.resize(at + size, 0);
        std::memcpy(&nodes_[at], &n.Class, 4);
        std::memcpy(&nodes_[at + 4], &n.Op, 4);
        switch (n.Class) {
            case vcl::nodeUNARY:
                Word(at + 8, Put(n.Operands[0]));
                break;
            case vcl::nodeBINARY: {
                // The left operand is written first, so offsets are predictable: in id = 42 the
                // field lands at 12 and the constant at 24. The malformed-block tests patch bytes
                // at those positions.
                const uint16_t a = Put(n.Operands[0]);
                const uint16_t b = Put(n.Operands[1]);
                Word(at + 8, a);
                Word(at + 10, b);
                break;
            }
            case vcl::nodeCOMPARE: {
                // The flag and the partial length take the words at 8 and 10, which moves the
                // operand offsets to 12 and 14.
                Word(at + 8, n.CaseInsensitive ? 1 : 0);
                Word(at + 10, n.Partial);
                const uint16_t a = Put(n.Operands[0]);
                const uint16_t b = Put(n.Operands[1]);
                Word(at + 12, a);
                Word(at + 14, b);
                break;
            }
            case vcl::nodeFIELD:
                // The terminator must be added as a char; the string literal "\0" would append
                // nothing.
                Word(at + 10, Literal(n.Name + '\0'));
                break;
            case vcl::nodeCONST:
                Word(at + 8, n.Type);
                Word(at + 10, static_cast<uint16_t>(n.Bytes.size()));
                Word(at + 12, Literal(n.Bytes));
                break;
            default:
                break;
        }
        return static_cast<uint16_t>(at);
    }

    std::vector<uint8_t> nodes_;
    std::vector<uint8_t> literals_;
    uint16_t count_ = 0;
};

inline std::vector<uint8_t> BlockOf(const Node& root) {
    return BlockWriter().Write(root);
}

// The pointer borrows the vector's storage, so the block must outlive its use and must not be
// resized meanwhile.
inline const vcl::CANExpr* Expr(const std::vector<uint8_t>& block) {
    return reinterpret_cast<const vcl::CANExpr*>(block.data());
}

// ---- one row of every value class -----------------------------------------------

// Columns: 1 id int, 2 name varchar(30), 3 price double, 4 amount
// numeric(10,2), 5 big numeric(19,0) (a bigint), 6 day date, 7 at time,
// 8 stamp timestamp, 9 flag bit, 10 small smallint, 11 notes long varchar.
// Every column allows nulls.
class FilterFixture : public ::testing::Test {
  protected:
    static constexpr int32_t kDay = 739037;       // 2024-05-31
    // (13 * 3600 + 45 * 60 + 30) * 1000.
    static constexpr int32_t kTime = 49'530'000;  // 13:45:30
    static constexpr double kStamp = kDay * 86'400'000.0 + kTime;

    void SetUp() override {
        struct Column {
            int16_t type;
            int16_t len;
            const char* name;
        };
        // For decimals len holds the scale in the high byte and the precision in the low one:
        // 0x020A is scale 2, precision 10, and 0x0013 is scale 0, precision 19. The name's 31 is
        // 30 characters and a terminator.
        const Column columns[] = {
            {DT_INT, 4, "id"},
            {DT_STRING, 31, "name"},
            {DT_DOUBLE, 8, "price"},
            {DT_DECIMAL, 0x020A, "amount"},
            {DT_DECIMAL, 0x0013, "big"},
            {DT_DATE, 16, "day"},
            {DT_TIME, 16, "at"},
            {DT_TIMESTAMP_STRUCT, 16, "stamp"},
            {DT_BIT, 1, "flag"},
            {DT_SMALLINT, 2, "small"},
            {DT_LONGVARCHAR, 4, "notes"},
        };
        const size_t n = std::size(columns);
        da_ = std::make_unique<SQLDA>();
        std::memset(da_.get(), 0, sizeof(SQLDA));
        da_->sqln = da_->sqld = static_cast<int16_t>(n);
        // The descriptor will point into these buffers and into indicators_, so neither may be
        // resized after the loop below.
        buffers_.assign(n, std::vector<uint8_t>(64, 0));
        indicators_.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            SQLVAR& var = da_->sqlvar[i];
            var.sqltype = static_cast<int16_t>(columns[i].type | DT_NULLS_ALLOWED);
            var.sqllen = columns[i].len;
            var.sqldata = buffers_[i].data();
            var.sqlind = &indicators_[i];
            var.sqlname.length = static_cast<int16_t>(std::strlen(columns[i].name));
            std::memcpy(var.sqlname.data, columns[i].name, static_cast<size_t>(var.sqlname.length));
        }
        TNativeDataSetProbe(cursor_.get()).LendResultSqlda(da_.get());
        cursor_->GetWorkBufferSize();  // builds the fields, retyping the date and time columns

        SetInt(1, 42);
        SetText(2, "Smith");
        SetDouble(3, 2.5);
        SetDecimal(4, "1234.56", 10, 2);
        SetDecimal(5, "9007199254740993", 19, 0);  // 2^53 + 1: no double holds it
        SetDay(6, kDay);
        SetTime(7, kTime);
        SetStamp(8, kStamp);
        SetBit(9, 1);
        SetNull(10);
        SetNull(11);
        Fetch();
    }
    // The descriptor belongs to the fixture, and da_, declared after cursor_, is destroyed before
    // it. Taking it back here keeps the cursor from holding a pointer to freed memory.
    void TearDown() override { TNativeDataSetProbe(cursor_.get()).TakeBackResultSqlda(); }

    // Column values as the client library leaves them in the descriptor.
    void Set(int column, const void* data, size_t size) {
        // Clears a null left by SetNull. Columns count from 1, and size must fit the 64-byte
        // buffer, as the copy is unchecked. The record changes only at the next Fetch.
        indicators_[column - 1] = 0;
        std::memcpy(buffers_[column - 1].data(), data, size);
    }
    void SetNull(int column) { indicators_[column - 1] = -1; }
    void SetInt(int column, int32_t v) { Set(column, &v, 4); }
    void SetSmall(int column, int16_t v) { Set(column, &v, 2); }
    void SetBit(int column, uint8_t v) { Set(column, &v, 1); }
    void SetDouble(int column, double v) { Set(column, &v, 8); }
    // An empty string stores a lone terminator with the indicator at 0, so it is an empty text and
    // not a null.
    void SetText(int column, const std::string& s) { Set(column, s.c_str(), s.size() + 1); }
    void SetDecimal(int column, const std::string& text, int precision, int scale) {
        uint8_t packed[32] = {};
        ASSERT_TRUE(BcdToNativeDecimal(packed, vcl::StrToBcd(text), precision, scale));
        // Packed decimals hold two digits a byte plus a sign half-byte: precision 10 takes 6
        // bytes, 19 takes 10.
        Set(column, packed, static_cast<size_t>(precision / 2 + 1));
    }
    void SetDay(int column, int32_t day) {
        SQLDATETIME ts{};
        ASSERT_TRUE(DayNumberToNative(day, ts));
        Set(column, &ts, sizeof ts);
    }
    void SetTime(int column, int32_t ms) {
        SQLDATETIME ts{};
        ASSERT_TRUE(TimeOfDayToNative(ms, ts));
        Set(column, &ts, sizeof ts);
    }
    void SetStamp(int column, double ms) {
        SQLDATETIME ts{};
        ASSERT_TRUE(TimestampToNative(ms, ts));
        Set(column, &ts, sizeof ts);
    }
    // The descriptor's values into the work record, as a fetch copies them.
    void Fetch() {
        // The non-zero fill keeps bytes the read leaves alone from passing for zeros. Assigning
        // may move the storage, so the cursor is given the address afterwards.
        record_.assign(cursor_->GetWorkBufferSize(), 0xAB);
        cursor_->SetInternalBuffer(record_.data());
        cursor_->InternalReadBuffer();
    }

    // The verdict of a filter made of Root on the current record.
    TVerdict Eval(const Node& root) {
        // Kept in a named variable because Expr only points into it while the filter is in use.
        const std::vector<uint8_t> block = BlockOf(root);
        TASAFilter filter(&cursor_->GetFields(), Expr(block), nullptr, 0);
        filter.SetActive(true);
        return filter.GetFilterResult(record_.data(), 1);
    }

    vcl::TScopedCapture capture_;
    TNativeConnect connection_{dbiREADWRITE, dbiOPENSHARED};
    // Declared after connection_, whose address it takes, so that it is destroyed first.
    std::unique_ptr<TNativeDataSet> cursor_ =
        std::make_unique<TNativeDataSet>(&connection_, nullptr, "t", "", 0, dbiREADWRITE, dbiOPENSHARED);
    std::unique_ptr<SQLDA> da_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<int16_t> indicators_;
    std::vector<uint8_t> record_;
};

inline const char* VerdictName(TVerdict v) {
    return v == TVerdict::True ? "True" : (v == TVerdict::False ? "False" : "Unknown");
}

}  // namespace dorvane::filtertest

namespace dorvane {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// TVerdict rather than in filtertest.
inline void PrintTo(TVerdict v, std::ostream* os) {
    *os << filtertest::VerdictName(v);
}
}  // namespace dorvane
