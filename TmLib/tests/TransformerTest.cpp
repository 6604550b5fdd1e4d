/*
 * Tests the transformation chain TTransformData: the order in which its items act on points, each
 * item's caption and parameter text, the "<T(..)S(..)R(..)>" text form under point and comma
 * locales, the errors a damaged text raises and how many items it leaves, and when FOnChange
 * fires. Map and ErrorOf wrap the chain so that each case is a single expression.
 */
#include "TmLib/Transformer.h"

#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>
#include <sstream>

namespace {

using std::numbers::pi;

// The whole chain is folded into one affine matrix before the point is mapped.
TDPoint Map(const TTransformData& chain, const TDPoint& p) {
    TAffineMatrix m;
    chain.BuildMatrix(m);
    return m.TransformPoint(p);
}

// Only EConvertError is caught; any other exception still fails the test.
std::string ErrorOf(TTransformData& chain, const std::string& text) {
    try {
        chain.LoadFromString(text);
    } catch (const EConvertError& e) {
        return e.what();
    }
    return "no error";
}

// The locale a process inherits may use a comma; the stored text must not.
class CommaLocale {
public:
    // Takes the first installed locale whose decimal separator is a comma; Active stays false when
    // setlocale accepts none of them.
    CommaLocale() {
        for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8",
                                 "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, name)) {
                FActive = true;
                break;
            }
    }
    // Restores "C" even when no locale was set, which leaves the process in a known state for
    // later tests.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool Active() const { return FActive; }

private:
    bool FActive = false;
};

TEST(Transformer, TheFirstItemActsFirst) {
    TTransformData chain;
    EXPECT_EQ(chain.SaveToString(), "<>");
    EXPECT_EQ(Map(chain, {3, 4}).x, 3);

    chain.Add(std::make_unique<TTransformTranslationItem>(100, 0));
    chain.Add(std::make_unique<TTransformRotationItem>(pi / 2));
    // Translation first, then a quarter turn: (1,0) becomes (101,0), then (0,101).
    EXPECT_NEAR(Map(chain, {1, 0}).x, 0, 1e-12);
    EXPECT_NEAR(Map(chain, {1, 0}).y, 101, 1e-12);
    chain.Exchange(0, 1);
    // After the swap the turn acts first: (1,0) becomes (0,1), then (100,1).
    EXPECT_NEAR(Map(chain, {1, 0}).x, 100, 1e-12);
    EXPECT_NEAR(Map(chain, {1, 0}).y, 1, 1e-12);
}

TEST(Transformer, ItemsCaptionsAndParameters) {
    TTransformTranslationItem t(100, 200.5);
    // The caption prints six decimals, while GetParams writes the shortest form.
    EXPECT_EQ(t.GetCaption(), "Смещение: по X = 100.000000; по Y = 200.500000");
    EXPECT_EQ(t.GetParams(), "100 200.5");
    TTransformScalingItem s;
    EXPECT_EQ(s.GetCaption(), "Увел./Сжатие: по X = 1.000000; по Y = 1.000000");
    // A comma is accepted as the decimal separator.
    s.SetParams("2,5 0.5");
    EXPECT_EQ(s.X(), 2.5);
    EXPECT_EQ(s.Y(), 0.5);
    // One number is too few for two parameters; the throw leaves both values untouched.
    EXPECT_THROW(s.SetParams("3"), EConvertError);
    EXPECT_EQ(s.X(), 2.5); // unchanged after the failure
    // 30°15' given in radians, shown back in degrees and minutes.
    TTransformRotationItem r((30 + 15.0 / 60) * pi / 180);
    EXPECT_EQ(r.GetCaption(), "Поворот: Угол = 30°15'");
    auto copy = r.Clone();
    EXPECT_EQ(copy->GetParams(), r.GetParams());
    EXPECT_EQ(copy->TypeLetter(), 'R');
}

TEST(Transformer, TextFormRoundTripsUnderPointAndCommaLocales) {
    TTransformData chain;
    chain.Add(std::make_unique<TTransformScalingItem>(2, 0.5));
    chain.Add(std::make_unique<TTransformRotationItem>(pi));
    // The rotation angle is written with 15 significant digits.
    const std::string expected = "<S(2 0.5)R(3.14159265358979)>";
    EXPECT_EQ(chain.SaveToString(), expected);

    CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no comma locale installed";
    EXPECT_EQ(chain.SaveToString(), expected);
    TTransformData loaded;
    loaded.LoadFromString(expected);
    EXPECT_EQ(loaded.SaveToString(), expected);
    // Commas are read on load, and the saved text always uses points.
    loaded.LoadFromString("<S(2,5 0,5)>");
    EXPECT_EQ(loaded.SaveToString(), "<S(2.5 0.5)>");
}

TEST(Transformer, TextFormReadsEveryItemAndReportsDamage) {
    TTransformData chain;
    chain.LoadFromString("<T(100 200)S(2 2)R(1.5708)>");
    ASSERT_EQ(chain.Count(), 3);
    EXPECT_EQ(chain.SaveToString(), "<T(100 200)S(2 2)R(1.5708)>");
    EXPECT_EQ(chain.Items(0).Owner(), &chain);

    struct TCase {
        const char* Text;
        const char* Message;
        int ItemsLeft;
    };
    // ItemsLeft shows that items read before the damage stay in the chain, while an item cut off
    // before its ")" is not added.
    const TCase cases[] = {
        {"T(1 2)>", "Ошибка при считывании трансформации. Ожидается \"<\"", 0},
        {"", "Ошибка при считывании трансформации. Ожидается \"<\"", 0},
        {"<T(1 2)X(1)>", "Ошибка конвертации", 1},
        {"<T(1 2)", "Ошибка конвертации", 1},
        {"<T(1 2", "Ошибка конвертации", 0},
        {"<R(", "Ошибка конвертации", 0},
        {"<T(1 2)R(abc)>", "\"abc\" не является вещественным числом", 1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ErrorOf(chain, c.Text), c.Message) << c.Text;
        EXPECT_EQ(chain.Count(), c.ItemsLeft) << c.Text;
    }
    // A thousand-digit number ends as a conversion error like the other cut-off texts.
    EXPECT_EQ(ErrorOf(chain, "<R(" + std::string(1000, '1')), "Ошибка конвертации");
}

TEST(Transformer, ChangesFireAtOnceOrOnceAfterTheOutermostBracket) {
    TTransformData chain;
    int fired = 0;
    chain.FOnChange = [&] { ++fired; };
    chain.Add(std::make_unique<TTransformTranslationItem>());
    EXPECT_EQ(fired, 1);
    static_cast<TTransformTranslationItem&>(chain.Items(0)).SetX(5);
    EXPECT_EQ(fired, 2);
    // Exchanging an item with itself changes nothing and fires nothing.
    chain.Exchange(0, 0);
    EXPECT_EQ(fired, 2);

    chain.BeginUpdate();
    chain.Add(std::make_unique<TTransformScalingItem>());
    // Clear brackets itself inside the outer bracket, so only the outermost EndUpdate fires, and
    // only once.
    chain.Clear(); // a nested bracket
    EXPECT_EQ(fired, 2);
    chain.EndUpdate();
    EXPECT_EQ(fired, 3);

    chain.BeginUpdate();
    chain.EndUpdate();
    EXPECT_EQ(fired, 3); // nothing changed
    // An EndUpdate without a matching BeginUpdate throws.
    EXPECT_THROW(chain.EndUpdate(), Exception);

    // A removed item no longer reports to the chain.
    chain.Add(std::make_unique<TTransformRotationItem>());
    // Extract hands ownership to the caller and clears the item's owner.
    std::unique_ptr<TTransformItem> gone = chain.Extract(0);
    EXPECT_EQ(gone->Owner(), nullptr);
    const int before = fired;
    static_cast<TTransformRotationItem&>(*gone).SetAngle(1);
    EXPECT_EQ(fired, before);
}

} // namespace
