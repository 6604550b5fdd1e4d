#include "Host/Cli/DxfImportCommands.h"

#include "Addons/DxfBridge/DxfImport.h"
#include "Host/Cli/DxfCommands.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Model/AddOnManager.h"
#include "TmLib/Parsers.h"
#include "TmLib/Transformer.h"

#include <optional>

namespace {

// A run that cannot start (status 2).
class ENotStarted : public Exception {
public:
    using Exception::Exception;
};

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

struct TImportOptions {
    std::string Database;
    std::vector<std::filesystem::path> Files;
    std::optional<std::string> Scheme, SaveAs, Transform;
    std::optional<double> SizesScale;
    bool Oem = false;
};

TImportOptions ParseImport(const std::vector<std::string>& args) {
    TImportOptions o;
    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued =
            a == "--scheme" || a == "--save-scheme" || a == "--transform" || a == "--sizes-scale";
        if (valued && i + 1 >= args.size()) throw ENotStarted(a + " needs a value");
        if (a == "--scheme") {
            o.Scheme = args[++i];
        } else if (a == "--save-scheme") {
            o.SaveAs = args[++i];
        } else if (a == "--transform") {
            o.Transform = args[++i];
            TTransformData chain;
            try {
                chain.LoadFromString(*o.Transform);
            } catch (const Exception& e) {
                throw ENotStarted("--transform " + Quoted(*o.Transform) + ": " + e.what());
            }
        } else if (a == "--sizes-scale") {
            double n = 0;
            if (!TryStrToRealAnySep(args[++i], n) || !IsValidSizesScale(n))
                throw ENotStarted("--sizes-scale " + Quoted(args[i]) + ": " + kDxfBadSizesScale);
            o.SizesScale = n;
        } else if (a == "--oem") {
            o.Oem = true;
        } else if (a.starts_with("--")) {
            throw ENotStarted("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 2) throw ENotStarted("a database and at least one drawing are needed");
    o.Database = positional[0];
    o.Files.assign(positional.begin() + 1, positional.end());
    return o;
}

TComPtr<IM2AddOnManager> OpenHost(const std::string& database) {
    try {
        return CreateAddOnManager(std::make_shared<THostSession>(TGisStore::Open(database)));
    } catch (const std::exception& e) {
        throw ENotStarted(database + ": " + e.what());
    }
}

// Every chosen drawing and batch as one batch, named after the first.
TDxfBatch Batch(const std::vector<std::filesystem::path>& files) {
    TDxfBatch batch;
    batch.Name = files[0].filename().string();
    for (const std::filesystem::path& file : files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            throw ENotStarted("Не найден файл " + Quoted(file.string()));
        try {
            TDxfBatch one = ReadDxfBatch(file);
            for (TDxfBatchFile& f : one.Files)
                batch.Files.push_back(std::move(f));
        } catch (const Exception& e) {
            throw ENotStarted(e.what());
        }
    }
    return batch;
}

void Prepare(TDxfImportSession& session, const TImportOptions& o, std::ostream& out,
             TProgress& progress) {
    std::vector<std::string> problems;
    try {
        problems = session.Scan(Batch(o.Files), o.Oem, progress);
    } catch (const ENotStarted&) {
        throw;
    } catch (const std::exception& e) {
        // Nothing is written before the run: a stop here ends as stopped.
        if (progress.StopRequested()) throw Exception(kStoppedByUser);
        throw ENotStarted(e.what());
    }
    if (!problems.empty()) {
        std::string text;
        for (const std::string& p : problems)
            text += (text.empty() ? "" : "\n  ") + p;
        throw ENotStarted(text);
    }
    const TDxfFile& file = session.File();
    out << session.Batch().Name << ": " << file.LayerRefs().Count() << " DXF layers, "
        << file.EntityCount() << " entities\n";
    if (o.Scheme) {
        if (!session.HasScheme(*o.Scheme)) throw ENotStarted(DxfUnknownProfile(*o.Scheme));
        try {
            session.ApplyScheme(*o.Scheme);
        } catch (const std::exception& e) {
            throw ENotStarted("схема " + Quoted(*o.Scheme) + ": " + e.what());
        }
        out << "scheme " << Quoted(*o.Scheme) << " applied\n";
    }
    if (o.Transform) session.Settings.Chain = *o.Transform;
    if (o.SizesScale) session.Settings.SizesScale = *o.SizesScale;
}

// The mapping as the run left it, naming what the run made, so that the
// scheme brings the next drawing of this structure into the same layers,
// styles and tables (saved before the run it would only say "*" again).
void SaveScheme(TDxfImportSession& session, const std::string& name, std::ostream& out) {
    const bool replaced = session.HasScheme(name);
    session.SaveScheme(name);
    out << "scheme " << Quoted(name) << (replaced ? " replaced\n" : " saved\n");
}

int Report(const TDxfImportResult& r, std::ostream& out, std::ostream& err) {
    if (!r.Created.empty()) out << "created:\n";
    for (const TDxfCreated& c : r.Created)
        out << "  " << c.Kind << " " << Quoted(c.Name) << " (" << c.ID << ")\n";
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

int Import(const TImportOptions& o, std::ostream& out, std::ostream& err, TProgress& progress) {
    const TComPtr<IM2AddOnManager> manager = OpenHost(o.Database);
    const TM2ErrorInfoScope errorInfo(manager.Query<IM2ErrorInfo>());
    std::optional<TDxfImportSession> session;
    try {
        session.emplace(TDxfImportHost::FromManager(*manager));
    } catch (const std::exception& e) {
        throw ENotStarted(o.Database + ": " + e.what());
    }
    Prepare(*session, o, out, progress);
    const TDxfImportResult result = session->Run(progress);
    if (o.SaveAs && result.Error.empty() && !result.Stopped) SaveScheme(*session, *o.SaveAs, out);
    return Report(result, out, err);
}

} // namespace

int RunDxfImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 TProgress& progress) {
    try {
        return Import(ParseImport(args), out, err, progress);
    } catch (const ENotStarted& e) {
        err << "terrim: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "terrim: " << e.what() << "\n";
        return 1;
    }
}

int RunDxfSchemes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "usage:\n" << kDxfUsage;
        return 2;
    }
    try {
        const TComPtr<IM2AddOnManager> manager = OpenHost(args[1]);
        const TM2ErrorInfoScope errorInfo(manager.Query<IM2ErrorInfo>());
        const TDxfSchemeList list =
            TDxfSchemeList::Load(TM2GISDatabase(manager.Query<IM2GISDatabase>()));
        out << "schemes: " << list.Items.size() << "\n";
        for (const TDxfScheme& s : list.Items)
            out << "  " << s.Name << "  (" << s.Bytes.size() << " bytes)\n";
        return 0;
    } catch (const ENotStarted& e) {
        err << "terrim: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "terrim: " << e.what() << "\n";
        return 1;
    }
}
