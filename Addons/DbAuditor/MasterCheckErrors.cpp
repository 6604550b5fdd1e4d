/*
 * Keeps the master's list of checker errors and two groupings of it: by error type and by object
 * id. TGroupedErrorList owns each TMasterCheckError and indexes it by its checker error. Add and
 * Remove update the index and both groupings together. Through its client, the list hears a
 * checker's error-list changes, adds or removes the error, and then calls OnChanged.
 * TGroupedErrors keeps its groups in first-seen order, with a map from key to group position.
 */
#include "Addons/DbAuditor/MasterCheckErrors.h"

#include <algorithm>

void TGroupedErrors::Add(TMasterCheckError& error) {
    // try_emplace stores the next position only for a new key. The first error of type A gets
    // group 0, the first of type B group 1, and a second A joins group 0.
    const auto [at, added] = FGroupOf.try_emplace(GroupKey(error), FGroups.size());
    if (added)
        FGroups.push_back({&error});
    else
        FGroups[at->second].push_back(&error);
}

void TGroupedErrors::Remove(const TMasterCheckError& error) {
    const auto at = FGroupOf.find(GroupKey(error));
    if (at == FGroupOf.end()) return;
    const std::size_t index = at->second;
    TGroup& group = FGroups[index];
    // A list is mostly cleared last first: search from the end.
    const auto member = std::ranges::find(group.rbegin(), group.rend(), &error);
    if (member == group.rend()) return;
    // std::next(member).base() turns the reverse iterator into the forward iterator for the same
    // element.
    group.erase(std::next(member).base());
    if (!group.empty()) return;
    FGroupOf.erase(at);
    FGroups.erase(FGroups.begin() + std::ptrdiff_t(index));
    // Erasing a group shifts the later ones down by one, so their map entries are rewritten.
    // Removing group 1 of 4 renumbers the old groups 2 and 3 as 1 and 2.
    for (std::size_t i = index; i < FGroups.size(); ++i)
        FGroupOf[GroupKey(*FGroups[i].front())] = i;
}

void TGroupedErrors::Clear() {
    FGroups.clear();
    FGroupOf.clear();
}

// Types are compared as objects: two checkers may name a type alike.
std::string TErrorGroupedByType::GroupKey(const TMasterCheckError& error) const {
    // The key is the error type object's address written as a decimal string.
    return std::to_string(reinterpret_cast<std::uintptr_t>(error.Error->ErrorType.Get()));
}

std::string TErrorGroupedByType::GroupTitle(const TGroup& group) const {
    // An emptied group is removed at once, so front() always has an element.
    return group.front()->Error->ErrorType->Description;
}

std::string TErrorGroupedByID::GroupKey(const TMasterCheckError& error) const {
    return error.Error->ObjectID;
}

std::string TErrorGroupedByID::GroupTitle(const TGroup& group) const {
    return group.front()->Error->GetCaption();
}

TGroupedErrorList::TGroupedErrorList()
    : FClient([this](TTerrimDbChecker& checker,
                     const TCheckerArguments& arguments) { Changed(checker, arguments); },
              this) {}

TMasterCheckError& TGroupedErrorList::Add(TRefPtr<TCheckerError> error) {
    auto master = std::make_unique<TMasterCheckError>();
    master->Error = std::move(error);
    TMasterCheckError& added = *master;
    FErrors.push_back(std::move(master));
    // The checker error's address keys the index. Adding the same checker error again points the
    // entry at the newer master, while both masters stay in FErrors.
    FIndex[added.Error.Get()] = &added;
    FByType.Add(added);
    FByID.Add(added);
    return added;
}

void TGroupedErrorList::Remove(const TCheckerError& error) {
    const auto found = FIndex.find(&error);
    if (found == FIndex.end()) return;
    TMasterCheckError* master = found->second;
    FIndex.erase(found);
    // The groupings are updated before the erase below destroys the master, since GroupKey reads
    // through it.
    FByType.Remove(*master);
    FByID.Remove(*master);
    // Removals mostly come last first (a list being cleared): search from the end.
    const auto it = std::ranges::find_if(FErrors.rbegin(), FErrors.rend(),
                                         [&](const auto& e) { return e.get() == master; });
    FErrors.erase(std::next(it).base());
}

void TGroupedErrorList::Clear() {
    FByType.Clear();
    FByID.Clear();
    FIndex.clear();
    // FErrors is cleared last, after every structure that points into it.
    FErrors.clear();
}

TMasterCheckError* TGroupedErrorList::Find(const TCheckerError& error) const {
    const auto found = FIndex.find(&error);
    return found == FIndex.end() ? nullptr : found->second;
}

void TGroupedErrorList::SelectDefaultActions() {
    for (const auto& e : FErrors)
        e->Action = e->Error->ErrorType->DefaultAction();
}

bool TGroupedErrorList::HasUnrepairedErrors() const {
    return std::ranges::any_of(FErrors, [](const auto& e) {
        const TCheckerErrorType& type = *e->Error->ErrorType;
        // An error counts as unrepaired only when it is not a warning, has no action, and its type
        // offers at least one repair.
        return !type.IsWarning && !e->Action && type.RepairActions.Count() > 0;
    });
}

void TGroupedErrorList::Changed(TTerrimDbChecker&, const TCheckerArguments& arguments) {
    const auto* change = dynamic_cast<const TCheckerErrorListArguments*>(&arguments);
    // Arguments of any other kind are ignored, and OnChanged is not called for them.
    if (!change) return;
    // Every kind other than ecAdded is handled as a removal.
    if (change->Kind == TErrorListChange::ecAdded)
        Add(TRefPtr<TCheckerError>(&change->Error));
    else
        Remove(change->Error);
    if (OnChanged) OnChanged();
}
