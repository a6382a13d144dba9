// TComponent: ownership in both directions, names, free notification, csDestroying
// during notifications, loading, and the Free()/BeforeDestruction path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Classes.h"

using namespace vcl;

namespace {

// Checks ownership, naming, notification, loading and destruction of components through a probe
// that records what reaches it. The journal and deaths pointers are shared by the whole file: the
// JournalTest fixture points them at its own vectors for the length of one test, and probes record
// only while they are set. A notification is stored as an Event whose names and flags are copied
// on the spot, so a test can examine it after the components themselves are gone. Tests outside
// the fixture leave the pointers null and look at component state or at a log of their own.
struct Event {
    std::string receiver;
    std::string component;
    TOperation operation;
    bool componentDestroying;
    bool receiverDestroying;
};

std::vector<Event>* journal = nullptr;
std::vector<std::string>* deaths = nullptr;

class TProbe : public TComponent {
  public:
    // The base constructor joins the owner before SetName runs, so anything the owner is told
    // during construction cannot carry this name yet.
    explicit TProbe(TComponent* owner, const std::string& name = {}) : TComponent(owner) { SetName(name); }
    ~TProbe() override {
        // The name is read while the base part of the object still exists; after this body the
        // base destructor takes it away.
        if (deaths) {
            deaths->push_back(Name());
        }
    }
    void Notification(TComponent* component, TOperation operation) override {
        if (journal) {
            // Both names are copied as strings and both flags as bools, because either component
            // may be deleted before the test reads the journal.
            journal->push_back(Event{Name(), component->Name(), operation,
                                     component->ComponentState().Contains(csDestroying),
                                     ComponentState().Contains(csDestroying)});
        }
        // Forgets the watched component as soon as its removal is announced, so the pointer does
        // not outlive the object.
        if (operation == opRemove && component == watched) {
            watched = nullptr;
        }
        TComponent::Notification(component, operation);
    }
    void Loaded() override {
        // A count rather than a flag, so that a repeated call shows up as well as a missing one.
        loadedCalls++;
        TComponent::Loaded();
    }
    TComponent* watched = nullptr;
    int loadedCalls = 0;
};

class JournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        journal = &events;
        deaths = &died;
    }
    void TearDown() override {
        // The vectors die with the fixture. A probe created by a later plain TEST would otherwise
        // write through a dangling pointer.
        journal = nullptr;
        deaths = nullptr;
    }
    std::vector<Event> events;
    std::vector<std::string> died;
};

TEST_F(JournalTest, OwnerDeletesItsComponentsLastFirst) {
    auto* owner = new TProbe(nullptr, "Form");
    new TProbe(owner, "First");
    new TProbe(owner, "Second");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(1)->Name(), "Second");
    EXPECT_EQ(owner->Components(0)->Owner(), owner);
    delete owner;
    // The owner's own destructor body logs Form before the base class deletes the children, and
    // those go from the highest index down: Second at 1, then First at 0.
    EXPECT_EQ(died, (std::vector<std::string>{"Form", "Second", "First"}));
}

TEST_F(JournalTest, ComponentDeletedFirstLeavesItsOwner) {
    TProbe owner(nullptr, "Form");
    // Child is deleted by the test and Other is left to the owner. Child must be unlinked when it
    // dies, or the owner's destructor would delete it a second time.
    auto* child = new TProbe(&owner, "Child");
    new TProbe(&owner, "Other");
    delete child;
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.FindComponent("Child"), nullptr);
    // Other started at index 1 and has to move down to 0 once Child has left the list.
    EXPECT_EQ(owner.Components(0)->ComponentIndex(), 0);
    // The owner and its other components heard of the removal.
    bool ownerHeard = false, siblingHeard = false;
    for (const auto& e : events) {
        if (e.component == "Child" && e.operation == opRemove) {
            // The flags accumulate over the whole journal, so neither the order nor the number of
            // notices matters here, nor do the insertion events recorded earlier.
            ownerHeard |= e.receiver == "Form";
            siblingHeard |= e.receiver == "Other";
        }
    }
    EXPECT_TRUE(ownerHeard);
    EXPECT_TRUE(siblingHeard);
}

TEST_F(JournalTest, InsertionIsNotified) {
    TProbe owner(nullptr, "Form");
    TProbe loose(nullptr, "Loose");
    // Both probes were built without an owner, so this call is the only thing that links them and
    // its notice is the last event in the journal.
    owner.InsertComponent(&loose);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().receiver, "Form");
    EXPECT_EQ(events.back().operation, opInsert);
    owner.RemoveComponent(&loose);  // given back: the stack object is ours again
    EXPECT_EQ(loose.Owner(), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST_F(JournalTest, FreeNotificationReachesTheSubscriberWithDestroyingSet) {
    auto* target = new TProbe(nullptr, "Target");
    TProbe holder(nullptr, "Holder");
    holder.watched = target;
    // Neither component owns the other; the subscription alone is what carries the notice of
    // Target's death to Holder.
    target->FreeNotification(&holder);
    EXPECT_TRUE(target->ComponentState().Contains(csFreeNotification));
    delete target;
    EXPECT_EQ(holder.watched, nullptr);
    // Target has no owner and no children, so one subscriber means one event; a duplicate notice
    // would make it two. The assertion also stops the test before events[0] is read from an empty
    // journal.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].receiver, "Holder");
    EXPECT_EQ(events[0].component, "Target");
    EXPECT_TRUE(events[0].componentDestroying);
}

TEST_F(JournalTest, SubscriberDeletedFirstIsForgotten) {
    auto* target = new TProbe(nullptr, "Target");
    auto* holder = new TProbe(nullptr, "Holder");
    target->FreeNotification(holder);
    delete holder;  // the target must not notify it later (ASan would see that)
    delete target;
    for (const auto& e : events) {
        EXPECT_NE(e.receiver, "Holder");
    }
}

TEST_F(JournalTest, RemoveFreeNotificationStopsIt) {
    auto* target = new TProbe(nullptr, "Target");
    TProbe holder(nullptr, "Holder");
    target->FreeNotification(&holder);
    target->RemoveFreeNotification(&holder);
    delete target;
    EXPECT_TRUE(events.empty());
}

TEST_F(JournalTest, DestroyingIsVisibleWhileTheOwnerTearsDown) {
    auto* owner = new TProbe(nullptr, "Form");
    new TProbe(owner, "Source");  // deleted last: hears of Table
    new TProbe(owner, "Table");
    // Deletion runs last first, so Table goes while Source is still alive to hear of it.
    delete owner;
    bool seen = false;
    for (const auto& e : events) {
        if (e.receiver == "Source" && e.component == "Table") {
            seen = true;
            EXPECT_EQ(e.operation, opRemove);
            EXPECT_TRUE(e.componentDestroying);
            EXPECT_TRUE(e.receiverDestroying);  // set on everything owned before any notice
        }
    }
    // Without this flag the test would pass when the expected event was never recorded, since the
    // checks above sit inside the loop.
    EXPECT_TRUE(seen);
}

TEST(Component, NamesAreIdentifiersUniqueWithoutRegardToCase) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Table1");
    try {
        b->SetName("TABLE1");
        FAIL();
    } catch (const EComponentError& e) {
        // The message quotes the refused spelling, not the Table1 that is already there.
        EXPECT_EQ(e.Message(), "A component named TABLE1 already exists");
    }
    // A leading digit, a space, a hyphen and a letter outside ASCII. The first refusal must leave
    // b usable, since the same object is tried again each time.
    for (const char* bad : {"1abc", "a b", "a-b", "ü"}) {
        try {
            b->SetName(bad);
            FAIL() << bad;
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid component name");
        }
    }
    b->SetName("_table2");
    a->SetName("table1");  // a new case of its own name is fine
    EXPECT_EQ(owner.FindComponent("TABLE1"), a);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    // A name may be cleared again. The component stays owned but can no longer be found by its
    // former name.
    b->SetName("");
    EXPECT_EQ(owner.FindComponent("_table2"), nullptr);
    // Two components are owned, at indexes 0 and 1, so 2 is the first index out of range.
    EXPECT_THROW(owner.Components(2), EListError);
    a->SetTag(42);
    EXPECT_EQ(a->Tag(), 42);
}

TEST(Component, ClassNameIsTheUnqualifiedName) {
    TStringList list;
    EXPECT_EQ(list.ClassName(), "TStringList");
    EXPECT_TRUE(list.ClassNameIs("tstringlist"));
    TProbe probe(nullptr);
    // TProbe sits in an unnamed namespace, and that qualification must not appear in the result.
    EXPECT_EQ(probe.ClassName(), "TProbe");
}

TEST(Component, LoadingSetsAndLoadedClearsTheState) {
    TProbe owner(nullptr, "Form");
    auto* child = new TProbe(&owner, "Child");
    // Loading is started on the owner alone, yet the child has to take on the state too.
    owner.BeginLoading();
    EXPECT_TRUE(child->ComponentState().Contains(csLoading));
    EXPECT_TRUE(owner.ComponentState().Contains(csReading));
    owner.EndLoading();
    EXPECT_EQ(child->loadedCalls, 1);
    EXPECT_EQ(owner.loadedCalls, 1);
    EXPECT_FALSE(child->ComponentState().Contains(csLoading));
    EXPECT_FALSE(owner.ComponentState().Contains(csReading));

    // Designing spreads to components already owned; the probe created below covers one that joins
    // afterwards.
    owner.SetDesigning(true);
    EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
    auto* late = new TProbe(&owner, "Late");  // joins a designing owner: designing too
    EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
}

// A descendant that needs its own virtual functions while going away.
class TClosing : public TComponent {
  public:
    // Only a reference to the log is kept, so the vector must outlive the component.
    explicit TClosing(TComponent* owner, std::vector<std::string>& log) : TComponent(owner), log_(log) {}
    void BeforeDestruction() override {
        // Close is virtual. Called from a destructor it would resolve to the class being destroyed
        // at that point, so the logged text tells whether the derived part was still there.
        log_.push_back(Close());
        TComponent::BeforeDestruction();
    }
    virtual std::string Close() { return "TClosing::Close"; }

  protected:
    std::vector<std::string>& log_;
};

class TDerivedClosing : public TClosing {
  public:
    using TClosing::TClosing;
    std::string Close() override { return "TDerivedClosing::Close"; }
};

TEST(Component, FreeOwnerAndComponentPtrRunBeforeDestructionWhileWhole) {
    std::vector<std::string> log;
    (new TDerivedClosing(nullptr, log))->Free();
    { ComponentPtr<TDerivedClosing> held(new TDerivedClosing(nullptr, log)); }
    {
        TComponent owner(nullptr);
        new TDerivedClosing(&owner, log);
    }
    // One entry for each way of going away: Free, ComponentPtr and the owner. A skipped
    // BeforeDestruction would shorten the log, and one that ran too late would log
    // TClosing::Close.
    EXPECT_EQ(log, std::vector<std::string>(3, "TDerivedClosing::Close"));
}

}  // namespace
