#include "Addons/DbAuditor/MasterCheckErrors.h"

#include <algorithm>

void TGroupedErrors::Add(TMasterCheckError& error) {
    for (TGroup& group : FGroups)
        if (SameGroup(*group.front(), error)) {
            group.push_back(&error);
            return;
        }
    FGroups.push_back({&error});
}

void TGroupedErrors::Remove(const TMasterCheckError& error) {
    for (auto group = FGroups.begin(); group != FGroups.end(); ++group) {
        const auto it = std::ranges::find(*group, &error);
        if (it == group->end()) continue;
        group->erase(it);
        if (group->empty()) FGroups.erase(group);
        return;
    }
}

bool TErrorGroupedByType::SameGroup(const TMasterCheckError& a, const TMasterCheckError& b) const {
    return a.Error->ErrorType == b.Error->ErrorType;
}

std::string TErrorGroupedByType::GroupTitle(const TGroup& group) const {
    return group.front()->Error->ErrorType->Description;
}

bool TErrorGroupedByID::SameGroup(const TMasterCheckError& a, const TMasterCheckError& b) const {
    return a.Error->ObjectID == b.Error->ObjectID;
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
        return !type.IsWarning && !e->Action && type.RepairActions.Count() > 0;
    });
}

void TGroupedErrorList::Changed(TTerrimDbChecker&, const TCheckerArguments& arguments) {
    const auto* change = dynamic_cast<const TCheckerErrorListArguments*>(&arguments);
    if (!change) return;
    if (change->Kind == TErrorListChange::ecAdded)
        Add(TRefPtr<TCheckerError>(&change->Error));
    else
        Remove(change->Error);
    if (OnChanged) OnChanged();
}
