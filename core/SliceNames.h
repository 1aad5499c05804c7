#pragma once
// Names and places of generated slice files, and how the page refers to them.
#include <cstdint>
#include <string>

// What a slice file name is made of besides its running number.
struct TSliceNaming {
    std::string Prefix;
    std::string FileSep;
    int FileNumType = 0; // 0 decimal, 1 letters; other values give no number
    int SaveAsType = 0;  // 0 Windows bitmap, 1 JPEG, 2 GIF; other values give no extension
    // Cells of a sub-document grid carry the place of their parent cell.
    bool SubDoc = false;
    int ParentCol = 0;
    int ParentRow = 0;
};

// Letters in spreadsheet style: 0 "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA". Negative gives "".
std::string SliceLetters(int64_t number);
std::string SliceNumberText(int64_t number, int fileNumType);
// ".bmp", ".jpg", ".gif", or "" for an unknown type.
std::string SliceExtension(int saveAsType);
// prefix + sep [+ "C" + col + "R" + row + sep] + number + extension.
std::string SliceFileName(const TSliceNaming& naming, int64_t number);

// The folder with exactly the trailing "/" it needs ("" becomes "/").
std::string FolderWithSeparator(const std::string& folder);
// Where the slices go: folder + ImageRoot + "/" with HTML generation, else the folder itself; an empty
// ImageRoot is the folder itself. folder must end with "/".
std::string SliceDirectory(const std::string& folder, bool genHTML, const std::string& imageRoot);
// How the page refers to a slice: ImageRoot + "/" + name, or the bare name when ImageRoot is empty;
// "%", "#", "?" and backslashes are percent-encoded so that the address names the file written.
std::string SliceSrc(const std::string& imageRoot, const std::string& name);
