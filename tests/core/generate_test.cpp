// The walk, the file names on disk, the page and the failures of slice generation.
#include "GenerateFixture.h"

#include <QUrl>
#include <cstring>

#include <gtest/gtest.h>

using namespace gentest;

namespace {

std::string Golden(const std::string& name) {
    return ReadFile(std::string(GRIDLOOM_FIXTURES) + "/pages/" + name + ".html");
}

// Files of a folder with the extension, without it.
std::vector<std::string> Stems(const std::string& dir, const std::string& ext) {
    // Entries gives a sorted set, so the stems come out in name order, not in order of writing;
    // callers sort what they expect. A name that is nothing but the extension is skipped.
    std::vector<std::string> stems;
    for (const std::string& e : Entries(dir))
        if (e.size() > ext.size() && e.compare(e.size() - ext.size(), ext.size(), ext) == 0)
            stems.push_back(e.substr(0, e.size() - ext.size()));
    return stems;
}

bool NoTemporaryFiles(const std::string& dir) {
    for (const std::string& e : Entries(dir))
        if (!e.empty() && e[0] == '.') return false;
    return true;
}

} // namespace

// The parameter is the GenHTML setting: with it on, the slices go to the images subfolder and a
// page is written; with it off, they go straight to the output folder. The walk's order must be
// the same.
class GenerateWalk : public GenerateTest, public ::testing::WithParamInterface<bool> {
protected:
    // 2 rows x 3 columns; the cell in row 1, column 2 is a sub-document of two cells.
    TImageSliceGrid& MakeGrid() {
        pic_ = MakePicture(30, 20, CoordColor);
        TImageSliceGrid& g = NewGrid(*pic_, {10, 10, 10}, {10, 10});
        SubDoc(g, 1, 2, {4, 6}, {10});
        return g;
    }
    // A member, so that the picture lives on after MakeGrid returns its grid.
    std::unique_ptr<TBitmap> pic_;
};

// Order of writing: each file in turn is blocked by a folder of its name; the generation then stops
// there with exactly the files before it written.
TEST_P(GenerateWalk, SubDocumentCellsAtTheirParentsPlace) {
    const bool html = GetParam();
    Options().GenHTML = html;
    TImageSliceGrid& g = MakeGrid();
    // The sub-document uses up number 1 without a P_1 file, and its cells stand between P_0 and
    // P_2. The name holds the column before the row: C2R1 is row 1, column 2.
    const std::vector<std::string> order = {"P_0", "P_C2R1_0", "P_C2R1_1", "P_2", "P_3", "P_4", "P_5"};

    g.GenerateImages(Out, "P");
    const std::string dir = html ? Out + "/images" : Out;
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Stems(dir, ".bmp"), sorted);
    EXPECT_EQ(fs::exists(Out + "/P.html"), html);

    for (size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(order[k]);
        // Files of an earlier round would pass for files written in this one.
        fs::remove_all(Out);
        fs::create_directories(dir);
        const std::string blocked = dir + "/" + order[k] + ".bmp";
        fs::create_directory(blocked);
        try {
            // The folder is passed with a trailing slash, yet the path in the message must hold a
            // single one.
            g.GenerateImages(Out + "/", "P");
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + blocked);
        }
        // Stems does not tell folders from files, so the blocking folder has to go before the
        // listing.
        fs::remove(blocked);
        // For k = 2 the blocked file is P_C2R1_1, and just P_0 and P_C2R1_0 must exist; for k = 0
        // there must be none.
        std::vector<std::string> before(order.begin(), order.begin() + long(k));
        std::sort(before.begin(), before.end());
        EXPECT_EQ(Stems(dir, ".bmp"), before);
        EXPECT_FALSE(fs::exists(Out + "/P.html"));
        EXPECT_TRUE(NoTemporaryFiles(dir));
        EXPECT_TRUE(NoTemporaryFiles(Out));
    }
}

INSTANTIATE_TEST_SUITE_P(Html, GenerateWalk, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "HtmlOn" : "HtmlOff"; });

TEST_F(GenerateTest, NamesFollowTheSettingsOfEachCall) {
    auto pic = MakePicture(30, 20, CoordColor);
    TImageSliceGrid& g = NewGrid(*pic, {10, 10, 10}, {10, 10});
    // The same grid serves all three runs, so the names must come from the settings at the time of
    // each call, not from when the grid was made. Type 1 numbers with letters from A, type 0 with
    // digits from 0.
    Options().FileNumType = 1;
    g.GenerateImages(Out, "P");
    EXPECT_EQ(Stems(Out, ".bmp"), (std::vector<std::string>{"P_A", "P_B", "P_C", "P_D", "P_E", "P_F"}));

    fs::remove_all(Out);
    fs::create_directory(Out);
    Options().FileNumType = 0;
    Options().FileSep = "";
    Options().SaveAsType = 2;
    g.GenerateImages(Out, "P");
    EXPECT_EQ(Entries(Out),
              (std::set<std::string>{"P0.gif", "P1.gif", "P2.gif", "P3.gif", "P4.gif", "P5.gif"}));

    // A type the program does not know writes no file, and the walk still completes.
    fs::remove_all(Out);
    fs::create_directory(Out);
    Options().SaveAsType = 3;
    Options().GenHTML = true;
    g.GenerateImages(Out, "P");
    EXPECT_EQ(Entries(Out), (std::set<std::string>{"P.html", "images"}));
    EXPECT_TRUE(Entries(Out + "/images").empty());
}

// The pages of tests/tools/ref_page.py, built from the same grids.
TEST_F(GenerateTest, OneCellPage) {
    Options().GenHTML = true;
    auto pic = MakePicture(7, 5, CoordColor);
    TImageSliceGrid& g = NewGrid(*pic, {7}, {5});
    // The image subfolder may exist already.
    fs::create_directory(Out + "/images");
    g.GenerateImages(Out, "P");
    std::string page = ReadFile(Out + "/P.html");
    EXPECT_EQ(page.size(), 206u);
    EXPECT_EQ(page, Golden("one_cell"));
    EXPECT_EQ(Entries(Out + "/images"), std::set<std::string>{"P_0.bmp"});
}

TEST_F(GenerateTest, NestedPageAtBothIndents) {
    Options().GenHTML = true;
    Options().SaveAsType = 1;
    auto pic = MakePicture(100, 50, CoordColor);
    TImageSliceGrid& g = NewGrid(*pic, {30, 40, 30}, {20, 30});
    auto& cells = g.CellContents;
    // Cells are indexed from 1, row first: cells[1][3] below is row 1, column 3, the 30 x 20 cell
    // that the sub-document fills (10 + 20 wide, 12 + 8 high).
    cells[1][1].HREF = "http://example.com/a";
    cells[1][1].HasHREF = true;
    cells[1][1].ImgText = "Alpha";
    cells[1][1].HasImgText = true;
    cells[1][2].ImgText = "Beta";
    cells[1][2].HasImgText = true;
    cells[2][1].HREF = "hidden.html"; // switched off
    TImageSliceGrid& sub = SubDoc(g, 1, 3, {10, 20}, {12, 8});
    cells[1][3].HREF = "ignored.html";
    cells[1][3].HasHREF = true;
    sub.CellContents[1][1].HREF = "sub.html";
    sub.CellContents[1][1].HasHREF = true;
    sub.CellContents[2][2].ImgText = "Gamma";
    sub.CellContents[2][2].HasImgText = true;

    g.GenerateImages(Out, "P");
    EXPECT_EQ(ReadFile(Out + "/P.html"), Golden("nested_indent2"));
    EXPECT_EQ(Stems(Out + "/images", ".jpg"),
              (std::vector<std::string>{"P_0", "P_1", "P_3", "P_4", "P_5", "P_C3R1_0", "P_C3R1_1", "P_C3R1_2",
                                        "P_C3R1_3"}));
    // BuildSubDocHTML indents the nested table for its depth in the page: six spaces in front
    // here, and none once Indent is 0, when the same six characters already hold the tag.
    EXPECT_EQ(TImageSliceGrid::BuildSubDocHTML(sub, "P").substr(0, 6), "      ");

    Options().Indent = 0;
    g.GenerateImages(Out, "P"); // replaces the page
    EXPECT_EQ(ReadFile(Out + "/P.html"), Golden("nested_indent0"));
    EXPECT_EQ(TImageSliceGrid::BuildSubDocHTML(sub, "P").substr(0, 6), "<table");
}

TEST_F(GenerateTest, EmptyImageRootKeepsImagesBesideThePage) {
    Options().GenHTML = true;
    Options().ImageRoot = "";
    Options().FileSep = "-";
    Options().FileNumType = 1;
    Options().SaveAsType = 2;
    auto pic = MakePicture(10, 3, CoordColor);
    TImageSliceGrid& g = NewGrid(*pic, {4, 6}, {3});
    g.GenerateImages(Out, "P");
    EXPECT_EQ(ReadFile(Out + "/P.html"), Golden("empty_root"));
    EXPECT_EQ(Entries(Out), (std::set<std::string>{"P-A.gif", "P-B.gif", "P.html"}));
}

TEST_F(GenerateTest, TextsAreEscapedInThePage) {
    Options().GenHTML = true;
    Options().ImageRoot = "im&g";
    auto pic = MakePicture(10, 5, CoordColor);
    TImageSliceGrid& g = NewGrid(*pic, {5, 5}, {5});
    auto& cells = g.CellContents;
    // The texts mix well-formed character references, named, decimal and hexadecimal, with broken
    // ones and bare ampersands, so the golden page pins how each kind is treated.
    cells[1][1].HREF = "http://x/?a=1&b=2&amp;c=&#123;&#x7B;&copy;<script>\"";
    cells[1][1].HasHREF = true;
    cells[1][1].ImgText = "\"Tom & Jerry\" <b> &nbsp; &#; &x; &#xZ; &";
    cells[1][1].HasImgText = true;
    cells[1][2].ImgText = "plain";
    cells[1][2].HasImgText = true;
    g.GenerateImages(Out, "R&D");
    EXPECT_EQ(ReadFile(Out + "/R&D.html"), Golden("escaped"));
    // The names on disk keep the plain ampersand; escaping belongs to the page only.
    EXPECT_EQ(Entries(Out + "/im&g"), (std::set<std::string>{"R&D_0.bmp", "R&D_1.bmp"}));
}

// An attribute value as a browser reads it: the few references a page of ours can hold are decoded.
std::string DecodeAttribute(const std::string& text) {
    static const std::pair<const char*, const char*> named[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    std::string out;
    // The loop head does not advance i: a reference skips its own length, any other character one.
    // The output is not read again, so an ampersand that came from a reference cannot start
    // another one.
    for (size_t i = 0; i < text.size();) {
        bool done = false;
        for (const auto& [ref, ch] : named) {
            if (text.compare(i, std::strlen(ref), ref) == 0) {
                out += ch;
                i += std::strlen(ref);
                done = true;
                break;
            }
        }
        if (!done && text.compare(i, 2, "&#") == 0 && text.find(';', i) != std::string::npos) {
            const size_t end = text.find(';', i);
            const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
            // The digits begin after two characters, or after three when an x follows. For &#38;
            // at i = 0 they start at 2, the semicolon is at 4, and 38 gives the ampersand. There
            // must be digits, since std::stoi throws without them.
            const size_t digits = i + (hex ? 3 : 2);
            out += static_cast<char>(std::stoi(text.substr(digits, end - digits), nullptr, hex ? 16 : 10));
            i = end + 1;
            done = true;
        }
        if (!done) out += text[i++];
    }
    return out;
}

// A browser resolves each src against the page's own address; it must land on the file written.
TEST_F(GenerateTest, EverySrcResolvesToItsImageFile) {
    Options().GenHTML = true;
    auto pic = MakePicture(10, 10, CoordColor);
    // These names hold characters with a meaning in URLs or in HTML. The percent sign in doc%20one
    // is part of the file's name, so a src that left it bare would resolve to a name with a space.
    const struct {
        const char* root;
        const char* prefix;
    } cases[] = {{"images", "doc%20one"}, {"im #1", "a#b"},     {"pics?x", "what?"},    {"", "50%"},
                 {"a\\b", "c\\d"},        {"images", "x&lt;y"}, {"a&amp;b", "p&#38;q"}, {"", "r&d"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " | " + c.prefix);
        Options().ImageRoot = c.root;
        TImageSliceGrid& g = NewGrid(*pic, {5, 5}, {10});
        g.GenerateImages(Out, c.prefix);
        const std::string pagePath = Out + "/" + c.prefix + ".html";
        const std::string page = ReadFile(pagePath);
        // fromLocalFile takes the whole string as a path, so a # or ? in the prefix stays in it
        // instead of starting a fragment or query.
        const QUrl base = QUrl::fromLocalFile(QString::fromStdString(pagePath));
        int found = 0;
        for (size_t at = page.find("src=\""); at != std::string::npos; at = page.find("src=\"", at + 1)) {
            const size_t from = at + 5;
            // The value runs from behind the five characters of the search text to the next quote.
            // References are decoded first and the URL is resolved after that, the order a browser
            // uses.
            const std::string src = DecodeAttribute(page.substr(from, page.find('"', from) - from));
            const QString file = base.resolved(QUrl(QString::fromStdString(src))).toLocalFile();
            EXPECT_TRUE(fs::exists(file.toStdString())) << src << " -> " << file.toStdString();
            ++found;
        }
        // One src per cell; without the count, a page with no src at all would pass, as the loop
        // would check nothing.
        EXPECT_EQ(found, 2);
    }
}

TEST_F(GenerateTest, ZeroSizedCellsWriteNoImage) {
    Options().GenHTML = true;
    auto pic = MakePicture(7, 5, CoordColor);
    // Only the cell at row 1, column 2 has an area (7 x 5). The empty ones still take their
    // numbers, 0, 2 and 3, so its file is P_1.
    TImageSliceGrid& g = NewGrid(*pic, {0, 7}, {5, 0});
    g.CellContents[1][2].HREF = "a.html";
    g.CellContents[1][2].HasHREF = true;
    g.CellContents[1][2].ImgText = "x";
    g.CellContents[1][2].HasImgText = true;
    g.GenerateImages(Out, "P");
    EXPECT_EQ(ReadFile(Out + "/P.html"), Golden("zero_width"));
    EXPECT_EQ(Entries(Out + "/images"), std::set<std::string>{"P_1.bmp"});
}

TEST_F(GenerateTest, FileWhereTheImageFolderShouldBe) {
    Options().GenHTML = true;
    auto pic = MakePicture(30, 20, CoordColor);
    TImageSliceGrid& g = NewGrid(*pic, {10, 20}, {20});
    { std::ofstream(Out + "/images") << "not a folder"; }
    try {
        g.GenerateImages(Out, "P");
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        // The failure surfaces at the first slice's file, not earlier at the folder that cannot be
        // made.
        EXPECT_EQ(e.Message(), "Cannot create file " + Out + "/images/P_0.bmp");
    }
    EXPECT_EQ(Entries(Out), std::set<std::string>{"images"});
    EXPECT_EQ(ReadFile(Out + "/images"), "not a folder");
}

TEST_F(GenerateTest, PageThatCannotBeCreatedStopsBeforeAnyImage) {
    Options().GenHTML = true;
    auto pic = MakePicture(30, 20, CoordColor);
    TImageSliceGrid& g = NewGrid(*pic, {10, 20}, {20});
    const std::string missing = Out + "/no/such/folder";
    try {
        g.GenerateImages(missing, "P");
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        // The message names the page, not a slice, so the page is tried before the first image.
        // The missing folders are not created either, which leaves Out empty.
        EXPECT_EQ(e.Message(), "Cannot create file " + missing + "/P.html");
    }
    EXPECT_TRUE(Entries(Out).empty());
}

TEST_F(GenerateTest, TooManyColoursForGIFKeepsEarlierFiles) {
    Options().SaveAsType = 2;
    Options().GenHTML = true;
    // Cell 1 has 16 x 16 = 256 colours, cell 2 has 17 x 16 = 272.
    auto pic = MakePicture(33, 16, CoordColor);
    TImageSliceGrid& g = NewGrid(*pic, {16, 17}, {16});
    try {
        g.GenerateImages(Out, "P");
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Color table overflow");
    }
    // The first slice, at exactly 256 colours, is written and must stay readable after the
    // failure, while the page must not appear.
    EXPECT_EQ(Entries(Out + "/images"), std::set<std::string>{"P_0.gif"});
    EXPECT_EQ(SameAsRegion(DecodeGIF(Out + "/images/P_0.gif"), *pic, Bounds(0, 0, 16, 16)), "");
    EXPECT_EQ(Entries(Out), std::set<std::string>{"images"});
}

// A cell flagged as a sub-document with no grid behind it is written as a plain cell: its image file
// and its page entry, exactly as without the flag.
TEST_F(GenerateTest, CellFlaggedWithoutGridIsAPlainCell) {
    auto pic = MakePicture(20, 10, CoordColor);
    for (bool html : {true, false}) {
        SCOPED_TRACE(html ? "html" : "no html");
        Options().GenHTML = html;
        const std::string dir = html ? Out + "/images" : Out;
        TImageSliceGrid& plain = NewGrid(*pic, {10, 10}, {10});
        plain.GenerateImages(Out, "P");
        const std::string plainPage = ReadFile(Out + "/P.html");
        const std::string plainSlice = ReadFile(dir + "/P_1.bmp");
        // The flagged run must be judged by its own files; what the plain run wrote is kept in the
        // strings above.
        fs::remove_all(Out);
        fs::create_directory(Out);

        TImageSliceGrid& flagged = NewGrid(*pic, {10, 10}, {10});
        flagged.CellContents[1][2].IsSubDoc = true;
        flagged.GenerateImages(Out, "P");
        EXPECT_EQ(Stems(dir, ".bmp"), (std::vector<std::string>{"P_0", "P_1"}));
        EXPECT_FALSE(plainSlice.empty());
        EXPECT_TRUE(ReadFile(dir + "/P_1.bmp") == plainSlice) << "slice differs";
        EXPECT_EQ(ReadFile(Out + "/P.html"), plainPage);
        // The next round writes no page, so a P.html left here would be read as its page.
        fs::remove_all(Out);
        fs::create_directory(Out);
    }
}
