// TList and TCollection: index errors, the list operations, item IDs, moves between
// collections, update brackets and ownership of items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Classes.h"

using namespace vcl;

namespace {

// Drives the pointer list and the owning collection through short sequences of calls and checks
// what each call leaves behind. Small subclasses record the hooks the containers call: one keeps
// list notifications, another counts updates and collects notes. Items bump a shared counter in
// their destructor, so a test that reads it sets it to zero first. The expected values depend on
// the order of the calls above them.
TEST(List, OperationsAndIndexErrors) {
    TList list;
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(list.Add(&a), 0);
    list.Add(nullptr);
    list.Add(&b);
    // Inserting at 0 shifts the others up, giving c, a, null, b, hence index 1 for a.
    list.Insert(0, &c);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.IndexOf(&a), 1);
    EXPECT_EQ(list.First(), &c);
    EXPECT_EQ(list.Last(), &b);
    list.Pack();
    EXPECT_EQ(list.Count(), 3);
    // Extract hands back the pointer itself, or null once it is gone. Remove answers with the
    // index, which is 1 for b because the list is then c, b.
    EXPECT_EQ(list.Extract(&a), &a);
    EXPECT_EQ(list.Extract(&a), nullptr);
    EXPECT_EQ(list.Remove(&b), 1);
    EXPECT_EQ(list.Remove(&b), -1);
    EXPECT_EQ(list.Count(), 1);

    // One item is left, so 0 is the sole valid index and 1 is already out of range.
    for (int bad : {-1, 1, 100}) {
        try {
            list.Items(bad);
            FAIL() << bad;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
        }
    }
    EXPECT_THROW(list.Delete(1), EListError);
    EXPECT_THROW(list.Insert(2, &a), EListError);
    // Capacity may not fall below the Count of 1.
    EXPECT_THROW(list.SetCapacity(0), EListError);
    list.SetCapacity(50);
    EXPECT_GE(list.Capacity(), 50);
    // Growing by SetCount fills the new slots with null.
    list.SetCount(3);
    EXPECT_EQ(list.Items(2), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(List, NotifiesDescendants) {
    struct Watched : TList {
        std::vector<std::pair<void*, TListNotification>> seen;
        void Notify(void* item, TListNotification action) override { seen.emplace_back(item, action); }
    };
    Watched list;
    int a = 0, b = 0;
    list.Add(&a);
    list.Add(&b);
    list.Extract(&a);
    // Extracting a moved b down to index 0. This is the fourth notification, after two adds and
    // one extraction.
    list.Delete(0);
    ASSERT_EQ(list.seen.size(), 4u);
    EXPECT_EQ(list.seen[2].second, lnExtracted);
    EXPECT_EQ(list.seen[3], std::make_pair(static_cast<void*>(&b), lnDeleted));
}

int destroyedItems = 0;

class TNamedItem : public TCollectionItem {
  public:
    explicit TNamedItem(TCollection* collection) : TCollectionItem(collection) {}
    ~TNamedItem() override { ++destroyedItems; }
    std::string name;
    // Copies the name alone. A source of another class goes to the inherited Assign.
    void Assign(TPersistent* source) override {
        if (auto* other = dynamic_cast<TNamedItem*>(source)) {
            name = other->name;
            return;
        }
        TCollectionItem::Assign(source);
    }
    std::string DisplayName() const override { return name.empty() ? TCollectionItem::DisplayName() : name; }
};

class TCountingCollection : public TCollection {
  public:
    TCountingCollection() : TCollection(ItemClass<TNamedItem>()) {}
    int updates = 0;
    std::vector<TCollectionNotification> notes;

  protected:
    // Counts calls whatever item is passed, so a test can tell one combined update from several.
    void Update(TCollectionItem*) override { ++updates; }
    void Notify(TCollectionItem*, TCollectionNotification action) override { notes.push_back(action); }
};

TEST(Collection, ItemsIdsAndIndexErrors) {
    destroyedItems = 0;
    {
        TCollection c(TCollection::ItemClass<TNamedItem>());
        auto* first = c.Add();
        auto* second = c.Add();
        auto* third = c.Add();
        EXPECT_EQ(first->ID(), 0);
        EXPECT_EQ(third->ID(), 2);
        EXPECT_EQ(second->Collection(), &c);
        EXPECT_EQ(second->Index(), 1);
        EXPECT_EQ(first->DisplayName(), "TNamedItem");

        c.Delete(1);
        EXPECT_EQ(destroyedItems, 1);
        EXPECT_EQ(c.Count(), 2);
        EXPECT_EQ(c.FindItemID(2), third);
        EXPECT_EQ(c.FindItemID(1), nullptr);
        EXPECT_EQ(c.Add()->ID(), 3);  // IDs are never reused

        try {
            c.Items(5);
            FAIL();
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (5)");
        }
        EXPECT_THROW(c.Delete(-1), EListError);
        EXPECT_THROW(c.Insert(9), EListError);

        // Brings the count to 4: three added, one deleted, one added, one inserted. Deleting third
        // below leaves 3.
        auto* inserted = c.Insert(0);
        EXPECT_EQ(c.Items(0), inserted);

        delete third;  // an item deleted on its own leaves its collection
        EXPECT_EQ(c.Count(), 3);
        EXPECT_EQ(c.FindItemID(2), nullptr);
    }
    // Five items were created; second and third died earlier, and the closing scope destroys the
    // other three.
    EXPECT_EQ(destroyedItems, 5);  // the collection deleted the rest
}

TEST(Collection, SetCollectionMovesAnItemAndSetIndexReorders) {
    TCollection a(TCollection::ItemClass<TNamedItem>());
    TCollection b(TCollection::ItemClass<TNamedItem>());
    auto* item = static_cast<TNamedItem*>(a.Add());
    a.Add();
    b.Add();
    item->SetCollection(&b);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(item->Collection(), &b);
    // The moved item is appended after the one b already had, so its index is 1 until SetIndex(0).
    EXPECT_EQ(item->Index(), 1);
    EXPECT_EQ(item->ID(), 1);  // the new collection numbers it
    item->SetIndex(0);
    EXPECT_EQ(b.Items(0), item);
    EXPECT_THROW(item->SetIndex(5), EListError);

    item->SetCollection(nullptr);  // detached: ours to delete
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(item->Index(), -1);
    delete item;
}

TEST(Collection, UpdateBracketsAndNotifications) {
    TCountingCollection c;
    c.Add();
    EXPECT_EQ(c.updates, 1);
    c.BeginUpdate();
    c.Add();
    c.Add();
    // Three changes inside the bracket raise no update until EndUpdate, which raises a single one.
    c.Delete(0);
    EXPECT_EQ(c.updates, 1);
    c.EndUpdate();
    EXPECT_EQ(c.updates, 2);
    // Notifications are not held back by the bracket. The one Delete accounts for the last two
    // entries, cnDeleting and then cnExtracting.
    EXPECT_EQ(c.notes,
              (std::vector<TCollectionNotification>{cnAdded, cnAdded, cnAdded, cnDeleting, cnExtracting}));
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.updates, 3);  // one for the whole Clear
}

TEST(Collection, AssignCopiesItems) {
    TCollection source(TCollection::ItemClass<TNamedItem>());
    static_cast<TNamedItem*>(source.Add())->name = "one";
    static_cast<TNamedItem*>(source.Add())->name = "two";
    TCollection target(TCollection::ItemClass<TNamedItem>());
    // An item already in the target shows that Assign replaces: appending would give 3 items, not
    // 2.
    target.Add();
    target.Assign(&source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.Items(1)->DisplayName(), "two");
    // The target holds items of its own, not pointers shared with the source.
    EXPECT_NE(target.Items(1), source.Items(1));
}

}  // namespace
