#pragma once
// "terrim mif export": a MIF/MID pair per layer, the export wizard's choices
// as options or as a scheme the wizard saved.

#include "Host/Cli/VerbRunner.h"

TVerb MifExportVerb();
