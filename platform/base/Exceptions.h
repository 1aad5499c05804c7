#pragma once
// The program's failures: an exception class with a message, and the few kinds the program names.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

#define GRIDLOOM_EXCEPTION(Name)                                                                             \
    class Name : public Exception {                                                                          \
    public:                                                                                                  \
        using Exception::Exception;                                                                          \
    }

GRIDLOOM_EXCEPTION(EInvalidGridOperation);
GRIDLOOM_EXCEPTION(EStreamError);
GRIDLOOM_EXCEPTION(EInvalidGraphic);
GRIDLOOM_EXCEPTION(EInvalidGraphicOperation);
GRIDLOOM_EXCEPTION(EOutOfResources);
GRIDLOOM_EXCEPTION(EConvertError);
GRIDLOOM_EXCEPTION(ERegistryException);
GRIDLOOM_EXCEPTION(EZlibError);
GRIDLOOM_EXCEPTION(EJPEGError);

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
// A write that failed for want of room on the disk or within the user's quota.
class EOutOfSpace : public EWriteError {
public:
    using EWriteError::EWriteError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Silent abort of a command: the guard drops it without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

#undef GRIDLOOM_EXCEPTION

// printf-style formatting of a message with %s / %d arguments, as the program's texts use.
std::string Format(const char* pattern, const std::string& arg);
