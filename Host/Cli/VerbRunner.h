#pragma once
// One runner for every verb of the terrim command, so that they all parse
// their arguments, answer --help, check what they open and end alike:
//
//   status 0  done;
//   status 1  the verb ran and something failed, or the user stopped it;
//   status 2  the verb could not start and wrote nothing: a usage mistake, a
//             database or an input that cannot be opened, an output, report
//             or log file that cannot be created.
//
// A verb declares what its arguments are (TArgKind); the runner checks them
// all before the body runs, so a run never fails half-way for a path it could
// have refused first. An exception out of the body is status 1, unless it is
// one of the two below, which a body throws only before it writes anything.
// Errors go to standard error as "terrim: <message>"; a usage mistake is
// followed by the verb's usage.

#include "Host/Store/GisStore.h"
#include "Platform/Exceptions.h"
#include "TmLib/Progress.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The verb could not start (status 2); nothing was written.
class ECannotStart : public Exception {
public:
    using Exception::Exception;
};

// A mistake in the arguments (status 2); the usage follows the message.
class EUsage : public ECannotStart {
public:
    using ECannotStart::ECannotStart;
};

// What a positional argument or an option's value stands for, and so what
// the runner makes sure of before the run.
enum class TArgKind {
    akText,        // the verb reads it itself
    akDatabase,    // a GIS database: opened before the run (TVerbCall::TakeStore)
    akNewDatabase, // a GIS database to create: absent, its folder writable
    akInput,       // a file to read: present and readable
    akOutput,      // a file to write or append to: its folder present and writable
};

// An option's value count meaning "every word up to the next option".
inline constexpr int kUpToNextOption = -1;

struct TOption {
    std::string Name{};            // "--map"
    int Values = 1;                // 0 for a flag
    TArgKind Kind = TArgKind::akText;
    bool Repeats = false;          // may be given more than once
    const char* Needs = "a value"; // what "--map needs ..." says when the value is missing
};

// What the body gets: the arguments as parsed, the database opened, the
// streams and the progress (a line on the terminal, stopped by Ctrl+C, for a
// long verb).
class TVerbCall {
public:
    TVerbCall(std::ostream& out, std::ostream& err, TProgress& progress)
        : Out(out), Err(err), Progress(progress) {}

    const std::vector<std::string>& Args() const { return FArgs; }
    const std::string& Arg(std::size_t index) const { return FArgs.at(index); }
    bool Has(const std::string& option) const { return FOptions.contains(option); }
    // The option's word, or its words; empty when it was not given.
    std::optional<std::string> Value(const std::string& option) const;
    const std::vector<std::string>& Values(const std::string& option) const;
    // The database the arguments name, opened before the run; the caller owns it.
    std::unique_ptr<TGisStore> TakeStore();

    std::ostream& Out;
    std::ostream& Err;
    TProgress& Progress;

private:
    friend class TVerbParser;
    std::vector<std::string> FArgs;
    std::map<std::string, std::vector<std::string>> FOptions;
    std::unique_ptr<TGisStore> FStore;
};

struct TVerb {
    std::vector<std::string> Words{}; // {"db", "info"}; {"check"} for a group of one verb
    const char* Usage = "";           // its lines of the command's usage
    std::vector<TArgKind> Positional{};
    bool LastRepeats = false;         // the last positional argument takes one or more words
    std::vector<TOption> Options{};
    bool Long = false;                // shows a progress line and stops at Ctrl+C
    std::function<int(TVerbCall&)> Body{};
};

// A number written in the C locale; EUsage "\"x\" is not a number" else.
double NumberArg(const std::string& text);
// The four numbers of an option such as --bounds X1 Y1 X2 Y2; nothing when
// the option was not given.
std::optional<TBounds> BoundsOption(const TVerbCall& call, const std::string& option = "--bounds");
// The words of an option that takes a list (--objects O1,O2 O3), split at
// commas too; empty parts are dropped.
std::vector<std::string> ListOption(const TVerbCall& call, const std::string& option);

// A field of a CSV report: quoted when it holds a comma, quote or line break.
std::string CsvField(const std::string& text);
// A JSON string literal, control characters escaped.
std::string JsonString(const std::string& text);

// Runs the verb the arguments name ("db info FILE"); "--help" or "-h"
// anywhere shows the usage of the verb's group.
int RunVerbs(const std::vector<TVerb>& verbs, const std::vector<std::string>& args,
             std::ostream& out, std::ostream& err);

// Runs one verb over the arguments after its words, reporting to `progress`.
int RunVerb(const TVerb& verb, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err, TProgress& progress);
