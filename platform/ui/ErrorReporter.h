#pragma once
// The application's default error handler: shows a failure's message to the user.
#include <string>

class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void Report(const std::string& message) = 0;
};

// The installed one, else the default: an error message box titled with the application title.
ErrorReporter& Errors();
// Not owned; nullptr restores the default.
void InstallErrorReporter(ErrorReporter* reporter);
