#pragma once
// The program-wide settings, one global object read at start-up and written at program end, and the
// texts several parts of the program share.
#include "platform/base/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char UntitledCaption[] = "Untitiled";
inline constexpr char DocumentExtension[] = "lmd";
inline constexpr char DocumentFilter[] = "Gridloom Documents (*.lmd)|*.lmd";
inline constexpr char ImagePrefixFilter[] = "Prefix For Image Files|";

inline constexpr char RegistryKey[] = "\\Software\\Wendmoor\\Gridloom";
inline constexpr char OldRegistryKey[] = "\\Software\\Wendmoor\\Grid Loom";
inline constexpr char RegistryVersionKey[] = "\\1.0";
inline constexpr char PrevDocsKey[] = "\\PrevDocs";

// Most entries the reopen list keeps after AddPrevDoc.
inline constexpr std::size_t MaxPrevDocs = 6;

class TTranchelOptions {
public:
    // Sets the defaults (the frame's size from the screen's) and reads the current user's settings.
    TTranchelOptions(int screenWidth, int screenHeight);
    // Writes the settings, unless SaveAtEnd did; never throws.
    ~TTranchelOptions();
    TTranchelOptions(const TTranchelOptions&) = delete;
    TTranchelOptions& operator=(const TTranchelOptions&) = delete;

    // Settings key ("\Software\Wendmoor\Gridloom\1.0", or the older "Grid Loom" one when it exists):
    // reading stops at the first integer that is missing or of another type, or a text of another
    // type; that value and the later ones keep their defaults. Out-of-range FileNumType and
    // SaveAsType read as their defaults. Reopen list from its "PrevDocs" subkey, skipping values
    // that are not text. Reading failures are dropped.
    void LoadFromRegistry();
    // Deletes the older key, then writes every value and the reopen list. Best effort: a value that
    // cannot be written does not stop the others. Returns whether everything was written.
    bool SaveToRegistry() noexcept;
    // The file writer's message when the last SaveToRegistry could not write the settings file
    // ("Cannot create file ...", "Stream write error"; the old file stays as it was), else empty.
    const std::string& SaveError() const { return saveError_; }
    // SaveToRegistry for the last time: the destructor then writes nothing. Returns SaveError().
    std::string SaveAtEnd() noexcept;

    // ImageRoot := value without trailing "/" and "\"; a value equal to ImageRoot changes nothing.
    void SetImageRoot(const std::string& value);
    void SetMainFormBounds(int32_t top, int32_t left, int32_t width, int32_t height);
    // Appends path unless the list holds it already (exact comparison); keeps the newest
    // MaxPrevDocs entries.
    void AddPrevDoc(const std::string& path);

    int32_t MainFormLeft = 10;
    int32_t MainFormTop = 10;
    int32_t MainFormRight;  // the frame's width
    int32_t MainFormBottom; // the frame's height
    uint8_t FormState = 0;  // 0 normal, 1 minimised, 2 maximised
    std::string FileSep = "_";
    uint8_t FileNumType = 0; // 0 numbers, 1 letters
    bool GenHTML = false;
    int32_t Indent = 2;
    std::string ImageRoot = "images";
    bool ShowHTML = true;
    TColor BackColor = clWhite;
    bool DispLinks = true;
    TColor MainColor = clAppWorkSpace;
    bool MaxDocs = true;
    uint8_t SaveAsType = 0; // 0 BMP, 1 JPEG, 2 GIF
    int32_t JPGCompQty = 90;
    bool JPGUseProg = false;
    bool GIFUseProg = false;
    bool GIFTrans = false;
    TColor GIFTransColor = clWhite;
    std::vector<std::string> PrevDocs; // oldest first

private:
    std::string saveError_;
    bool savedAtEnd_ = false;
};

// The one settings object; exists from CreateTranchelOptions() to FreeTranchelOptions().
extern TTranchelOptions* TranchelOptions;
