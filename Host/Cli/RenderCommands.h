#pragma once
// "terrim render": a map of a database drawn into a PNG image, without a
// display.

#include "Host/Cli/VerbRunner.h"

TVerb RenderVerb();
