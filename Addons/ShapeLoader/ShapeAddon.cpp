/*
 * Adds the shapefile import command to the host's macro list and, when that command runs, shows
 * the import dialog modally.
 */
#include "Addons/ShapeLoader/ShapeAddon.h"

#include "Addons/ShapeLoader/Ui/ShapeFileForm.h"

#include <QPointer>

TShapeAddon::TShapeAddon()
    : TM2CustomAddon(CLSID_ShapeAddon, "ShapeAddon", "Импорт Shape-файлов", 0) {}

void TShapeAddon::GetMacroList(TM2MacroAttrsList& list) {
    TM2CustomAddon::GetMacroList(list);
    TM2MacroAttrs import{};
    import.Command = kImportShapeCommand;
    import.Name.Set("ImportShape");
    import.Hint.Set("Импорт Shape-файла");
    import.MenuPath.Set("&Сервис\\&Импорт\\Shape...");
    list.Add(import);
}

void TShapeAddon::ExecuteMacro(std::int32_t command, std::int32_t) {
    if (command != kImportShapeCommand) return;
    // The add-on's Uninitialize may free the window while it is shown.
    const QPointer<TShapeFileForm> form = new TShapeFileForm(*this);
    form->exec();
    // QPointer becomes null if the form was already freed during exec, and deleting a null pointer
    // does nothing.
    delete form.data();
}
