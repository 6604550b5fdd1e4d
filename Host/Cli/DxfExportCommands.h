#pragma once
// "terrim dxf export": map objects to an AC1009 drawing, the export dialog's
// choices as options.

#include "Host/Cli/VerbRunner.h"

TVerb DxfExportVerb();
