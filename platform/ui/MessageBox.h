#pragma once
// Message boxes, titled with the application title. Tests install a fake that never blocks.
#include <string>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Button sets the program shows.
enum class TMsgDlgButtons { mbOK, mbYesNo, mbYesNoCancel, mbOKCancel };

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows text with the icon of type and the buttons; returns the button chosen (Esc or closing
    // the box: Cancel when there is one, else OK for an OK box, else mrNone).
    virtual TModalResult Show(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
};

// The installed fake, else the Qt message boxes.
MessageBoxService& MessageBoxes();
// nullptr restores the Qt message boxes. The fake is not owned.
void InstallMessageBoxes(MessageBoxService* fake);

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
// Question icon, Yes/No/Cancel.
TModalResult AskYesNoCancel(const std::string& text);
void ShowErrorMessage(const std::string& text);
