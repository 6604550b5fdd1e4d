#include "Addons/Explicator/ExplicatorAddOn.h"

TExplicatorAddOn::TExplicatorAddOn()
    : TM2CustomAddon(CLSID_ExplicatorAddOn, "Расчет Экспликации", "Расчет экспликации объектов",
                     0) {}
