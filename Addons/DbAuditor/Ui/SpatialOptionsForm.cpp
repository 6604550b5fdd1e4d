/*
 * Builds and runs a small modal dialog that edits the geometry checker's tolerance. The
 * constructor lays out an icon, a bold title, a labelled float edit preloaded with the checker's
 * current tolerance and OK/Cancel buttons, then fixes the dialog's size and centres it over the
 * caller. OK goes through accept, which parses the text and either names the fault and keeps the
 * dialog open, or writes the value, raised to the checker's floor, into the checker.
 * EditSpatialOptions wraps construction and exec; the checker is held by reference and must
 * outlive the dialog.
 */
#include "Addons/DbAuditor/Ui/SpatialOptionsForm.h"

#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "Addons/DbAuditor/SpatialObjectCheckers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Trailing zeros are kept (SetTruncZeros(false)), so 0.1 shows as 0.10000000.
constexpr int kTolerancePrecision = 8;
constexpr int kPictureSide = 32;
constexpr int kEditWidth = 140;
} // namespace

TSpatialOptionsForm::TSpatialOptionsForm(TSpatialObjectsChecker& checker, QWidget* caller)
    : TDllForm(caller ? caller : DllFormsMainWidget()), FChecker(checker) {
    setWindowTitle(QStringLiteral("Параметры проверки"));
    Picture = new QLabel(this);
    Picture->setPixmap(
        style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(kPictureSide));
    Title = new QLabel(QStringLiteral("Параметры проверки пространственных объектов"), this);
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    ToleranceLabel = new QLabel(QStringLiteral("Допуск"), this);
    ToleranceEdit = new TValidatingFloatEdit(this);
    ToleranceEdit->SetPrecision(kTolerancePrecision);
    ToleranceEdit->SetTruncZeros(false);
    ToleranceEdit->SetValue(checker.Tolerance());
    ToleranceEdit->setMinimumWidth(kEditWidth);
    ToleranceLabel->setBuddy(ToleranceEdit);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    OkButton->setDefault(true);
    // OK is routed to the overridden accept so that the text is validated first; Cancel goes
    // straight to QDialog::reject and leaves the checker as it was.
    connect(OkButton, &QPushButton::clicked, this, &TSpatialOptionsForm::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(Picture, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(Title, 0, 1, 1, 2);
    grid->addWidget(ToleranceLabel, 1, 1);
    grid->addWidget(ToleranceEdit, 1, 2);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // A fixed border: the dialog is as big as its contents and no bigger.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Sized before centring so that width() and height() are final; e.g. a caller at (100, 80) of
    // 600x400 and a 300x120 dialog give a position of (250, 220).
    adjustSize();

    if (caller) {
        // The caller's origin is mapped to global coordinates because move places this top-level
        // dialog in screen coordinates.
        const QRect over(caller->mapToGlobal(QPoint(0, 0)), caller->size());
        move(over.left() + (over.width() - width()) / 2,
             over.top() + (over.height() - height()) / 2);
    }
    ToleranceEdit->setFocus();
    // Selected so that typing replaces the shown value rather than appending to it.
    ToleranceEdit->selectAll();
}

void TSpatialOptionsForm::accept() {
    double value = 0;
    const TFloatCheck check = ToleranceEdit->CheckText(&value);
    if (check != fcValid) {
        ShowMessage(ToleranceEdit->ErrorMessage(check));
        ToleranceEdit->setFocus();
        return;
    }
    // Anything below kMinTolerance, such as a typed 0, is stored as the floor itself.
    FChecker.SetTolerance(std::max(value, TSpatialObjectsChecker::kMinTolerance));
    TDllForm::accept();
}

bool EditSpatialOptions(TSpatialObjectsChecker& checker, QWidget* caller) {
    TSpatialOptionsForm form(checker, caller);
    // Accepted only after accept passed validation; Cancel or closing the window returns false and
    // leaves the checker unchanged.
    return form.exec() == QDialog::Accepted;
}
