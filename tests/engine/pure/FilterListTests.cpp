// A cursor's filter list: several active filters at once, activating and
// deactivating one or all, handles the list does not hold, row functions with
// pointer-sized client data, filters added before the cursor has its fields,
// and blocks that are not well formed.
#include <cstring>
#include <functional>

#include "EngineErrors.h"
#include "FilterTestSupport.h"

namespace dorvane::filtertest {
namespace {

using FilterList = FilterFixture;

DBIResult ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EASAException& e) {
        return e.ErrorCode();
    }
    return DBIERR_NONE;
}

TEST_F(FilterList, EveryActiveFilterMustPass) {
    TASAFilterList list(&cursor_->GetFields());
    const auto idBlock = BlockOf(Binary(vcl::canEQ, Field("id"), Int(42)));
    const auto nameBlock = BlockOf(Binary(vcl::canEQ, Field("name"), Text("Jones")));
    hDBIFilter byId = list.AddFilter(0, 0, false, Expr(idBlock), nullptr);
    hDBIFilter byName = list.AddFilter(0, 0, false, Expr(nameBlock), nullptr);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.FilterActive());  // filters start inactive
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 1));

    list.ActivateFilter(byId);
    EXPECT_TRUE(list.FilterActive());
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 1));
    list.ActivateFilter(byName);
    EXPECT_FALSE(list.FilteredRecord(record_.data(), 1));
    list.DeactivateFilter(byName);
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 1));
    SetInt(1, 7);
    Fetch();
    EXPECT_FALSE(list.FilteredRecord(record_.data(), 1));  // the other one is still in force

    list.DeactivateFilter(nullptr);
    EXPECT_FALSE(list.FilterActive());
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 1));
    list.ActivateFilter(nullptr);
    EXPECT_TRUE(list.Find(byId)->Active());
    EXPECT_TRUE(list.Find(byName)->Active());
    list.DeactivateFilter(byId);
    list.DeactivateFilter(byName);
    EXPECT_FALSE(list.FilterActive());
}

TEST_F(FilterList, HandlesTheListDoesNotHold) {
    TASAFilterList list(&cursor_->GetFields());
    const auto block = BlockOf(Binary(vcl::canEQ, Field("id"), Int(42)));
    hDBIFilter kept = list.AddFilter(0, 0, false, Expr(block), nullptr);
    hDBIFilter dropped = list.AddFilter(0, 0, false, Expr(block), nullptr);
    int unrelated = 0;
    hDBIFilter foreign = &unrelated;

    list.DropFilter(foreign);  // ignored
    EXPECT_EQ(list.Count(), 2);
    list.DropFilter(dropped);
    EXPECT_EQ(list.Count(), 1);
    for (hDBIFilter handle : {foreign, dropped}) {  // a dropped handle is never followed
        EXPECT_EQ(ErrorOf([&] { list.ActivateFilter(handle); }), vcl::DBIERR_NOSUCHFILTER);
        EXPECT_EQ(ErrorOf([&] { list.DeactivateFilter(handle); }), vcl::DBIERR_NOSUCHFILTER);
        EXPECT_EQ(list.Find(handle), nullptr);
    }
    list.DropFilter(dropped);  // twice: still ignored
    EXPECT_EQ(list.Count(), 1);

    list.ActivateFilter(kept);
    list.DropFilter(nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.FilterActive());
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 1));
}

struct Probe {
    int calls = 0;
    void* record = nullptr;
    int32_t number = 0;
    int16_t answer = 1;
    bool raise = false;
};

int16_t RowFunction(uintptr_t clientData, void* record, int32_t number) {
    auto* probe = reinterpret_cast<Probe*>(clientData);
    ++probe->calls;
    probe->record = record;
    probe->number = number;
    if (probe->raise) {
        throw vcl::Exception("the handler failed");
    }
    return probe->answer;
}

TEST_F(FilterList, RowFunctionGetsItsClientDataTheRecordAndItsNumber) {
    static_assert(sizeof(uintptr_t) == sizeof(void*), "client data carries an address");
    TASAFilterList list(&cursor_->GetFields());
    Probe probe;
    hDBIFilter filter = list.AddFilter(reinterpret_cast<uintptr_t>(&probe), 1, false, nullptr, &RowFunction);
    EXPECT_EQ(list.Find(filter)->ClientData(), reinterpret_cast<uintptr_t>(&probe));
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 7));
    EXPECT_EQ(probe.calls, 0);  // inactive: not called

    list.ActivateFilter(filter);
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 7));
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.record, record_.data());
    EXPECT_EQ(probe.number, 7);
    probe.answer = 0;
    EXPECT_FALSE(list.FilteredRecord(record_.data(), 8));
    probe.answer = -5;  // any non-zero answer accepts
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 9));
    probe.raise = true;  // a failing function rejects the row
    EXPECT_FALSE(list.FilteredRecord(record_.data(), 10));

    // With an expression filter besides it, both must accept.
    probe.raise = false;
    probe.answer = 1;
    const auto block = BlockOf(Binary(vcl::canEQ, Field("id"), Int(0)));
    list.ActivateFilter(list.AddFilter(0, 0, false, Expr(block), nullptr));
    EXPECT_FALSE(list.FilteredRecord(record_.data(), 11));
}

TEST_F(FilterList, FilterAddedBeforeTheFieldsFindsThemLater) {
    cursor_->GetFields().Clear();
    TASAFilterList list(&cursor_->GetFields());
    const auto block = BlockOf(Binary(vcl::canEQ, Field("name"), Text("Smith")));
    list.ActivateFilter(list.AddFilter(0, 0, false, Expr(block), nullptr));
    EXPECT_FALSE(list.FilteredRecord(record_.data(), 1));  // no fields yet: no such name
    Fetch();                                               // the first read builds the fields
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 1));
    list.FieldsChanged();
    EXPECT_TRUE(list.FilteredRecord(record_.data(), 1));
}

TEST_F(FilterList, MalformedBlocksAreRefusedWhenAdded) {
    // id = 42: nodes at 0 (root), 12 (field), 24 (constant); literals "id" at
    // 0 and the integer at 3. Offsets below are from the start of the block.
    const std::vector<uint8_t> good = BlockOf(Binary(vcl::canEQ, Field("id"), Int(42)));
    ASSERT_EQ(good.size(), 55u);
    // 42 = id: the name is the last literal, so dropping its terminator leaves none.
    const std::vector<uint8_t> nameLast = BlockOf(Binary(vcl::canEQ, Int(42), Field("id")));
    struct Case {
        const char* what;
        const std::vector<uint8_t>* base;
        size_t at;
        uint16_t value;
    };
    const Case cases[] = {
        {"total size below the header", &good, 2, 8},
        {"node area inside the header", &good, 6, 4},
        {"node area beyond the block", &good, 6, 200},
        {"literal area beyond the block", &good, 8, 300},
        {"block cut inside the nodes", &good, 2, 40},
        {"operand beyond the node area", &good, 10 + 8, 500},
        {"node that is its own operand", &good, 10 + 10, 0},
        {"field name beyond the literals", &good, 10 + 12 + 10, 100},
        {"constant beyond the literals", &good, 10 + 24 + 12, 60},
        {"constant running past the end", &good, 10 + 24 + 12, 4},
        {"name without its terminator", &nameLast, nameLast.size() - 1, 'x'},
    };
    TASAFilterList list(&cursor_->GetFields());
    for (const Case& c : cases) {
        std::vector<uint8_t> block = *c.base;
        if (c.at + 1 == block.size()) {
            block[c.at] = static_cast<uint8_t>(c.value);  // the last byte
        } else {
            std::memcpy(&block[c.at], &c.value, 2);  // a 16-bit field
        }
        EXPECT_EQ(ErrorOf([&] { list.AddFilter(0, 0, false, Expr(block), nullptr); }), DBIERR_INVALIDPARAM)
            << c.what;
    }
    EXPECT_EQ(list.Count(), 0);

    // A filter needs an expression or a row function.
    EXPECT_EQ(ErrorOf([&] { list.AddFilter(0, 0, false, nullptr, nullptr); }), DBIERR_INVALIDPARAM);
    vcl::CANExpr empty{};
    EXPECT_EQ(ErrorOf([&] { list.AddFilter(0, 0, false, &empty, nullptr); }), DBIERR_INVALIDPARAM);

    // Classes and operators that are not evaluated are accepted and give Null.
    for (const auto& [at, value] : {std::pair<size_t, int32_t>{10, 99}, {14, 77}}) {
        std::vector<uint8_t> block = good;
        std::memcpy(&block[at], &value, 4);
        TASAFilter filter(&cursor_->GetFields(), Expr(block), nullptr, 0);
        filter.SetActive(true);
        EXPECT_EQ(filter.GetFilterResult(record_.data(), 1), TVerdict::Unknown) << at;
    }
}

}  // namespace
}  // namespace dorvane::filtertest
