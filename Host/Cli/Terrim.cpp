#include "Host/Cli/Terrim.h"

#include "Host/Cli/AddonCommands.h"
#include "Host/Cli/CheckCommands.h"
#include "Host/Cli/DbCommands.h"
#include "Host/Cli/DxfCommands.h"
#include "Host/Cli/MifCommands.h"
#include "Host/Cli/RenderCommands.h"
#include "Host/Cli/ShpCommands.h"
#include "Host/Cli/TextCommands.h"
#include "Host/Cli/VerbRunner.h"

#include <string_view>

namespace {

// The groups not yet run by the verb runner: "terrim <group> <verb> ...".
struct TVerbGroup {
    std::string_view Name;
    std::string_view Usage;
    int (*Run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

constexpr TVerbGroup kGroups[] = {
    {"mif", kMifUsage, RunMifCommand},
    {"dxf", kDxfUsage, RunDxfCommand},
    {"shp", kShpUsage, RunShpCommand},
    {"text", kTextUsage, RunTextCommand},
    {"survey", kSurveyUsage, RunSurveyCommand},
    {"addons", kAddonsUsage, RunAddonsCommand},
    {"render", kRenderUsage, RunRenderCommand},
};

// Every verb of the command, in the order of its usage.
const std::vector<TVerb>& Verbs() {
    static const std::vector<TVerb> verbs = [] {
        std::vector<TVerb> all = DbVerbs();
        all.push_back(CheckVerb());
        return all;
    }();
    return verbs;
}

} // namespace

int RunTerrim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const TVerbGroup& group : kGroups) {
        if (args.empty() || args[0] != group.Name) continue;
        for (const std::string& arg : args)
            if (arg == "--help" || arg == "-h") {
                out << "usage:\n" << group.Usage;
                return 0;
            }
        return group.Run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    }
    return RunVerbs(Verbs(), args, out, err);
}
