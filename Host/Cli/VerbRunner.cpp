/*
 * Turns a verb's words into a TVerbCall, checks every path they name, and maps the exceptions from
 * parsing, checking and the body to exit statuses. RunVerbs picks the verb by its leading words
 * and answers --help. RunVerb then runs TVerbParser::Parse, which collects positional words and
 * options, and Prepare, which checks inputs, outputs and new databases before it opens any
 * database. Only after both does it call the body. NumberArg, BoundsOption, ListOption, CsvField
 * and JsonString are helpers for verb bodies to read option values and write reports.
 */
#include "Host/Cli/VerbRunner.h"

#include "Host/Cli/TerminalProgress.h"
#include "Platform/Quoting.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <locale>
#include <sstream>

namespace fs = std::filesystem;

// The classic locale keeps the decimal point a dot whatever the process locale is. The eof test
// refuses anything left after the number: "1.5" gives 1.5, but "1.5x" and "1.5 " are usage errors.
// An empty string fails the extraction and is a usage error too.
double NumberArg(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value) || !in.eof()) throw EUsage("\"" + text + "\" is not a number");
    return value;
}

// The words are read in the order given, X1 Y1 X2 Y2. Each goes through NumberArg, so one bad word
// makes the whole call a usage error with status 2.
std::optional<TBounds> BoundsOption(const TVerbCall& call, const std::string& option) {
    if (!call.Has(option)) return std::nullopt;
    const std::vector<std::string>& b = call.Values(option);
    return TBounds{NumberArg(b.at(0)), NumberArg(b.at(1)), NumberArg(b.at(2)), NumberArg(b.at(3))};
}

std::vector<std::string> ListOption(const TVerbCall& call, const std::string& option) {
    std::vector<std::string> items;
    for (const std::string& word : call.Values(option))
        for (std::size_t start = 0; start <= word.size();) {
            // A comma missing from the rest of the word counts as one at its end. Zero-length
            // parts are skipped, so "--objects O1,,O2, O3" gives O1, O2 and O3, and an empty word
            // gives nothing.
            const std::size_t comma = std::min(word.find(',', start), word.size());
            if (comma > start) items.push_back(word.substr(start, comma - start));
            start = comma + 1;
        }
    return items;
}

// Quote characters inside are doubled, so a"b,c is written as "a""b,c" with the outer quotes
// added. Text with none of the four special characters is returned unchanged.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes at or above 0x80 fall through to the last branch and are copied as they are, so
        // UTF-8 text stays intact.
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            quoted += "\\u00";
            quoted += kHex[u >> 4];
            quoted += kHex[u & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Only the first word is returned. An option that was given with no words, such as a flag or an
// empty list, also gives nullopt, so flags must be tested with Has.
std::optional<std::string> TVerbCall::Value(const std::string& option) const {
    const auto found = FOptions.find(option);
    if (found == FOptions.end() || found->second.empty()) return std::nullopt;
    return found->second.front();
}

const std::vector<std::string>& TVerbCall::Values(const std::string& option) const {
    // The static empty vector lets an absent option return a reference like a present one does.
    static const std::vector<std::string> none;
    const auto found = FOptions.find(option);
    return found == FOptions.end() ? none : found->second;
}

// Ownership moves out, so FStore is empty afterwards and a second call throws.
std::unique_ptr<TGisStore> TVerbCall::TakeStore() {
    if (!FStore) throw Exception("the verb names no database");
    return std::move(FStore);
}

namespace {

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

void CheckInput(const std::string& path) {
    std::error_code ignored;
    // The error code is ignored, so a path that cannot be examined is reported as not found, the
    // same as a missing one. A folder is refused here as well.
    if (!fs::is_regular_file(path, ignored))
        throw ECannotStart("Не найден файл " + QuotedText(path));
    if (::access(path.c_str(), R_OK) != 0)
        throw ECannotStart("Не удалось открыть файл " + QuotedText(path) + ": " +
                           std::strerror(errno));
}

// The file need not exist; its folder must, and both must take writing.
void CheckOutput(const std::string& path) {
    const fs::path file(path);
    // A bare name such as "out.csv" has no parent path, so the current folder is the one checked.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ignored;
    if (fs::is_directory(file, ignored)) throw ECannotStart("cannot write " + path + ": a folder");
    if (!fs::is_directory(folder, ignored))
        throw ECannotStart("cannot write " + path + ": no folder " + folder.string());
    const bool exists = fs::exists(file, ignored);
    // An existing file must itself be writable. Otherwise the folder it would be created in must
    // be.
    if (::access((exists ? file : folder).c_str(), W_OK) != 0)
        throw ECannotStart("cannot write " + path + ": " + std::strerror(errno));
}

// A server database is checked by the server itself as the store creates it.
void CheckNewDatabase(const std::string& path) {
    if (IsServerLocation(path)) return;
    std::error_code ignored;
    // An existing local file is refused before anything is opened, so creating a database does not
    // write over it.
    if (fs::exists(path, ignored))
        throw ECannotStart("cannot create " + path + ": the file exists");
    CheckOutput(path);
}

} // namespace

// Turns the words after the verb's into a call, and makes sure of what they
// name before the body runs.
class TVerbParser {
public:
    TVerbParser(const TVerb& verb, TVerbCall& call) : FVerb(verb), FCall(call) {}

    void Parse(const std::vector<std::string>& args) {
        // Every word starting with "--" is taken as an option, so a positional value cannot start
        // with "--".
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i].starts_with("--"))
                i = TakeOption(args, i);
            else
                FCall.FArgs.push_back(args[i]);
        const std::size_t wanted = FVerb.Positional.size(), given = FCall.FArgs.size();
        // With LastRepeats, at least the declared number of words is needed and any extra ones
        // belong to the last positional.
        if (FVerb.LastRepeats ? given < wanted : given != wanted)
            throw EUsage("wrong number of arguments");
    }

    // Every path first, then the database, so that a run refused for a path
    // has not even opened it.
    void Prepare() {
        std::vector<std::pair<TArgKind, std::string>> named;
        // The index is clamped to the last declared kind, so every extra word of a repeating last
        // argument is checked like it.
        for (std::size_t i = 0; i < FCall.FArgs.size(); ++i)
            named.emplace_back(FVerb.Positional[std::min(i, FVerb.Positional.size() - 1)],
                               FCall.FArgs[i]);
        for (const TOption& option : FVerb.Options)
            for (const std::string& value : FCall.Values(option.Name))
                named.emplace_back(option.Kind, value);
        // Checks go through the positionals first, then the options in their declared order. The
        // first failure throws ECannotStart, so no later path is checked and no database has been
        // opened yet.
        for (const auto& [kind, path] : named)
            if (kind == TArgKind::akInput)
                CheckInput(path);
            else if (kind == TArgKind::akOutput)
                CheckOutput(path);
            else if (kind == TArgKind::akNewDatabase)
                CheckNewDatabase(path);
        for (const auto& [kind, path] : named)
            if (kind == TArgKind::akDatabase) Open(path);
    }

private:
    // The option at `at` with its words; the index of its last word.
    std::size_t TakeOption(const std::vector<std::string>& args, std::size_t at) {
        const std::string& name = args[at];
        // Options are matched by their exact full name. There are no abbreviations or
        // "--name=value" forms.
        const auto option = std::ranges::find(FVerb.Options, name, &TOption::Name);
        if (option == FVerb.Options.end()) throw EUsage("unknown option " + name);
        const bool list = option->Values == kUpToNextOption;
        // A list option may always be repeated; its words are appended to the earlier ones.
        if (!list && !option->Repeats && FCall.FOptions.contains(name))
            throw EUsage(name + " given more than once");
        // operator[] creates the entry even for a flag with zero values, which is what makes Has
        // true for it.
        std::vector<std::string>& values = FCall.FOptions[name];
        if (list) {
            // A list option may take no words at all, when the next word is an option or nothing
            // follows.
            while (at + 1 < args.size() && !args[at + 1].starts_with("--"))
                values.push_back(args[++at]);
            return at;
        }
        // Here `at` is the option's own index. With 4 values at index 5 of 9 words, 5 + 4 = 9 is
        // not below 9, so only three words are left and the option is refused.
        if (at + std::size_t(option->Values) >= args.size())
            throw EUsage(name + " needs " + option->Needs);
        for (int i = 0; i < option->Values; ++i)
            values.push_back(args[++at]);
        return at;
    }

    void Open(const std::string& path) {
        try {
            // Any failure while opening becomes ECannotStart, so a database that cannot be opened
            // gives status 2 rather than 1.
            FCall.FStore = TGisStore::Open(path);
        } catch (const std::exception& e) {
            throw ECannotStart(e.what());
        }
    }

    const TVerb& FVerb;
    TVerbCall& FCall;
};

int RunVerb(const TVerb& verb, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err, TProgress& progress) {
    TVerbCall call(out, err, progress);
    try {
        TVerbParser parser(verb, call);
        parser.Parse(args);
        parser.Prepare();
        return verb.Body(call);
    } catch (const EUsage& e) {
        err << "terrim: " << e.what() << "\nusage:\n" << verb.Usage;
        return 2;
    } catch (const ECannotStart& e) {
        err << "terrim: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "terrim: " << e.what() << "\n";
        return 1;
    }
}

namespace {

void ShowUsage(const std::vector<TVerb>& verbs, const std::string& group, std::ostream& out) {
    out << "usage:\n";
    for (const TVerb& verb : verbs)
        if (group.empty() || verb.Words.front() == group) out << verb.Usage;
}

bool Names(const TVerb& verb, const std::vector<std::string>& args) {
    // The verb's words must be a prefix of the arguments. If one verb's words were a prefix of
    // another's, the first in the list would win.
    return args.size() >= verb.Words.size() &&
           std::equal(verb.Words.begin(), verb.Words.end(), args.begin());
}

int RunLong(const TVerb& verb, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err) {
    // The progress line is drawn on err, told whether err is a terminal. The Ctrl+C guard lasts
    // only for this run.
    TTerminalProgress progress(err, IsTerminal(err));
    const TStopOnInterrupt stopOnCtrlC(progress);
    return RunVerb(verb, args, out, err, progress);
}

} // namespace

int RunVerbs(const std::vector<TVerb>& verbs, const std::vector<std::string>& args,
             std::ostream& out, std::ostream& err) {
    // A help word anywhere in the arguments counts, even after the verb's own arguments.
    const bool help = std::ranges::any_of(args, IsHelp);
    const auto group =
        args.empty() ? verbs.end() : std::ranges::find_if(verbs, [&](const TVerb& v) {
            return v.Words.front() == args.front();
        });
    if (group == verbs.end()) {
        // Only "terrim --help" on its own prints to out with status 0. No arguments, an unknown
        // group, or help with more words print the full usage to err with status 2.
        ShowUsage(verbs, "", help && args.size() == 1 ? out : err);
        return help && args.size() == 1 ? 0 : 2;
    }
    if (help) {
        // Help for a known group prints that group's usage even when a full verb and its arguments
        // follow.
        ShowUsage(verbs, args.front(), out);
        return 0;
    }
    const auto verb = std::ranges::find_if(verbs, [&](const TVerb& v) { return Names(v, args); });
    if (verb == verbs.end()) {
        err << "terrim: "
            << (args.size() > 1 ? "unknown verb " + args[0] + " " + args[1]
                                : "a verb is needed after " + args[0])
            << "\n";
        ShowUsage(verbs, args.front(), err);
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + std::ptrdiff_t(verb->Words.size()),
                                        args.end());
    if (verb->Long) return RunLong(*verb, rest, out, err);
    // Short verbs get a plain TProgress with nothing shown and no Ctrl+C handling.
    TProgress progress;
    return RunVerb(*verb, rest, out, err, progress);
}
