#pragma once
// Calls into the slice grid that the shell makes; each compiles to nothing while the grid lacks it.
#include "core/ImageSliceGrid.h"

#include <string>

template <class G = TImageSliceGrid> void GridUpdateActions(G& g) {
    if constexpr (requires { g.UpdateGridActions(); }) g.UpdateGridActions();
}
template <class G = TImageSliceGrid> void GridEditWithDialog(G& g) {
    if constexpr (requires { g.EditWithDialog(); }) g.EditWithDialog();
}
template <class G = TImageSliceGrid> void GridEditCell(G& g) {
    if constexpr (requires { g.EditCell(); }) g.EditCell();
}
template <class G = TImageSliceGrid>
void GridGenerateImages(G& g, const std::string& folder, const std::string& prefix) {
    if constexpr (requires { g.GenerateImages(folder, prefix); }) g.GenerateImages(folder, prefix);
}
