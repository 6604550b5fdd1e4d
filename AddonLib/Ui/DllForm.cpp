#include "AddonLib/Ui/DllForm.h"

#include <QWidget>

QWidget* DllFormsMainWidget() {
    return reinterpret_cast<QWidget*>(DllFormsMainWindow());
}

QString ApplicationTitle() {
    if (!Application().Title.empty()) return FromUtf8(Application().Title);
    const TM2WindowHandle handle =
        Application().Handle ? Application().Handle : DllFormsMainWindow();
    return handle ? reinterpret_cast<QWidget*>(handle)->windowTitle() : QString();
}

void InstallWidgetCaptionReader() {
    SetWindowCaptionReader([](TM2WindowHandle handle) {
        return handle ? ToUtf8(reinterpret_cast<QWidget*>(handle)->windowTitle()) : std::string();
    });
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}

TDllForm::TDllForm(QWidget* parent) : QDialog(parent) {}

TM2AddonForm::TM2AddonForm(QWidget* parent) : TDllForm(parent) {}
