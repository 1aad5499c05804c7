#pragma once
// The file dialogs of the running program: the picture open dialog shows a preview of the selected
// picture; every other request goes to the platform's dialogs.
#include "platform/ui/FileDialogs.h"

// The designed filter of the picture open dialog (MainCommands.cpp).
extern const char* const OpenPictureFilter;

class TPreviewFileDialogs : public FileDialogService {
public:
    explicit TPreviewFileDialogs(FileDialogService& base) : base_(base) {}
    bool OpenFiles(TFileDialogRequest& request, std::vector<std::string>& files) override;
    bool SaveFile(TFileDialogRequest& request, std::string& file) override {
        return base_.SaveFile(request, file);
    }

private:
    FileDialogService& base_;
};
