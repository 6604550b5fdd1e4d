#include "Host/Cli/MifCommands.h"

#include "Addons/MifBridge/MifScan.h"
#include "Host/Cli/TerminalProgress.h"
#include "TmLib/Transformer.h"

#include <sstream>

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A TAB would vanish on the terminal, and "\t" is what some files write for it.
std::string DelimiterText(const std::string& delimiter) {
    if (delimiter == "\t") return "TAB";
    std::string result;
    for (const char c : delimiter)
        if (c == '\t')
            result += "<TAB>";
        else
            result += c;
    return Quoted(result);
}

std::string Real(double value) {
    return FormatGeneral(value);
}

std::filesystem::path MidBeside(const std::filesystem::path& mif) {
    for (const char* extension : {".mid", ".MID", ".Mid"}) {
        std::filesystem::path mid = mif;
        mid.replace_extension(extension);
        if (mid != mif && std::filesystem::exists(mid)) return mid;
    }
    return {};
}

std::string PenText(const TMIFPen& p) {
    std::ostringstream text;
    text << "Pen (" << p.Width << "," << p.Pattern << "," << p.Color << ")";
    return text.str();
}

std::string BrushText(const TMIFBrush& b) {
    std::ostringstream text;
    text << "Brush (" << b.Pattern << "," << b.ForeColor;
    if (b.HasBackColor) text << "," << b.BackColor;
    text << ")";
    return text.str();
}

std::string SymbolText(const TMIFSymbol& s) {
    std::ostringstream text;
    text << "Symbol (";
    if (s.Variant == 2)
        text << Quoted(s.FileName) << "," << s.Color << "," << s.Size << "," << s.CustomStyle;
    else
        text << s.Shape << "," << s.Color << "," << s.Size;
    if (s.Variant == 1)
        text << "," << Quoted(s.FontName) << "," << s.FontStyle << "," << Real(s.Rotation);
    text << ")";
    return text.str();
}

std::string FontText(const TMIFFont& f) {
    std::ostringstream text;
    text << "Font (" << Quoted(f.Name) << "," << f.Style << "," << f.Size << "," << f.ForeColor;
    if (f.HasBackColor) text << "," << f.BackColor;
    text << ")";
    return text.str();
}

template <class T>
void ShowDistinct(const char* title, const TMIFDistinct<T>& list, std::string (*format)(const T&),
                  std::ostream& out) {
    out << "  " << title << ": " << list.Items.size() << (list.Truncated ? "+" : "") << "\n";
    for (const T& item : list.Items)
        out << "    " << format(item) << "\n";
    if (list.Truncated) out << "    ... (more distinct values than shown)\n";
}

std::string Integers(const std::vector<int32_t>& list) {
    std::string text;
    for (const int32_t n : list)
        text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

void ShowHeader(const TMIFInfo& h, std::ostream& out) {
    out << "  version " << h.Version << "\n";
    out << "  charset " << (h.Charset.empty() ? "(none)" : Quoted(h.Charset)) << "\n";
    out << "  encoding " << EncodingDescription(h) << "\n";
    out << "  delimiter " << DelimiterText(h.Delimiter) << "\n";
    out << "  coordinate system " << (h.CoordSys.empty() ? "(none)" : h.CoordSys) << "\n";
    if (h.HasTransform)
        out << "  transform " << Real(h.Transform[0]) << ", " << Real(h.Transform[1]) << ", "
            << Real(h.Transform[2]) << ", " << Real(h.Transform[3]) << " (applied: x*"
            << Real(h.Transform[0]) << " + " << Real(h.Transform[2]) << ", y*"
            << Real(h.Transform[1]) << " + " << Real(h.Transform[3]) << ")\n";
    if (!h.Unique.empty()) out << "  unique " << Integers(h.Unique) << "\n";
    if (!h.Index.empty()) out << "  index " << Integers(h.Index) << "\n";
    out << "  columns: " << h.Columns.size() << "\n";
    for (const TMIFColumnInfo& c : h.Columns) {
        const TMIFColumnTypeDesc& type = kMIFColumnTypes[c.Type];
        out << "    " << c.Name << " " << type.Keyword;
        if (type.HasDecimals)
            out << "(" << c.Width << "," << c.Decimals << ")";
        else if (type.HasWidth)
            out << "(" << c.Width << ")";
        out << "  " << type.Caption << "\n";
    }
}

void ShowSummary(const TMIFScanSummary& s, std::ostream& out) {
    out << "  objects: " << s.Objects << "\n";
    for (int type = 0; type < kMIFObjectTypeCount; ++type)
        if (s.ObjectCounts[size_t(type)])
            out << "    " << kMIFObjectKeywords[size_t(type)] << " " << s.ObjectCounts[size_t(type)]
                << "\n";
    for (int type = 0; type < kMIFObjectTypeCount; ++type)
        if (s.PartCounts[size_t(type)])
            out << "      in collections: " << kMIFObjectKeywords[size_t(type)] << " "
                << s.PartCounts[size_t(type)] << "\n";
    ShowDistinct("pens", s.Pens, PenText, out);
    ShowDistinct("brushes", s.Brushes, BrushText, out);
    ShowDistinct("symbols", s.Symbols, SymbolText, out);
    ShowDistinct("fonts", s.Fonts, FontText, out);
    out << "  styles (objects of one kind and equal clauses): " << s.Styles.Items.size()
        << (s.Styles.Truncated ? "+" : "") << "\n";
    if (s.HasExtent)
        out << "  extent (" << Real(s.Extent.x1) << ", " << Real(s.Extent.y1) << ") - ("
            << Real(s.Extent.x2) << ", " << Real(s.Extent.y2) << ")\n";
    else
        out << "  extent (none)\n";
}

} // namespace

int RunMifCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const bool oem = args.size() == 3 && args[2] == "--oem";
    if (args.empty() || args[0] != "info" || (args.size() != 2 && !oem)) {
        err << "usage:\n" << kMifUsage;
        return 2;
    }
    try {
        return ShowMif(args[1], oem, out, err);
    } catch (const std::exception& e) {
        err << "terrim: " << e.what() << "\n";
        return 1;
    }
}

int ShowMif(const std::filesystem::path& mifPath, bool oem, std::ostream& out, std::ostream& err) {
    const std::filesystem::path midPath = MidBeside(mifPath);
    TMIFInfo header;
    std::unique_ptr<TMIFMIDParser> parser;
    TMIFScanSummary summary;
    TTerminalProgress progress(err, IsTerminal(err));
    try {
        parser = std::make_unique<TMIFMIDParser>(mifPath, oem, nullptr, header, midPath);
        const TStopOnInterrupt stopOnCtrlC(progress);
        ScanMif(*parser, summary, &progress);
    } catch (const EInOutError&) {
        throw;
    } catch (const EMIFHeaderError& e) {
        throw Exception(mifPath.string() + ": " + e.what() + " (MIF " + std::to_string(e.MifLine) +
                        " стр.)");
    } catch (const std::exception& e) {
        // The counters stand at the next line to be read, as the import reports them.
        throw Exception(mifPath.string() + ": " + e.what() + " (MIF " +
                        std::to_string(parser->MifLineNumber()) + " стр., MID " +
                        std::to_string(parser->MidLineNumber()) + " стр.)");
    }
    if (summary.Stopped) {
        err << "terrim: " << mifPath.string() << ": " << kStoppedByUser << " (прочитано объектов: "
            << summary.Objects << ")\n";
        return 1;
    }
    out << mifPath.string() << (oem ? " (DOS code page)" : "") << "\n";
    ShowHeader(header, out);
    ShowSummary(summary, out);
    if (midPath.empty())
        out << "  MID file: none\n";
    else
        out << "  MID " << midPath.string() << ": " << summary.MidRows << " rows read; "
            << summary.ShortRows << " short, " << summary.LongRows << " long, "
            << summary.MissingRows << " missing\n";
    return 0;
}
