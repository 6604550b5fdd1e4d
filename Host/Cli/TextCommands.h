#pragma once
// The "terrim text" and "terrim survey" verbs: points from a delimited text,
// or from a PTS, SDR or RPT survey file, imported into a GIS database through
// the host interfaces, as the TextLoader add-on does with the choices its
// windows would gather.

#include "Host/Cli/VerbRunner.h"

#include <vector>

inline constexpr const char* kTextUsage =
    "  terrim text import DB FILE --map NAME --layer NAME --x COLUMN --y COLUMN\n"
    "                     [--delimiter C|--tab] [--captions] [--encoding CP]\n"
    "                     [--classify COLUMN --style VALUE=STYLE...|--style STYLE]\n"
    "                     [--field COLUMN=TABLE.CAPTION...]\n"
    "                                     every data line a point of the layer; columns named\n"
    "                                     by the first line (--captions) or \"Поле 0\", ...;\n"
    "                                     TAB by default; lines that fail are listed;\n"
    "                                     without --encoding UTF-8 if the file is, else 1251\n";

inline constexpr const char* kSurveyUsage =
    "  terrim survey import DB FILE.pts|FILE.sdr|FILE.rpt --style NAME|ID\n"
    "                       [--table NAME --name-field CAPTION --value-field CAPTION]\n"
    "                       [--encoding CP]\n"
    "                                     every point an object of the style; its name and\n"
    "                                     comment (PTS) or elevation (SDR, RPT) into two fields\n"
    "                                     (by default \"Номер\" and \"Примечание\" or \"Высота\"\n"
    "                                     of the layer's first table, where they exist);\n"
    "                                     without --encoding UTF-8 if the file is, else 1251\n";

// "text import" and "survey import": status 1 also when lines failed.
std::vector<TVerb> TextVerbs();
