#include "core/OptionsStartup.h"

#include "gif/GIFTypes.h"
#include "platform/ui/Screen.h"

void CreateTranchelOptions() {
    GIFDefaultCompression = cmRunLength;
    if (!TranchelOptions) TranchelOptions = new TTranchelOptions(Screen().Width(), Screen().Height());
}

void FreeTranchelOptions() noexcept {
    delete TranchelOptions;
    TranchelOptions = nullptr;
}
