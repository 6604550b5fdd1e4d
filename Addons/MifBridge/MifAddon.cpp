/*
 * Registers the add-on's two menu commands and carries them out. Export goes straight to the
 * export wizard. Import builds the tuning form, loads the saved import settings when their file
 * exists, and shows the form modally.
 */
#include "Addons/MifBridge/MifAddon.h"

#include "AddonLib/Ui/MessageService.h"
#include "Addons/MifBridge/Ui/MIFTuningForm.h"
#include "Addons/MifBridge/Ui/MifExportForm.h"
#include "Addons/MifBridge/MifImportSettings.h"

#include <QPointer>

TMifAddon::TMifAddon()
    : TM2CustomAddon(CLSID_MifAddon, "MifAddon", "Экспорт/импорт Mif-файлов", 0) {}

// The base class's macros go into the list first, then import and export are appended.
void TMifAddon::GetMacroList(TM2MacroAttrsList& list) {
    TM2CustomAddon::GetMacroList(list);
    TM2MacroAttrs import{};
    import.Command = kImportMifCommand;
    import.Name.Set("ImportMif");
    import.Hint.Set("Импорт Mif-файла");
    import.MenuPath.Set("&Сервис\\&Импорт\\Mif/Mid...");
    list.Add(import);
    TM2MacroAttrs exportMif{};
    exportMif.Command = kExportMifCommand;
    exportMif.Name.Set("ExportMif");
    exportMif.Hint.Set("Экспорт Mif-файла");
    exportMif.MenuPath.Set("&Сервис\\&Экспорт\\Mif/Mid...");
    list.Add(exportMif);
}

void TMifAddon::ExecuteMacro(std::int32_t command, std::int32_t) {
    if (command == kExportMifCommand) {
        ExecuteMifExport(*this);
        return;
    }
    // The second argument is not used, and any command other than the two is ignored.
    if (command != kImportMifCommand) return;
    // The add-on's Uninitialize may free the window while it is shown.
    const QPointer<TMIFTuningForm> form = new TMIFTuningForm(*this, FLastFolder);
    // A settings file that fails to load is reported, but the wizard still opens with its
    // defaults.
    try {
        if (const std::filesystem::path settings = MifImportSettingsPath();
            std::filesystem::exists(settings))
            form->LoadSettings(settings);
    } catch (const std::exception& e) {
        ShowException(e);
    }
    form->exec();
    // If the window was freed while it was shown, the QPointer is now null and this delete does
    // nothing.
    delete form.data();
}
