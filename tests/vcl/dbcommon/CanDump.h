// A reader for CANExpr blocks in tests: checks that every offset stays inside its
// area and renders the tree as compact text, e.g. EQ(Age,i32:5) or
// CMP[1,2]EQ(Name,'Sm'), so that tests can state the tree a filter text gives.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "vcl/BDE.h"
#include "vcl/FMTBcd.h"

namespace dbcommon_test {

// Turns a filter block into text by recursive descent from the node at offset 0, throwing
// std::runtime_error as soon as the bytes do not fit the layout. The constructor fixes the area
// bounds that the later offset checks rely on. Node then switches on the node class, calls itself
// for operands, and leaves chains to List and literal data to Name and Const. Only a reference to
// the block is kept, so the vector must outlive the object; a temporary passed in lasts just long
// enough when Tree is called in the same expression.
class CanDump {
  public:
    explicit CanDump(const std::vector<uint8_t>& block) : b_(block) {
        if (b_.size() < vcl::CANEXPRSIZE) {
            throw std::runtime_error("block shorter than its header");
        }
        // The size check above has to come first, because these reads lie inside the header. For
        // "Age = 5" they give 56 bytes in total, nodes from 10 and literals from 48.
        total_ = U16(2);
        nodeStart_ = U16(6);
        literalStart_ = U16(8);
        if (total_ != b_.size() || nodeStart_ < vcl::CANEXPRSIZE || literalStart_ < nodeStart_ ||
            literalStart_ > total_) {
            throw std::runtime_error("bad header");
        }
    }

    // The count the header claims; Tree does not compare it with the nodes it visits.
    uint16_t Nodes() const { return U16(4); }
    std::string Tree() const { return Node(0, 0); }

  private:
    // Copies with memcpy because node fields and literals may sit at addresses that are not
    // aligned for their type.
    uint16_t U16(std::size_t at) const {
        Need(at, 2);
        uint16_t v;
        std::memcpy(&v, b_.data() + at, 2);
        return v;
    }
    int32_t I32(std::size_t at) const {
        Need(at, 4);
        int32_t v;
        std::memcpy(&v, b_.data() + at, 4);
        return v;
    }
    void Need(std::size_t at, std::size_t n) const {
        if (at + n > b_.size()) {
            throw std::runtime_error("read past the block");
        }
    }
    // Offsets inside nodes count from the start of the node area, not of the block. The size lets
    // a caller check the whole node once before reading its fields.
    std::size_t NodeAt(uint16_t offset, std::size_t size) const {
        const std::size_t at = nodeStart_ + offset;
        if (at + size > literalStart_) {
            throw std::runtime_error("node outside the node area");
        }
        return at;
    }
    std::size_t LiteralAt(uint16_t offset, std::size_t size) const {
        const std::size_t at = literalStart_ + offset;
        // A literal may end exactly at the end of the block: with literals from 48, four bytes at
        // offset 4 reach 56 of 56 and pass.
        if (at + size > total_) {
            throw std::runtime_error("literal outside the literal area");
        }
        return at;
    }
    // Names carry no length, so the scan runs to the zero byte; Need ends it with an exception if
    // the block stops first.
    std::string Name(uint16_t offset) const {
        std::string s;
        for (std::size_t at = LiteralAt(offset, 1);; ++at) {
            Need(at, 1);
            if (b_[at] == 0) {
                return s;
            }
            s += static_cast<char>(b_[at]);
        }
    }
    static std::string OpName(int32_t op) {
        static const char* names[] = {"NOTDEFINED", "ISBLANK",  "NOTBLANK", "EQ",  "NE",   "GT",    "LT",
                                      "GE",         "LE",       "NOT",      "AND", "OR",   "TUPLE", "FIELD",
                                      "CONST",      "MINUS",    "ADD",      "SUB", "MUL",  "DIV",   "MOD",
                                      "REM",        "SUM",      "COUNT",    "MIN", "MAX",  "AVG",   "CONT",
                                      "UDF",        "CONTINUE", "LIKE",     "IN",  "LIST", "UPPER", "LOWER",
                                      "FUNC",       "LISTELEM", "ASSIGN"};
        // The table is indexed by operator number, so its order is part of the format: 3 must stay
        // EQ and 37 ASSIGN. Other numbers print as OP and the number instead of failing.
        return op >= 0 && op <= 37 ? names[op] : "OP" + std::to_string(op);
    }
    // Takes the absolute position of a node whose 14 bytes Node has already checked: type at 8,
    // size at 10, literal offset at 12.
    std::string Const(std::size_t at) const {
        const uint16_t type = U16(at + 8);
        const uint16_t size = U16(at + 10);
        const std::size_t value = LiteralAt(U16(at + 12), size);
        // The argument only chooses the type; its value is overwritten. The stored size must match
        // that type exactly, so an i32 constant written with two bytes throws instead of printing
        // a wrong number.
        const auto num = [&](auto v) {
            if (sizeof v != size) {
                throw std::runtime_error("constant of the wrong size");
            }
            std::memcpy(&v, b_.data() + value, sizeof v);
            return v;
        };
        switch (type) {
            case vcl::fldZSTRING: {
                // The stored size includes the closing zero: 'Sm' has size 3 and prints two
                // characters. Quotes inside the text are not doubled, so O'Brien prints as
                // 'O'Brien'.
                if (size == 0 || b_[value + size - 1] != 0) {
                    throw std::runtime_error("text constant without its zero");
                }
                return "'" + std::string(reinterpret_cast<const char*>(b_.data() + value), size - 1) + "'";
            }
            case vcl::fldINT16:
                return "i16:" + std::to_string(num(int16_t{}));
            case vcl::fldUINT16:
                return "u16:" + std::to_string(num(uint16_t{}));
            case vcl::fldINT32:
                return "i32:" + std::to_string(num(int32_t{}));
            case vcl::fldINT64:
                return "i64:" + std::to_string(num(int64_t{}));
            case vcl::fldBOOL:
                return "b:" + std::to_string(num(int16_t{}));
            case vcl::fldDATE:
                return "date:" + std::to_string(num(int32_t{}));
            case vcl::fldTIME:
                return "time:" + std::to_string(num(int32_t{}));
            case vcl::fldFLOAT:
                return "f:" + Float(num(double{}));
            case vcl::fldTIMESTAMP:
                return "ts:" + Float(num(double{}));
            case vcl::fldBCD: {
                vcl::TBcd bcd;
                if (size != sizeof bcd) {
                    throw std::runtime_error("BCD constant of the wrong size");
                }
                std::memcpy(&bcd, b_.data() + value, sizeof bcd);
                return "bcd:" + vcl::BcdToStr(bcd);
            }
            default:
                return "type" + std::to_string(type);
        }
    }
    static std::string Float(double d) {
        std::string s = std::to_string(d);
        // std::to_string gives six decimals: 1.250000 becomes 1.25, and 7.000000 becomes "7." and
        // then "7". The decimal point stops the loop, so the zeros of 100000 stay.
        while (s.size() > 1 && s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
        return s;
    }
    // Follows a linked chain: each element holds its value's node at 8 and the next element at 10.
    // Zero can end the chain because offset 0 is the root node.
    std::string List(uint16_t offset, int depth) const {
        std::string s = "[";
        for (int guard = 0;; ++guard) {
            const std::size_t at = NodeAt(offset, 12);
            // The guard turns a chain that links back to itself into an exception instead of an
            // endless loop.
            if (I32(at) != vcl::nodeLISTELEM || guard > 10000) {
                throw std::runtime_error("list element expected");
            }
            s += Node(U16(at + 8), depth + 1);
            offset = U16(at + 10);
            if (offset == 0) {
                return s + "]";
            }
            s += ",";
        }
    }
    std::string Node(uint16_t offset, int depth) const {
        // Operand offsets may point backwards, so a damaged block can contain a cycle; the depth
        // limit ends it.
        if (depth > 20000) {
            throw std::runtime_error("tree too deep");
        }
        // Only the common head is checked here, enough to read class and operator. Each case below
        // checks its own full length before it touches operands.
        const std::size_t at = NodeAt(offset, vcl::CANHDRSIZE);
        const int32_t cls = I32(at);
        const int32_t op = I32(at + 4);
        switch (cls) {
            case vcl::nodeNULL:
                return "NULL";
            case vcl::nodeUNARY:
                NodeAt(offset, 10);
                return OpName(op) + "(" + Node(U16(at + 8), depth + 1) + ")";
            case vcl::nodeBINARY:
                NodeAt(offset, 12);
                // The right side of IN is an element chain, not a single operand, so it goes to
                // List.
                if (op == vcl::canIN) {
                    return "IN(" + Node(U16(at + 8), depth + 1) + "," + List(U16(at + 10), depth) + ")";
                }
                return OpName(op) + "(" + Node(U16(at + 8), depth + 1) + "," + Node(U16(at + 10), depth + 1) +
                       ")";
            case vcl::nodeCOMPARE:
                NodeAt(offset, 16);
                // The two numbers are the case-insensitive flag and the partial length, which push
                // the operands to 12 and 14.
                return "CMP[" + std::to_string(U16(at + 8)) + "," + std::to_string(U16(at + 10)) + "]" +
                       OpName(op) + "(" + Node(U16(at + 12), depth + 1) + "," +
                       Node(U16(at + 14), depth + 1) + ")";
            case vcl::nodeFIELD:
                NodeAt(offset, 12);
                // Prints only the name; the field number at 8 does not show in the tree.
                return Name(U16(at + 10));
            case vcl::nodeCONST:
                NodeAt(offset, 14);
                return Const(at);
            case vcl::nodeFUNC: {
                NodeAt(offset, 12);
                // Zero means no arguments, as in FUNC:GETDATE[].
                const uint16_t first = U16(at + 10);
                return "FUNC:" + Name(U16(at + 8)) + (first == 0 ? "[]" : List(first, depth));
            }
            default:
                throw std::runtime_error("unknown node class " + std::to_string(cls));
        }
    }

    const std::vector<uint8_t>& b_;
    std::size_t total_ = 0;
    std::size_t nodeStart_ = 0;
    std::size_t literalStart_ = 0;
};

}  // namespace dbcommon_test
