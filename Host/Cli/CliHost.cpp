/*
 * Builds the command-line host and resolves the maps' layers, styles and objects a user names. The
 * constructor wraps the opened store in a host session, creates the add-on manager over it and
 * queries the database, project and object interfaces from that manager. The finders then walk the
 * project's maps, their layers and the layers' styles through those interfaces. A name that
 * matches nothing, or matches more than one entry, ends in EUsage so the verb stops with a usage
 * message.
 */
#include "Host/Cli/CliHost.h"

#include "Host/Cli/VerbRunner.h"
#include "Host/Model/AddOnManager.h"
#include "Platform/Quoting.h"

#include <vector>

// Manager is declared first in TCliHost, so it is built before the four queries that read it in
// this initialiser list.
TCliHost::TCliHost(std::unique_ptr<TGisStore> store)
    : Manager(CreateAddOnManager(std::make_shared<THostSession>(std::move(store)))),
      Db(Manager.Query<IM2GISDatabase>()), Project(Manager.Query<IM2MapProject>()),
      Objects(Manager.Query<IM2MapObjects>()), ErrorInfo(Manager.Query<IM2ErrorInfo>()) {}

std::string StyleName(const TCliHost& host, const TM2ID& style) {
    return host.Db.GetStyle(style).GetAttrs().Name.Get();
}

TStyleChoice FindStyle(const TCliHost& host, const std::string& wanted) {
    // Text that parses as a style id is looked up by id; if StyleName throws an Exception for that
    // id, it becomes EUsage here.
    const bool byID = ParseId(TIdKind::ikStyle, wanted).has_value();
    if (byID) try {
            StyleName(host, M2ID(wanted));
        } catch (const Exception&) {
            throw EUsage("no style " + wanted);
        }
    std::vector<TStyleChoice> found;
    for (const TM2ID& map : host.Project.GetMapList().ToVector())
        for (const TM2ID& layer : host.Db.GetLayerList(map).ToVector())
            for (const TM2ID& style : host.Db.GetStyleList(layer).ToVector()) {
                // Each match carries a description naming the style, its layer and its map, which
                // the ambiguity message below lists.
                const bool named =
                    byID ? SameID(style, M2ID(wanted)) : SameText(StyleName(host, style), wanted);
                if (named)
                    found.push_back(
                        {style, layer,
                         "style " + std::string(style.Get()) + " " +
                             QuotedText(StyleName(host, style)) + " of layer " + layer.Get() + " " +
                             QuotedText(host.Db.GetLayerAttrs(layer).Name.Get()) + ", map " +
                             QuotedText(host.Db.GetMapAttrs(map).Name.Get())});
            }
    // A valid id outside every project map still resolves, but its choice comes back with an empty
    // Layer.
    if (byID) {
        if (found.empty())
            return {M2ID(wanted),
                    {},
                    "style " + wanted + " " + QuotedText(StyleName(host, M2ID(wanted)))};
        return found.front();
    }
    if (found.empty()) throw EUsage("no style named " + QuotedText(wanted));
    if (found.size() > 1) {
        std::string list;
        for (const TStyleChoice& c : found)
            list += "\n  " + c.Description;
        throw EUsage("the style name " + QuotedText(wanted) +
                     " is in more than one layer; give one of these by id:" + list);
    }
    return found.front();
}

TM2ID FindLayer(const TCliHost& host, const std::string& wanted) {
    std::vector<TM2ID> found;
    for (const TM2ID& map : host.Project.GetMapList().ToVector())
        for (const TM2ID& layer : host.Db.GetLayerList(map).ToVector())
            if (SameID(layer, M2ID(wanted)) || host.Db.GetLayerAttrs(layer).Name.Get() == wanted)
                found.push_back(layer);
    if (found.empty()) throw EUsage("no layer " + QuotedText(wanted));
    if (found.size() > 1)
        throw EUsage("the layer name " + QuotedText(wanted) + " is in more than one map; give its id");
    return found.front();
}

std::vector<TM2ID> LayerObjects(const TCliHost& host, const TM2ID& layer,
                                const std::optional<TBounds>& bounds) {
    // With bounds the object interface does the spatial search; without, every object is drawn
    // from the layer's enumerator until Next returns false.
    if (bounds)
        return host.Objects
            .FindIntersectedObjects(layer, {bounds->X1, bounds->Y1, bounds->X2, bounds->Y2}, false)
            .ToVector();
    std::vector<TM2ID> objects;
    const TM2IDsEnum all = host.Objects.GetObjectsEnum(layer);
    for (TM2ID id{}; all.Next(id);)
        objects.push_back(id);
    return objects;
}
