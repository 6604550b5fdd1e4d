/*
 * Parses the render verb's options into a map image request, hands the drawing to RenderMapToPng
 * and reports how many objects it drew. Whole and ParseSize turn a "WxH" size into integer width
 * and height. Request fills only the fields whose options were given, so the others keep the
 * request's defaults. Render releases the store the runner opened before it draws.
 */
#include "Host/Cli/RenderCommands.h"

#include "Host/App/MapImage.h"
#include "Platform/Exceptions.h"

#include <cmath>

namespace {

int Whole(const std::string& text) {
    // Anything beyond a billion is as wrong as a fraction, and would not fit.
    constexpr double kLargest = 1e9;
    const double value = NumberArg(text);
    // The negated comparison also refuses NaN, because every comparison with NaN is false; "1e10"
    // fails the range test and "2.5" fails the trunc test.
    if (!(std::fabs(value) <= kLargest) || value != std::trunc(value))
        throw Exception("\"" + text + "\" is not a whole number");
    return static_cast<int>(value);
}

// "WxH"
void ParseSize(const std::string& text, TMapImageRequest& request) {
    // Splits at the first 'x': "800x600" gives width 800 and height 600, and a text with no 'x' is
    // refused before either field is set.
    const std::size_t x = text.find('x');
    if (x == std::string::npos) throw Exception("the size \"" + text + "\" is not WxH");
    request.Width = Whole(text.substr(0, x));
    request.Height = Whole(text.substr(x + 1));
}

TMapImageRequest Request(const TVerbCall& call) {
    TMapImageRequest request;
    if (const auto map = call.Value("--map")) request.MapName = *map;
    if (const auto size = call.Value("--size")) ParseSize(*size, request);
    if (const auto dpi = call.Value("--dpi")) request.Dpi = NumberArg(*dpi);
    request.Bounds = BoundsOption(call);
    return request;
}

int Render(TVerbCall& call) {
    const TMapImageRequest request = Request(call);
    // The runner opened the database to see that it can be; the drawing opens its own.
    call.TakeStore().reset();
    const std::int64_t objects = RenderMapToPng(call.Arg(0), call.Arg(1), request);
    call.Out << "Drew " << objects << " objects into " << call.Arg(1) << "\n";
    return 0;
}

} // namespace

TVerb RenderVerb() {
    using enum TArgKind;
    return {.Words = {"render"},
            .Usage = "  terrim render DB OUT.png [--map NAME] [--size WxH] [--bounds X1 Y1 X2 Y2] "
                     "[--dpi N]\n"
                     "                           the map (default: the project's active map, "
                     "fitted to its\n"
                     "                           objects, 1024x768, 96 dpi) drawn into a PNG "
                     "image\n",
            .Positional = {akDatabase, akOutput},
            .Options = {{.Name = "--map"},
                        {.Name = "--size"},
                        {.Name = "--dpi"},
                        {.Name = "--bounds", .Values = 4, .Needs = "four numbers"}},
            .Body = Render};
}
