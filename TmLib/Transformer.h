#pragma once
// The transformation chain with which the user places imported geometry:
// translations, scalings and rotations in an order of the user's choosing,
// kept with the importers' settings as text and turned into one affine matrix
// per import run.
//
// Text form: "<", then per item its type letter, "(", its parameters, ")",
// then ">", e.g. <T(100 200)S(2 2)R(1.5708)>. Numbers are written with 15
// significant digits and a point whatever the process locale, so saved
// settings move between machines; they are read with "." or ",".

#include "TmLib/AffineMatrix.h"

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class TTransformData;

class TTransformItem {
public:
    virtual ~TTransformItem() = default;

    virtual std::unique_ptr<TTransformItem> Clone() const = 0;
    virtual void ApplyTo(TAffineMatrix& matrix) const = 0;
    // The row of the list control.
    virtual std::string GetCaption() const = 0;
    // The text between the parentheses of the text form.
    virtual std::string GetParams() const = 0;
    // Raises EConvertError for a text that is not the item's numbers; the item
    // is then unchanged.
    virtual void SetParams(std::string_view text) = 0;
    virtual char TypeLetter() const = 0;

    TTransformData* Owner() const { return FOwner; }

protected:
    void Changed();

private:
    friend class TTransformData;
    TTransformData* FOwner = nullptr;
};

// Two numbers X and Y: the shared shape of translation and scaling.
class TTransformPairItem : public TTransformItem {
public:
    double X() const { return FX; }
    double Y() const { return FY; }
    void SetX(double value);
    void SetY(double value);
    std::string GetParams() const override;
    void SetParams(std::string_view text) override;

protected:
    TTransformPairItem(double x, double y) : FX(x), FY(y) {}
    std::string PairCaption(const char* format) const;

    double FX;
    double FY;
};

class TTransformTranslationItem : public TTransformPairItem {
public:
    TTransformTranslationItem(double x = 0, double y = 0) : TTransformPairItem(x, y) {}
    std::unique_ptr<TTransformItem> Clone() const override;
    void ApplyTo(TAffineMatrix& matrix) const override { matrix.Translate(FX, FY); }
    std::string GetCaption() const override;
    char TypeLetter() const override { return 'T'; }
};

class TTransformScalingItem : public TTransformPairItem {
public:
    TTransformScalingItem(double x = 1, double y = 1) : TTransformPairItem(x, y) {}
    std::unique_ptr<TTransformItem> Clone() const override;
    void ApplyTo(TAffineMatrix& matrix) const override { matrix.Scale(FX, FY); }
    std::string GetCaption() const override;
    char TypeLetter() const override { return 'S'; }
};

class TTransformRotationItem : public TTransformItem {
public:
    explicit TTransformRotationItem(double angle = 0) : FAngle(angle) {}
    // Radians, counter-clockwise.
    double Angle() const { return FAngle; }
    void SetAngle(double value);

    std::unique_ptr<TTransformItem> Clone() const override;
    void ApplyTo(TAffineMatrix& matrix) const override { matrix.Rotate(FAngle); }
    std::string GetCaption() const override;
    std::string GetParams() const override;
    void SetParams(std::string_view text) override;
    char TypeLetter() const override { return 'R'; }

private:
    double FAngle;
};

// The chain: an owning, ordered list of items. A change (an item added,
// removed, moved or edited) fires FOnChange at once, or, inside
// BeginUpdate..EndUpdate, once when the outermost bracket closes.
class TTransformData {
public:
    TTransformData() = default;
    ~TTransformData();
    TTransformData(const TTransformData&) = delete;
    TTransformData& operator=(const TTransformData&) = delete;

    int Count() const { return int(FItems.size()); }
    // 0 <= index < Count.
    TTransformItem& Items(int index) const;
    int Add(std::unique_ptr<TTransformItem> item);
    // The item leaves the chain and is handed back, without an owner.
    std::unique_ptr<TTransformItem> Extract(int index);
    void Delete(int index) { Extract(index); }
    void Exchange(int i, int j);
    void Clear();

    void BeginUpdate();
    // A close without an open bracket raises Exception: a caller's bug.
    void EndUpdate();
    void Changed();

    // The identity, then each item's map in list order: the first item acts on
    // the points first.
    void BuildMatrix(TAffineMatrix& matrix) const;

    // Replaces the chain by the text form. A text not starting with "<" raises
    // "Ошибка при считывании трансформации. Ожидается \"<\""; an unknown type
    // letter or a text that ends early raises "Ошибка конвертации"; a parameter
    // that is not a number raises its conversion error. After an error the
    // chain holds the items read before it.
    void LoadFromStream(std::istream& stream);
    // The text form, without a terminator.
    void SaveToStream(std::ostream& stream) const;
    std::string SaveToString() const;
    void LoadFromString(std::string_view text);

    std::function<void()> FOnChange;

private:
    void CheckIndex(int index) const;

    std::vector<std::unique_ptr<TTransformItem>> FItems;
    int FUpdateCount = 0;
    bool FChangePending = false;
};

// Reals of the text form and of the item parameters: 15 significant digits,
// a point as the separator, whatever the locale.
std::string FormatGeneral(double value);
