// Two small add-on libraries for the window's tests, built from this one
// source: their menu paths and toolbars overlap, and each writes what the host
// asked of it into the user preferences of the database, where a test reads it.
//
//   A: 1 "С&ервис\Проверка А" on toolbar "Сервис", group "Проверки", with a picture
//      2 "&Сервис\Отчёты\Отчёт А"
//      3 "Сервис\Сбой", which always fails
//   B: 7 "Сервис\Проверка Б" on toolbar "Сервис", group "Проверки"
//      8 no menu, toolbar "Сервис", group "Правка", hint "Только панель"
//      9 "&Импорт\Из файла"

#include "AddonLib/AddonBitmaps.h"
#include "AddonLib/M2AddonImp.h"

#include <memory>

namespace {

struct TCommandDef {
    std::int32_t Command;
    const char* Hint;
    const char* MenuPath;
    const char* Toolbar;
    const char* Group;
    bool Picture;
};

#if defined(TERRIM_TEST_DesktopAddonA)
constexpr CLSID kClassId = MakeGUID("{1D35A7C0-5B7E-4C21-9F0A-2B6C1E4D8A01}");
constexpr const char* kName = "DesktopAddonA";
const TCommandDef kCommands[] = {
    {1, "Проверка А", "С&ервис\\Проверка А", "Сервис", "Проверки", true},
    {2, "Отчёт А", "&Сервис\\Отчёты\\Отчёт А", "", "", false},
    {3, "Сбой", "Сервис\\Сбой", "", "", false},
};
#else
constexpr CLSID kClassId = MakeGUID("{2D35A7C0-5B7E-4C21-9F0A-2B6C1E4D8A02}");
constexpr const char* kName = "DesktopAddonB";
const TCommandDef kCommands[] = {
    {7, "Проверка Б", "Сервис\\Проверка Б", "Сервис", "Проверки", false},
    {8, "Только панель", "", "Сервис", "Правка", false},
    {9, "Из файла", "&Импорт\\Из файла", "", "", false},
};
#endif

constexpr std::int32_t kFailingCommand = 3;
// Adds a square far off the test map, as an import would.
constexpr std::int32_t kImportCommand = 9;

class TDesktopTestAddon : public TM2CustomAddon {
public:
    TDesktopTestAddon()
        : TM2CustomAddon(kClassId, kName, std::string("Тестовое расширение ") + kName, 0),
          FBitmap(LoadBitmap(MakeBitmap({"RG", "GR"}, {{'R', 0xFF0000}, {'G', 0x00FF00}}))) {}

    void GetMacroList(TM2MacroAttrsList& list) override {
        TM2CustomAddon::GetMacroList(list);
        for (const TCommandDef& def : kCommands) {
            TM2MacroAttrs command{};
            command.Command = def.Command;
            command.Name.Set(def.Hint);
            command.Hint.Set(def.Hint);
            command.MenuPath.Set(def.MenuPath);
            command.ToolbarName.Set(def.Toolbar);
            command.ToolbarGroup.Set(def.Group);
            command.Bitmap = def.Picture ? FBitmap : 0;
            list.Add(command);
        }
    }
    void ExecuteMacro(std::int32_t command, std::int32_t) override {
        if (command == kFailingCommand) throw Exception("Команда А не выполнена");
        if (command == kImportCommand) AddFarSquare();
        Append("Executed", std::to_string(command));
    }
    void AddFarSquare() {
        const TM2ID layer = MapProject().GetLayerList().Items(0);
        const TM2ID style = GISDatabase().GetStyleList(layer).Items(0);
        const TM2Contour contour = MapObjects().CreateContour();
        for (const TM2Point p : {TM2Point{5000, 5000}, TM2Point{5100, 5000}, TM2Point{5100, 5100}})
            contour.AddCommand(p.X == 5000 ? TM2ContourCommand::MoveTo(p)
                                           : TM2ContourCommand::LineTo(p));
        const TM2ShapeList shapes = MapObjects().CreateShapeList();
        shapes.Add(contour, style);
        MapObjects().AddObject(layer, shapes);
    }
    void Notify(std::int32_t advise, const TM2ParamsList& params) override {
        Append("Notices", std::to_string(advise) + ":" + params.Items(kparObjectID));
    }
    bool GetBitmap(IStream* stream, std::int32_t bitmap) override {
        if (bitmap == 0) return false;
        SaveBitmapToIStream(bitmap, M2Out(stream));
        return true;
    }

private:
    // Entries separated by blanks under "<name>.<what>".
    void Append(const std::string& what, const std::string& entry) {
        const std::string key = std::string(kName) + "." + what;
        const std::string before = Preferences().GetString(kprUser, key).value_or("");
        Preferences().SetString(kprUser, key, before.empty() ? entry : before + " " + entry);
    }

    std::int32_t FBitmap;
};

const std::unique_ptr<TDesktopTestAddon> gAddon = std::make_unique<TDesktopTestAddon>();

} // namespace
