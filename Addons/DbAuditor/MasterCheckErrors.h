#pragma once
// The check master's list of the errors of the checker it drives, with the
// repair chosen for each, grouped two ways: by error type and by object.
// The list follows the checker's error list through its notifications: an
// error added there is wrapped here, an error removed there is dropped here
// and from both groupings.
//
// A group that empties is removed, so that a later error can never land in
// an empty group that happens to come first.

#include "Addons/DbAuditor/TerrimDbCheckers.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// One error as the window shows it, with the repair chosen for it.
struct TMasterCheckError {
    TRefPtr<TCheckerError> Error;
    const TRepairAction* Action = nullptr; // none: ignore the error
    TRepairResult Result;                  // of the last repair pass
};

// One grouping: groups of master errors that belong together, in order of
// their first member's arrival. Members are not owned. The groups are found
// by their key, so that a run with an error on each of a million objects
// groups them in linear time.
class TGroupedErrors {
public:
    using TGroup = std::vector<TMasterCheckError*>;
    virtual ~TGroupedErrors() = default;

    // Errors of one key belong together.
    virtual std::string GroupKey(const TMasterCheckError& error) const = 0;
    virtual std::string GroupTitle(const TGroup& group) const = 0;

    // Into the group of its key, else a new group at the end.
    void Add(TMasterCheckError& error);
    // From its group; the group goes when it empties.
    void Remove(const TMasterCheckError& error);
    void Clear();
    const std::vector<TGroup>& Groups() const { return FGroups; }

private:
    std::vector<TGroup> FGroups;
    std::unordered_map<std::string, std::size_t> FGroupOf; // index in FGroups by key
};

// Same error type object; titled by the type's description.
class TErrorGroupedByType : public TGroupedErrors {
public:
    std::string GroupKey(const TMasterCheckError& error) const override;
    std::string GroupTitle(const TGroup& group) const override;
};

// Same object id (case-sensitive); titled by the first error's caption.
class TErrorGroupedByID : public TGroupedErrors {
public:
    std::string GroupKey(const TMasterCheckError& error) const override;
    std::string GroupTitle(const TGroup& group) const override;
};

class TGroupedErrorList {
public:
    TGroupedErrorList();
    TGroupedErrorList(const TGroupedErrorList&) = delete;
    TGroupedErrorList& operator=(const TGroupedErrorList&) = delete;

    // In arrival order (owning).
    const std::vector<std::unique_ptr<TMasterCheckError>>& Errors() const { return FErrors; }
    const TErrorGroupedByType& ByType() const { return FByType; }
    const TErrorGroupedByID& ByID() const { return FByID; }
    std::size_t Count() const { return FErrors.size(); }

    TMasterCheckError& Add(TRefPtr<TCheckerError> error);
    // Drops the master error wrapping this error; nothing when there is none.
    void Remove(const TCheckerError& error);
    void Clear();
    TMasterCheckError* Find(const TCheckerError& error) const;

    // Each error's action becomes its type's default action.
    void SelectDefaultActions();
    // Whether an error that is not a warning has no action although its type
    // offers one: the question before a repair pass.
    bool HasUnrepairedErrors() const;

    // The client to subscribe to a checker so that this list follows it.
    TCheckerNotifyClient& Client() { return FClient; }
    // Called after every change made through the client (the window
    // rebuilds its tree).
    std::function<void()> OnChanged;

private:
    void Changed(TTerrimDbChecker& checker, const TCheckerArguments& arguments);

    std::vector<std::unique_ptr<TMasterCheckError>> FErrors;
    std::unordered_map<const TCheckerError*, TMasterCheckError*> FIndex;
    TErrorGroupedByType FByType;
    TErrorGroupedByID FByID;
    TCheckerNotifyClient FClient;
};
