// Titles of e-book start pages reach the terminal: their control characters
// are removed, and only regular files are read for them, so a start page
// that is a FIFO or a device can neither block the launcher nor feed it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>
#include <string>

#include "books.h"
#include "fixture.h"

namespace lauvika {
namespace {

using lvtest::TempDir;

TEST(Titles, ControlCharactersAreRemovedFromPageTitles) {
    const struct {
        const char* page;
        std::string title;
    } cases[] = {
        // A title that would set the terminal's window title.
        {"<title>\x1b]0;owned\x07"
         "Book</title>\n",
         "]0;ownedBook"},
        {"<title>\x1b[2J\x1b[31mRed</title>\n", "[2J[31mRed"},
        {"<title>Tab\there\x7f, bell\x07</title>\n", "Tabhere, bell"},
        // Bytes from 128 up stay: accented letters in UTF-8 and Latin-1.
        {"<title>Caf\xc3\xa9 \xe9t\xe9</title>\n", "Caf\xc3\xa9 \xe9t\xe9"},
        {"<html>\r\n<title>Lines</title>\r\n", "Lines"},
        {"<title>No line end</title>", "No line end"},
    };
    TempDir t;
    ASSERT_TRUE(t.ok());
    for (const auto& c : cases) {
        const std::string path = t.Write("start.html", c.page);
        EXPECT_EQ(TitleOfPage(path).value_or("<none>"), c.title) << c.page;
    }
}

// A FIFO (with no writer) in place of a start page is passed over at once;
// the other books are listed. Were it opened for reading, the scan would wait
// for a writer: the test then writes to it itself so that the scan ends.
TEST(Titles, OnlyRegularFilesAreReadForATitle) {
    TempDir t;
    ASSERT_TRUE(t.ok());
    t.Write("ebooks/a/start.html", "<title>Alpha</title>\n");
    t.Write("ebooks/dir/start.html/x", "<title>Directory</title>\n");
    t.Write("ebooks/fifo/x", "");
    const std::string fifo = t.dir() + "ebooks/fifo/start.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    auto scan = std::async(std::launch::async, [&] { return ScanBooks(t.dir()); });
    if (scan.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the scan waits on the FIFO";
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            const char page[] = "<title>Fifo</title>\n";
            EXPECT_GT(write(fd, page, sizeof page - 1), 0);
            close(fd);
        }
    }
    std::set<std::string> titles;
    for (const Book& b : scan.get()) titles.insert(b.title);
    EXPECT_EQ(titles, std::set<std::string>{"Alpha"});
    EXPECT_FALSE(TitleOfPage("/dev/zero").has_value());
    EXPECT_FALSE(TitleOfPage(t.dir() + "ebooks/none/start.html").has_value());
}

}  // namespace
}  // namespace lauvika
