/*
 * Builds the list of every terrim verb once and passes it, with the arguments and streams, to
 * RunVerbs, which chooses the verb and returns the exit status.
 */
#include "Host/Cli/Terrim.h"

#include "Host/Cli/AddonCommands.h"
#include "Host/Cli/CheckCommands.h"
#include "Host/Cli/DbCommands.h"
#include "Host/Cli/DxfCommands.h"
#include "Host/Cli/ExplicateCommands.h"
#include "Host/Cli/ExportCommands.h"
#include "Host/Cli/GeomCommands.h"
#include "Host/Cli/LabelCommands.h"
#include "Host/Cli/MifCommands.h"
#include "Host/Cli/MifExportCommands.h"
#include "Host/Cli/RenderCommands.h"
#include "Host/Cli/ShpCommands.h"
#include "Host/Cli/TextCommands.h"
#include "Host/Cli/VerbRunner.h"

namespace {

// Every verb of the command, in the order of its usage.
const std::vector<TVerb>& Verbs() {
    // The lambda runs on first use only. Verbs that stand alone are wrapped in one-element vectors
    // so every group shares one loop. Each group is copied out of the initializer list, which is
    // const, so its verbs can be moved into the result.
    static const std::vector<TVerb> verbs = [] {
        std::vector<TVerb> all;
        for (std::vector<TVerb> group : {DbVerbs(), std::vector<TVerb>{ExportVerb()}, MifVerbs(), std::vector<TVerb>{MifExportVerb()}, DxfVerbs(), ShpVerbs(),
                                         TextVerbs(), std::vector<TVerb>{CheckVerb()}, GeomVerbs(),
                                         std::vector<TVerb>{ExplicateVerb()}, std::vector<TVerb>{LabelsVerb()},
                                         AddonVerbs(), std::vector<TVerb>{RenderVerb()}})
            for (TVerb& verb : group)
                all.push_back(std::move(verb));
        return all;
    }();
    return verbs;
}

} // namespace

int RunTerrim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunVerbs(Verbs(), args, out, err);
}
