/*
 * Reads every object of the MIF once through the parser to build a summary for the wizard. It
 * counts objects and collection parts by type, gathers distinct pens, brushes, symbols, fonts and
 * styles, counts short, long and missing MID rows, and unites the extents. Progress follows the
 * position in the MIF, and a stop request ends the scan with Stopped set and the counts so far.
 */
#include "Addons/MifBridge/MifScan.h"

namespace {

// Style entries compare by geometry kind and properties, not by object type.
struct TStyleKey : TMIFObjectProps {
    // Equality goes through Matches, so TMIFDistinct merges entries with equal kind and
    // properties.
    bool operator==(const TStyleKey& other) const { return Matches(other); }
};

} // namespace

void ScanMif(TMIFMIDParser& parser, TMIFScanSummary& summary, TProgress* progress) {
    TMIFDistinct<TStyleKey> styles;
    if (progress) progress->Start("Просмотр файла MIF", parser.MifSize());
    for (TMIFObject object;;) {
        if (progress) {
            progress->SetDone(parser.MifPosition());
            if (progress->StopRequested()) {
                summary.Stopped = true;
                break;
            }
        }
        if (!parser.ReadObject(object)) break;
        ++summary.Objects;
        ++summary.ObjectCounts[object.ObjectType];
        ForEachStyle(object, [&](const TMIFObjectProps& style) {
            const TMIFPropSet& props = style.Props;
            if (props.Pen) summary.Pens.Add(*props.Pen);
            if (props.Brush) summary.Brushes.Add(*props.Brush);
            if (props.Symbol) summary.Symbols.Add(*props.Symbol);
            if (props.Font) summary.Fonts.Add(*props.Font);
            // A part of a collection adds its own style entry, keyed by the part's type.
            styles.Add(TStyleKey{{style.ObjectType, props}});
            if (object.ObjectType == motCollection) ++summary.PartCounts[style.ObjectType];
        });
        summary.ShortRows += object.RowFit == mrfShort;
        summary.LongRows += object.RowFit == mrfLong;
        summary.MissingRows += object.RowFit == mrfMissing;
        const TMifObjectData& data = *object.Data;
        // The first extent is copied and later ones are united with it, so an empty starting
        // extent never enters the union.
        if (data.HasExtent) {
            if (summary.HasExtent)
                DRectUnionWith(summary.Extent, data.Extent);
            else
                summary.Extent = data.Extent;
            summary.HasExtent = true;
        }
    }
    summary.Styles.Items.assign(styles.Items.begin(), styles.Items.end());
    summary.Styles.Truncated = styles.Truncated;
    // One less than the parser's MID line number, and 0 when that number is 0: a number of 11
    // gives 10 rows.
    summary.MidRows = parser.MidLineNumber() > 0 ? parser.MidLineNumber() - 1 : 0;
    if (progress) progress->Finish();
}
