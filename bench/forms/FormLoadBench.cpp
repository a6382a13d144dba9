// Times the load of a text form of 200 components with 10 properties each (2,000 in
// all): first the conversion of the text into the binary form, which every text load
// pays, then the whole load, conversion plus the form reader creating the components
// and setting their properties. Prints the median of repeated runs of each. The target
// for the whole load is under 20 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/FormFormat.h"

#if __has_include("vcl/Streaming.h") && __has_include("vcl/TypInfo.h")
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"
// Defined only when both reader headers are found. Without it the component classes and their
// property tables drop out, and main times the conversion alone.
#define DORVANE_BENCH_READER 1
#endif

namespace {

// Each item carries ten property lines. The 10 that main multiplies by for its report is written
// out there, so adding a property to FormText means changing it too.
constexpr int kComponents = 200;
// Odd, so the median is one measured run: index 31 / 2 = 15 has 15 sorted times on either side.
constexpr int kRuns = 31;

// Ten properties of the kinds forms hold most: integers, texts, a flag, a float.
std::string FormText() {
    std::string text = "object BenchForm: TBenchForm\r\n";
    for (int i = 0; i < kComponents; ++i) {
        const std::string n = std::to_string(i);
        text += "  object Item" + n + ": TBenchItem\r\n";
        // Items fill a grid of 40 columns, since % and * bind equally and run left to right. Item
        // 41 gets Left = 8 + 1 * 16 = 24 and, from the next line, Top = 8 + 1 * 24 = 32.
        text += "    Left = " + std::to_string(8 + i % 40 * 16) + "\r\n";
        text += "    Top = " + std::to_string(8 + i / 40 * 24) + "\r\n";
        text += "    Width = " + std::to_string(75 + i % 7) + "\r\n";
        text += "    Height = 25\r\n";
        // #39 is the quote character and + joins the pieces, so item 7 reads: Item '7' of the
        // form. This makes the converter assemble a string from several parts, unlike the plain
        // Hint below.
        text += "    Caption = 'Item '#39 + '" + n + "'#39' of the form'\r\n";
        text += "    Hint = 'Shows the value of column " + n + " of the current row'\r\n";
        text += "    FieldName = 'COLUMN_" + n + "'\r\n";
        text += "    Visible = " + std::string(i % 5 == 0 ? "False" : "True") + "\r\n";
        // Item 17 gets 7.25; the quarter is exact in binary floating point.
        text += "    Ratio = " + std::to_string(i % 10) + ".250000000000000000\r\n";
        text += "    Order = " + std::to_string(i * 1000) + "\r\n";
        text += "  end\r\n";
    }
    text += "end\r\n";
    return text;
}

// Calls run once untimed and then kRuns times, timing each call by itself, and returns the middle
// time in milliseconds. Whatever run builds or frees inside itself counts towards the result.
double MedianMs(const std::function<void()>& run) {
    std::vector<double> times;
    run();  // warm up
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

#ifdef DORVANE_BENCH_READER
// The components of the form: a root, and items with the ten properties above.
class TBenchForm : public vcl::TComponent {
  public:
    using TComponent::TComponent;
};

class TBenchItem : public vcl::TComponent {
  public:
    using TComponent::TComponent;
    int Left() const { return left_; }
    void SetLeft(int v) { left_ = v; }
    int Top() const { return top_; }
    void SetTop(int v) { top_ = v; }
    int Width() const { return width_; }
    void SetWidth(int v) { width_ = v; }
    int Height() const { return height_; }
    void SetHeight(int v) { height_ = v; }
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    std::string Hint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }
    std::string FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& v) { fieldName_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    double Ratio() const { return ratio_; }
    void SetRatio(double v) { ratio_ = v; }
    int Order() const { return order_; }
    void SetOrder(int v) { order_ = v; }

  private:
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0, order_ = 0;
    std::string caption_, hint_, fieldName_;
    bool visible_ = true;
    double ratio_ = 0;
};

const vcl::Published<TBenchForm, vcl::TComponent> kBenchFormProps{};
// The quoted names are the ones FormText writes before each equals sign; a property added to one
// has to be added to the other.
const vcl::Published<TBenchItem, vcl::TComponent> kBenchItemProps{
    vcl::Prop("Left", &TBenchItem::Left, &TBenchItem::SetLeft),
    vcl::Prop("Top", &TBenchItem::Top, &TBenchItem::SetTop),
    vcl::Prop("Width", &TBenchItem::Width, &TBenchItem::SetWidth),
    vcl::Prop("Height", &TBenchItem::Height, &TBenchItem::SetHeight),
    vcl::Prop("Caption", &TBenchItem::Caption, &TBenchItem::SetCaption),
    vcl::Prop("Hint", &TBenchItem::Hint, &TBenchItem::SetHint),
    vcl::Prop("FieldName", &TBenchItem::FieldName, &TBenchItem::SetFieldName),
    vcl::Prop("Visible", &TBenchItem::Visible, &TBenchItem::SetVisible),
    vcl::Prop("Ratio", &TBenchItem::Ratio, &TBenchItem::SetRatio),
    vcl::Prop("Order", &TBenchItem::Order, &TBenchItem::SetOrder),
};
#endif

int main() {
    const std::string text = FormText();
    std::printf("form: %d components, %d properties, %zu bytes of text\n", kComponents, kComponents * 10,
                text.size());
    // The streams are made inside the lambda, so each run reads the text from its start into an
    // empty output.
    const double convert = MedianMs([&] {
        vcl::TStringStream in(text);
        vcl::TMemoryStream out;
        vcl::ObjectTextToBinary(in, out);
    });
    std::printf("text to binary:         %8.3f ms (median of %d)\n", convert, kRuns);
#ifdef DORVANE_BENCH_READER
    // Registration comes before the first load because the reader has to find the classes that the
    // text names. It stays outside the timing.
    vcl::RegisterClasses<TBenchForm, TBenchItem>();
    vcl::InstallFormTextConverters();
    int count = 0;
    // Each run frees the form it built, so the time includes destruction. The count is taken
    // before Free, while the root still exists.
    const double load = MedianMs([&] {
        vcl::TStringStream in(text);
        vcl::TComponent* root = vcl::ReadForm(&in, nullptr, nullptr);
        count = root->ComponentCount();
        root->Free();
    });
    std::printf("whole load (%d items):  %8.3f ms (median of %d), target under 20 ms\n", count, load, kRuns);
    // Success needs all 200 items from the last run and a median strictly below 20 ms, so the exit
    // code can serve as a check.
    return count == kComponents && load < 20 ? 0 : 1;
#else
    std::printf("whole load: the form reader is not in this build\n");
    // With no reader to time, the conversion alone is held to the same 20 ms limit.
    return convert < 20 ? 0 : 1;
#endif
}
