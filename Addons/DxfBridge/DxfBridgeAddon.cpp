/*
 * Registers the add-on under its class id and title. It offers the host two menu macros, DXF
 * import and DXF export, and runs the matching form routine when the host executes one of their
 * command numbers.
 */
#include "Addons/DxfBridge/DxfBridgeAddon.h"

#include "Addons/DxfBridge/Ui/DxfExportForm.h"
#include "Addons/DxfBridge/Ui/DxfImportForm.h"

TDxfBridgeAddon::TDxfBridgeAddon()
    : TM2CustomAddon(CLSID_DxfBridgeAddon, "Экспорт/импорт DXF",
                     "Импорт/экспорт файлов в формате DXF", 0) {}

void TDxfBridgeAddon::GetMacroList(TM2MacroAttrsList& list) {
    // The base class's entries come first, and the two macros are appended after them.
    TM2CustomAddon::GetMacroList(list);
    TM2MacroAttrs import{};
    import.Command = kServiceDxfImportCommand;
    import.Name.Set("ServiceDxfImport");
    import.Hint.Set("Импортировать данные в формате DXF");
    import.MenuPath.Set("С&ервис\\&Импорт\\&DXF...");
    list.Add(import);
    TM2MacroAttrs exportMacro{};
    exportMacro.Command = kServiceDxfExportCommand;
    exportMacro.Name.Set("ServiceDxfExport");
    exportMacro.Hint.Set("Экспортировать данные в формате DXF");
    exportMacro.MenuPath.Set("С&ервис\\&Экспорт\\&DXF...");
    list.Add(exportMacro);
}

// Any other command number does nothing, and the second argument is not used.
void TDxfBridgeAddon::ExecuteMacro(std::int32_t command, std::int32_t) {
    if (command == kServiceDxfImportCommand) ExecuteDxfImport(*this);
    if (command == kServiceDxfExportCommand) ExecuteDxfExport(*this);
}
