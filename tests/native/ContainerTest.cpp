// The engine's owning object list and the self-registering base object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ASATYPES.h"

namespace dorvane {
namespace {

// Notes its destruction in a shared log.
class TLogged : public TBaseObject {
  public:
    // The log is kept by reference and written in the destructor, so it must outlive each TLogged.
    // The tests therefore declare the log before the container: locals are destroyed in reverse
    // order, and the container may free objects in its own destructor.
    TLogged(std::vector<std::string>& log, std::string name, TContainer* container)
        : TBaseObject(nullptr, container), log_(log), name_(std::move(name)) {}
    ~TLogged() override { log_.push_back(name_); }

  private:
    std::vector<std::string>& log_;
    std::string name_;
};

// An object that does not leave a container on its own.
class TPlain : public vcl::TObject {
  public:
    // The counter belongs to the test and is raised on destruction, so it has to be declared
    // before anything that may free a TPlain.
    explicit TPlain(int& destroyed) : destroyed_(destroyed) {}
    ~TPlain() override { ++destroyed_; }

  private:
    int& destroyed_;
};

TEST(Container, FreesSelfRegisteringObjectsLastFirst) {
    std::vector<std::string> log;
    auto container = std::make_unique<TContainer>();
    new TLogged(log, "a", container.get());
    new TLogged(log, "b", container.get());
    auto* c = new TLogged(log, "c", container.get());
    ASSERT_EQ(container->GetCount(), 3);
    EXPECT_EQ(container->iGet(2), c);

    container->FreeAll();
    EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(container->GetCount(), 0);

    // Destroying the container frees what it holds then.
    new TLogged(log, "d", container.get());
    // The log holds c, b and a from the FreeAll above, so only its last entry shows what this
    // destruction added.
    container.reset();
    EXPECT_EQ(log.back(), "d");
}

TEST(Container, ObjectFreedOnItsOwnLeavesItsContainer) {
    std::vector<std::string> log;
    TContainer container;
    auto* a = new TLogged(log, "a", &container);
    auto* b = new TLogged(log, "b", &container);
    ASSERT_EQ(container.IndexOf(a), 0);
    // The object takes its entry out of the container while being destroyed, which moves b from
    // index 1 to 0. A stale entry would be freed a second time when the container ends.
    delete a;
    EXPECT_EQ(container.GetCount(), 1);
    EXPECT_EQ(container.iGet(0), b);
    // The container's own end frees only b.
}

TEST(Container, PlainObjectsAreFreedAndTheListEmptied) {
    int destroyed = 0;
    {
        TContainer container;
        container.AppendItem(new TPlain(destroyed));
        // A null entry is legal and counts as an item, so FreeAll has to pass over it: three
        // entries, two destructions.
        container.AppendItem(nullptr);
        container.AppendItem(new TPlain(destroyed));
        container.FreeAll();
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(container.GetCount(), 0);
    }
    // The container has ended by now. A count still at 2 shows that its destructor did not free
    // the same objects again.
    EXPECT_EQ(destroyed, 2);
}

TEST(Container, GetOutsideTheListIsNull) {
    int destroyed = 0;
    TContainer container;
    auto* item = new TPlain(destroyed);
    container.AppendItem(item);
    EXPECT_EQ(container.iGet(-1), nullptr);
    EXPECT_EQ(container.iGet(1), nullptr);
    EXPECT_EQ(container.iGet(0), item);
    // In an empty container index 0 already lies outside the list, because it equals the count.
    EXPECT_EQ(TContainer().iGet(0), nullptr);
}

TEST(Container, DeleteRemovesWithoutFreeing) {
    int destroyed = 0;
    TContainer container;
    // These objects live on the stack and end before the container does, so each one must be taken
    // out again. An entry left behind would be freed by the container's destructor.
    TPlain kept(destroyed);
    TPlain other(destroyed);
    container.AppendItem(&kept);
    container.DeleteItem(&other);  // not in the container: nothing happens
    EXPECT_EQ(container.GetCount(), 1);
    container.DeleteItem(&kept);
    EXPECT_EQ(container.GetCount(), 0);
    container.AppendItem(&kept);
    container.iDelete(0);
    EXPECT_EQ(container.GetCount(), 0);
    // Deleting at a bad index raises an error, while iFree at a bad index does nothing.
    EXPECT_THROW(container.iDelete(0), vcl::EListError);
    EXPECT_EQ(destroyed, 0);
}

TEST(Container, FreeAndFreeItem) {
    int destroyed = 0;
    TContainer container;
    container.FreeItem(nullptr);
    container.AppendItem(nullptr);
    container.iFree(0);  // a null entry stays
    EXPECT_EQ(container.GetCount(), 1);
    container.AppendItem(new TPlain(destroyed));
    container.iFree(1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(container.GetCount(), 1);
    container.iFree(5);  // outside the list: nothing
    EXPECT_EQ(container.GetCount(), 1);
}

TEST(Container, InsertPutPackAndCapacity) {
    int destroyed = 0;
    TPlain a(destroyed), b(destroyed), c(destroyed);
    TContainer container;
    container.AppendItem(&a);
    container.AppendItem(&c);
    container.Insert(1, &b);
    EXPECT_EQ(container.IndexOf(&b), 1);
    EXPECT_EQ(container.IndexOf(&c), 2);
    // Overwriting an entry does not free the old object. The list is now null, b, c, and Pack
    // closes the gap to b, c.
    container.iPut(0, nullptr);
    container.Pack();
    EXPECT_EQ(container.GetCount(), 2);
    EXPECT_EQ(container.iGet(0), &b);
    EXPECT_THROW(container.iPut(5, &a), vcl::EListError);
    container.SetCapacity(64);
    EXPECT_GE(container.GetCapacity(), 64);
    // The objects are on the stack and outlive the container, so the list must be emptied without
    // freeing before the container's destructor runs.
    container.Clear();
    EXPECT_EQ(container.GetCount(), 0);
    EXPECT_EQ(destroyed, 0);
}

TEST(Container, ErrorRaisesListError) {
    TContainer container;
    try {
        container.Error();
        FAIL();
    } catch (const vcl::EListError& e) {
        EXPECT_EQ(e.Message(), "Index out of range");
    }
}

TEST(BaseObject, KeepsParentAndEntersOnlyAGivenContainer) {
    int destroyed = 0;
    TPlain parent(destroyed);
    TContainer container;
    {
        TBaseObject loose(&parent, nullptr);
        EXPECT_EQ(loose.Parent(), &parent);
        EXPECT_EQ(loose.Container(), nullptr);
    }
    // The container owns this object and is destroyed before the parent, because it was declared
    // after it.
    auto* inside = new TBaseObject(&parent, &container);
    EXPECT_EQ(container.iGet(0), inside);
    EXPECT_EQ(inside->Container(), &container);
}

}  // namespace
}  // namespace dorvane
