#pragma once
// "terrim dxf import" and "terrim dxf schemes": the DXF import run of the
// add-on's wizard, headless, into a GIS database through the host
// interfaces, and the import schemes kept in a database. The import's status
// is 0 when every object was imported, 1 when some were refused or the run
// was stopped or ended by a failure (what was stored stays).

#include "Host/Cli/VerbRunner.h"

#include <vector>

std::vector<TVerb> DxfImportVerbs();
