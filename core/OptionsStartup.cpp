/*
 * Owns the lifetime of the global settings object: creating it twice keeps the first object, and
 * freeing it twice returns an empty string the second time.
 */
#include "core/OptionsStartup.h"

#include "gif/GIFTypes.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"

#include <memory>
#include <utility>

void CreateTranchelOptions() {
    GIFDefaultCompression = cmRunLength;
    if (!TranchelOptions) TranchelOptions = new TTranchelOptions(Screen().Width(), Screen().Height());
}

std::string FreeTranchelOptions() noexcept {
    // Nulled before the save, so the global never points at an object being destroyed.
    std::unique_ptr<TTranchelOptions> options(std::exchange(TranchelOptions, nullptr));
    return options ? options->SaveAtEnd() : std::string();
}

void EndTranchelOptions() {
    const std::string error = FreeTranchelOptions();
    if (!error.empty()) ShowErrorMessage(error);
}
