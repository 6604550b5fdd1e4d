#pragma once
// The two passes over the entities of a drawing, private to TDxfFile: the
// scan, which builds the per-layer model, and the import, which turns each
// top-level entity into contours. Both walk inserted blocks the same way, so
// they meet the same entities in the same order.

#include "Addons/DxfBridge/ACAD13.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// What both passes share: the layer of the current top-level entity, the
// styles entities resolve to, and the walk through inserted blocks. Each
// nesting level has its own group list and sequence, reused from entity to
// entity.
struct TDxfFile::TPass {
    TPass(TDxfFile& file, TDxfReader& reader)
        : File(file), Reader(reader), Stack(reader.InsertStack()), Layers(file.Table("LAYER")) {}
    virtual ~TPass() = default;

    // One entity, top-level or inside a block; attribs are the ATTRIBs of the
    // INSERT whose block is being read. True when the entity is handled.
    virtual bool Entity(const std::string& type, int64_t line, const TDxfGroupList& groups,
                        const TDxfGroupListList& attribs) = 0;
    virtual void Warn(const std::string& message) = 0;

    void StartTopLevel(TDxfLayerRef& layer) {
        Layer = &layer;
        BlockEntities = 0;
        CapReported = false;
    }

    bool Expand(const TDxfGroupList& insert, int64_t line, const TDxfGroupListList& attribs);
    bool MayExpand(const std::string& name, int64_t line);
    bool ReadBlock(const TDxfGroupListList& attribs);

    TDxfGroupListList& AttribsAt(int depth) { return *Grow(FAttribs, depth); }

    const TDxfGroupList* LayerEntry(const TDxfGroupList& groups) const {
        return Layers.FindEntry(groups.GetString(8, ""));
    }
    int32_t ResolveColor(const TDxfGroupList& groups) const;
    std::string ResolveLinetype(const TDxfGroupList& groups) const;
    TDxfLayerStyle& LineStyle(const TDxfGroupList& groups) {
        return Layer->Styles(TDxfStyleKind::skLine)
            .FindOrAdd(ResolveLinetype(groups),
                       {ResolveColor(groups), groups.GetFloat(48, 0, 0), false, {}});
    }
    TDxfLayerStyle& TextStyle(const TDxfGroupList& groups, const std::string& field) {
        TDxfStyleKey key{ResolveColor(groups), groups.GetFloat(40, 0, 1),
                         groups.GetFloat(51, 0, 0) != 0, field};
        return Layer->Styles(TDxfStyleKind::skText).FindOrAdd(groups.GetString(7, "STANDARD"), key);
    }
    TDxfLayerStyle& NamedStyle(TDxfStyleKind kind, const std::string& name) {
        return Layer->Styles(kind).FindOrAdd(name, {});
    }
    // A copy of an ATTDEF with the matching ATTRIB of the sequence over it.
    const TDxfGroupList& MergedAttDef(const TDxfGroupList& attdef, const TDxfGroupListList& attribs,
                                      const TDxfGroupList*& matched);
    std::string Decoded(const TDxfGroupList& groups) const;

    TDxfFile& File;
    TDxfReader& Reader;
    TDxfInsertStack& Stack;
    TDxfTable& Layers;
    TDxfLayerRef* Layer = nullptr;
    int64_t BlockEntities = 0;
    bool CapReported = false;
    TDxfGroupListList NoAttribs;

private:
    template <class T>
    static T* Grow(std::vector<std::unique_ptr<T>>& pool, int depth) {
        while (pool.size() <= size_t(depth))
            pool.push_back(std::make_unique<T>());
        return pool[size_t(depth)].get();
    }

    std::vector<std::unique_ptr<TDxfGroupList>> FGroups;
    std::vector<std::unique_ptr<TDxfGroupListList>> FAttribs;
    std::vector<std::unique_ptr<std::string>> FTypes;
    TDxfGroupList FMerged;
};

struct TDxfFile::TScanPass : TDxfFile::TPass {
    using TPass::TPass;

    bool Entity(const std::string& type, int64_t line, const TDxfGroupList& groups,
                const TDxfGroupListList& attribs) override;
    void Warn(const std::string& message) override {
        // A hostile drawing may repeat a fault endlessly: keep the first ones.
        constexpr size_t kMaxWarnings = 100;
        if (File.FScanWarnings.size() < kMaxWarnings) File.FScanWarnings.push_back(message);
    }

    bool Insert(int64_t line, const TDxfGroupList& groups);
    void Attrib(const TDxfGroupList& groups);
    void AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs);
};

struct TDxfFile::TImportPass : TDxfFile::TPass {
    TImportPass(TDxfFile& file, TDxfReader& reader, TDxfImportClient& client)
        : TPass(file, reader), Client(client) {}

    void TopLevel(const std::string& type, int64_t line, const TDxfGroupList& groups);
    bool Entity(const std::string& type, int64_t line, const TDxfGroupList& groups,
                const TDxfGroupListList& attribs) override;
    void Warn(const std::string& message) override { Client.ErrorFound(message); }

    TDPoint World(const TDPoint& p) const { return Stack.ToWorld(p); }
    void Insert(int64_t line, const TDxfGroupList& groups);
    void Polyline(const TDxfGroupList& groups);
    void LwPolyline(const TDxfGroupList& groups);
    void Arc(const TDxfGroupList& groups);
    void Circle(const TDxfGroupList& groups);
    // Points at the bases (10/20 is base 0, 11/21 base 1 ...) joined by lines.
    void Corners(const TDxfGroupList& groups, std::initializer_list<int32_t> bases, bool ocs,
                 bool closed);
    void SinglePoint(const TDxfGroupList& groups, TDxfStyleKind kind, const std::string& name);
    void MLine(const TDxfGroupList& groups);
    void Text(const TDxfGroupList& groups);
    void AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs);
    void Baseline(const TDxfGroupList& groups, TDxfLayerStyle& style, bool parent);
    // Vertices given with their bulges, through the drawing's reflections.
    void AddPolyline(TDxfLayerStyle& style, bool closed);

    struct TVertex {
        TDPoint Point;
        double Bulge = 0;
        bool Flipped = false; // went through a (0, 0, -1) OCS
    };

    TDxfImportClient& Client;
    TDxfImportObject Object;
    std::vector<TVertex> Vertices;
};
