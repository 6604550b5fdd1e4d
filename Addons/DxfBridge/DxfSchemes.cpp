/*
 * Saves and loads an import scheme as little-endian bytes. For each DXF layer it stores the
 * layer's link, its styles of each kind with their keys and links, and its attribute links, then
 * the chain text and the sizes scale. TSchemeWriter appends raw values and ANSI strings prefixed
 * by an int32 length. TSchemeReader takes them back, checking every length against the bytes left
 * and throwing EInOutError on a short or malformed stream. Loading matches stored entries to the
 * file's layers and styles by name and key, and entries that match nothing are still read past so
 * the stream stays in step. TDxfSchemeList keeps named schemes as opaque byte blocks and moves
 * them to and from the database's addon data.
 */
#include "Addons/DxfBridge/DxfSchemes.h"

#include "Platform/ComStreams.h"

#include <bit>
#include <cstring>

namespace {

// Versions up to this one carry the text style key without a field name.
constexpr int16_t kShortTextKeyVersion = 284;
// The first version with text alignment and hatch styles.
constexpr int16_t kHatchVersion = 288;
// A text key stores its field name in a fixed block: one length byte, then 255 bytes padded with
// zeros. Every text key of a version therefore has the same size.
constexpr size_t kFieldNameBytes = 255;
// The smallest record of each list: a count or length field of 4 bytes.
constexpr size_t kMinEntryBytes = 4;

// Put and Get copy values byte for byte as they lie in memory, so the stored layout equals the
// in-memory one only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "schemes are little-endian");

class TSchemeWriter {
public:
    template <class T>
    void Put(T value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        Bytes.insert(Bytes.end(), p, p + sizeof value);
    }
    void PutRaw(std::string_view text) { Bytes.insert(Bytes.end(), text.begin(), text.end()); }
    // The stored length counts the bytes of the ANSI form, not of the UTF-8 text the caller
    // passes.
    void PutString(const std::string& utf8) {
        const std::string ansi = Utf8ToAnsi(utf8);
        Put(int32_t(ansi.size()));
        PutRaw(ansi);
    }

    TDxfBytes Bytes;
};

class TSchemeReader {
public:
    TSchemeReader(const uint8_t* data, size_t size) : FData(data), FLeft(size) {}

    template <class T>
    T Get() {
        T value;
        std::memcpy(&value, Take(sizeof value), sizeof value);
        return value;
    }
    // Take throws before moving anything when fewer than `count` bytes remain, so no read goes
    // past the end of the data.
    const uint8_t* Take(size_t count) {
        if (count > FLeft) throw EInOutError(kDxfStreamReadError);
        const uint8_t* p = FData;
        FData += count;
        FLeft -= count;
        return p;
    }
    // A length or count of items of at least `itemBytes` each.
    size_t GetCount(size_t itemBytes) {
        const int32_t n = Get<int32_t>();
        // Dividing instead of multiplying cannot overflow. Example: with 10 bytes left and items
        // of at least 4 bytes, at most 2 items fit, so a stored count of 3 is rejected before any
        // loop or allocation uses it.
        if (n < 0 || size_t(n) > FLeft / itemBytes) throw EInOutError(kDxfStreamReadError);
        return size_t(n);
    }
    std::string GetString() {
        const size_t n = GetCount(1);
        return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(Take(n)), n));
    }
    // The chain's text form runs up to its ">".
    std::string GetChain() {
        // The search stays within the bytes left. The returned text keeps its ">", and a stream
        // without one throws.
        const void* end = std::memchr(FData, '>', FLeft);
        if (!end) throw EInOutError(kDxfStreamReadError);
        const size_t n = size_t(static_cast<const uint8_t*>(end) - FData) + 1;
        return std::string(reinterpret_cast<const char*>(Take(n)), n);
    }
    size_t Left() const { return FLeft; }

private:
    const uint8_t* FData;
    size_t FLeft;
};

// ---- writing ---------------------------------------------------------------------

void PutTextKey(TSchemeWriter& w, const TDxfStyleKey& key) {
    w.Put(int32_t(key.Color));
    w.Put(key.Size);
    w.Put(uint8_t(key.Italic ? 1 : 0));
    // The name is cut after conversion, so its length fits the length byte. The resize then pads
    // it to exactly 255 bytes.
    std::string field = Utf8ToAnsi(key.FieldName).substr(0, kFieldNameBytes);
    w.Put(uint8_t(field.size()));
    field.resize(kFieldNameBytes, '\0');
    w.PutRaw(field);
    w.Put(int32_t(key.Align.H));
    w.Put(int32_t(key.Align.V));
}

// Each record holds the name, then a key whose layout depends on the kind, then the StyleID. Text
// writes the full text key, line and hatch write colour and size, and other kinds write no key.
// GetKey must read the same layout for the same kind.
void PutStyles(TSchemeWriter& w, const TDxfLayerStyleList& list, TDxfStyleKind kind) {
    w.Put(int32_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        const TDxfLayerStyle& style = list.Item(i);
        w.PutString(style.Ref->Name());
        if (kind == TDxfStyleKind::skText) {
            PutTextKey(w, style.Ref->Key);
        } else if (kind == TDxfStyleKind::skLine || kind == TDxfStyleKind::skHatch) {
            w.Put(int32_t(style.Ref->Key.Color));
            w.Put(style.Ref->Key.Size);
        }
        w.PutString(StyleLinkOf(style).StyleID);
    }
}

// ---- reading ---------------------------------------------------------------------

TDxfStyleKey GetKey(TSchemeReader& r, TDxfStyleKind kind, int16_t version) {
    // The version decides which text-key fields are present: up to 284 there is no field-name
    // block, and before 288 there is no alignment. Fields that are absent keep the key's defaults.
    TDxfStyleKey key;
    if (kind == TDxfStyleKind::skText) {
        key.Color = r.Get<int32_t>();
        key.Size = r.Get<double>();
        key.Italic = r.Get<uint8_t>() != 0;
        if (version > kShortTextKeyVersion) {
            // field[0] is at most 255, so the view stays inside the 256 bytes just taken.
            const uint8_t* field = r.Take(kFieldNameBytes + 1);
            key.FieldName =
                AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(field + 1), field[0]));
        }
        if (version >= kHatchVersion) {
            key.Align.H = r.Get<int32_t>();
            key.Align.V = r.Get<int32_t>();
        }
    } else if (kind == TDxfStyleKind::skLine || kind == TDxfStyleKind::skHatch) {
        key.Color = r.Get<int32_t>();
        key.Size = r.Get<double>();
    }
    return key;
}

// Applies the scheme's entries of one layer; `layer` is null for a layer the
// scheme does not apply to, whose entries are read past.
class TSchemeApplier {
public:
    TSchemeApplier(TSchemeReader& reader, TDxfSchemeTargets& targets, int16_t version)
        : R(reader), Targets(targets), Version(version) {}

    // This reading order mirrors SaveScheme: name, LayerID, the style lists, then the attributes.
    // The hatch list exists only from kHatchVersion on.
    void Layer(TDxfFile& file) {
        const std::string name = R.GetString();
        const std::string layerID = R.GetString();
        TDxfLayerRef* layer = file.LayerRefs().FindLayerRef(name);
        // A stored LayerID applies only when Targets maps it. Otherwise the layer is dropped and
        // its styles and attributes are only read past. An empty LayerID sets both MapID and
        // LayerID empty.
        if (layer && !layerID.empty()) {
            const std::optional<std::string> map = Targets.LayerMap(layerID);
            if (!map)
                layer = nullptr;
            else
                Apply(*layer, *map, layerID);
        } else if (layer) {
            Apply(*layer, "", "");
        }
        Styles(layer, TDxfStyleKind::skText);
        Styles(layer, TDxfStyleKind::skLine);
        Styles(layer, TDxfStyleKind::skShape);
        Styles(layer, TDxfStyleKind::skMLine);
        if (Version >= kHatchVersion) Styles(layer, TDxfStyleKind::skHatch);
        Attributes(layer);
    }

private:
    static void Apply(TDxfLayerRef& layer, const std::string& map, const std::string& layerID) {
        TLayerLink& link = LayerLinkOf(layer);
        link.MapID = map;
        link.LayerID = layerID;
    }

    void Styles(TDxfLayerRef* layer, TDxfStyleKind kind) {
        const size_t count = R.GetCount(kMinEntryBytes);
        for (size_t i = 0; i < count; ++i) {
            const std::string name = R.GetString();
            const TDxfStyleKey key = GetKey(R, kind, Version);
            const std::string styleID = R.GetString();
            // A style is found by its name and its full key, so one whose colour or size has
            // changed since saving gets no link.
            TDxfLayerStyle* style = layer ? layer->Styles(kind).Find(name, key) : nullptr;
            if (style && (styleID.empty() || Targets.StyleExists(styleID)))
                StyleLinkOf(*style).StyleID = styleID;
        }
    }

    void Attributes(TDxfLayerRef* layer) {
        const size_t count = R.GetCount(kMinEntryBytes);
        for (size_t i = 0; i < count; ++i) {
            const std::string name = R.GetString();
            const std::string tableID = R.GetString();
            const std::string field = R.GetString();
            TDxfAttrDef* def = layer ? layer->FindAttrDef(name) : nullptr;
            // An attribute keeps its old link unless its definition exists and the table is empty
            // or has that field.
            if (!def || !(tableID.empty() || Targets.TableHasField(tableID, field))) continue;
            TAttrLink& link = AttrLinkOf(*def);
            link.TableID = tableID;
            link.FieldName = field;
        }
    }

    TSchemeReader& R;
    TDxfSchemeTargets& Targets;
    int16_t Version;
};

} // namespace

// Writes, field for field, what LoadScheme reads. The chain text goes raw with no length, because
// the reader finds its end at the first ">".
TDxfBytes SaveScheme(const TDxfFile& file, const TDxfSchemeSettings& settings) {
    TSchemeWriter w;
    w.Put(kDxfSchemeVersion);
    const TDxfLayerRefList& layers = file.LayerRefs();
    w.Put(int32_t(layers.Count()));
    for (int i = 0; i < layers.Count(); ++i) {
        const TDxfLayerRef& layer = layers.Item(i);
        w.PutString(layer.Name());
        w.PutString(LayerLinkOf(layer).LayerID);
        for (TDxfStyleKind kind :
             {TDxfStyleKind::skText, TDxfStyleKind::skLine, TDxfStyleKind::skShape,
              TDxfStyleKind::skMLine, TDxfStyleKind::skHatch})
            PutStyles(w, layer.Styles(kind), kind);
        w.Put(int32_t(layer.AttrDefCount()));
        for (int k = 0; k < layer.AttrDefCount(); ++k) {
            const TDxfAttrDef& def = layer.AttrDef(k);
            const TAttrLink& link = AttrLinkOf(def);
            w.PutString(def.Name);
            w.PutString(link.TableID);
            w.PutString(link.FieldName);
        }
    }
    w.PutRaw(settings.Chain);
    w.Put(settings.SizesScale);
    return std::move(w.Bytes);
}

// A layer entry applies when the DXF layer is found and its stored LayerID is
// empty or names an existing layer, whose map the link then takes; a style
// entry when the layer style of that entry and key is found and its StyleID
// is empty or names an existing style; an attribute entry when the definition
// is found and its table is empty or has that field. A stored "*" fails these
// tests, so an item marked for creation keeps its default.
TDxfSchemeSettings LoadScheme(const TDxfBytes& scheme, TDxfFile& file, TDxfSchemeTargets& targets) {
    TSchemeReader r(scheme.data(), scheme.size());
    const int16_t version = r.Get<int16_t>();
    // A newer scheme is refused. An older one is read with the fields its version lacks left at
    // their defaults.
    if (version > kDxfSchemeVersion) throw EInOutError(kDxfStreamReadError);
    TSchemeApplier applier(r, targets, version);
    const size_t layers = r.GetCount(kMinEntryBytes);
    for (size_t i = 0; i < layers; ++i)
        applier.Layer(file);
    TDxfSchemeSettings settings;
    // The chain follows the last layer's attributes, so every layer record must have been read
    // fully for it to be found.
    settings.Chain = r.GetChain();
    settings.SizesScale = r.Get<double>();
    return settings;
}

const TDxfScheme* TDxfSchemeList::Find(const std::string& name) const {
    for (const TDxfScheme& s : Items)
        if (SameText(s.Name, name)) return &s;
    return nullptr;
}

// A scheme whose name matches by SameText keeps its stored name and takes the new bytes. A new
// name is appended.
void TDxfSchemeList::Put(const std::string& name, TDxfBytes bytes) {
    for (TDxfScheme& s : Items)
        if (SameText(s.Name, name)) {
            s.Bytes = std::move(bytes);
            return;
        }
    Items.push_back({name, std::move(bytes)});
}

// Schemes with empty bytes are left out of both the count and the body, so storing empty bytes for
// a name drops that scheme when the list is encoded. The limit is checked before anything is
// written.
TDxfBytes TDxfSchemeList::Encode() const {
    TSchemeWriter w;
    size_t count = 0;
    for (const TDxfScheme& s : Items)
        count += s.Bytes.empty() ? 0 : 1;
    if (count > kDxfMaxSchemes)
        throw Exception("Схем импорта больше " + std::to_string(kDxfMaxSchemes) +
                        ": удалите лишние, прежде чем сохранять новую");
    w.Put(int16_t(count));
    for (const TDxfScheme& s : Items) {
        if (s.Bytes.empty()) continue;
        w.PutString(s.Name);
        w.Put(int32_t(s.Bytes.size()));
        w.Bytes.insert(w.Bytes.end(), s.Bytes.begin(), s.Bytes.end());
    }
    return std::move(w.Bytes);
}

// Each scheme's bytes are copied as an opaque block: they are parsed only when LoadScheme applies
// them. A negative count is rejected.
TDxfSchemeList TDxfSchemeList::Decode(const TDxfBytes& bytes) {
    TSchemeReader r(bytes.data(), bytes.size());
    const int16_t count = r.Get<int16_t>();
    if (count < 0) throw EInOutError(kDxfStreamReadError);
    TDxfSchemeList list;
    for (int16_t i = 0; i < count; ++i) {
        TDxfScheme s;
        s.Name = r.GetString();
        const size_t n = r.GetCount(1);
        const uint8_t* p = r.Take(n);
        s.Bytes.assign(p, p + n);
        list.Items.push_back(std::move(s));
    }
    return list;
}

TDxfSchemeList TDxfSchemeList::Load(const TM2GISDatabase& db) {
    const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>();
    // Without stored data the list is empty rather than an error.
    if (!db.GetAddonData(kDxfSchemesKey, stream.Get())) return {};
    return Decode(stream->Bytes());
}

void TDxfSchemeList::Store(const TM2GISDatabase& db) const {
    const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>(Encode());
    db.SetAddonData(kDxfSchemesKey, stream.Get());
}
