#include "Addons/LabelPlacer/LabelPlacerAddOn.h"

TLabelPlacerAddOn::TLabelPlacerAddOn()
    : TM2CustomAddon(CLSID_LabelPlacerAddOn, "LabelPlacer AddOn", "Установка меток", 0) {}
