#include "Addons/TextLoader/TextLoaderAddon.h"

TTextLoaderAddon::TTextLoaderAddon()
    : TM2CustomAddon(CLSID_TextLoaderAddon, "TextLoader", "Импорт PTS, SDR, RPT, TEXT файлов", 0) {}
