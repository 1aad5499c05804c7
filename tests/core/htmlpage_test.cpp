/*
 * Checks generated HTML against known text, character for character. The tests build THtmlTable
 * trees by hand with a few cell helpers, pass them to HtmlPageText and match the result with
 * golden pages from the fixture folder, CRLF line ends included. The escaping functions and the
 * text of a single image cell are compared with literals instead. Tests share no state, since each
 * builds its own tree.
 */
#include "core/HtmlPage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Binary mode keeps the CRLF pairs of the fixture as they are. A file that cannot be opened is
// reported by name and gives an empty string, so the caller's comparison fails too.
std::string Golden(const std::string& name) {
    std::ifstream in(std::string(GRIDLOOM_FIXTURES) + "/pages/" + name + ".html", std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

THtmlCell Img(int w, int h, std::string src) {
    THtmlCell c;
    c.Width = w;
    c.Height = h;
    c.Src = std::move(src);
    return c;
}

// Takes the cell by value and returns it, so the helpers nest, as in Alt(Linked(Img(...))). A link
// needs the flag as well as the address.
THtmlCell Linked(THtmlCell c, std::string href) {
    c.HasHREF = true;
    c.HREF = std::move(href);
    return c;
}

THtmlCell Alt(THtmlCell c, std::string text) {
    c.HasImgText = true;
    c.ImgText = std::move(text);
    return c;
}

// The tree of the 100 x 50 page with a sub-document in row 1, column 3.
THtmlTable NestedTree() {
    // The sizes fit together: columns 10 + 20 fill the sub-table's width of 30, and rows 12 + 8
    // give the height of 20 of the cell that holds it. In the outer table 30 + 40 + 30 makes 100.
    THtmlTable sub;
    sub.Width = 30;
    sub.Rows.resize(2);
    sub.Rows[0].Cells.push_back(Linked(Img(10, 12, "images/P_C3R1_0.jpg"), "sub.html"));
    sub.Rows[0].Cells.push_back(Img(20, 12, "images/P_C3R1_1.jpg"));
    sub.Rows[1].Cells.push_back(Img(10, 8, "images/P_C3R1_2.jpg"));
    sub.Rows[1].Cells.push_back(Alt(Img(20, 8, "images/P_C3R1_3.jpg"), "Gamma"));

    THtmlTable t;
    t.Width = 100;
    t.Rows.resize(2);
    t.Rows[0].Cells.push_back(Alt(Linked(Img(30, 20, "images/P_0.jpg"), "http://example.com/a"), "Alpha"));
    t.Rows[0].Cells.push_back(Alt(Img(40, 20, "images/P_1.jpg"), "Beta"));
    THtmlCell parent = Linked(Img(30, 20, "images/P_2.jpg"), "ignored.html");
    parent.SubTable = std::make_unique<THtmlTable>(std::move(sub));
    t.Rows[0].Cells.push_back(std::move(parent));
    THtmlCell hidden = Img(30, 30, "images/P_3.jpg");
    hidden.HREF = "hidden.html"; // stored, but switched off
    t.Rows[1].Cells.push_back(std::move(hidden));
    t.Rows[1].Cells.push_back(Img(40, 30, "images/P_4.jpg"));
    t.Rows[1].Cells.push_back(Img(30, 30, "images/P_5.jpg"));
    return t;
}

} // namespace

TEST(HtmlPage, OneCellPage) {
    THtmlTable t;
    t.Width = 7;
    t.Rows.resize(1);
    t.Rows[0].Cells.push_back(Img(7, 5, "images/P_0.bmp"));
    std::string page = HtmlPageText(t, 2);
    // Stating the length apart from the fixture catches a golden file whose line ends were
    // changed.
    EXPECT_EQ(page.size(), 206u);
    EXPECT_EQ(page, Golden("one_cell"));
    EXPECT_EQ(page.substr(page.size() - 9), "</HTML>\r\n");
}

TEST(HtmlPage, NestedTableAtBothIndents) {
    THtmlTable t = NestedTree();
    EXPECT_EQ(HtmlPageText(t, 2), Golden("nested_indent2"));
    EXPECT_EQ(HtmlPageText(t, 0), Golden("nested_indent0"));
    // A negative indent is no indent.
    EXPECT_EQ(HtmlPageText(t, -3), Golden("nested_indent0"));
}

TEST(HtmlPage, EscapedTexts) {
    THtmlTable t;
    t.Width = 10;
    t.Rows.resize(1);
    t.Rows[0].Cells.push_back(
        Alt(Linked(Img(5, 5, "im&g/R&D_0.bmp"), "http://x/?a=1&b=2&amp;c=&#123;&#x7B;&copy;<script>\""),
            "\"Tom & Jerry\" <b> &nbsp; &#; &x; &#xZ; &"));
    t.Rows[0].Cells.push_back(Alt(Img(5, 5, "im&g/R&D_1.bmp"), "plain"));
    EXPECT_EQ(HtmlPageText(t, 2), Golden("escaped"));
}

TEST(HtmlPage, ZeroSizedCellsHaveNoImage) {
    THtmlTable t;
    t.Width = 7;
    t.Rows.resize(2);
    // A zero width and a zero height occur both alone and together: 0 x 5, 0 x 0 and 7 x 0, beside
    // one full cell of 7 x 5.
    t.Rows[0].Cells.push_back(Img(0, 5, "images/P_0.bmp"));
    t.Rows[0].Cells.push_back(Alt(Linked(Img(7, 5, "images/P_1.bmp"), "a.html"), "x"));
    t.Rows[1].Cells.push_back(Img(0, 0, "images/P_2.bmp"));
    t.Rows[1].Cells.push_back(Linked(Img(7, 0, "images/P_3.bmp"), "b.html"));
    EXPECT_EQ(HtmlPageText(t, 2), Golden("zero_width"));
}

TEST(HtmlPage, EscapeTable) {
    // An ampersand stays only if it opens a complete reference closed by a semicolon: a letter
    // followed by letters or digits, # with decimal digits, or #x with hex digits. Names are not
    // looked up, so &x1; stays, while &#12a; has its ampersand escaped.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"<>\"", "&lt;&gt;&quot;"},
        {"'", "'"},
        {"a & b", "a &amp; b"},
        {"&amp;&lt;&AElig;&x1;", "&amp;&lt;&AElig;&x1;"},
        {"&#0;&#123;&#x7B;&#X7b;", "&#0;&#123;&#x7B;&#X7b;"},
        {"&#;&#x;&#12a;&#xG;", "&amp;#;&amp;#x;&amp;#12a;&amp;#xG;"},
        {"&;&1a;&a b;", "&amp;;&amp;1a;&amp;a b;"},
        {"&amp", "&amp;amp"},
        {"&", "&amp;"},
        {"\xc3\xa9", "\xc3\xa9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

// A file name is not text: what looks like a reference is escaped too, so the browser gets the name back.
TEST(HtmlPage, ImageAddressEscapesEveryAmpersand) {
    EXPECT_EQ(HtmlEscapeAll("x&lt;y_0.bmp"), "x&amp;lt;y_0.bmp");
    EXPECT_EQ(HtmlEscapeAll("a&#38;b/<\"c\">"), "a&amp;#38;b/&lt;&quot;c&quot;&gt;");
    THtmlCell cell = Img(7, 5, "images/R&amp;D_0.bmp");
    EXPECT_EQ(HtmlImageEntry(cell), "<td width=\"7\"><img src=\"images/R&amp;amp;D_0.bmp\" width=\"7\" "
                                    "height=\"5\" border=\"0\"></td>\r\n");
}
