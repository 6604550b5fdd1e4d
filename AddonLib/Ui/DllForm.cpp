/*
 * Bridges the host's window handles to Qt widgets, converts between UTF-8 strings and QString, and
 * provides the base dialog of the add-on forms with its OK and Cancel row. Host handles are cast
 * straight to QWidget pointers.
 */
#include "AddonLib/Ui/DllForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

QWidget* DllFormsMainWidget() {
    return reinterpret_cast<QWidget*>(DllFormsMainWindow());
}

QString ApplicationTitle() {
    // The application's explicit title wins; next comes the title of the application's window,
    // then the main window's, then an empty string.
    if (!Application().Title.empty()) return FromUtf8(Application().Title);
    const TM2WindowHandle handle =
        Application().Handle ? Application().Handle : DllFormsMainWindow();
    return handle ? reinterpret_cast<QWidget*>(handle)->windowTitle() : QString();
}

void InstallWidgetCaptionReader() {
    SetWindowCaptionReader([](TM2WindowHandle handle) {
        // A null handle gives an empty caption.
        return handle ? ToUtf8(reinterpret_cast<QWidget*>(handle)->windowTitle()) : std::string();
    });
}

QString FromUtf8(const std::string& text) {
    // The explicit length keeps embedded null bytes and avoids a strlen.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}

TDllForm::TDllForm(QWidget* parent) : QDialog(parent) {}

QLayout* TDllForm::OkCancelRow() {
    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Being the default button, OK is triggered by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The row has no parent; the caller adds it to a layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

TM2AddonForm::TM2AddonForm(QWidget* parent) : TDllForm(parent) {}
