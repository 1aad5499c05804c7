// A document saved under a link is written to the link's target; the link stays.
#include "GenerateFixture.h"

#include <gtest/gtest.h>

using namespace gentest;

// Saves a grid through a symbolic link, once with a relative and once with an absolute target,
// then checks that the link is still there, that neither folder gained an entry and that the
// target holds the new grid.
class DocumentLinks : public GenerateTest {};

TEST_F(DocumentLinks, SaveWritesThroughRelativeAndAbsoluteLinks) {
    auto picture = MakePicture(64, 48, CoordColor);
    TImageSliceGrid& grid = NewGrid(*picture, {30, 34}, {48});
    fs::create_directories(Out + "/projects");
    fs::create_directories(Out + "/work");
    const std::string target = Out + "/projects/v3.lmd";
    for (const std::string& link : {std::string("../projects/v3.lmd"), target}) {
        SCOPED_TRACE(link);
        std::ofstream(target) << "old";
        const std::string path = Out + "/work/cur.lmd";
        fs::remove(path);
        fs::create_symlink(link, path);
        grid.SaveToFile(path);
        EXPECT_EQ(fs::read_symlink(path).string(), link);
        EXPECT_EQ(Entries(Out + "/work"), std::set<std::string>{"cur.lmd"});
        EXPECT_EQ(Entries(Out + "/projects"), std::set<std::string>{"v3.lmd"});
        // This grid starts with one slice 64 wide, so 3 columns and a width of 30 can only come
        // from the loaded file.
        TImageSliceGrid& loaded = NewGrid(*picture, {64}, {48});
        loaded.LoadFromFile(target);
        EXPECT_EQ(loaded.ColCount(), 3);
        EXPECT_EQ(loaded.ColWidths(1), 30);
    }
}
