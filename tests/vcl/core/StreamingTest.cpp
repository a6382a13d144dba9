// Component streaming through the binary form: every value kind with its default and
// stored rules, sub-objects, string lists, collections, unpublished data, references
// within a form and between forms, events by name, the order of Loaded, the ancestor
// rule, and strict, leak-free refusal of malformed streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"

namespace streamtest {
// Builds small component trees, writes them to bytes and reads them back, or hand-writes faulty
// bytes and checks the refusal. The published tables tie property names to getters and setters,
// and both the writer and the reader work from them. Static objects register the classes before
// the tests run. NewRoot and AddThing build a tree, Save and Load turn it into bytes and back, and
// FormWith makes a form whose property bytes a test chooses. The root owns its children, so
// pointers to them last as long as the root.
enum TColor { clRed, clGreen, clBlue };
using TColors = vcl::Set<TColor>;
}  // namespace streamtest

namespace vcl {
// The enumerators are given with their namespace, yet the tests expect the bare names, such as
// "clBlue". Their order matches the values 0, 1 and 2.
DORVANE_ENUM_INFO(streamtest::TColor, streamtest::clRed, streamtest::clGreen, streamtest::clBlue);
}

using namespace vcl;
using namespace streamtest;

namespace {

// Null except while one test collects the order of Loaded calls. It points at a vector local to
// that test, so it must go back to null before the vector dies.
std::vector<std::string>* loadLog = nullptr;

// A sub-object that TThing publishes without a setter: the reader fills the existing font in
// place, and its properties appear under paths such as "Font.Size".
class TFont : public TPersistent {
  public:
    const std::string& Name() const { return name_; }
    void SetName(const std::string& v) { name_ = v; }
    int Size() const { return size_; }
    void SetSize(int v) { size_ = v; }
    TColors Style() const { return style_; }
    void SetStyle(TColors v) { style_ = v; }

  private:
    std::string name_;
    // Must agree with the Default(8) in kFontProps. If the two differed, a font left at its
    // default would be written, or one set to 8 would be skipped and read back wrong.
    int size_ = 8;
    TColors style_;
};

// A collection item that holds a collection of its own kind, which lets the tests nest items to
// any depth. It also carries a component reference, so references can sit inside items as well as
// components.
class TItem : public TCollectionItem {
  public:
    explicit TItem(TCollection* collection);
    TOwnedCollection* Subs() const { return subs_.get(); }
    TComponent* Link() const { return link_; }
    void SetLink(TComponent* v) { link_ = v; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    double Weight() const { return weight_; }
    void SetWeight(double v) { weight_ = v; }

  private:
    std::string caption_;
    double weight_ = 0;
    std::unique_ptr<TOwnedCollection> subs_;
    TComponent* link_ = nullptr;
};

// The inner collection starts empty, so building an item does not build further items. Passing
// this makes the item the owner of its Subs.
TItem::TItem(TCollection* collection)
    : TCollectionItem(collection), subs_(std::make_unique<TOwnedCollection>(this, TCollection::ItemClass<TItem>())) {}

// The main subject of the tests: a component with a property of each kind the tests exercise, plus
// two unpublished values handled in DefineProperties. Some public fields record what was true at a
// given moment of loading, for checks after the read has ended.
class TThing : public TComponent {
  public:
    explicit TThing(TComponent* owner)
        : TComponent(owner), items_(this, TCollection::ItemClass<TItem>()), lines_(std::make_unique<TStringList>()) {}
    // Withdraws the free notification from the linked component, which would otherwise still be
    // registered to notify an object that no longer exists.
    ~TThing() override { SetLink(nullptr); }

    int Count() const { return count_; }
    void SetCount(int v) { count_ = v; }
    int16_t Small() const { return small_; }
    void SetSmall(int16_t v) { small_ = v; }
    int64_t Big() const { return big_; }
    void SetBig(int64_t v) { big_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    TColors Colors() const { return colors_; }
    void SetColors(TColors v) { colors_ = v; }
    double Ratio() const { return ratio_; }
    void SetRatio(double v) { ratio_ = v; }
    Currency Price() const { return price_; }
    void SetPrice(Currency v) { price_ = v; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v) {
        caption_ = v;
        // The state must be sampled here, inside the setter, because both flags are cleared by the
        // time the read returns.
        captionSetWhileReading_ = ComponentState().Contains(csReading) && ComponentState().Contains(csLoading);
    }
    const Variant& Value() const { return value_; }
    void SetValue(const Variant& v) { value_ = v; }
    TThing* Link() const { return link_; }
    // Drops the registration with the old target before taking one with the new. Notification
    // depends on this pairing to clear the link when the target goes away. A component may also
    // link to itself.
    void SetLink(TThing* v) {
        if (link_ != nullptr) {
            link_->RemoveFreeNotification(this);
        }
        link_ = v;
        if (link_ != nullptr) {
            link_->FreeNotification(this);
        }
    }
    // The getter is const to suit the published table, but callers and the reader edit the font
    // through the returned pointer.
    TFont* Font() const { return const_cast<TFont*>(&font_); }
    TStrings* Lines() const { return lines_.get(); }
    TOwnedCollection* Items() const { return const_cast<TOwnedCollection*>(&items_); }
    const TNotifyEvent& OnFire() const { return onFire_; }
    void SetOnFire(TNotifyEvent v) { onFire_ = std::move(v); }
    const std::string& Secret() const { return secret_; }
    void SetSecret(const std::string& v) { secret_ = v; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }
    // Ties the storing of Hint to another property: with Count at 0 the hint is skipped, with
    // Count at 1 it is written.
    bool IsHintStored() const { return count_ > 0; }

    std::vector<uint8_t> data;
    std::vector<int> extra;
    bool captionSetWhileReading_ = false;
    bool linkResolvedAtLoaded = false;

    // Serves both directions: for each name it hands over a reading and a writing function, and
    // the last argument says whether there is anything to write. Empty data therefore leaves no
    // trace in the form.
    void DefineProperties(TFiler* filer) override {
        TComponent::DefineProperties(filer);
        filer->DefineBinaryProperty(
            "Data",
            [this](TStream* s) {
                // The stream passed in holds just this value, so its size is the number of bytes.
                // The vector has to be resized first, since ReadBuffer fills memory that must
                // already exist.
                data.resize(static_cast<size_t>(s->Size()));
                s->ReadBuffer(data.data(), s->Size());
            },
            [this](TStream* s) { s->WriteBuffer(data.data(), static_cast<int64_t>(data.size())); }, !data.empty());
        filer->DefineProperty(
            "Extra",
            [this](TReader* r) {
                // Reading into an existing component must replace the old numbers, not add to
                // them.
                extra.clear();
                r->ReadListBegin();
                // No count is stored; the end marker written by WriteListEnd stops the loop.
                while (!r->EndOfList()) {
                    extra.push_back(r->ReadInteger());
                }
                r->ReadListEnd();
            },
            [this](TWriter* w) {
                w->WriteListBegin();
                for (int v : extra) {
                    w->WriteInteger(v);
                }
                w->WriteListEnd();
            },
            !extra.empty());
    }
    void Notification(TComponent* component, TOperation operation) override {
        // Sets the field directly. SetLink would call RemoveFreeNotification on the very component
        // that is being removed.
        if (operation == opRemove && component == link_) {
            link_ = nullptr;
        }
        TComponent::Notification(component, operation);
    }
    void Loaded() override {
        TComponent::Loaded();
        // Tells whether the link was already filled in when Loaded ran. Looking after the read
        // could not show that order.
        linkResolvedAtLoaded = link_ != nullptr;
        if (loadLog != nullptr) {
            loadLog->push_back(Name());
        }
    }

  private:
    int count_ = 0;
    int16_t small_ = 0;
    int64_t big_ = 0;
    // Starts true, in step with Default(true) in kThingProps, so it is the value false that has to
    // be written.
    bool enabled_ = true;
    TColor color_ = clRed;
    TColors colors_;
    double ratio_ = 0;
    Currency price_;
    std::string caption_;
    Variant value_;
    TThing* link_ = nullptr;
    TFont font_;
    TOwnedCollection items_;
    std::unique_ptr<TStringList> lines_;
    TNotifyEvent onFire_;
    std::string secret_;
    std::string hint_;
};

// A form root with no properties of its own. It logs its name in Loaded just as TThing does, so
// the root's place in the order can be checked.
class TTestRoot : public TComponent {
  public:
    using TComponent::TComponent;
    void Loaded() override {
        TComponent::Loaded();
        if (loadLog != nullptr) {
            loadLog->push_back(Name());
        }
    }
};

// Unregistered for creation: reading it must fail with EClassNotFound.
class TSecretThing : public TThing {
  public:
    using TThing::TThing;
};

// The void argument marks a class with no published base. Each default has to repeat the value a
// new TFont starts with, because a property at its default is left out of the form.
const Published<TFont, void> kFontProps{
    Prop("Name", &TFont::Name, &TFont::SetName),
    Prop("Size", &TFont::Size, &TFont::SetSize).Default(8),
    Prop("Style", &TFont::Style, &TFont::SetStyle).Default(TColors{}),
};
// Subs has no setter, so its items are read into the collection the item already owns, whereas
// Link is a reference set through SetLink.
const Published<TItem, TCollectionItem> kItemProps{
    Prop("Caption", &TItem::Caption, &TItem::SetCaption),
    Prop("Weight", &TItem::Weight, &TItem::SetWeight),
    Prop("Subs", &TItem::Subs),
    Prop("Link", &TItem::Link, &TItem::SetLink),
};
// The order here is the order of the property list, after the inherited Name and Tag. Font, Lines
// and Items have no setter and are filled in place. Secret is never written, and Hint depends on
// IsHintStored.
const Published<TThing, TComponent> kThingProps{
    Prop("Count", &TThing::Count, &TThing::SetCount).Default(0),
    Prop("Small", &TThing::Small, &TThing::SetSmall).Default(0),
    Prop("Big", &TThing::Big, &TThing::SetBig).Default(0),
    Prop("Enabled", &TThing::Enabled, &TThing::SetEnabled).Default(true),
    Prop("Color", &TThing::Color, &TThing::SetColor).Default(clRed),
    Prop("Colors", &TThing::Colors, &TThing::SetColors).Default(TColors{}),
    Prop("Ratio", &TThing::Ratio, &TThing::SetRatio),
    Prop("Price", &TThing::Price, &TThing::SetPrice),
    Prop("Caption", &TThing::Caption, &TThing::SetCaption),
    Prop("Value", &TThing::Value, &TThing::SetValue),
    Prop("Link", &TThing::Link, &TThing::SetLink),
    Prop("Font", &TThing::Font),
    Prop("Lines", &TThing::Lines),
    Prop("Items", &TThing::Items),
    Prop("OnFire", &TThing::OnFire, &TThing::SetOnFire),
    Prop("Secret", &TThing::Secret, &TThing::SetSecret).Stored(false),
    Prop("Hint", &TThing::Hint, &TThing::SetHint).Stored(&TThing::IsHintStored),
};
// The tables are empty but still describe the classes and their bases: a test asks for the class
// info of TSecretThing and finds that it descends from TComponent.
const Published<TTestRoot, TComponent> kRootProps{};
const Published<TSecretThing, TThing> kSecretProps{};

// Runs during static initialisation, before the first test. TSecretThing is left out on purpose,
// so it has class info yet cannot be created by name.
struct Registration {
    Registration() { RegisterClasses<TThing, TTestRoot>(); }
} registration;

using RootPtr = ComponentPtr<TTestRoot>;

RootPtr NewRoot(const std::string& name) {
    RootPtr root(new TTestRoot(nullptr));
    root->SetName(name);
    return root;
}

// The root owns the new component and frees it, so callers keep the plain pointer without deleting
// it.
TThing* AddThing(TComponent* root, const std::string& name) {
    auto* t = new TThing(root);
    t->SetName(name);
    return t;
}

// The length is passed explicitly because a binary form holds zero bytes, which would end a C
// string early.
std::string Bytes(TMemoryStream& s) {
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

std::string Save(TComponent* root) {
    TMemoryStream s;
    WriteComponent(&s, root);
    return Bytes(s);
}

// Reads a form into a new root of its class.
ComponentPtr<TComponent> Load(const std::string& bytes) {
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the position at the end, so without this the reader would find nothing.
    s.SetPosition(0);
    // With no root given, the reader creates one of the class named in the bytes, and the returned
    // pointer takes ownership.
    return ComponentPtr<TComponent>(ReadComponent(&s, nullptr));
}

// A form of one root holding one TThing whose properties `body` writes.
std::string FormWith(const std::function<void(TWriter&)>& body, const char* thingClass = "TThing") {
    TMemoryStream s;
    TWriter w(&s);
    w.WriteSignature();
    w.WriteStr("TTestRoot");
    w.WriteStr("Form1");
    // Ends the root's own property list, which is empty. What follows is read as a child
    // component.
    w.WriteListEnd();
    w.WriteStr(thingClass);
    w.WriteStr("Thing1");
    body(w);
    // Closes the list of Thing1's children, and the next marker closes the root's. The body must
    // already have ended Thing1's property list, or these markers shift by one level.
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    return Bytes(s);
}

// Gives null both when the name is missing and when the component is of another class.
TThing* ThingOf(TComponent* root) {
    return dynamic_cast<TThing*>(root->FindComponent("Thing1"));
}

// ---------------------------------------------------------------------------------------

TEST(TypInfoTest, EnumerationNamesBothWaysFromOneDeclaration) {
    EXPECT_EQ(GetEnumName(clBlue), "clBlue");
    // Names are matched without regard to case, and an unknown name gives -1 instead of an error.
    EXPECT_EQ(GetEnumValue<TColor>("CLGREEN"), 1);
    EXPECT_EQ(GetEnumValue<TColor>("clPurple"), -1);
    // The values run from 0 to 2, so 3 is the first one without a name and yields empty text.
    EXPECT_EQ(GetEnumName(TypeInfo<TColor>(), 3), "");
    EXPECT_EQ(TypeInfo<TColor>()->TypeName(), "streamtest::TColor");
    EXPECT_EQ(SetToString(TypeInfo<TColor>(), TColors{clRed, clBlue}.Bits()), "[clRed,clBlue]");
    // Blanks around the brackets and names are ignored, and so is the order: the result is the
    // same set of bits as for clGreen, clBlue.
    EXPECT_EQ(StringToSet(TypeInfo<TColor>(), " [ clBlue , clGreen ] "), TColors({clGreen, clBlue}).Bits());
    EXPECT_EQ(StringToSet(TypeInfo<TColor>(), "[]"), 0u);
    EXPECT_THROW(StringToSet(TypeInfo<TColor>(), "[clRed,clPink]"), EPropertyConvertError);
}

TEST(TypInfoTest, PropertiesAreInheritedBaseFirstInDeclarationOrder) {
    auto root = NewRoot("Form1");
    TThing* t = AddThing(root.get(), "Thing1");
    TPropList list = GetPropList(t);
    ASSERT_GE(list.size(), 4u);
    // Name and Tag come from TComponent, so the first property of TThing itself stands at index 2.
    EXPECT_EQ(list[0]->Name(), "Name");
    EXPECT_EQ(list[1]->Name(), "Tag");
    EXPECT_EQ(list[2]->Name(), "Count");
    struct Case {
        const char* name;
        TTypeKind kind;
    };
    // A Boolean counts as an enumeration and a Currency as a float, so code that switches on the
    // kind must expect them there.
    const Case cases[] = {{"Count", tkInteger}, {"Big", tkInt64},     {"Enabled", tkEnumeration},
                          {"Color", tkEnumeration}, {"Colors", tkSet}, {"Ratio", tkFloat},
                          {"Price", tkFloat},   {"Caption", tkLString}, {"Value", tkVariant},
                          {"Link", tkClass},    {"Font", tkClass},     {"OnFire", tkMethod}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPropInfo* p = GetPropInfo(t, c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Kind(), c.kind);
    }
    // Both are of kind tkClass; this flag separates a reference, written as a name, from a
    // sub-object whose properties are written.
    EXPECT_TRUE(GetPropInfo(t, "Link")->IsComponentRef());
    EXPECT_FALSE(GetPropInfo(t, "Font")->IsComponentRef());
    EXPECT_EQ(GetPropInfo(t, "nothing"), nullptr);
    // Equal pointers show that the lookup ignores case and returns the same entry, not a copy.
    EXPECT_EQ(GetPropInfo(t, "caption"), GetPropInfo(t, "Caption"));
}

TEST(TypInfoTest, PropValuesByNameConvertAsTheClassLibraryDoes) {
    auto root = NewRoot("Form1");
    TThing* t = AddThing(root.get(), "Thing1");
    struct Case {
        const char* name;
        Variant in;
        Variant out;
    };
    // Pairs a value as set with the value expected back. The order matters, since all rows work on
    // one component: "1.25" becomes raw 12500 because Currency keeps four decimals, and the second
    // Color row leaves clGreen for a later check.
    const Case cases[] = {
        {"Count", Variant("42"), Variant(42)},
        {"Color", Variant("clBlue"), Variant("clBlue")},
        {"Color", Variant(1), Variant("clGreen")},
        {"Colors", Variant("[clGreen,clBlue]"), Variant("[clGreen,clBlue]")},
        {"Enabled", Variant("False"), Variant(false)},
        {"Ratio", Variant(2.5), Variant(2.5)},
        {"Price", Variant("1.25"), Variant(Currency::FromRaw(12500))},
        {"Caption", Variant(7), Variant("7")},
        {"Value", Variant::Null(), Variant::Null()},
        {"Big", Variant(static_cast<long long>(1) << 40), Variant(static_cast<long long>(1) << 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPropValue(t, c.name, c.in);
        Variant got = GetPropValue(t, c.name);
        // The type is compared as well as the value, so the number 7 would not pass for the text
        // "7". Null is checked with VarIsNull instead of ==.
        EXPECT_EQ(got.VType(), c.out.VType());
        EXPECT_TRUE(VarIsNull(c.out) ? VarIsNull(got) : got == c.out);
    }
    // False asks for the number instead of the name. Color was last set to clGreen, which is 1.
    EXPECT_EQ(GetPropValue(t, "Color", false), Variant(2 - 1));
    EXPECT_THROW(SetPropValue(t, "Color", Variant("clPink")), EPropertyConvertError);
    // 70000 is beyond the 32767 an int16_t can hold, and it must be refused, not cut down.
    EXPECT_THROW(SetPropValue(t, "Small", Variant(70000)), EPropertyConvertError);
    EXPECT_THROW(SetPropValue(t, "Colors", Variant("[clPink]")), EPropertyConvertError);
    EXPECT_THROW(GetPropValue(t, "Missing"), EPropertyError);
    EXPECT_THROW(GetPropValue(t, "Font"), EPropertyConvertError);
    EXPECT_TRUE(IsStoredProp(t, "Caption"));
    // Count was set to 42 by the table above, which would make Hint stored, so it is put back to 0
    // first.
    t->SetCount(0);
    EXPECT_FALSE(IsStoredProp(t, "Secret"));
    EXPECT_FALSE(IsStoredProp(t, "Hint"));
    t->SetCount(1);
    EXPECT_TRUE(IsStoredProp(t, "Hint"));
}

TEST(TypInfoTest, ClassRegistryFindsByNameAndCreatesWithOwner) {
    EXPECT_EQ(GetClass("tthing"), GetClassInfo(typeid(TThing)));
    // GetClass answers an unknown class with null, while FindClass raises an error with the name
    // in it.
    EXPECT_EQ(GetClass("TSecretThing"), nullptr);
    EXPECT_THROW(FindClass("TSecretThing"), EClassNotFound);
    try {
        FindClass("TNowhere");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TNowhere not found");
    }
    auto root = NewRoot("Form1");
    TComponent* c = FindClass("TThing")->Create(root.get());
    // Creation through the registry hands the component to its owner, so the test must not delete
    // it.
    EXPECT_EQ(c->Owner(), root.get());
    EXPECT_NE(dynamic_cast<TThing*>(c), nullptr);
    EXPECT_TRUE(GetClassInfo(typeid(TSecretThing))->InheritsFrom(GetClassInfo(typeid(TComponent))));
}

TEST(ExtendedTest, DoublesSurviveTheTenByteForm) {
    // Takes in both zeros, the smallest subnormal and normal doubles, and the infinities, where a
    // conversion of exponent and significand is most likely to slip.
    const double values[] = {0.0, -0.0, 1.0, -2.5, 0.1, 1e300, -1e-300, 4.9e-324, 2.2250738585072014e-308,
                             HUGE_VAL, -HUGE_VAL, 123456789.125};
    for (double v : values) {
        SCOPED_TRACE(v);
        uint8_t b[10];
        DoubleToExtended(v, b);
        double back = ExtendedToDouble(b);
        // Compares bytes because == treats 0.0 and -0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
    }
    uint8_t one[10];
    DoubleToExtended(1.0, one);
    // Bytes run from low to high. The ten-byte form stores the leading one bit of the significand,
    // hence 0x80, and 1.0 has the bare exponent bias 0x3FFF in the last two bytes.
    const uint8_t expected[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(std::memcmp(one, expected, 10), 0);
    uint8_t nan[10];
    DoubleToExtended(std::nan(""), nan);
    // A NaN equals nothing, itself included, so it is tested by kind and not by its bytes.
    EXPECT_TRUE(std::isnan(ExtendedToDouble(nan)));
}

// Every kind of value through the writer and back, and the second write is identical.
TEST(StreamingTest, EveryValueKindRoundTripsByteIdentical) {
    auto root = NewRoot("Form1");
    TThing* a = AddThing(root.get(), "Thing1");
    TThing* b = AddThing(root.get(), "Thing2");
    a->SetTag(-7);
    // The numbers differ in size so that one integer width will not do: 100000 needs more than 16
    // bits, -300 more than 8, and 1 << 40 more than 32.
    a->SetCount(100000);
    a->SetSmall(-300);
    a->SetBig(static_cast<int64_t>(1) << 40);
    a->SetEnabled(false);
    a->SetColor(clBlue);
    a->SetColors({clRed, clGreen});
    a->SetRatio(0.1);
    a->SetPrice(Currency::FromRaw(-123456789));
    // More than 255 bytes, so a length held in a single byte is not enough. The last letter adds a
    // character outside ASCII.
    a->SetCaption(std::string(300, 'x') + "é");
    a->SetValue(Variant("text"));
    // Thing2 comes after Thing1 in the form, so this reference cannot be filled in at the moment
    // it is read.
    a->SetLink(b);
    a->Font()->SetName("Courier");
    a->Font()->SetSize(12);
    a->Font()->SetStyle({clGreen});
    a->Lines()->Add("first");
    // An empty line in the middle must keep its place in the list.
    a->Lines()->Add("");
    a->Lines()->Add("third");
    auto* item = static_cast<TItem*>(a->Items()->Add());
    item->SetCaption("one");
    item->SetWeight(1.5);
    a->Items()->Add();
    a->data = {0, 1, 2, 255};
    a->extra = {-1, 1000, 1 << 20};
    // Written here because Count is 100000, which satisfies IsHintStored.
    a->SetHint("shown");
    b->SetValue(Variant(3.25));
    // A component that refers to itself must find its own new copy after loading, not the
    // original.
    b->SetLink(b);

    std::string first = Save(root.get());
    auto loaded = Load(first);
    TThing* la = ThingOf(loaded.get());
    auto* lb = dynamic_cast<TThing*>(loaded->FindComponent("Thing2"));
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(loaded->Name(), "Form1");
    EXPECT_EQ(la->Tag(), -7);
    EXPECT_EQ(la->Count(), 100000);
    EXPECT_EQ(la->Small(), -300);
    EXPECT_EQ(la->Big(), static_cast<int64_t>(1) << 40);
    EXPECT_FALSE(la->Enabled());
    EXPECT_EQ(la->Color(), clBlue);
    EXPECT_EQ(la->Colors(), TColors({clRed, clGreen}));
    EXPECT_EQ(la->Ratio(), 0.1);
    EXPECT_EQ(la->Price(), Currency::FromRaw(-123456789));
    EXPECT_EQ(la->Caption(), std::string(300, 'x') + "é");
    EXPECT_EQ(la->Value(), Variant("text"));
    EXPECT_EQ(la->Link(), lb);
    EXPECT_EQ(lb->Link(), lb);
    EXPECT_EQ(lb->Value(), Variant(3.25));
    EXPECT_EQ(la->Font()->Name(), "Courier");
    EXPECT_EQ(la->Font()->Size(), 12);
    EXPECT_EQ(la->Font()->Style(), TColors({clGreen}));
    EXPECT_EQ(la->Lines()->ToVector(), (std::vector<std::string>{"first", "", "third"}));
    ASSERT_EQ(la->Items()->Count(), 2);
    EXPECT_EQ(static_cast<TItem*>(la->Items()->Items(0))->Caption(), "one");
    EXPECT_EQ(static_cast<TItem*>(la->Items()->Items(0))->Weight(), 1.5);
    EXPECT_EQ(la->data, (std::vector<uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(la->extra, (std::vector<int>{-1, 1000, 1 << 20}));
    EXPECT_EQ(la->Hint(), "shown");
    // Saving the loaded copy and comparing the bytes also catches differences that the single
    // checks above leave out.
    EXPECT_EQ(Save(loaded.get()), first);
}

TEST(StreamingTest, VariantKindsRoundTrip) {
    // Includes the two valueless kinds, which must stay apart, and numbers of several sizes and
    // types. Raw 5 is the amount 0.0005.
    const Variant values[] = {Variant(),        Variant::Null(),           Variant(-5),
                              Variant(70000),   Variant(static_cast<long long>(1) << 40), Variant(1.5),
                              Variant(2.5f),    Variant(Currency::FromRaw(5)), Variant::FromDateTime(36526.5),
                              Variant(true),    Variant(""),               Variant(std::string(400, 'v'))};
    for (const Variant& v : values) {
        SCOPED_TRACE(VarTypeAsText(v.VType()));
        auto root = NewRoot("Form1");
        AddThing(root.get(), "Thing1")->SetValue(v);
        auto loaded = Load(Save(root.get()));
        // The reference points into the loaded form, so that form must stay alive for the checks
        // below.
        const Variant& got = ThingOf(loaded.get())->Value();
        EXPECT_EQ(VarIsEmpty(got), VarIsEmpty(v));
        EXPECT_EQ(VarIsNull(got), VarIsNull(v));
        // Unassigned and Null are settled by the two checks above; the others are compared by
        // value.
        if (!VarIsClear(v) && !VarIsNull(v)) {
            EXPECT_TRUE(got == v);
        }
    }
}

// Which properties a writer stores: defaults and stored specifiers.
TEST(StreamingTest, DefaultsAndStoredFalseAreNotWritten) {
    struct Case {
        const char* what;
        std::function<void(TThing*)> set;
        const char* name;
        bool written;
    };
    // Each row changes a fresh component, or leaves it alone, and says whether the property should
    // appear in the bytes. Null is written because it differs from an unassigned variant. A
    // handler without a name cannot be written, as there is nothing the reader could look up.
    const Case cases[] = {
        {"integer at its default", [](TThing*) {}, "Count", false},
        {"integer off default", [](TThing* t) { t->SetCount(3); }, "Count", true},
        {"Boolean default true", [](TThing*) {}, "Enabled", false},
        {"Boolean false", [](TThing* t) { t->SetEnabled(false); }, "Enabled", true},
        {"enumeration default", [](TThing*) {}, "Color", false},
        {"empty set", [](TThing*) {}, "Colors", false},
        {"zero float", [](TThing*) {}, "Ratio", false},
        {"zero currency", [](TThing*) {}, "Price", false},
        {"empty text", [](TThing*) {}, "Caption", false},
        {"unassigned variant", [](TThing*) {}, "Value", false},
        {"null variant", [](TThing* t) { t->SetValue(Variant::Null()); }, "Value", true},
        {"nil reference", [](TThing*) {}, "Link", false},
        {"sub-object at defaults", [](TThing*) {}, "Font.", false},
        {"sub-object property", [](TThing* t) { t->Font()->SetSize(9); }, "Font.Size", true},
        {"empty string list", [](TThing*) {}, "Lines.Strings", false},
        {"stored false", [](TThing* t) { t->SetSecret("pw"); }, "Secret", false},
        {"stored predicate false", [](TThing* t) { t->SetHint("h"); }, "Hint", false},
        {"stored predicate true", [](TThing* t) { t->SetHint("h"); t->SetCount(1); }, "Hint", true},
        {"no binary data", [](TThing*) {}, "Data", false},
        {"unnamed handler", [](TThing* t) { t->SetOnFire([](TObject*) {}); }, "OnFire", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = NewRoot("Form1");
        c.set(AddThing(root.get(), "Thing1"));
        std::string bytes = Save(root.get());
        // A name in the binary form follows its length byte, so Count is searched for as 5 and
        // then "Count". This avoids matching the tail of a longer name.
        std::string name = std::string(1, static_cast<char>(std::strlen(c.name))) + c.name;
        // An entry ending in a dot stands for any property below that sub-object. The full length
        // is not known then, so the bare "Font." is searched for.
        bool found = c.name[std::strlen(c.name) - 1] == '.' ? bytes.find(c.name) != std::string::npos
                                                             : bytes.find(name) != std::string::npos;
        EXPECT_EQ(found, c.written);
    }
}

TEST(StreamingTest, StoredFalsePropertyIsStillRead) {
    // Storing rules limit the writer alone. Count is 0 in this form, so a writer would have
    // skipped Hint as well as Secret, yet both must be read.
    auto loaded = Load(FormWith([](TWriter& w) {
        w.WritePropName("Secret");
        w.WriteString("pw");
        w.WritePropName("Hint");
        w.WriteString("h");
        w.WriteListEnd();
    }));
    EXPECT_EQ(ThingOf(loaded.get())->Secret(), "pw");
    EXPECT_EQ(ThingOf(loaded.get())->Hint(), "h");
}

// Values in other encodings than the writer's own are read all the same.
TEST(StreamingTest, ReaderAcceptsEveryEncodingOfAValue) {
    auto loaded = Load(FormWith([](TWriter& w) {
        w.WritePropName("Count");
        // Writes just the tag, so the four bytes of the number must follow at once. They are low
        // byte first and give 5.
        w.WriteValue(vaInt32);
        const uint8_t five[4] = {5, 0, 0, 0};
        w.Stream()->WriteBuffer(five, 4);
        w.WritePropName("Caption");
        w.WriteWideString("Grüße €");
        w.WritePropName("Ratio");
        // A whole number is accepted for a floating property, giving 3.0.
        w.WriteInteger(3);
        w.WritePropName("Price");
        // 2.5 becomes raw 25000, since Currency counts in ten-thousandths.
        w.WriteFloat(2.5);
        w.WritePropName("Font.Name");
        w.WriteUTF8String("Ärial");
        w.WriteListEnd();
    }));
    TThing* t = ThingOf(loaded.get());
    EXPECT_EQ(t->Count(), 5);
    EXPECT_EQ(t->Caption(), "Grüße €");
    EXPECT_EQ(t->Ratio(), 3.0);
    EXPECT_EQ(t->Price(), Currency::FromRaw(25000));
    EXPECT_EQ(t->Font()->Name(), "Ärial");
}

TEST(StreamingTest, CollectionItemsReplaceTheOldOnes) {
    auto root = NewRoot("Form1");
    TThing* t = AddThing(root.get(), "Thing1");
    for (int i = 0; i < 3; ++i) {
        static_cast<TItem*>(t->Items()->Add())->SetCaption("item" + std::to_string(i));
    }
    std::string bytes = Save(root.get());
    auto target = NewRoot("Form1");
    TThing* existing = AddThing(target.get(), "Thing1");
    // Four old items against three in the form: a count of 3 afterwards shows replacement, while 7
    // would mean that items were added.
    existing->Items()->Add();
    existing->Items()->Add();
    existing->Items()->Add();
    existing->Items()->Add();
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    // With a root given, the reader fills that root and returns it. Thing1 is found by name and
    // reused, so the component count stays 1.
    EXPECT_EQ(ReadComponent(&s, target.get()), target.get());
    ASSERT_EQ(existing->Items()->Count(), 3);
    EXPECT_EQ(static_cast<TItem*>(existing->Items()->Items(2))->Caption(), "item2");
    EXPECT_EQ(target->ComponentCount(), 1);
}

TEST(StreamingTest, LoadedRunsOnEveryComponentAfterTheWholeFormWithLinksInPlace) {
    auto root = NewRoot("Form1");
    TThing* a = AddThing(root.get(), "Thing1");
    TThing* b = AddThing(root.get(), "Thing2");
    a->SetLink(b);  // a forward reference: Thing2 is read after Thing1
    b->SetLink(a);
    a->SetCaption("c");
    std::vector<std::string> log;
    loadLog = &log;
    auto loaded = Load(Save(root.get()));
    // Reset before log goes out of scope, or a later load would append to a dead vector.
    loadLog = nullptr;
    // The root comes first, then its children in form order.
    EXPECT_EQ(log, (std::vector<std::string>{"Form1", "Thing1", "Thing2"}));
    TThing* la = ThingOf(loaded.get());
    EXPECT_TRUE(la->linkResolvedAtLoaded);
    // The setter saw both loading flags on, and the checks that follow show them off again after
    // the read.
    EXPECT_TRUE(la->captionSetWhileReading_);
    EXPECT_FALSE(la->ComponentState().Contains(csLoading));
    EXPECT_FALSE(la->ComponentState().Contains(csReading));
    EXPECT_FALSE(loaded->ComponentState().Contains(csLoading));
}

TEST(StreamingTest, EventsBindToTheRootsHandlersByNameAndWriteThatName) {
    // Tells which handler ran: those of the source add 1 and the one of the target adds 10, so a
    // result of 10 means only the target's own ran, once.
    int fired = 0;
    auto source = NewRoot("Form1");
    source->RegisterMethod<TNotifyEvent>("ThingFire", [&](TObject*) { ++fired; });
    TThing* t = AddThing(source.get(), "Thing1");
    // Wraps the function together with its name. The writer needs that name, since a function
    // itself cannot be stored.
    t->SetOnFire(TNotifyEvent(TNamedHandler<TNotifyEvent>{"ThingFire", [&](TObject*) { ++fired; }}));
    std::string bytes = Save(source.get());
    EXPECT_NE(bytes.find("ThingFire"), std::string::npos);

    auto target = NewRoot("Form1");
    // Registered in lower case to show that handlers are looked up without regard to case.
    target->RegisterMethod<TNotifyEvent>("thingfire", [&](TObject*) { fired += 10; });
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    ReadComponent(&s, target.get());
    TThing* lt = ThingOf(target.get());
    ASSERT_TRUE(static_cast<bool>(lt->OnFire()));
    lt->OnFire()(lt);
    EXPECT_EQ(fired, 10);
    // The spelling from the form is kept, not that of the registration, and this is why saving
    // again gives the same bytes.
    EXPECT_EQ(GetPropInfo(lt, "OnFire")->GetMethodName(lt), "ThingFire");
    EXPECT_EQ(Save(target.get()), bytes);
}

TEST(StreamingTest, ReadingIntoExistingComponentsChecksHandlerTypesAndClasses) {
    std::string bytes = FormWith([](TWriter& w) {
        w.WritePropName("OnFire");
        w.WriteIdent("Handler");
        w.WriteListEnd();
    });
    struct Case {
        const char* what;
        std::function<void(TComponent*)> prepare;
        const char* message;
    };
    const Case cases[] = {
        {"handler of another type",
         [](TComponent* root) {
             // Takes no sender argument, so the name is found but the type does not fit the event.
             // Binding it anyway would call a function with the wrong signature.
             root->RegisterMethod<std::function<void()>>("Handler", [] {});
             AddThing(root, "Thing1");
         },
         "Error reading Thing1.OnFire: Method 'Handler' is not of the event's type"},
        {"existing component of another class",
         [](TComponent* root) {
             root->RegisterMethod<TNotifyEvent>("Handler", [](TObject*) {});
             (new TTestRoot(root))->SetName("Thing1");
         },
         "Component Thing1 is a TTestRoot, the form holds a TThing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = NewRoot("Form1");
        c.prepare(root.get());
        TMemoryStream s;
        s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        try {
            ReadComponent(&s, root.get());
            ADD_FAILURE() << "read succeeded";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The existing component must survive the failed read, and it must not be left marked as
        // loading.
        EXPECT_EQ(root->ComponentCount(), 1);
        EXPECT_FALSE(root->Components(0)->ComponentState().Contains(csLoading));
    }
}

struct BadCase {
    const char* what;
    std::string bytes;
    const char* message;  // a part of the message
};

// Loads the bytes and expects an exception whose text contains the given part. The type is not
// checked beyond being one of the library's, so a case has to tell failures apart by its message.
void ExpectReadFails(const BadCase& c) {
    SCOPED_TRACE(c.what);
    try {
        auto loaded = Load(c.bytes);
        ADD_FAILURE() << "read succeeded";
    } catch (const EFilerError& e) {  // EClassNotFound
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.ClassName() << ": " << e.what();
    }
}

std::string InvalidName() {
    std::string s = FormWith([](TWriter& w) { w.WriteListEnd(); });
    // The new name also has 6 characters, so the length byte in front stays right and the leading
    // digit is the sole fault.
    return s.replace(s.find("Thing1"), 6, "1thing");
}

TEST(StreamingTest, MalformedFormsGiveClearErrorsAndLeakNothing) {
    // Makes a form with one property, where value writes what follows the name. The end of the
    // property list is added here, so value must not write it.
    auto prop = [](const char* name, std::function<void(TWriter&)> value) {
        return FormWith([=](TWriter& w) {
            w.WritePropName(name);
            value(w);
            w.WriteListEnd();
        });
    };
    std::string badTag = prop("Count", [](TWriter& w) { w.WriteInteger(1); });
    // Five characters past the start of "Count" is the tag of its value. 0x7F there is refused as
    // a kind of value.
    badTag[badTag.find("Count") + 5] = static_cast<char>(0x7F);
    const BadCase cases[] = {
        {"no signature", "TPF1", "Invalid stream format"},
        {"empty", "", "Invalid stream format"},
        {"unknown property", prop("Colour", [](TWriter& w) { w.WriteIdent("clRed"); }),
         "Error reading Thing1.Colour: Property Colour does not exist (at offset "},
        {"unknown sub-property", prop("Font.Height", [](TWriter& w) { w.WriteInteger(1); }),
         "Property Height does not exist"},
        {"path through a value", prop("Count.Size", [](TWriter& w) { w.WriteInteger(1); }),
         "Property Count does not exist"},
        {"text for an integer", prop("Count", [](TWriter& w) { w.WriteString("12"); }),
         "Error reading Thing1.Count: Invalid property value"},
        {"integer out of range", prop("Small", [](TWriter& w) { w.WriteInteger(40000); }), "Invalid property value"},
        {"unknown enumeration name", prop("Color", [](TWriter& w) { w.WriteIdent("clPink"); }),
         "Invalid property value"},
        {"integer for an enumeration", prop("Color", [](TWriter& w) { w.WriteInteger(1); }),
         "Invalid property value"},
        {"unknown set element",
         prop("Colors",
              [](TWriter& w) {
                  // A set is a tag followed by element names, with an empty name as the end.
                  w.WriteValue(vaSet);
                  w.WriteStr("clPink");
                  w.WriteStr("");
              }),
         "Invalid property value"},
        {"unknown value tag", badTag, "Invalid property value"},
        {"unknown class", FormWith([](TWriter& w) { w.WriteListEnd(); }, "TNowhere"), "Class TNowhere not found"},
        {"unregistered class", FormWith([](TWriter& w) { w.WriteListEnd(); }, "TSecretThing"),
         "Class TSecretThing not found"},
        {"unknown component reference", prop("Link", [](TWriter& w) { w.WriteIdent("Thing9"); }),
         "Error reading Thing1.Link: Component Thing9 not found"},
        {"reference to a wrong class", prop("Link", [](TWriter& w) { w.WriteIdent("Form1"); }),
         "Invalid property value: Form1 is a TTestRoot"},
        {"unknown handler", prop("OnFire", [](TWriter& w) { w.WriteIdent("Nowhere"); }),
         "Method 'Nowhere' not found"},
        {"value for a sub-object", prop("Font", [](TWriter& w) { w.WriteInteger(1); }), "Invalid property value"},
        {"collection item without list",
         prop("Items",
              [](TWriter& w) {
                  // A collection must go on with a list for each item, so a text in that place is
                  // an error.
                  w.WriteValue(vaCollection);
                  w.WriteString("x");
              }),
         "Error reading Thing1.Items: Invalid property value"},
        {"unknown property of an item",
         prop("Items",
              [](TWriter& w) {
                  w.WriteValue(vaCollection);
                  w.WriteListBegin();
                  // The message is expected to name the item by its position, as in Items[0], so a
                  // fault can be found in a long collection.
                  w.WritePropName("Colour");
                  w.WriteString("x");
              }),
         "Error reading Thing1.Items[0].Colour: Property Colour does not exist"},
        {"huge binary length",
         prop("Data",
              [](TWriter& w) {
                  w.WriteValue(vaBinary);
                  // Low byte first this is 2147483647, with almost nothing behind it. The reader
                  // is expected to compare the length with what the form still holds.
                  const uint8_t len[4] = {0xFF, 0xFF, 0xFF, 0x7F};
                  w.Stream()->WriteBuffer(len, 4);
              }),
         "binary data longer than the form"},
        {"huge text length",
         prop("Caption",
              [](TWriter& w) {
                  w.WriteValue(vaLString);
                  const uint8_t len[4] = {0xFF, 0xFF, 0xFF, 0x7F};
                  w.Stream()->WriteBuffer(len, 4);
              }),
         "a text is longer than the form"},
        {"negative wide text length",
         prop("Caption",
              [](TWriter& w) {
                  w.WriteValue(vaWString);
                  // Read as a signed 32-bit number this is -1, which a check for an upper limit
                  // alone would let through.
                  const uint8_t len[4] = {0xFF, 0xFF, 0xFF, 0xFF};
                  w.Stream()->WriteBuffer(len, 4);
              }),
         "a text is longer than the form"},
        {"invalid component name", InvalidName(),
         "not a valid component name"},
    };
    for (const BadCase& c : cases) {
        ExpectReadFails(c);
    }
}

TEST(StreamingTest, DuplicateNamesInOneFormAreRefused) {
    TMemoryStream s;
    TWriter w(&s);
    w.WriteSignature();
    w.WriteStr("TTestRoot");
    w.WriteStr("Form1");
    w.WriteListEnd();
    // Two components alike in class and name. Each needs two end markers, one for its properties
    // and one for its children.
    for (int i = 0; i < 2; ++i) {
        w.WriteStr("TThing");
        w.WriteStr("Thing1");
        w.WriteListEnd();
        w.WriteListEnd();
    }
    w.WriteListEnd();
    ExpectReadFails({"duplicate", Bytes(s), "A component named Thing1 already exists"});
}

TEST(StreamingTest, NestingTooDeepIsRefused) {
    TMemoryStream s;
    TWriter w(&s);
    w.WriteSignature();
    w.WriteStr("TTestRoot");
    w.WriteStr("Form1");
    w.WriteListEnd();
    // Collections inside collection items, far beyond any real form.
    w.WriteStr("TThing");
    w.WriteStr("Thing1");
    w.WritePropName("Items");
    w.WriteValue(vaCollection);
    w.WriteListBegin();
    // Each round opens a Subs collection inside the first item of the one before, and none is
    // closed. The expected message shows that the depth limit is reached before the missing end of
    // the data.
    for (int i = 0; i < 200; ++i) {
        w.WritePropName("Subs");
        w.WriteValue(vaCollection);
        w.WriteListBegin();
    }
    ExpectReadFails({"deep collections", Bytes(s), "nested too deep"});

    TMemoryStream c;
    TWriter wc(&c);
    wc.WriteSignature();
    wc.WriteStr("TTestRoot");
    wc.WriteStr("Form1");
    wc.WriteListEnd();
    for (int i = 0; i < 200; ++i) {
        wc.WriteStr("TThing");
        wc.WriteStr("Thing" + std::to_string(i));
        // Ends the properties but not the children, so the next component becomes a child of this
        // one.
        wc.WriteListEnd();
    }
    ExpectReadFails({"deep children", Bytes(c), "nested too deep"});
}

// Every prefix of a good form fails cleanly: no crash, no leak (ASan), an error.
TEST(StreamingTest, EveryTruncationFailsCleanly) {
    auto root = NewRoot("Form1");
    TThing* a = AddThing(root.get(), "Thing1");
    TThing* b = AddThing(root.get(), "Thing2");
    a->SetCaption("caption");
    a->SetLink(b);
    a->SetColors({clBlue});
    a->SetRatio(1.25);
    a->SetValue(Variant(Currency::FromRaw(7)));
    a->Lines()->Add("line");
    static_cast<TItem*>(a->Items()->Add())->SetCaption("item");
    a->data = {1, 2, 3};
    std::string bytes = Save(root.get());
    // The loop stops one byte short of the full form, which must load. Even the loss of the last
    // end marker has to be noticed.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        // Only the library's own exception type passes; a standard one such as std::bad_alloc
        // would fail the test.
        EXPECT_THROW(Load(bytes.substr(0, n)), Exception);
    }
    EXPECT_NO_THROW(Load(bytes));
}

// A collection given twice: the references read into the first value's items (here
// nested one level down) are dropped with those items.
TEST(StreamingTest, CollectionGivenTwiceForgetsTheReferencesOfItsOldItems) {
    auto loaded = Load(FormWith([](TWriter& w) {
        w.WritePropName("Items");
        w.WriteValue(vaCollection);
        w.WriteListBegin();
        w.WritePropName("Link");
        w.WriteIdent("Thing1");
        w.WritePropName("Subs");
        w.WriteValue(vaCollection);
        w.WriteListBegin();
        w.WritePropName("Link");
        w.WriteIdent("Form1");
        // These four markers close, in order, the inner item, the Subs collection, the outer item
        // and the first Items value.
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
        // Giving Items again destroys the items read so far while their two references still wait
        // to be resolved. Filling those in later would write to freed memory.
        w.WritePropName("Items");
        w.WriteValue(vaCollection);
        w.WriteListBegin();
        w.WritePropName("Caption");
        w.WriteString("second");
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
    }));
    TThing* t = ThingOf(loaded.get());
    ASSERT_EQ(t->Items()->Count(), 1);
    auto* item = static_cast<TItem*>(t->Items()->Items(0));
    EXPECT_EQ(item->Caption(), "second");
    // The second item names no link, so any value here would come from a reference of the dropped
    // items.
    EXPECT_EQ(item->Link(), nullptr);
}

// Single bytes changed anywhere in a good form: each read either succeeds or raises one
// of the library's exceptions; nothing crashes or leaks (ASan, UBSan).
TEST(StreamingTest, CorruptedBytesFailCleanly) {
    auto root = NewRoot("Form1");
    TThing* a = AddThing(root.get(), "Thing1");
    TThing* b = AddThing(root.get(), "Thing2");
    a->SetCaption("caption");
    a->SetLink(b);
    a->SetColors({clBlue});
    a->SetSmall(-2);
    a->SetPrice(Currency::FromRaw(99));
    a->SetValue(Variant(1.5));
    a->Font()->SetName("Mono");
    a->Lines()->Add("line");
    static_cast<TItem*>(a->Items()->Add())->SetCaption("item");
    a->data = {1, 2, 3};
    a->extra = {7};
    std::string bytes = Save(root.get());
    int failures = 0;
    // Starts behind the four signature bytes, where a change would merely be refused as an invalid
    // format.
    for (size_t i = 4; i < bytes.size(); ++i) {
        for (int v : {0x00, 0x01, 0x06, 0x0E, 0x7F, 0xF3, 0xFF}) {
            // A fresh copy each time, so just one byte differs from the good form.
            std::string bad = bytes;
            bad[i] = static_cast<char>(v);
            try {
                // Success is allowed too, since a change may hit a letter of a caption and still
                // leave a valid form.
                auto loaded = Load(bad);
            } catch (const Exception&) {
                ++failures;
            }
        }
    }
    // Guards the test itself: with no failures at all, the changed bytes would not have reached
    // the reader's checks.
    EXPECT_GT(failures, 0);
}

// A failed read into an existing root frees what it created and leaves no component
// marked as loading, no reference resolved.
TEST(StreamingTest, FailedReadIntoAnExistingRootFreesWhatItCreated) {
    auto source = NewRoot("Form1");
    TThing* a = AddThing(source.get(), "Thing1");
    TThing* b = AddThing(source.get(), "Thing2");
    a->SetLink(b);
    std::string bytes = Save(source.get());
    // Spoil Thing2's end of properties: an unknown property name follows.
    bytes.replace(bytes.rfind("Thing2") + 6, 1, std::string("\x03" "Bad\x02\x01\x00", 7));

    auto target = NewRoot("Form1");
    // Thing1 is already there and Thing2 is not, so the read fills one component and creates the
    // other before it fails.
    TThing* existing = AddThing(target.get(), "Thing1");
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    EXPECT_THROW(ReadComponent(&s, target.get()), EReadError);
    // Thing2 was created during the read and must be gone again, while the component that was
    // there before stays.
    EXPECT_EQ(target->ComponentCount(), 1);
    EXPECT_EQ(target->Components(0), existing);
    // Thing1's link to Thing2 had been read already; resolving it would have left a pointer to a
    // freed component.
    EXPECT_EQ(existing->Link(), nullptr);
    EXPECT_FALSE(existing->ComponentState().Contains(csLoading));
    EXPECT_FALSE(target->ComponentState().Contains(csReading));
}

TEST(StreamingTest, ReferencesToAnotherFormResolveWhenThatFormLoads) {
    auto other = NewRoot("Other");
    TThing* far = AddThing(other.get(), "Far");
    auto source = NewRoot("Form1");
    AddThing(source.get(), "Thing1")->SetLink(far);
    // Saved while the other form still exists: destroying that form clears the link, and the
    // reference would then be missing from the bytes.
    std::string bytes = Save(source.get());
    // A reference outside the form is written as root name, dot, component name.
    EXPECT_NE(bytes.find("Other.Far"), std::string::npos);
    std::string otherBytes = Save(other.get());
    other.reset();

    // The other form is not loaded yet: the reference waits for it.
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    ComponentPtr<TComponent> form(ReadForm(&s, nullptr));
    EXPECT_EQ(ThingOf(form.get())->Link(), nullptr);
    // The unresolved reference is no error here; it is kept in a list for the whole process until
    // a form with that name is read.
    EXPECT_EQ(PendingGlobalFixups(), 1);

    TMemoryStream o;
    o.Write(otherBytes.data(), static_cast<int64_t>(otherBytes.size()));
    o.SetPosition(0);
    ComponentPtr<TComponent> loadedOther(ReadForm(&o, nullptr));
    EXPECT_EQ(PendingGlobalFixups(), 0);
    // A dotted path leads through the root to the component, without regard to case.
    EXPECT_EQ(FindGlobalComponent("other.far"), loadedOther->FindComponent("Far"));
    EXPECT_EQ(ThingOf(form.get())->Link(), loadedOther->FindComponent("Far"));
    // The resolved link is written with the same dotted name, so the bytes do not change.
    EXPECT_EQ(Save(form.get()), bytes);

    // Now loaded, a second form's reference resolves at once.
    TMemoryStream again;
    again.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    again.SetPosition(0);
    auto second = NewRoot("Form2");
    ReadComponent(&again, second.get());
    EXPECT_EQ(ThingOf(second.get())->Link(), loadedOther->FindComponent("Far"));

    // The far component going away clears the reference through free notification.
    loadedOther.reset();
    // Works because SetLink asked the far component for a free notification, which reaches
    // TThing::Notification and clears the field.
    EXPECT_EQ(ThingOf(form.get())->Link(), nullptr);
    EXPECT_EQ(FindGlobalComponent("Other"), nullptr);
}

TEST(StreamingTest, PendingReferencesOfADestroyedFormAreForgotten) {
    auto other = NewRoot("Elsewhere");
    auto source = NewRoot("Form1");
    AddThing(source.get(), "Thing1")->SetLink(AddThing(other.get(), "Far"));
    std::string bytes = Save(source.get());
    std::string otherBytes = Save(other.get());
    other.reset();
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    ComponentPtr<TComponent> form(ReadForm(&s, nullptr));
    EXPECT_EQ(PendingGlobalFixups(), 1);
    // The waiting reference must go with the form that holds it. Otherwise loading the other form
    // would write through a pointer to a destroyed component.
    form.reset();
    EXPECT_EQ(PendingGlobalFixups(), 0);
    TMemoryStream o;
    o.Write(otherBytes.data(), static_cast<int64_t>(otherBytes.size()));
    o.SetPosition(0);
    ComponentPtr<TComponent> loadedOther(ReadForm(&o, nullptr));  // must not touch the freed form
    EXPECT_NE(loadedOther->FindComponent("Far"), nullptr);
}

TEST(StreamingTest, PendingReferencesOfADeletedItemAreForgotten) {
    auto other = NewRoot("Yonder");
    TThing* far = AddThing(other.get(), "Far");
    auto source = NewRoot("Form1");
    auto* item = static_cast<TItem*>(AddThing(source.get(), "Thing1")->Items()->Add());
    item->SetLink(far);
    std::string bytes = Save(source.get());
    std::string otherBytes = Save(other.get());
    other.reset();
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    ComponentPtr<TComponent> form(ReadForm(&s, nullptr));
    EXPECT_EQ(PendingGlobalFixups(), 1);
    // The reference belongs to a collection item, which is not a component, and the form itself
    // lives on. Deleting the item alone must drop the entry.
    ThingOf(form.get())->Items()->Clear();
    EXPECT_EQ(PendingGlobalFixups(), 0);
    TMemoryStream o;
    o.Write(otherBytes.data(), static_cast<int64_t>(otherBytes.size()));
    o.SetPosition(0);
    ComponentPtr<TComponent> loadedOther(ReadForm(&o, nullptr));
    EXPECT_NE(loadedOther->FindComponent("Far"), nullptr);
}

TEST(StreamingTest, DescendentWritesOnlyWhatDiffersFromTheAncestor) {
    auto ancestor = NewRoot("Form1");
    TThing* base = AddThing(ancestor.get(), "Thing1");
    base->SetCaption("base");
    base->SetCount(5);
    auto root = NewRoot("Form1");
    TThing* t = AddThing(root.get(), "Thing1");
    t->SetCaption("base");
    t->SetCount(0);  // differs from the ancestor though it is the default
    AddThing(root.get(), "Thing2")->SetCaption("new");
    TMemoryStream s;
    TWriter w(&s);
    w.WriteDescendent(root.get(), ancestor.get());
    std::string bytes = Bytes(s);
    // The caption equals that of the ancestor, so it is left out, although it is not empty.
    EXPECT_EQ(bytes.find("base"), std::string::npos);
    // The ancestor decides, not the default: Count is 0 here but 5 there. The leading 5 is the
    // length of the name.
    EXPECT_NE(bytes.find("\x05" "Count"), std::string::npos);
    EXPECT_NE(bytes.find("new"), std::string::npos);
    // Thing1 carries the inherited flag, Thing2 none.
    EXPECT_EQ(static_cast<uint8_t>(bytes[bytes.find("\x06TThing\x06Thing1") - 1]), 0xF1);
    // The byte before the class name holds the flags when its upper half is 0xF, as in 0xF1 for
    // Thing1. For Thing2 the upper half must be something else.
    EXPECT_NE(static_cast<uint8_t>(bytes[bytes.find("\x06TThing\x06Thing2") - 1]) & 0xF0, 0xF0);
    // Read over a copy of the ancestor it gives the descendant.
    auto copy = NewRoot("Form1");
    // Recreates the state of the ancestor. Reading then changes Count from 5 to 0 and leaves the
    // caption alone, because the stream does not mention it.
    TThing* ct = AddThing(copy.get(), "Thing1");
    ct->SetCaption("base");
    ct->SetCount(5);
    s.SetPosition(0);
    ReadComponent(&s, copy.get());
    EXPECT_EQ(ct->Count(), 0);
    EXPECT_EQ(ct->Caption(), "base");
    ASSERT_NE(copy->FindComponent("Thing2"), nullptr);
    // An inherited component the reader cannot find is an error.
    auto empty = NewRoot("Form1");
    // The stream was read above, so it has to be rewound for the second attempt.
    s.SetPosition(0);
    EXPECT_THROW(ReadComponent(&s, empty.get()), EReadError);
    // Thing2 is new in the descendant, yet the failed read must leave no component behind in the
    // root.
    EXPECT_EQ(empty->ComponentCount(), 0);
}

TEST(StreamingTest, FormHelpersReadBinaryAndTextFormsAndNameTheTextLine) {
    auto root = NewRoot("Form1");
    AddThing(root.get(), "Thing1")->SetCaption("file");
    for (TFormFormat format : {TFormFormat::Binary, TFormFormat::Text}) {
        SCOPED_TRACE(format == TFormFormat::Text ? "text" : "binary");
        // Per process: the test programs of both packages run at once.
        std::string path = ::testing::TempDir() + "/streaming_test." + std::to_string(::getpid()) + ".dfm";
        WriteFormFile(path, root.get(), format);
        // No format is passed for reading, so the reader has to recognise binary and text by
        // itself.
        ComponentPtr<TTestRoot> loaded(ReadFormFileAs<TTestRoot>(path));
        EXPECT_EQ(ThingOf(loaded.get())->Caption(), "file");
        // A form read this way can be found by name for as long as it lives; the check after the
        // reset shows that it is forgotten then.
        EXPECT_EQ(FindGlobalComponent("Form1"), loaded.get());
        EXPECT_EQ(Save(loaded.get()), Save(root.get()));
        loaded.reset();
        EXPECT_EQ(FindGlobalComponent("Form1"), nullptr);
        std::remove(path.c_str());
    }
    TStringStream text(
        "object Form1: TTestRoot\r\n"
        "  object Thing1: TThing\r\n"
        "    Caption = 'ok'\r\n"
        "    Colour = clRed\r\n"
        "  end\r\n"
        "end\r\n");
    try {
        ComponentPtr<TComponent> form(ReadForm(&text, nullptr));
        FAIL() << "read succeeded";
    } catch (const EReadError& e) {
        // The fault is named by its line in the text, where a binary form gives a byte offset.
        // Colour stands on the fourth line.
        EXPECT_STREQ(e.what(), "Error reading Thing1.Colour: Property Colour does not exist (at line 4)");
    }
    // The failed form must not stay behind in the list of known forms.
    EXPECT_EQ(FindGlobalComponent("Form1"), nullptr);
}

}  // namespace
