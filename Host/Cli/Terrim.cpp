#include "Host/Cli/Terrim.h"

#include "Host/Cli/AddonCommands.h"
#include "Host/Cli/CheckCommands.h"
#include "Host/Cli/DbCommands.h"
#include "Host/Cli/DxfCommands.h"
#include "Host/Cli/MifCommands.h"
#include "Host/Cli/RenderCommands.h"
#include "Host/Cli/ShpCommands.h"
#include "Host/Cli/TextCommands.h"

#include <string_view>

namespace {

// The verb groups of the command: "terrim <group> <verb> ...". Each group's
// runner gets the arguments after the group's name.
struct TVerbGroup {
    std::string_view Name;
    std::string_view Usage;
    int (*Run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

constexpr TVerbGroup kGroups[] = {
    {"db", kDbUsage, RunDbCommand},
    {"mif", kMifUsage, RunMifCommand},
    {"dxf", kDxfUsage, RunDxfCommand},
    {"shp", kShpUsage, RunShpCommand},
    {"text", kTextUsage, RunTextCommand},
    {"survey", kSurveyUsage, RunSurveyCommand},
    {"check", kCheckUsage, RunCheckCommand},
    {"addons", kAddonsUsage, RunAddonsCommand},
    {"render", kRenderUsage, RunRenderCommand},
};

void ShowUsage(std::ostream& out) {
    out << "usage:\n";
    for (const TVerbGroup& group : kGroups)
        out << group.Usage;
}

} // namespace

int RunTerrim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        ShowUsage(out);
        return 0;
    }
    for (const TVerbGroup& group : kGroups) {
        if (args.empty() || args[0] != group.Name) continue;
        // "terrim mif info --help" and the like: the group's usage, done.
        for (const std::string& arg : args)
            if (arg == "--help" || arg == "-h") {
                out << "usage:\n" << group.Usage;
                return 0;
            }
        return group.Run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    }
    ShowUsage(err);
    return 2;
}
