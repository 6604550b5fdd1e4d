#include "Host/Cli/RenderCommands.h"

#include "Host/App/MapImage.h"
#include "Platform/Exceptions.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace {

class EUsage : public Exception {
public:
    using Exception::Exception;
};

double Number(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value) || !in.eof()) throw Exception("\"" + text + "\" is not a number");
    return value;
}

int Whole(const std::string& text) {
    // Anything beyond a billion is as wrong as a fraction, and would not fit.
    constexpr double kLargest = 1e9;
    const double value = Number(text);
    if (!(std::fabs(value) <= kLargest) || value != std::trunc(value))
        throw Exception("\"" + text + "\" is not a whole number");
    return static_cast<int>(value);
}

// "WxH"
void ParseSize(const std::string& text, TMapImageRequest& request) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) throw Exception("the size \"" + text + "\" is not WxH");
    request.Width = Whole(text.substr(0, x));
    request.Height = Whole(text.substr(x + 1));
}

TMapImageRequest ParseOptions(const std::vector<std::string>& args) {
    TMapImageRequest request;
    for (std::size_t i = 2; i < args.size();) {
        const std::string& option = args[i];
        if (option != "--map" && option != "--size" && option != "--dpi" && option != "--bounds")
            throw EUsage("unknown argument " + option);
        const std::size_t operands = option == "--bounds" ? 4 : 1;
        if (i + operands >= args.size())
            throw EUsage(option + (operands == 1 ? " needs a value" : " needs four numbers"));
        const std::string& value = args[i + 1];
        if (option == "--map")
            request.MapName = value;
        else if (option == "--size")
            ParseSize(value, request);
        else if (option == "--dpi")
            request.Dpi = Number(value);
        else
            request.Bounds = TBounds{Number(args[i + 1]), Number(args[i + 2]), Number(args[i + 3]),
                                     Number(args[i + 4])};
        i += operands + 1;
    }
    return request;
}

} // namespace

int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.size() < 2) throw EUsage("a database and an output file are needed");
        const TMapImageRequest request = ParseOptions(args);
        const std::int64_t objects = RenderMapToPng(args[0], args[1], request);
        out << "Drew " << objects << " objects into " << args[1] << "\n";
        return 0;
    } catch (const EUsage& e) {
        err << "terrim render: " << e.what() << "\nusage:\n" << kRenderUsage;
        return 2;
    } catch (const std::exception& e) {
        err << "terrim: " << e.what() << "\n";
        return 1;
    }
}
