// Working folders with long paths: data files, scripts and output files are
// found and made there up to the system's longest path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"

namespace {

using namespace zble2e;
namespace fs = std::filesystem;

// A folder below base whose path has exactly length characters, made of
// nested folders of at most 200 characters each.
std::string NestedFolder(const std::string& base, std::size_t length) {
    std::string path = base;
    while (path.size() < length) {
        const std::size_t left = length - path.size() - 1;  // after the "/"
        // A last piece of at least 2 characters, so that none is left over.
        std::size_t piece = left > 200 ? (left - 200 < 2 ? 150 : 200) : left;
        path += "/" + std::string(piece, 'd');
    }
    fs::create_directories(path);
    return path;
}

TEST(LongPaths, ReadWriteExecfileAndOutputWorkInLongWorkingFolders) {
    const std::size_t lengths[] = {255, 256, 1000, 4000};
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        Session s;
        const std::string dir = NestedFolder(s.dir(), length);
        ASSERT_EQ(dir.size(), length);
        std::ofstream(dir + "/e.zbl") << "z = 5\n";
        std::ofstream(dir + "/t.zbl") << "x = 1:3\nwrite(x, \"d.dat\")\ny = read(\"d\")\ny\n"
                                         "execfile(\"e\")\nz\noutput(\"o.txt\", \"reset\")\n"
                                         "w = 7\nw\noutput(\"o.txt\", \"close\")\n";
        const CliRun r = RunZbl({"t.zbl"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Contents of y"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Contents of z"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::exists(dir + "/d.dat"));
        EXPECT_TRUE(fs::exists(dir + "/o.txt"));
    }
}

// A data file not found is named with the folders it was looked for in.
TEST(LongPaths, ADataFileNotFoundNamesTheFoldersTried) {
    Session s;
    const CliRun r = RunZbl({}, s.dir(), "y = read(\"nosuch\")\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Can not open data file : nosuch - looked in: " + s.dir()),
              std::string::npos)
        << r.err;
    const CliRun up = RunZbl({}, s.dir(), "y = read(\"../x\")\n");
    EXPECT_NE(up.err.find("Can not open data file : ../x - a name with .. or ~ is not looked for"),
              std::string::npos)
        << up.err;
}

// A working folder whose path is longer than the system takes in one call
// (reached by stepping down folder by folder): the note of a data file not
// found says so, since no data folder can be named from there.
TEST(LongPaths, ADataFileNotFoundInATooLongWorkingFolderSaysWhy) {
    Session s;
    const int home = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(home, 0);
    ASSERT_EQ(::chdir(s.dir().c_str()), 0);
    const std::string piece(200, 'd');
    std::size_t length = s.dir().size();
    int depth = 0;
    while (length <= PATH_MAX + 200) {
        ASSERT_EQ(::mkdir(piece.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(piece.c_str()), 0);
        length += 1 + piece.size();
        ++depth;
    }
    const CliRun r = RunZbl({}, "", "y = read(\"nosuch\")\n");
    // Up again, each folder removed on the way, so that the session's folder
    // can go as usual.
    for (; depth > 0; --depth) {
        ASSERT_EQ(::chdir(".."), 0);
        ASSERT_EQ(::rmdir(piece.c_str()), 0);
    }
    ASSERT_EQ(::fchdir(home), 0);
    ::close(home);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Can not open data file : nosuch"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the working folder's path is too long (" + std::to_string(length) +
                         " characters"),
              std::string::npos)
        << r.err;
}

}  // namespace
