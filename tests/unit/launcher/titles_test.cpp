// Titles of e-book start pages reach the terminal: their control characters
// are removed, and only regular files are read for them, so a start page
// that is a FIFO or a device can neither block the launcher nor feed it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
        // Accented letters stay, in UTF-8 and Latin-1.
        {"<title>Caf\xc3\xa9 \xe9t\xe9</title>\n", "Caf\xc3\xa9 \xe9t\xe9"},
        // C1 controls go: U+009B (CSI) and U+0085 in UTF-8, raw CSI and 0x80.
        {"<title>\xc2\x9b"
         "2J\xc2\x85"
         "A\x9b"
         "31mB\x80</title>\n",
         "2JA31mB"},
        // Letters whose UTF-8 bytes include 0x80 to 0x9F, U+00A0, a
        // four-byte letter, and lone or broken sequences read as Latin-1.
        {"<title>\xc4\x81\xe2\x80\x94\xc2\xa0\xf0\x9d\x9c\x8b</title>\n",
         "\xc4\x81\xe2\x80\x94\xc2\xa0\xf0\x9d\x9c\x8b"},
        {"<title>\xc2 \xe0\x80\x9b \xc0\x9b \xed\xa0\x80</title>\n", "\xc2 \xe0 \xc0 \xed\xa0"},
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

// The title is near the top: a page is read no further than kTitleScanBytes,
// however large it is.
TEST(Titles, OnlyTheTopOfAPageIsRead) {
    TempDir t;
    ASSERT_TRUE(t.ok());
    const std::string page = t.Write("start.html", "<title>Huge</title>\n");
    std::filesystem::resize_file(page, std::uintmax_t{512} << 20);  // sparse: no disk used
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(TitleOfPage(page).value_or("<none>"), "Huge");
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "the whole page was read";

    const std::string late =
        t.Write("late.html", std::string(kTitleScanBytes, '\n') + "<title>Late</title>\n");
    EXPECT_FALSE(TitleOfPage(late).has_value());
}

}  // namespace
}  // namespace lauvika
