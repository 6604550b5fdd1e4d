#pragma once
// "terrim geom": the tracer's geometry over a database's objects, headless.
// union, intersection, difference (the first object minus the others) and
// xor fold the objects' contours; buffer unites the zones within a width of
// each. The result is stored as one new object in a style's layer, through
// the store's batch writer, arcs kept as arcs; --dry-run only prints it.

#include "Host/Cli/VerbRunner.h"

#include <vector>

std::vector<TVerb> GeomVerbs();
