#pragma once
// The codec's exception, its error and warning texts, and the warning event.
#include "platform/base/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>

class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

// Raises GIFException with the message; every hard error of the codec goes through it.
[[noreturn]] void RaiseGIFError(const std::string& message);

// The codec's texts. Some are errors in one place and warnings in another.
inline constexpr const char* sPrematureEnd = "Premature end of data";
inline constexpr const char* sBadSignature = "Invalid GIF signature";
inline constexpr const char* sUnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* sBadTrailer = "Invalid Image trailer";
inline constexpr const char* sColorTableOverflow = "Color table overflow";
inline constexpr const char* sColorTableEmpty = "Color table is empty";
inline constexpr const char* sBadColorIndex = "Invalid color index";
inline constexpr const char* sUnknownExtension = "Unknown extension type";
inline constexpr const char* sBadExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* sScreenSizeExceeded = "Image exceeds Logical Screen size";
inline constexpr const char* sExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* sBadAppExtensionSize = "Unsupported Application Extension block size";
inline constexpr const char* sBadGIFData = "Invalid GIF data";
inline constexpr const char* sUnknownBlockType = "Unknown GIF block type";
inline constexpr const char* sUnsupportedObject = "Object type not supported for operation";
inline constexpr const char* sWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* sHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* sNoColorTable = "No global or local color table defined";
inline constexpr const char* sBitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* sCircularTable = "Circular decoder table entry";
inline constexpr const char* sColorNotInTable = "Color not in color table";
inline constexpr const char* sInvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* sUnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* sNoDIB = "Image has no DIB";
inline constexpr const char* sDIBCreateFailed = "Failed to create DIB from Bitmap";
inline constexpr const char* sDIBAllocFailed = "Failed to allocate memory for GIF DIB";
// A logical screen or frame above the limits of GIFTypes.h (2^28 pixels, all frames 2^30).
inline constexpr const char* sImageTooLarge = "Image is too large";
// Drawing members whose implementation is not part of this build yet.
inline constexpr const char* sDrawingNotAvailable = "Drawing GIF images is not available";

// Progress texts.
inline constexpr const char* sProgressLoading = "Loading...";
inline constexpr const char* sProgressSaving = "Saving...";
inline constexpr const char* sProgressConverting = "Converting...";
inline constexpr const char* sProgressRendering = "Rendering...";
inline constexpr const char* sProgressCopying = "Copying...";

// Base of everything that can send a warning (items, lists, colour tables, the image).
class TGIFObject {
public:
    virtual ~TGIFObject() = default;
};

// Every warning of the codec passes level 1.
inline constexpr uint8_t GIFWarningLevel = 1;
using TGIFWarning = std::function<void(TGIFObject* sender, uint8_t level, const std::string& message)>;
