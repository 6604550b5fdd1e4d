#pragma once
// "terrim db export": the map to a GeoPackage or a GeoJSON file.

#include "Host/Cli/VerbRunner.h"

TVerb ExportVerb();
