#pragma once
// The generated page as a small tree (table, rows, cells, nested tables) and its exact text.
#include <memory>
#include <string>
#include <vector>

struct THtmlTable;

// One table cell: an image (with optional link and alternative text), or a nested table.
struct THtmlCell {
    int Width = 0;
    int Height = 0;
    std::string Src;
    bool HasHREF = false;
    std::string HREF;
    bool HasImgText = false;
    std::string ImgText;
    std::unique_ptr<THtmlTable> SubTable; // set for a sub-document cell
};

struct THtmlRow {
    std::vector<THtmlCell> Cells;
};

struct THtmlTable {
    int Width = 0; // the picture width of the grid
    std::vector<THtmlRow> Rows;
};

// < > " always; & unless it starts a character reference (&name; &#123; &#x7B;).
std::string HtmlEscape(const std::string& text);
// < > " and every &: for text that is a file name, where "&lt;" names the file "&lt;", not "<".
std::string HtmlEscapeAll(const std::string& text);

// The pieces of the page, each ending with CR LF. indent is the number of spaces of one level.
std::string HtmlPageHead(int width);
std::string HtmlRowStart(int indent);
std::string HtmlRowEnd(int indent);
std::string HtmlPageEnd();
// "<td ...>" + image + "</td>" without leading spaces; a cell without pixels has no image.
std::string HtmlImageEntry(const THtmlCell& cell);
// The entry of a main-table cell: an image entry or the nested table of a sub-document.
std::string HtmlCellEntry(const THtmlCell& cell, int indent);
// The nested table of a sub-document, indented by 3 levels.
std::string HtmlNestedTable(const THtmlTable& table, int indent);
// The whole page for the main table.
std::string HtmlPageText(const THtmlTable& table, int indent);
