#include "Addons/MifBridge/MifAddon.h"

TMifAddon::TMifAddon()
    : TM2CustomAddon(CLSID_MifAddon, "MifAddon", "Экспорт/импорт Mif-файлов", 0) {}
