#include "Addons/DxfBridge/DxfBridgeAddon.h"

TDxfBridgeAddon::TDxfBridgeAddon()
    : TM2CustomAddon(CLSID_DxfBridgeAddon, "Экспорт/импорт DXF",
                     "Импорт/экспорт файлов в формате DXF", 0) {}
