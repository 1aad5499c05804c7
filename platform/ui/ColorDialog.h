#pragma once
// The colour dialog.
#include "platform/base/Types.h"

class ColorDialogService {
public:
    virtual ~ColorDialogService() = default;
    // Shows the dialog starting at color; on OK stores the choice in color and returns true.
    virtual bool Execute(TColor& color) = 0;
};

ColorDialogService& ColorDialog();
// nullptr restores the Qt dialog. The fake is not owned.
void InstallColorDialog(ColorDialogService* fake);
