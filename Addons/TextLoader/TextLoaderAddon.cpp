/*
 * Registers the add-on with the host under its class id, offers the host three import commands,
 * and opens the matching window when the host runs one of them.
 */
#include "Addons/TextLoader/TextLoaderAddon.h"

#include "Addons/TextLoader/Ui/SurveyImportForm.h"
#include "Addons/TextLoader/Ui/TextLoaderForm.h"

namespace {

// Builds the host attributes for one menu command; ExecuteMacro later switches on the command
// number, and every other attribute stays value-initialised.
TM2MacroAttrs Command(TTextLoaderCommand command, const char* name, const char* hint,
                      const char* menuPath) {
    TM2MacroAttrs attrs{};
    attrs.Command = command;
    attrs.Name.Set(name);
    attrs.Hint.Set(hint);
    attrs.MenuPath.Set(menuPath);
    return attrs;
}

} // namespace

TTextLoaderAddon::TTextLoaderAddon()
    : TM2CustomAddon(CLSID_TextLoaderAddon, "TextLoader", "Импорт PTS, SDR, RPT, TEXT файлов", 0) {}

void TTextLoaderAddon::GetMacroList(TM2MacroAttrsList& list) {
    // The base entries come first, and the three imports are appended after them.
    TM2CustomAddon::GetMacroList(list);
    list.Add(Command(tcImportText, "ImportText", "Импорт текста", "&Сервис\\&Импорт\\Текст..."));
    list.Add(
        Command(tcImportPts, "ImportPts", "Импорт PTS-файла", "&Сервис\\&Импорт\\PTS-файл..."));
    list.Add(
        Command(tcImportSdr, "ImportSdr", "Импорт SDR-файла", "&Сервис\\&Импорт\\SDR-файл..."));
}

void TTextLoaderAddon::ExecuteMacro(std::int32_t command, std::int32_t /*params*/) {
    switch (command) {
    case tcImportText:
        ExecuteImportText(*this);
        break;
    case tcImportPts:
        ExecuteImportPts(*this);
        break;
    case tcImportSdr:
        ExecuteImportSdr(*this);
        break;
    // Any number other than the three commands does nothing, and params is never read.
    default:
        break;
    }
}
