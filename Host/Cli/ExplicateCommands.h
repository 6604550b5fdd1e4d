#pragma once
// "terrim explicate": the explication without its window. The marked objects
// are the ones --objects names, or those of a layer (within --bounds); the
// scheme is an .exs file. The rows the window would show are printed as a
// table and written to the report; the parameters are the add-on's, from
// the machine branch of the registry.

#include "Host/Cli/VerbRunner.h"

inline constexpr const char* kExplicateUsage =
    "  terrim explicate DB [--scheme FILE.exs] (--objects ID,... | --layer NAME|ID\n"
    "                  [--bounds X1 Y1 X2 Y2]) [--report FILE.csv|FILE.json|FILE.exr]\n"
    "                                     the area of each scheme layer inside each object,\n"
    "                                     the total and the error rows (one row per object\n"
    "                                     with its area without --scheme); status 0 when\n"
    "                                     every object adds up within the tolerance, 1 when\n"
    "                                     an error row or an object without geometry remains\n";

const TVerb& ExplicateVerb();
