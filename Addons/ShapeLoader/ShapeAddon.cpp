#include "Addons/ShapeLoader/ShapeAddon.h"

TShapeAddon::TShapeAddon()
    : TM2CustomAddon(CLSID_ShapeAddon, "ShapeAddon", "Импорт Shape-файлов", 0) {}
