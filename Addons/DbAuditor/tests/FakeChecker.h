#pragma once
// A checker whose findings are given by the test: each check adds them as
// errors of its two types ("Broken" with the repair "Fix", and the warning
// "Odd"); "Fix" records the object it repaired, or raises for ids starting
// with "bad".

#include "Addons/DbAuditor/TerrimDbCheckers.h"
#include "Platform/Exceptions.h"

#include <utility>

class TFakeChecker : public TCommonDbChecker {
public:
    explicit TFakeChecker(std::string name = "Fake")
        : TCommonDbChecker(std::move(name), "Fake check", "checks nothing", "Fake statistics") {
        Broken = AddErrorType(false, "Broken", "Broken things");
        Odd = AddErrorType(true, "Odd", "Odd things");
        AddRepairAction(*Broken, std::make_unique<TRepairAction>("Fix", "Исправить", "Fixing"),
                        [this](TCheckerError& e) {
                            if (e.ObjectID.starts_with("bad")) throw Exception("cannot fix");
                            Repaired.push_back(e.ObjectID);
                            return true;
                        });
    }

    // (object id, true for Broken / false for Odd)
    std::vector<std::pair<std::string, bool>> Findings;
    std::vector<std::string> Repaired;
    TRefPtr<TCheckerErrorType> Broken, Odd;

    void Check(TTerrimDb& scope, TTaskExecution& execution) override {
        BeginRun(scope, execution);
        Errors.Clear();
        for (const auto& [id, broken] : Findings)
            if ((broken ? Broken : Odd)->Checked)
                AddError(MakeRef<TCheckerError>(id, "message " + id, "caption " + id,
                                                broken ? Broken : Odd),
                         "L1");
        EndRun(1);
    }
    void Recheck(TTerrimDb& scope, TTaskExecution& execution) override {
        BeginRecheck(scope, execution);
        Errors.Clear();
        for (const auto& [id, broken] : Findings)
            if (std::ranges::find(Repaired, id) == Repaired.end())
                AddError(MakeRef<TCheckerError>(id, "message " + id, "caption " + id,
                                                broken ? Broken : Odd),
                         "L1");
        EndRecheck();
    }
    bool ShowError(ITerrimApplication&, TCheckerError&) override { return true; }
};

// A scope with no application: no layers.
class TNoScope : public TTerrimDb {
public:
    TNoScope() : TTerrimDb(nullptr) {}
    TRefPtr<TCheckLayerEnumerator> CreateLayerEnumerator() override {
        return MakeRef<TCheckLayerEnumerator>(nullptr);
    }
};
