/*
 * Checks the edges of the streams: a copy of zero bytes, a read past the end, and opening or
 * creating under a name that is no regular file. The memory stream tests run in process, while the
 * opens run in child processes, because a wrong one could block or read without end.
 */
#include "platform/base/Exceptions.h"
#include "platform/formats/Picture.h"
#include "platform/io/Streams.h"
#include "support/ChildRun.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(MemoryStream, CopyFromZeroCopiesNothing) {
    TMemoryStream src, dst;
    src.WriteInt32(7);
    // Rewound so that four bytes lie ahead: a zero count taken to mean the whole stream would
    // return 4 here.
    src.SetPosition(0);
    EXPECT_EQ(dst.CopyFrom(src, 0), 0);
    EXPECT_EQ(dst.Size(), 0);
    EXPECT_EQ(src.Position(), 0);
}

TEST(MemoryStream, ShortReadRaisesStreamReadError) {
    TMemoryStream s;
    s.WriteByte(1);
    s.SetPosition(0);
    uint8_t b[2];
    try {
        // Asks for two bytes where one is left; the short read must raise and not return a partial
        // count.
        s.ReadBuffer(b, 2);
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

namespace {

// A folder, a device reached through a link, and a pipe, each under a file's name.
struct NotAFile {
    QTemporaryDir dir;
    std::string Path(const std::string& kind, const std::string& ext) const {
        const std::string path = dir.path().toStdString() + "/" + kind + ext;
        // Stays -1 for a kind that none of the lines below knows, so a misspelt kind fails the
        // check and is not taken for a made path.
        int made = -1;
        if (kind == "folder") made = ::mkdir(path.c_str(), 0755);
        if (kind == "device") made = ::symlink("/dev/zero", path.c_str());
        if (kind == "pipe") made = ::mkfifo(path.c_str(), 0644);
        EXPECT_EQ(made, 0) << path;
        return path;
    }
};

} // namespace

TEST(FileStream, OnlyRegularFilesAreOpened) {
    // Each open runs in a child with an alarm: a pipe opened for reading would wait for ever.
    NotAFile n;
    for (const std::string kind : {"folder", "device", "pipe"}) {
        struct Open {
            const char* what;
            std::string ext;
            std::function<void(const std::string&)> open;
            const char* message;
        } opens[] = {
            {"stream", ".lmd", [](const std::string& p) { TFileStream f(p, TFileMode::fmOpenRead); },
             "Cannot open file "},
            {"memory", ".lmd", [](const std::string& p) { TMemoryStream().LoadFromFile(p); },
             "Cannot open file "},
            {"picture", ".bmp", [](const std::string& p) { TPicture().LoadFromFile(p); },
             "Cannot open file "},
            {"create", ".out", [](const std::string& p) { TFileStream f(p, TFileMode::fmCreate); },
             "Cannot create file "},
        };
        for (const Open& o : opens) {
            // The opener's name is part of the file name, as in folderstream.lmd and
            // foldermemory.lmd, because all cases share one folder and making the same name twice
            // would fail.
            const std::string path = n.Path(kind, std::string(o.what) + o.ext);
            const ChildResult r = RunInChild(
                [&] {
                    ::alarm(10);
                    o.open(path);
                    // Reached only when the open succeeded; the text then differs from the
                    // expected message plus path, and the comparison fails.
                    return std::string("opened");
                },
                {uint64_t(1) << 30, 10});
            EXPECT_TRUE(r.exited) << kind << " " << o.what << ": signal " << r.signal;
            EXPECT_EQ(r.text, o.message + path) << kind << " " << o.what;
        }
    }
}
