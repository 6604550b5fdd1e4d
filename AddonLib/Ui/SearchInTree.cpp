/*
 * Implements a search dialog over any tree exposed through ITreeSource, and an adapter that
 * exposes a QTreeWidget as such a source. Init copies the visible source nodes into the dialog's
 * own TNode tree. Each filter edit rebuilds the result view from that copy, either after
 * kFilterDelay through a single-shot timer or at once when the delay is zero. Matching nodes are
 * shown bold, with their ancestors kept for the path. TWordsFilter accepts a caption when every
 * filter word starts a word of it, ignoring case. DoSearchInTree runs the dialog modally and
 * returns the chosen source node, and DoSearchInTreeView does the same for a QTreeWidget and makes
 * the result its current item.
 */
#include "AddonLib/Ui/SearchInTree.h"

#include "AddonLib/Ui/MessageService.h"
#include "Platform/Exceptions.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QTreeWidgetItem* Item(TSourceNode node) {
    // The adapter's nodes are the view's own items, so a node converts straight back to its item.
    return static_cast<QTreeWidgetItem*>(node);
}

void RaiseInvalidChild(int index) {
    throw Exception("Неверный индекс узла дерева: " + std::to_string(index));
}

} // namespace

// ---- TTreeViewSearchSource -------------------------------------------------------

TTreeViewSearchSource::TTreeViewSearchSource(QTreeWidget& view, const TImageList* images,
                                             void* callbackData, TNodeAdditionTest test)
    : FView(view), FImages(images), FCallBackData(callbackData),
      FOnCheckNodeAddition(std::move(test)) {}

QString TTreeViewSearchSource::GetCaption(TSourceNode node) {
    // A null node stands for the root, which has no caption.
    return node ? Item(node)->text(0) : QString();
}

int TTreeViewSearchSource::GetImageIndex(TSourceNode node) {
    // Only items of UserType are read as TXTreeNode; other items have no image (-1).
    if (!node || Item(node)->type() != QTreeWidgetItem::UserType) return -1;
    return static_cast<TXTreeNode*>(Item(node))->ImageIndex();
}

TSourceNode TTreeViewSearchSource::GetChild(TSourceNode parent, int index) {
    if (index < 0) RaiseInvalidChild(index);
    if (parent) return Item(parent)->child(index);
    // Top-level indices are checked against the view's count and raise an Exception past the end.
    if (index >= FView.topLevelItemCount()) RaiseInvalidChild(index);
    return FView.topLevelItem(index);
}

int TTreeViewSearchSource::GetChildCount(TSourceNode parent) {
    return parent ? Item(parent)->childCount() : FView.topLevelItemCount();
}

TNodeSearchOptions TTreeViewSearchSource::GetNodeSearchOptions(TSourceNode node) {
    // When the addition test rejects a node, it returns 0, which clears nsoVisible, so Copy drops
    // the node and its whole subtree.
    if (!node || (FOnCheckNodeAddition && !FOnCheckNodeAddition(Item(node), FCallBackData)))
        return 0;
    return nsoVisible | nsoSearchable;
}

// ---- TWordsFilter ------------------------------------------------------------------

TWordsFilter::TWordsFilter(const QString& filter) : FFilter(filter) {
    QString word;
    for (const QChar c : filter.toUpper()) {
        // Any character up to a space, control characters included, separates words; "  ab  cd"
        // gives the words "AB" and "CD".
        if (c.unicode() <= ' ') {
            // std::exchange both stores the word and empties it for the next one.
            if (!word.isEmpty()) FFilterWords << std::exchange(word, QString());
        } else {
            word += c;
        }
    }
    if (!word.isEmpty()) FFilterWords << word;
}

bool TWordsFilter::FindWord(const QString& word, const QString& text) {
    // Every occurrence is tried until one starts a word: for "AB" in "CAB AB", the match at 1
    // follows 'C' and fails, and the match at 4 follows a space and succeeds.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
        if (at == 0 || !text[at - 1].isLetterOrNumber()) return true;
    return false;
}

bool TWordsFilter::Check(const QString& text) const {
    const QString upper = text.toUpper();
    for (const QString& word : FFilterWords)
        if (!FindWord(word, upper)) return false;
    return true;
}

// ---- TSearchInTreeForm -------------------------------------------------------------

struct TSearchInTreeForm::TNode {
    QString FCaption;
    int FImageIndex = -1;
    TSourceNode FData = nullptr;
    // FAccepted means the node or one of its descendants matches; FFiltred means the node itself
    // matches.
    bool FAccepted = false;
    bool FFiltred = false;
    std::vector<std::unique_ptr<TNode>> Children;
};

TSearchInTreeForm::TSearchInTreeForm(ITreeSource& source, QWidget* parent)
    : TDllForm(parent), FSource(source), FRoot(std::make_unique<TNode>()),
      FFilter(new QLineEdit(this)), FSearchTree(new TXTreeView(this)),
      FOk(new QPushButton(QStringLiteral("ОК"), this)) {
    setWindowTitle(QStringLiteral("Поиск"));
    setMinimumSize(340, 110);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* label = new QLabel(QStringLiteral("Фильтр:"), this);
    label->setBuddy(FFilter);
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(FFilter, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOk);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FSearchTree, 1);
    layout->addLayout(buttons);
    FOk->setDefault(true);
    // Single shot: each keystroke restarts the delay, so filtering runs once typing pauses.
    FTimer.setSingleShot(true);
    FTimer.setInterval(kFilterDelay);
    connect(FOk, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FSearchTree, &QTreeWidget::itemDoubleClicked, this, [this] { Confirm(); });
    connect(FFilter, &QLineEdit::textChanged, this, [this] {
        // A zero delay filters on every keystroke without the timer.
        if (FTimer.interval() == 0)
            ApplyFilter(SelectedNode());
        else
            FTimer.start();
    });
    connect(&FTimer, &QTimer::timeout, this, [this] {
        FTimer.stop();
        ApplyFilter(SelectedNode());
    });
    // Lets the edit hand navigation keys to the result tree, see eventFilter.
    FFilter->installEventFilter(this);
}

TSearchInTreeForm::~TSearchInTreeForm() = default;

void TSearchInTreeForm::Copy(TSourceNode from, TNode& into) {
    const int count = FSource.GetChildCount(from);
    for (int i = 0; i < count; ++i) {
        const TSourceNode child = FSource.GetChild(from, i);
        // An invisible node is skipped together with everything below it.
        if (!(FSource.GetNodeSearchOptions(child) & nsoVisible)) continue;
        auto node = std::make_unique<TNode>();
        node->FCaption = FSource.GetCaption(child);
        node->FData = child;
        node->FImageIndex = FSource.GetImageIndex(child);
        Copy(child, *node);
        into.Children.push_back(std::move(node));
    }
}

void TSearchInTreeForm::Init(TSourceNode selected, const QString& filter) {
    // Calling Init again discards the previous copy.
    FRoot = std::make_unique<TNode>();
    Copy(nullptr, *FRoot);
    FSearchTree->SetImages(FSource.GetImageList());
    // Blocking the edit's signals keeps setText from starting the timer; the filter is applied
    // directly below.
    const QSignalBlocker quiet(FFilter);
    FFilter->setText(filter);
    // Once the window shows: the caret at the end, nothing selected.
    QTimer::singleShot(0, FFilter,
                       [edit = FFilter] { edit->setCursorPosition(edit->text().size()); });
    ApplyFilter(selected);
}

TSourceNode TSearchInTreeForm::SelectedNode() const {
    const TXTreeNode* node = FSearchTree->Selected();
    // The source node was stored under UserRole when ApplyFilter built the item.
    return node ? node->data(0, Qt::UserRole).value<TSourceNode>() : nullptr;
}

void TSearchInTreeForm::ApplyFilter(TSourceNode keep) {
    FSearchTree->clear();
    // A blank filter leaves the result tree empty, so nothing is selected.
    if (FFilter->text().trimmed().isEmpty()) return;
    const TWordsFilter filter(FFilter->text());
    const std::function<bool(TNode&)> mark = [&](TNode& node) {
        node.FFiltred = filter.Check(node.FCaption);
        bool below = false;
        for (auto& child : node.Children)
            below |= mark(*child);
        // A node that fails the filter but has a matching descendant is still accepted and shown
        // as the path to it.
        return node.FAccepted = node.FFiltred || below;
    };
    for (auto& node : FRoot->Children)
        mark(*node);

    TXTreeNode* kept = nullptr;
    TXTreeNode* firstMatch = nullptr;
    const std::function<void(const TNode&, TXTreeNode*)> add = [&](const TNode& from,
                                                                   TXTreeNode* parent) {
        TXTreeNode* node = FSearchTree->AddNode(parent, from.FCaption);
        node->setData(0, Qt::UserRole, QVariant::fromValue(from.FData));
        node->SetImageIndex(from.FImageIndex, FSearchTree->Images());
        node->SetBold(from.FFiltred);
        // A null keep matches nothing.
        if (from.FData == keep && keep) kept = node;
        for (const auto& child : from.Children)
            if (child->FAccepted) add(*child, node);
        // Descendants come first: the deepest match of a branch wins.
        if (from.FFiltred && !firstMatch) firstMatch = node;
        // Every shown branch is expanded, so each match is visible without clicks.
        node->setExpanded(true);
    };
    for (const auto& node : FRoot->Children)
        if (node->FAccepted) add(*node, nullptr);

    // Priority: the kept selection, then the deepest first match, then the first top node.
    TXTreeNode* chosen = kept ? kept : firstMatch ? firstMatch : FSearchTree->TopNode(0);
    // With no nodes shown there is no current item.
    if (!chosen) return;
    FSearchTree->setCurrentItem(chosen);
    FSearchTree->scrollToItem(chosen);
}

bool TSearchInTreeForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FFilter && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        // Only these four keys go to the tree, and returning true stops the edit from handling
        // them; typing stays in the edit.
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up ||
            key == Qt::Key_Down) {
            // A fresh event is sent, so the tree moves its selection while the focus stays in the
            // edit.
            QKeyEvent copy(QEvent::KeyPress, key, press->modifiers());
            QCoreApplication::sendEvent(FSearchTree, &copy);
            return true;
        }
    }
    return TDllForm::eventFilter(watched, event);
}

void TSearchInTreeForm::Confirm() {
    // OK without a selection shows a warning and keeps the dialog open.
    if (FSearchTree->Selected())
        accept();
    else
        ShowMessage("ВНИМАНИЕ! Необходимо выбрать элемент.");
}

TSourceNode DoSearchInTree(ITreeSource& source, TSourceNode selected, const QString& filter) {
    TSearchInTreeForm form(source);
    form.Init(selected, filter);
    // Cancel or closing the dialog returns null.
    if (form.exec() != QDialog::Accepted) return nullptr;
    return form.SelectedNode();
}

QTreeWidgetItem* DoSearchInTreeView(QTreeWidget* view, const TImageList* images,
                                    const QString& filter, void* callbackData,
                                    TNodeAdditionTest test) {
    // A null view returns null without opening the dialog.
    if (!view) return nullptr;
    TTreeViewSearchSource source(*view, images, callbackData, std::move(test));
    auto* found =
        static_cast<QTreeWidgetItem*>(DoSearchInTree(source, view->currentItem(), filter));
    if (!found) return nullptr;
    // The result also becomes the current item of the original view, scrolled into sight.
    view->setCurrentItem(found);
    view->scrollToItem(found);
    return found;
}
