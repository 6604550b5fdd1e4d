#include "Addons/DbAuditor/DbAuditorAddon.h"

TDbAuditorAddon::TDbAuditorAddon()
    : TM2CustomAddon(CLSID_DbAuditorAddon, "CheckDataBaseMasterAddon",
                     "Модуль проверки базы данных", 48) {}
