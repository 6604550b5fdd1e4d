#pragma once
// "terrim labels place": the labelling add-on's "Выполнить" without its
// dialog, over the objects of a layer (those meeting --bounds, as the
// visible-objects scope takes them). The map view's direction angles are
// --directions (0 and 0 by default); existing labels are rebuilt unless
// --keep-existing. Prints how many objects were labelled, relabelled and
// left alone, counting only what was stored.

#include "Host/Cli/VerbRunner.h"

inline constexpr const char* kLabelsUsage =
    "  terrim labels place DB --layer NAME|ID --base-style NAME|ID... --label-style NAME|ID\n"
    "                     --scale N --indent-x MM --indent-y MM --length MM\n"
    "                     [--bounds X1 Y1 X2 Y2] [--directions A1 A2] [--keep-existing]\n"
    "                                     gives each object of the layer with a shape of a\n"
    "                                     base style a label baseline in the label style, at\n"
    "                                     MM of the sheet printed at 1:N from the first vertex\n"
    "                                     of its last base shape, turned by A1 degrees\n"
    "                                     (mirrored first when A1 > A2); an existing label is\n"
    "                                     rebuilt unless --keep-existing; status 1 when an\n"
    "                                     object stopped the run\n";

const TVerb& LabelsVerb();
