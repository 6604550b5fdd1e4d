/*
 * Builds the "Список ошибок" dialog for one results row and takes the user from it to an object on
 * the map. The constructor splits the row's error ids, asks the host for each object's layer name
 * and fills a two-column list with them. Choosing a row enables the select button, whose click
 * runs SelectOnMap on the first selected row. A failed layer lookup becomes that row's layer text,
 * and a failed selection is shown to the user.
 */
#include "Addons/Explicator/Ui/ShowErrorsForm.h"

#include "AddonLib/Ui/MessageService.h"
#include "Addons/Explicator/ExplAutomation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TShowErrorsForm::TShowErrorsForm(TComPtr<ITerrimApplication> application,
                                 const std::string& errorIDs, QWidget* parent)
    : TDllForm(parent), FApplication(std::move(application)), FList(new QTreeWidget(this)),
      FSelect(new QPushButton(QStringLiteral("Выделить объект на карте"), this)) {
    setWindowTitle(QStringLiteral("Список ошибок"));
    resize(420, 320);
    FList->setHeaderLabels({QStringLiteral("ID Объекта"), QStringLiteral("Слой")});
    FList->setRootIsDecorated(false);
    FList->setColumnWidth(0, 120);
    // Blank entries do not become rows: in the tests, "id; ;O999999" gives two rows.
    for (const std::string& id : SplitErrorIDs(errorIDs)) {
        std::string layer;
        try {
            // This runs once per id, when the dialog is made, so the layer names are those at
            // opening time.
            layer = ObjectLayerName(*FApplication, id);
        } catch (const Exception& e) {
            // An object deleted since the run: its row says why it has no layer.
            layer = ExceptionText(e);
        }
        new QTreeWidgetItem(FList, {FromUtf8(id), FromUtf8(layer)});
    }
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    FSelect->setDefault(true);
    // The button stays disabled until the selection handler below sees at least one selected row.
    FSelect->setEnabled(false);
    // This keeps Return on the select button, which is the default, rather than on "Закрыть".
    close->setAutoDefault(false);
    connect(FList, &QTreeWidget::itemSelectionChanged, this,
            [this] { FSelect->setEnabled(!FList->selectedItems().isEmpty()); });
    connect(FSelect, &QPushButton::clicked, this, [this] { SelectOnMap(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FSelect);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    // Stretch factor 1 gives any extra height to the list, not to the button row.
    layout->addWidget(FList, 1);
    layout->addLayout(buttons);
}

void TShowErrorsForm::SelectOnMap() {
    const QList<QTreeWidgetItem*> rows = FList->selectedItems();
    if (rows.isEmpty()) return;
    try {
        SelectObjectInItsLayer(*FApplication, ToUtf8(rows.front()->text(0)));
    } catch (const Exception& e) {
        ShowException(e);
    }
}
