/*
 * Turns a table tree into HTML text by plain string concatenation, keeping no state between calls.
 * HtmlPageText drives the work: it emits the head, then each row's cells between row start and row
 * end, then the page end. HtmlCellEntry sends a cell either to HtmlNestedTable or to
 * HtmlImageEntry, and both paths finish in image entries. Links and alternative texts keep
 * character references they already contain, while image sources have every ampersand escaped.
 */
#include "core/HtmlPage.h"

namespace {

const char* const CRLF = "\r\n";

// A zero or negative argument gives no spaces, so the casts below never see a negative number.
std::string Spaces(int levels, int indent) {
    if (indent <= 0 || levels <= 0) return {};
    return std::string(static_cast<size_t>(levels) * static_cast<size_t>(indent), ' ');
}

std::string Quoted(const std::string& value) {
    return "\"" + value + "\"";
}

std::string TableStart(int width) {
    return "<table border=" + Quoted("0") + " width=" + Quoted(std::to_string(width)) +
           " cellspacing=" + Quoted("0") + " cellpadding=" + Quoted("0") + ">" + CRLF;
}

bool IsAsciiAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiHex(char c) {
    return IsAsciiDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether text[pos] == '&' begins a character reference.
bool StartsReference(const std::string& text, size_t pos) {
    size_t i = pos + 1;
    size_t n = text.size();
    if (i < n && text[i] == '#') {
        ++i;
        bool hex = i < n && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        size_t start = i;
        while (i < n && (hex ? IsAsciiHex(text[i]) : IsAsciiDigit(text[i])))
            ++i;
        // At least one digit and a closing semicolon are required, so "&#x;" and "&#12" both count
        // as plain text.
        return i > start && i < n && text[i] == ';';
    }
    // Names are judged by form alone: "&b;" passes though no such entity may exist, "AT&T" fails
    // for want of a semicolon.
    if (i >= n || !IsAsciiAlpha(text[i])) return false;
    while (i < n && (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i])))
        ++i;
    return i < n && text[i] == ';';
}

} // namespace

namespace {

std::string Escape(const std::string& text, bool keepReferences) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '&':
            // Only the ampersand is written here; the rest of a reference follows unchanged
            // through the default case.
            out += keepReferences && StartsReference(text, i) ? "&" : "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string HtmlEscape(const std::string& text) {
    return Escape(text, true);
}

std::string HtmlEscapeAll(const std::string& text) {
    return Escape(text, false);
}

std::string HtmlPageHead(int width) {
    return std::string("<HTML>") + CRLF + "<BODY>" + CRLF + TableStart(width);
}

std::string HtmlRowStart(int indent) {
    return Spaces(1, indent) + "<tr>" + CRLF;
}

std::string HtmlRowEnd(int indent) {
    return Spaces(1, indent) + "</tr>" + CRLF;
}

std::string HtmlPageEnd() {
    return std::string("</table>") + CRLF + "</BODY>" + CRLF + "</HTML>" + CRLF;
}

std::string HtmlImageEntry(const THtmlCell& cell) {
    std::string w = Quoted(std::to_string(cell.Width));
    std::string text = "<td width=" + w + ">";
    // Link and alternative text are dropped along with the image, but the cell stays so that the
    // row keeps its columns.
    if (cell.Width <= 0 || cell.Height <= 0) return text + "</td>" + CRLF;
    if (cell.HasHREF) text += "<a href=" + Quoted(HtmlEscape(cell.HREF)) + ">";
    text += "<img src=" + Quoted(HtmlEscapeAll(cell.Src)) + " width=" + w +
            " height=" + Quoted(std::to_string(cell.Height)) + " border=" + Quoted("0");
    if (cell.HasImgText) text += " alt=" + Quoted(HtmlEscape(cell.ImgText));
    // Closes the img tag left open above; the link test must match the one that opened the anchor.
    text += cell.HasHREF ? "></a></td>" : "></td>";
    return text + CRLF;
}

std::string HtmlNestedTable(const THtmlTable& table, int indent) {
    // With indent 2 the nested table starts at 6 spaces, its rows at 8 and its cells at 10.
    std::string b = Spaces(3, indent);
    std::string text = b + TableStart(table.Width);
    for (const THtmlRow& row : table.Rows) {
        text += b + HtmlRowStart(indent);
        for (const THtmlCell& cell : row.Cells)
            text += b + Spaces(2, indent) + HtmlImageEntry(cell);
        text += b + HtmlRowEnd(indent);
    }
    return text + b + "</table>" + CRLF;
}

std::string HtmlCellEntry(const THtmlCell& cell, int indent) {
    std::string ii = Spaces(2, indent);
    // The nested table takes precedence: the cell's own height, source, link and alternative text
    // are not used.
    if (cell.SubTable)
        return ii + "<td width=" + Quoted(std::to_string(cell.Width)) + ">" + CRLF +
               HtmlNestedTable(*cell.SubTable, indent) + ii + "</td>" + CRLF;
    return ii + HtmlImageEntry(cell);
}

std::string HtmlPageText(const THtmlTable& table, int indent) {
    std::string text = HtmlPageHead(table.Width);
    for (const THtmlRow& row : table.Rows) {
        text += HtmlRowStart(indent);
        for (const THtmlCell& cell : row.Cells)
            text += HtmlCellEntry(cell, indent);
        text += HtmlRowEnd(indent);
    }
    return text + HtmlPageEnd();
}
