/*
 * Implements the "dxf import" and "dxf schemes" verbs. An import first checks its options, which
 * happens before the store is taken. It then opens an add-on manager and an import session, and
 * Prepare scans every named drawing and batch as one batch. Prepare also applies a saved scheme
 * and writes the --transform and --sizes-scale settings after it. Run imports the data, the
 * mapping is saved under --save-scheme only when the run neither failed nor stopped, and Report
 * prints the result and picks the status. "dxf schemes" only lists the schemes stored in the
 * database, with their sizes.
 */
#include "Host/Cli/DxfImportCommands.h"

#include "Addons/DxfBridge/DxfImport.h"
#include "Host/Cli/DxfCommands.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Model/AddOnManager.h"
#include "Platform/Quoting.h"
#include "TmLib/Parsers.h"
#include "TmLib/Transformer.h"

#include <optional>

namespace {

// An unset optional means the option was not given.
struct TImportOptions {
    std::vector<std::filesystem::path> Files;
    std::optional<std::string> Scheme, SaveAs, Transform;
    std::optional<double> SizesScale;
    bool Oem = false;
};

TImportOptions Options(const TVerbCall& call) {
    TImportOptions o;
    // Args()[0] is the database; every later argument is a drawing or a batch file.
    o.Files.assign(call.Args().begin() + 1, call.Args().end());
    o.Scheme = call.Value("--scheme");
    o.SaveAs = call.Value("--save-scheme");
    o.Transform = call.Value("--transform");
    o.Oem = call.Has("--oem");
    // The text is parsed once into a throwaway TTransformData, only to turn a bad chain into a
    // usage error. The session later receives the text itself.
    if (o.Transform) try {
            TTransformData().LoadFromString(*o.Transform);
        } catch (const Exception& e) {
            throw EUsage("--transform " + QuotedText(*o.Transform) + ": " + e.what());
        }
    if (const auto scale = call.Value("--sizes-scale")) {
        double n = 0;
        // A text that is not a number and a number that IsValidSizesScale refuses both produce the
        // same usage error.
        if (!TryStrToRealAnySep(*scale, n) || !IsValidSizesScale(n))
            throw EUsage("--sizes-scale " + QuotedText(*scale) + ": " + kDxfBadSizesScale);
        o.SizesScale = n;
    }
    return o;
}

// Takes the call's store into the session, so it can run only once per call.
TComPtr<IM2AddOnManager> OpenHost(TVerbCall& call) {
    return CreateAddOnManager(std::make_shared<THostSession>(call.TakeStore()));
}

// Every chosen drawing and batch as one batch, named after the first.
TDxfBatch Batch(const std::vector<std::filesystem::path>& files) {
    // Indexes files[0], so it needs at least one file. Given "a.dxf b.xml", the batch is named
    // "a.dxf" and holds a's files followed by b's. A read failure becomes ECannotStart with the
    // reader's message.
    TDxfBatch batch;
    batch.Name = files[0].filename().string();
    for (const std::filesystem::path& file : files) {
        try {
            TDxfBatch one = ReadDxfBatch(file);
            for (TDxfBatchFile& f : one.Files)
                batch.Files.push_back(std::move(f));
        } catch (const Exception& e) {
            throw ECannotStart(e.what());
        }
    }
    return batch;
}

void Prepare(TDxfImportSession& session, const TImportOptions& o, std::ostream& out,
             TProgress& progress) {
    std::vector<std::string> problems;
    try {
        problems = session.Scan(Batch(o.Files), o.Oem, progress);
    } catch (const ECannotStart&) {
        throw;
    } catch (const std::exception& e) {
        // Nothing is written before the run: a stop here ends as stopped.
        if (progress.StopRequested()) throw Exception(kStoppedByUser);
        throw ECannotStart(e.what());
    }
    if (!problems.empty()) {
        std::string text;
        for (const std::string& p : problems)
            text += (text.empty() ? "" : "\n  ") + p;
        throw ECannotStart(text);
    }
    const TDxfFile& file = session.File();
    out << session.Batch().Name << ": " << file.LayerRefs().Count() << " DXF layers, "
        << file.EntityCount() << " entities\n";
    if (o.Scheme) {
        // Tested first, so an unknown name gets the unknown-profile message rather than whatever
        // ApplyScheme would throw.
        if (!session.HasScheme(*o.Scheme)) throw ECannotStart(DxfUnknownProfile(*o.Scheme));
        try {
            session.ApplyScheme(*o.Scheme);
        } catch (const std::exception& e) {
            throw ECannotStart("схема " + QuotedText(*o.Scheme) + ": " + e.what());
        }
        out << "scheme " << QuotedText(*o.Scheme) << " applied\n";
    }
    // These are set after the scheme is applied, so they are the last values written to these
    // settings.
    if (o.Transform) session.Settings.Chain = *o.Transform;
    if (o.SizesScale) session.Settings.SizesScale = *o.SizesScale;
}

// The mapping as the run left it, naming what the run made, so that the
// scheme brings the next drawing of this structure into the same layers,
// styles and tables (saved before the run it would only say "*" again).
void SaveScheme(TDxfImportSession& session, const std::string& name, std::ostream& out) {
    // Checked before saving, because the scheme exists once it is saved; this tells "replaced"
    // from "saved".
    const bool replaced = session.HasScheme(name);
    session.SaveScheme(name);
    out << "scheme " << QuotedText(name) << (replaced ? " replaced\n" : " saved\n");
}

// Prints what was created, the counts and the errors, all on out. Error outranks Stopped, and both
// give status 1. Otherwise it prints the done message, and the status is 1 when anything was
// refused or an error was listed. For example, Objects 10 and Failed 2 print "objects imported:
// 10, refused: 2" and return 1.
int Report(const TDxfImportResult& r, std::ostream& out, std::ostream& err) {
    if (!r.Created.empty()) out << "created:\n";
    for (const TDxfCreated& c : r.Created)
        out << "  " << c.Kind << " " << QuotedText(c.Name) << " (" << c.ID << ")\n";
    out << "objects imported: " << r.Objects;
    if (r.Failed) out << ", refused: " << r.Failed;
    out << "\n";
    if (!r.Errors.empty()) out << "errors: " << r.Errors.size() << "\n";
    for (const std::string& e : r.Errors)
        out << "  " << e << "\n";
    if (!r.Error.empty()) {
        err << "terrim: " << r.Error << "\n";
        return 1;
    }
    if (r.Stopped) {
        err << "terrim: " << kStoppedByUser << " (импортировано объектов: " << r.Objects << ")\n";
        return 1;
    }
    out << kDxfImportDone << "\n";
    return r.Failed || !r.Errors.empty() ? 1 : 0;
}

int Import(TVerbCall& call) {
    const TImportOptions o = Options(call);
    std::ostream& out = call.Out;
    TProgress& progress = call.Progress;
    const TComPtr<IM2AddOnManager> manager = OpenHost(call);
    const TM2ErrorInfoScope errorInfo(manager.Query<IM2ErrorInfo>());
    // An optional, so the session can be built inside the try and used after it. A host failure
    // becomes ECannotStart prefixed by the database argument.
    std::optional<TDxfImportSession> session;
    try {
        session.emplace(TDxfImportHost::FromManager(*manager));
    } catch (const std::exception& e) {
        throw ECannotStart(call.Arg(0) + ": " + e.what());
    }
    Prepare(*session, o, out, progress);
    const TDxfImportResult result = session->Run(progress);
    // Refused objects and listed errors do not prevent saving; only a run failure or a stop does.
    if (o.SaveAs && result.Error.empty() && !result.Stopped) SaveScheme(*session, *o.SaveAs, out);
    return Report(result, out, call.Err);
}

// Prints the count and then each scheme's name with its size in bytes; the status is always 0.
int ShowSchemes(TVerbCall& call) {
    const TComPtr<IM2AddOnManager> manager = OpenHost(call);
    const TM2ErrorInfoScope errorInfo(manager.Query<IM2ErrorInfo>());
    const TDxfSchemeList list =
        TDxfSchemeList::Load(TM2GISDatabase(manager.Query<IM2GISDatabase>()));
    call.Out << "schemes: " << list.Items.size() << "\n";
    for (const TDxfScheme& s : list.Items)
        call.Out << "  " << s.Name << "  (" << s.Bytes.size() << " bytes)\n";
    return 0;
}

} // namespace

std::vector<TVerb> DxfImportVerbs() {
    using enum TArgKind;
    // LastRepeats lets the input positional take several drawings and batch files.
    return {
        {.Words = {"dxf", "import"},
         .Usage =
             "  terrim dxf import DB FILE.dxf|BATCH.xml... [--scheme NAME] [--save-scheme NAME]\n"
             "                    [--transform \"<T(...)S(...)R(...)>\"] [--sizes-scale N] "
             "[--oem]\n"
             "                                     the drawings into the database as the "
             "wizard's\n"
             "                                     \"Готово\" does: with no scheme a new map "
             "named\n"
             "                                     after the first file, a layer per DXF layer, "
             "new\n"
             "                                     styles and a table per layer with "
             "attributes;\n"
             "                                     --scheme applies a saved scheme, "
             "--save-scheme\n"
             "                                     keeps the mapping the run ended with "
             "(naming\n"
             "                                     what it made) under a name; N above 0\n",
         .Positional = {akDatabase, akInput},
         .LastRepeats = true,
         .Options = {{.Name = "--scheme"},
                     {.Name = "--save-scheme"},
                     {.Name = "--transform"},
                     {.Name = "--sizes-scale"},
                     {.Name = "--oem", .Values = 0}},
         .Long = true,
         .Body = Import},
        {.Words = {"dxf", "schemes"},
         .Usage = "  terrim dxf schemes DB              the import schemes saved in the "
                  "database\n",
         .Positional = {akDatabase},
         .Body = ShowSchemes},
    };
}
