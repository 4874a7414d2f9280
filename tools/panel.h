// The demo's labelled side-by-side panel of results.
#ifndef MORPHOP_PANEL_H
#define MORPHOP_PANEL_H

#include <string>
#include <vector>

#include "canvas.h"
#include "image.h"

namespace morphop {

struct PanelTile {
  std::string label;
  const Image* image;  // two-dimensional
};

// Tiles in rows of `columns`, each image shrunk by `shrink` in both
// directions (gray is the share of true elements in a block) under its label.
Canvas compose_panel(const std::vector<PanelTile>& tiles, int columns, int shrink);

}  // namespace morphop

#endif
