#pragma once
// The search window: a copy of any tree filtered by words as the user types.
// A word of the filter matches a caption when it begins one of the caption's
// words, in any order and case ("ab cd" accepts "Cd-Abc", not "xab cd").
// The window reads its tree through ITreeSource, so it serves the views of
// the add-ons and any other tree alike.

#include "AddonLib/Ui/DllForm.h"
#include "AddonLib/Ui/XTreeView.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;

enum TNodeSearchOption : int { nsoVisible = 1 << 0, nsoSearchable = 1 << 1 };
using TNodeSearchOptions = int;

// A node of a source tree, as the source knows it; null is "none".
using TSourceNode = void*;

class ITreeSource {
public:
    virtual ~ITreeSource() = default;
    virtual const TImageList* GetImageList() = 0;
    virtual QString GetCaption(TSourceNode node) = 0;
    virtual int GetImageIndex(TSourceNode node) = 0;
    // The index-th child of `parent`, of the top level for none.
    virtual TSourceNode GetChild(TSourceNode parent, int index) = 0;
    virtual int GetChildCount(TSourceNode parent) = 0;
    virtual TNodeSearchOptions GetNodeSearchOptions(TSourceNode node) = 0;
};

// A tree view as a search source; `test` may leave nodes out.
using TNodeAdditionTest = std::function<bool(QTreeWidgetItem* node, void* callbackData)>;

class TTreeViewSearchSource : public ITreeSource {
public:
    TTreeViewSearchSource(QTreeWidget& view, const TImageList* images, void* callbackData,
                          TNodeAdditionTest test);

    const TImageList* GetImageList() override { return FImages; }
    QString GetCaption(TSourceNode node) override;
    int GetImageIndex(TSourceNode node) override;
    // A negative index, and a top-level index in an empty view or past its
    // last node, are invalid use.
    TSourceNode GetChild(TSourceNode parent, int index) override;
    int GetChildCount(TSourceNode parent) override;
    TNodeSearchOptions GetNodeSearchOptions(TSourceNode node) override;

private:
    QTreeWidget& FView;
    const TImageList* FImages;
    void* FCallBackData;
    TNodeAdditionTest FOnCheckNodeAddition;
};

class TWordsFilter {
public:
    explicit TWordsFilter(const QString& filter);
    // True without words, else when each word begins a word of the text.
    bool Check(const QString& text) const;
    const QStringList& Words() const { return FFilterWords; }

    // An occurrence of `word` at the start of `text` or after a character
    // that is neither letter nor digit.
    static bool FindWord(const QString& word, const QString& text);

private:
    QString FFilter;
    QStringList FFilterWords;
};

class TSearchInTreeForm : public TDllForm {
public:
    explicit TSearchInTreeForm(ITreeSource& source, QWidget* parent = DllFormsMainWidget());
    ~TSearchInTreeForm() override;

    // Copies the source, puts the text in the filter and applies it keeping
    // `selected` selected where it is shown.
    void Init(TSourceNode selected, const QString& filter);
    // The source node of the selected search node; none when nothing is selected.
    TSourceNode SelectedNode() const;
    // Applies the filter now (the timer does after each edit).
    void ApplyFilter(TSourceNode keep);

    QLineEdit* Filter() const { return FFilter; }
    TXTreeView* SearchTree() const { return FSearchTree; }
    QPushButton* OkButton() const { return FOk; }
    QTimer& Timer() { return FTimer; }

    static constexpr int kFilterDelay = 100; // ms after the last key

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TNode;
    void Copy(TSourceNode from, TNode& into);
    void Confirm();

    ITreeSource& FSource;
    std::unique_ptr<TNode> FRoot;
    QLineEdit* FFilter;
    TXTreeView* FSearchTree;
    QPushButton* FOk;
    QTimer FTimer;
};

// Shows the search window over `source`; the chosen source node, or none.
TSourceNode DoSearchInTree(ITreeSource& source, TSourceNode selected, const QString& filter);
// The same over a view: the found node is selected and made visible in it.
QTreeWidgetItem* DoSearchInTreeView(QTreeWidget* view, const TImageList* images,
                                    const QString& filter, void* callbackData = nullptr,
                                    TNodeAdditionTest test = {});
