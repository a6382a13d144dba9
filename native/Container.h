// TContainer, the owning list in which the engine keeps its objects (a connection's
// cursors, a cursor's filters and saved value buffers), and TBaseObject, the base of
// engine objects that enter a container when they are made and leave it when they
// are destroyed.
//
// A container frees what it holds when it is destroyed; an object that is freed on its
// own first leaves its container, so the container never keeps a freed object.
#pragma once

#include <memory>

#include "vcl/Classes.h"
#include "vcl/System.h"

namespace dorvane {

class TContainer : public vcl::TObject {
  public:
    TContainer();
    // FreeAll, then the list.
    ~TContainer() override;
    TContainer(const TContainer&) = delete;
    TContainer& operator=(const TContainer&) = delete;

    void AppendItem(vcl::TObject* item);
    // Inserts before position index (EListError outside 0 .. count).
    void Insert(int index, vcl::TObject* item);
    // The entry at index; null when index is outside the list.
    vcl::TObject* iGet(int index) const;
    // Replaces the entry at index (EListError outside the list).
    void iPut(int index, vcl::TObject* item);
    // Removes the entry at index without freeing it (EListError outside the list).
    void iDelete(int index);
    // Removes the entry at index and frees its object, when the entry is not null.
    void iFree(int index);
    // Removes the first entry equal to item without freeing it; nothing when absent.
    void DeleteItem(vcl::TObject* item);
    // Frees item when it is not null. The entry stays unless the object leaves the
    // container in its destructor, as every TBaseObject does.
    void FreeItem(vcl::TObject* item);
    // Frees every object from the last entry to the first, then empties the list.
    void FreeAll();
    // Empties the list without freeing anything.
    void Clear();
    int IndexOf(vcl::TObject* item) const;
    int GetCount() const;
    int GetCapacity() const;
    void SetCapacity(int capacity);
    // Removes null entries.
    void Pack();
    // Raises EListError "Index out of range".
    [[noreturn]] void Error() const;

  private:
    std::unique_ptr<vcl::TList> items_;
};

class TBaseObject : public vcl::TObject {
  public:
    // Enters container (when given) at its end.
    TBaseObject(vcl::TObject* parent, TContainer* container);
    // Leaves the container it entered.
    ~TBaseObject() override;
    TBaseObject(const TBaseObject&) = delete;
    TBaseObject& operator=(const TBaseObject&) = delete;

    vcl::TObject* Parent() const { return parent_; }
    TContainer* Container() const { return container_; }

  private:
    vcl::TObject* parent_;
    TContainer* container_;
};

}  // namespace dorvane
