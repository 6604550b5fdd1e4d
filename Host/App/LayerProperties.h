#pragma once
// A layer's properties, to read: its name, its map, the scales at which it
// is drawn, its object count, its styles with their legend samples, and its
// semantic tables. The window shows it without waiting for it to close.

#include "Host/Store/GisStore.h"

#include <QDialog>

class TLayerProperties : public QDialog {
    Q_OBJECT
public:
    // Reads the layer at once; raises the store's exceptions.
    TLayerProperties(TGisStore& store, TKey layer, QWidget* parent = nullptr);
};
