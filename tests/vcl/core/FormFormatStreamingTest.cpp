// The text form under the form reader and writer: a form written as text loads back
// with its values, a text form loads through ReadForm, and the reader's errors name the
// text line of the offending property.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vcl/FormFormat.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace {

// Takes small component trees through the form writer and reader in text and binary form. The two
// component classes exist only as material: a root without properties of its own and an item with
// a string, an integer and a floating-point property. Their property lists and class registration
// must be in place before a form is read, because the reader finds both by the names in the
// stream. The tests then compare loaded values, compare bytes after a trip through text, or look
// for the right line number in an error.
class TFormFmtRoot : public TComponent {
  public:
    using TComponent::TComponent;
};

class TFormFmtItem : public TComponent {
  public:
    using TComponent::TComponent;
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    int Left() const { return left_; }
    void SetLeft(int v) { left_ = v; }
    double Ratio() const { return ratio_; }
    void SetRatio(double v) { ratio_ = v; }

  private:
    std::string caption_;
    int left_ = 0;
    double ratio_ = 0;
};

const Published<TFormFmtRoot, TComponent> kFormFmtRootProps{};
// These strings are the names that stand in the text forms below; each is tied to the getter and
// setter used for that property.
const Published<TFormFmtItem, TComponent> kFormFmtItemProps{
    Prop("Caption", &TFormFmtItem::Caption, &TFormFmtItem::SetCaption),
    Prop("Left", &TFormFmtItem::Left, &TFormFmtItem::SetLeft),
    Prop("Ratio", &TFormFmtItem::Ratio, &TFormFmtItem::SetRatio),
};

class FormFormatStreaming : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite. An unregistered class name makes ReadForm
    // fail, as the TNoSuchClass case shows.
    static void SetUpTestSuite() {
        RegisterClasses<TFormFmtRoot, TFormFmtItem>();
        InstallFormTextConverters();
    }
};

TEST_F(FormFormatStreaming, FormWrittenAsTextLoadsBackWithItsValues) {
    ComponentPtr<TFormFmtRoot> root(new TFormFmtRoot(nullptr));
    root->SetName("FmtRoot1");
    auto* item = new TFormFmtItem(root.get());
    item->SetName("Item1");
    // Combines a quote, a character outside ASCII and a length of 78 characters, which is more
    // than the writer puts on one line.
    item->SetCaption("Don't \xE2\x82\xAC " + std::string(70, 'x'));
    // Lies below -32768, so it does not fit a 16-bit integer.
    item->SetLeft(-40000);
    item->SetRatio(0.1);
    TStringStream text;
    WriteForm(&text, root.get(), TFormFormat::Text);
    const std::string& saved = text.DataString();
    // A search from the end limited to position 0 can match only at the very start, so this is a
    // test of the prefix.
    EXPECT_EQ(saved.rfind("object FmtRoot1: TFormFmtRoot\r\n  object Item1: TFormFmtItem\r\n", 0), 0u)
        << saved;
    EXPECT_NE(saved.find("    Ratio = 0.100000000000000000\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("    Left = -40000\r\n"), std::string::npos) << saved;
    // The quote is written as code 39 and the euro sign as 8364, its code point U+20AC in decimal.
    // A string that has to be broken starts on a line of its own.
    EXPECT_NE(saved.find("    Caption = \r\n      'Don'#39't '#8364' xxx"), std::string::npos) << saved;
    // The first form is gone before the second is loaded, so two forms with the same names never
    // exist together.
    root.reset();

    // Writing left the position at the end, where there would be nothing to read.
    text.SetPosition(0);
    ComponentPtr<TComponent> loaded(ReadForm(&text, nullptr));
    auto* back = dynamic_cast<TFormFmtItem*>(loaded->FindComponent("Item1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Caption(), "Don't \xE2\x82\xAC " + std::string(70, 'x'));
    EXPECT_EQ(back->Left(), -40000);
    // Compared without a tolerance: the digits in the text must give back the very same double.
    EXPECT_EQ(back->Ratio(), 0.1);
}

// What the component writer stores comes back byte for byte through the text form (a
// double goes through as the extended of its class-library digits, so the ratio here is
// one that those digits carry exactly).
TEST_F(FormFormatStreaming, WritersBinaryComesBackByteForByteThroughText) {
    ComponentPtr<TFormFmtRoot> root(new TFormFmtRoot(nullptr));
    root->SetName("FmtRoot4");
    // Empty, plain ASCII, text with a two-byte and a four-byte UTF-8 character, and 300 bytes,
    // which is more than a one-byte length can count.
    const std::string captions[] = {"", "plain", "caf\xC3\xA9 \xF0\x9F\x98\x80 it's", std::string(300, 'y')};
    int n = 0;
    for (const std::string& caption : captions) {
        auto* item = new TFormFmtItem(root.get());
        item->SetName("Item" + std::to_string(++n));
        item->SetCaption(caption);
        // Gives -150000, -50000, 50000 and 150000 for the four items.
        item->SetLeft(n * 100000 - 250000);
        // Multiples of a quarter are exact in binary, so no digits are lost on the way.
        item->SetRatio(n * 0.25);
    }
    TMemoryStream binary;
    WriteForm(&binary, root.get(), TFormFormat::Binary);
    binary.SetPosition(0);
    TStringStream text;
    ObjectBinaryToText(binary, text);
    text.SetPosition(0);
    TMemoryStream again;
    ObjectTextToBinary(text, again);
    // The sizes have to agree before the comparison below, which reads binary.Size() bytes from
    // both buffers.
    ASSERT_EQ(again.Size(), binary.Size()) << text.DataString();
    EXPECT_EQ(std::memcmp(again.Memory(), binary.Memory(), static_cast<size_t>(binary.Size())), 0)
        << text.DataString();
}

TEST_F(FormFormatStreaming, ReaderErrorsNameTheTextLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* line;
    };
    // Lines count from 1 and blank lines count too: in WrongType the empty line is the fourth,
    // which puts Left on the fifth.
    const Case cases[] = {
        {"UnknownProperty",
         "object FmtRoot2: TFormFmtRoot\n  object Item1: TFormFmtItem\n    Left = 1\n    Width = 2\n  "
         "end\nend\n",
         "line 4"},
        {"WrongType",
         "object FmtRoot2: TFormFmtRoot\n  object Item1: TFormFmtItem\n    Caption = 'a'\n\n    Left = 'x'\n "
         " end\nend\n",
         "line 5"},
        {"UnknownClass", "object FmtRoot2: TFormFmtRoot\n  object Item1: TNoSuchClass\n  end\nend\n",
         "line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringStream text(c.text);
        try {
            // ComponentPtr frees the form if loading succeeds against expectation, so a failing
            // case leaves nothing behind.
            ComponentPtr<TComponent> loaded(ReadForm(&text, nullptr));
            ADD_FAILURE() << "no error";
        } catch (const EStreamError& e) {  // EReadError, EClassNotFound
            EXPECT_NE(e.Message().find(c.line), std::string::npos) << e.Message();
        }
    }
}

TEST_F(FormFormatStreaming, SyntaxErrorsOfTheTextComeThroughReadForm) {
    // The list is opened and never closed, which the text parser finds before there is a form to
    // build.
    TStringStream text("object FmtRoot3: TFormFmtRoot\n  Tag = (\nend\n");
    EXPECT_THROW(ReadForm(&text, nullptr), EParserError);
}

}  // namespace
