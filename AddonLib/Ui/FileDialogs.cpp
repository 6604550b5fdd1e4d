#include "AddonLib/Ui/FileDialogs.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>

namespace {

// Icons and type names from what stat() tells, never from a file's content
// (Qt's default provider asks the MIME database, which reads the file when
// its name does not settle the type).
class TNameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        return QAbstractFileIconProvider::icon(info.isDir() ? IconType::Folder : IconType::File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QStringLiteral("Папка");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Файл") : suffix.toUpper();
    }
};

} // namespace

void PrepareFileDialog(QFileDialog& dialog) {
    static TNameOnlyIconProvider provider;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&provider);
}
