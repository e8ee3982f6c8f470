// Location lists, file search, temporary names and directory listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "directory.h"
#include "filesearch.h"
#include "z4dir.h"

namespace zbl {
namespace {

using Paths = std::vector<std::string>;

// A fresh directory under /tmp, removed with its contents afterwards.
class TempTree {
  public:
    // mkdtemp overwrites the six X's in place, so templ must be a writable array and not a pointer
    // to a literal. If it fails, the test is marked as failed but goes on, with a root_ that is
    // not empty, so the removal in the destructor never runs on an empty name.
    TempTree() {
        char templ[] = "/tmp/zbl-dir-test-XXXXXX";
        const char* made = mkdtemp(templ);
        EXPECT_NE(made, nullptr);
        root_ = made ? made : "/nonexistent";
    }
    // The single quotes hold because mkdtemp fills in only letters and digits. With -f a directory
    // that is already gone is no error; any other failure is reported as a test failure, since a
    // destructor should not throw.
    ~TempTree() {
        std::string cmd = "rm -rf '" + root_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    const std::string& root() const { return root_; }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }
    // The leading :: picks the POSIX function instead of this method. One level is made per call,
    // so the parent of a nested rel has to exist first.
    std::string mkdir(const std::string& rel) const {
        std::string p = path(rel);
        EXPECT_EQ(::mkdir(p.c_str(), 0700), 0) << p;
        return p;
    }
    // The unnamed stream is destroyed at the end of its statement, so the content is flushed and
    // the file closed before the path is returned. A file of the same name is truncated.
    std::string write(const std::string& rel, const std::string& content) const {
        std::string p = path(rel);
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

  private:
    std::string root_;
};

// A file that cannot be opened gives "" just like an empty one, so a comparison with "" does not
// prove that the file exists.
std::string ReadFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns a reference into the table, so assigning to its paths changes what later searches and
// expansions see.
Z4Directory& Slot(Z4DirTable& t, int group, int kind) {
    return t[DirSlot(group, kind)];
}

// ---------------------------------------------------------------- lists ---

TEST(Directory, SplitRules) {
    struct Case {
        const char* text;
        Paths entries;
    };
    // A single letter before a colon is kept as a drive. In the second case the colons after c and
    // d therefore stay, while the one between zbl and d separates two entries. Empty segments are
    // kept as empty entries, but an empty text has no entries at all.
    const Case cases[] = {
        {"c:\\zbl;d:\\data", {"c:\\zbl", "d:\\data"}},
        {"c:\\zbl:d:\\data", {"c:\\zbl", "d:\\data"}},
        // The second colon ends a segment of ten characters and splits.
        {"file:///c:/x", {"file:///c", "/x"}},
        {"server:share", {"server:share"}},
        {"http://host/zbl", {"http://host/zbl"}},
        // The exceptions are compared with case.
        {"HTTP://x", {"HTTP", "//x"}},
        // A port's colon splits.
        {"http://host:8080/z", {"http://host", "8080/z"}},
        {"/usr/lib:/opt/lib", {"/usr/lib", "/opt/lib"}},
        {"a;;b", {"a", "", "b"}},
        {";a", {"", "a"}},
        {"a;", {"a", ""}},
        {"", {}},
    };
    // The free function and getpath(text) must agree: the method stores the same entries and
    // returns their number.
    for (const Case& c : cases) {
        EXPECT_EQ(SplitLocationList(c.text), c.entries) << c.text;
        Z4Directory d;
        EXPECT_EQ(d.getpath(c.text), static_cast<zbllong>(c.entries.size())) << c.text;
        EXPECT_EQ(d.paths, c.entries) << c.text;
    }
    // A null text counts as an empty list.
    Z4Directory d;
    EXPECT_EQ(d.getpath(nullptr), 0);
}

TEST(Directory, KeysAndSlots) {
    // The home group adds no group part to its keys: lib there is "zbl4lib", while temp in the out
    // group is "zbl4outtemp".
    EXPECT_EQ(LocationKey(DirSlot(kGroupNet, kKindHome)), "zbl4nethome");
    EXPECT_EQ(LocationKey(DirSlot(kGroupHome, kKindHome)), "zbl4home");
    EXPECT_EQ(LocationKey(DirSlot(kGroupHome, kKindLib)), "zbl4lib");
    EXPECT_EQ(LocationKey(DirSlot(kGroupOut, kKindTemp)), "zbl4outtemp");
    // A slot number without a location gives an empty key.
    EXPECT_EQ(LocationKey(7), "");
    // The way back from key to slot ignores case but needs the whole key. A bare prefix or one
    // extra character at the end gives -1.
    EXPECT_EQ(LocationSlot("ZBL4OUTTEMP"), DirSlot(kGroupOut, kKindTemp));
    EXPECT_EQ(LocationSlot("zbl4SysDll"), DirSlot(kGroupSys, kKindDll));
    EXPECT_EQ(LocationSlot("zbl4"), -1);
    EXPECT_EQ(LocationSlot("zbl4outtempx"), -1);
}

TEST(Directory, GetenvAppendsSubAndJoins) {
    Properties store;
    store.setProperty("zbl4home", "/a;/b", 0);
    Z4Directory d;
    // The key is found although it was stored in lower case. The sub-directory is added to each
    // entry with a slash, and getpath() without arguments joins the entries with semicolons.
    EXPECT_EQ(d.getenv(store, "ZBL4HOME", "lib"), 2);
    EXPECT_EQ(d.paths, (Paths{"/a/lib", "/b/lib"}));
    EXPECT_EQ(d.getpath(), "/a/lib;/b/lib");
    // Absent or empty setting: an empty list.
    EXPECT_EQ(d.getenv(store, "zbl4lib", nullptr), 0);
    EXPECT_TRUE(d.paths.empty());
    store.setProperty("zbl4lib", "", 0);
    // The old entry is put in first so that the check below shows that an empty setting clears the
    // list and does not just leave it alone.
    d.paths = {"x"};
    EXPECT_EQ(d.getenv(store, "zbl4lib", nullptr), 0);
    EXPECT_TRUE(d.paths.empty());
}

TEST(Directory, LimitsRefuseLongEntriesAndLists) {
    Z4Directory d;
    // One character over the limit drops that entry alone. Its neighbours stay, and an entry of
    // exactly kMaxDirEntry characters is kept.
    std::string longEntry(kMaxDirEntry + 1, 'x');
    std::string fits(kMaxDirEntry, 'y');
    d.getpath(("/a;" + longEntry + ";" + fits).c_str());
    EXPECT_EQ(d.paths, (Paths{"/a", fits}));

    // 8000 entries of 9 characters: the joined text keeps 6553 of them
    // (6553 * 9 + 6552 separators = 65529 <= 65535; one more would be 65539).
    static_assert(kMaxDirList == 65535);
    // The whole text is 8000 * 9 + 7999 = 79999 characters, well over the list limit. The list is
    // cut after a whole entry, never inside one.
    std::string many;
    for (int i = 0; i < 8000; ++i) many.append(i ? ";" : "").append("/dir/abcd");
    d.getpath(many.c_str());
    EXPECT_EQ(d.count(), 6553);
    EXPECT_LE(d.getpath().size(), kMaxDirList);

    // An appended sub-directory counts towards the entry limit.
    Properties store;
    // The separator counts too: (kMaxDirEntry - 3) plus the four characters of "/lib" is one too
    // many, while the three of "/li" fit exactly.
    store.setProperty("zbl4home", std::string(kMaxDirEntry - 3, 'h').c_str(), 0);
    EXPECT_EQ(d.getenv(store, "zbl4home", "lib"), 0);
    EXPECT_EQ(d.getenv(store, "zbl4home", "li"), 1);
}

TEST(Directory, ReplaceExpandsReferences) {
    Z4DirTable t;
    // The referenced list has to be filled before replace runs, because the expansion reads it
    // from the same table.
    Slot(t, kGroupHome, kKindHome).paths = {"c:\\zbl", "/two"};
    // Both markers introduce a reference, and the case of the key does not matter. The one entry
    // becomes the two home entries at its own position, ahead of "c:\\extra".
    for (const char* ref : {"$zbl4home", "%ZBL4HOME"}) {
        Z4Directory& lib = Slot(t, kGroupHome, kKindLib);
        lib.paths = {ref, "c:\\extra"};
        replace(t, lib);
        EXPECT_EQ(lib.paths, (Paths{"c:\\zbl", "/two", "c:\\extra"})) << ref;
    }
    // A reference to the list itself and one to an empty list vanish; a
    // reference to no location key stays an ordinary entry.
    Z4Directory& lib = Slot(t, kGroupHome, kKindLib);
    // Six entries become five: the first and third vanish, "$nokey" stays as text, and "%zbl4home"
    // grows into two entries between its neighbours.
    lib.paths = {"$zbl4lib", "a", "$zbl4syshome", "$nokey", "%zbl4home", "b"};
    replace(t, lib);
    EXPECT_EQ(lib.paths, (Paths{"a", "$nokey", "c:\\zbl", "/two", "b"}));
}

TEST(Directory, InitWithoutSettingsFallsBack) {
    Properties store;
    Z4DirTable t;
    // The three values are the current directory, the optional temporary directories and the
    // default net address, as the results below show.
    Z4DirEnv env{"/work/here", std::nullopt, "http://net.example/z"};
    // Starts away from 1 so that the reset by initdirectories can be seen.
    tmpnum = 77;
    initdirectories(store, t, env);
    EXPECT_EQ(tmpnum, 1);

    EXPECT_EQ(Slot(t, kGroupHome, kKindHome).paths, Paths{"/work/here"});
    // Without a setting of its own, a kind of the home group takes the home list with the kind's
    // name added.
    EXPECT_EQ(Slot(t, kGroupHome, kKindLib).paths, Paths{"/work/here/lib"});
    EXPECT_EQ(Slot(t, kGroupHome, kKindDll).paths, Paths{"/work/here/dll"});
    // The out group falls back to the current directory itself, with no kind name added. Temp
    // joins it here only because the environment gives no temporary directory.
    for (int kind : {kKindData, kKindHelp, kKindProg, kKindTemp}) {
        EXPECT_EQ(Slot(t, kGroupOut, kind).paths, Paths{"/work/here"}) << kind;
    }
    EXPECT_EQ(Slot(t, kGroupNet, kKindHome).paths, Paths{"http://net.example/z"});
    EXPECT_EQ(Slot(t, kGroupNet, kKindLib).paths, Paths{"http://net.example/z/lib"});
    // The sys group has no default: without a home setting its kinds have nothing to build on.
    EXPECT_TRUE(Slot(t, kGroupSys, kKindHome).paths.empty());
    EXPECT_TRUE(Slot(t, kGroupSys, kKindLib).paths.empty());
    // Not resolved at start-up.
    for (int slot : {DirSlot(kGroupNet, kKindProg), DirSlot(kGroupHome, kKindProg),
                     DirSlot(kGroupHome, kKindTemp), DirSlot(kGroupOut, kKindLib),
                     DirSlot(kGroupOut, kKindHome)}) {
        EXPECT_TRUE(t[slot].paths.empty()) << slot;
    }

    // Written back: the 19 resolved keys, empty lists included, nothing else.
    EXPECT_EQ(store.length(), 19);
    EXPECT_EQ(store.getProperty("zbl4lib"), "/work/here/lib");
    // A key that was resolved to an empty list holds "", which differs from a key that was never
    // written and has no value.
    EXPECT_EQ(store.getProperty("zbl4syshome"), "");
    EXPECT_EQ(store.getProperty("zbl4outtemp"), "/work/here");
    EXPECT_FALSE(store.getProperty("zbl4prog").has_value());
    EXPECT_FALSE(store.getProperty("zbl4outlib").has_value());
}

TEST(Directory, InitFromSettingsAndEnvironment) {
    Properties store;
    store.setProperty("zbl4home", "c:\\zbl", 0);
    store.setProperty("ZBL4SYSHOME", "/sys1;/sys2", 0);
    store.setProperty("zbl4data", "$zbl4home;/more", 0);
    store.setProperty("zbl4outdata", "/out", 0);
    // References into the home group are still empty while the net group
    // is resolved: the net home list ends up empty, so the net kinds use the
    // default address.
    store.setProperty("zbl4nethome", "$zbl4home", 0);
    Z4DirTable t;
    initdirectories(store, t, Z4DirEnv{"/cwd", std::string("/t1;/t2"), "http://n"});

    // The kind name is joined with a forward slash even when the setting uses backslashes; the
    // entry itself is not rewritten here.
    EXPECT_EQ(Slot(t, kGroupHome, kKindLib).paths, Paths{"c:\\zbl/lib"});
    // The reference works here because the home list is already resolved when data is expanded,
    // unlike the net case above.
    EXPECT_EQ(Slot(t, kGroupHome, kKindData).paths, (Paths{"c:\\zbl", "/more"}));
    EXPECT_EQ(Slot(t, kGroupSys, kKindHelp).paths, (Paths{"/sys1/help", "/sys2/help"}));
    EXPECT_EQ(Slot(t, kGroupOut, kKindData).paths, Paths{"/out"});
    // The fallback is decided for each kind: setting zbl4outdata does not keep help from using the
    // current directory.
    EXPECT_EQ(Slot(t, kGroupOut, kKindHelp).paths, Paths{"/cwd"});
    // The environment value takes precedence over the current directory and is split like a
    // setting.
    EXPECT_EQ(Slot(t, kGroupOut, kKindTemp).paths, (Paths{"/t1", "/t2"}));
    EXPECT_TRUE(Slot(t, kGroupNet, kKindHome).paths.empty());
    EXPECT_EQ(store.getProperty("zbl4nethome"), "");
    EXPECT_EQ(Slot(t, kGroupNet, kKindLib).paths, Paths{"http://n/lib"});
    EXPECT_EQ(store.getProperty("zbl4data"), "c:\\zbl;/more");
    // Written back without escape processing: "\t" of a path stays.
    store.setProperty("zbl4help", "c:\\temp", 0);
    initdirectories(store, t, Z4DirEnv{"/cwd", std::nullopt, "http://n"});
    EXPECT_EQ(store.getProperty("zbl4help"), "c:\\temp");

    // An unknown current directory gives no fallback to it.
    Properties bare;
    Z4DirTable t2;
    initdirectories(bare, t2, Z4DirEnv{"", std::nullopt, "http://n"});
    EXPECT_TRUE(Slot(t2, kGroupHome, kKindHome).paths.empty());
    EXPECT_TRUE(Slot(t2, kGroupHome, kKindLib).paths.empty());
    EXPECT_TRUE(Slot(t2, kGroupOut, kKindTemp).paths.empty());
}

TEST(Directory, UpdateRereadsChangeableKeysOnly) {
    Properties store;
    Z4DirTable t;
    initdirectories(store, t, Z4DirEnv{"/cwd", std::nullopt, "http://n"});

    store.setProperty("zbl4outtemp", "/x;/y", 0);
    EXPECT_TRUE(directoryupdate(store, t, "ZBL4OUTTEMP"));
    EXPECT_EQ(Slot(t, kGroupOut, kKindTemp).paths, (Paths{"/x", "/y"}));
    // Emptying the setting empties the list; "/cwd", which start-up had chosen, does not come
    // back.
    store.setProperty("zbl4outtemp", "", 0);
    EXPECT_TRUE(directoryupdate(store, t, "zbl4outtemp"));
    EXPECT_TRUE(Slot(t, kGroupOut, kKindTemp).paths.empty());

    // No reference expansion and no fallback on update.
    store.setProperty("zbl4lib", "$zbl4home", 0);
    EXPECT_TRUE(directoryupdate(store, t, "zbl4lib"));
    EXPECT_EQ(Slot(t, kGroupHome, kKindLib).paths, Paths{"$zbl4home"});
    // Slots not resolved at start-up can be filled.
    store.setProperty("zbl4outlib", "/ol", 0);
    EXPECT_TRUE(directoryupdate(store, t, "zbl4outlib"));
    EXPECT_EQ(Slot(t, kGroupOut, kKindLib).paths, Paths{"/ol"});

    // Home lists, the net and sys groups and other keys are not updated.
    store.setProperty("zbl4home", "/elsewhere", 0);
    // The store really holds new values for these two keys, so the unchanged lists at the end show
    // that the update refused them.
    store.setProperty("zbl4syslib", "/elsewhere", 0);
    for (const char* key : {"zbl4home", "zbl4outhome", "zbl4syslib", "zbl4netlib", "browser"}) {
        EXPECT_FALSE(directoryupdate(store, t, key)) << key;
    }
    EXPECT_EQ(Slot(t, kGroupHome, kKindHome).paths, Paths{"/cwd"});
    EXPECT_TRUE(Slot(t, kGroupSys, kKindLib).paths.empty());
}

// ---------------------------------------------------------- file names ---

TEST(FileSearch, CanonicalNames) {
    struct Case {
        const char* dir;
        const char* name;
        const char* canonical;
    };
    // Directory and name are joined with a slash, then backslashes turn into slashes and runs of
    // slashes into one. A tab counts as "\t", a separator followed by t. A null name adds nothing,
    // not even a slash.
    const Case cases[] = {
        {"c:\\zbl\\\\lib", "x.dat", "c:/zbl/lib/x.dat"},
        {"\\\\server\\share", "x", "/server/share/x"},
        {"/a//b/", "/c", "/a/b/c"},
        {"c:\ttemp", "f", "c:/ttemp/f"},    // a tab from "\t" in a settings value
        {"d:\rx\ny", nullptr, "d:/rx/ny"},  // carriage return and line feed
        {"", "rel", "/rel"},
    };
    for (const Case& c : cases) {
        Z4Filename f;
        f.setname(c.dir, c.name);
        EXPECT_EQ(f.getname(), c.canonical) << c.dir;
    }
    Z4Filename f;
    f.setname("/lib/dir", "stats.tar");
    // The extension is appended, not exchanged. Taking it off again removes only the part from the
    // last dot, so "stats.tar" is left.
    f.setext(".lib");
    EXPECT_EQ(f.getname(), "/lib/dir/stats.tar.lib");
    EXPECT_EQ(f.getonlyfilename(false), "stats.tar.lib");
    EXPECT_EQ(f.getonlyfilename(true), "stats.tar");
    EXPECT_EQ(f.getpath(), "/lib/dir/");
    EXPECT_FALSE(f.isabspath());
    EXPECT_FALSE(f.isrelpath());
    f.setname("plain", nullptr);
    EXPECT_EQ(f.getonlyfilename(true), "plain");
    // A name without any slash is reported as lying in the current directory.
    EXPECT_EQ(f.getpath(), "./");
    f.setname("/dir/", nullptr);
    EXPECT_EQ(f.getonlyfilename(false), "");
}

// ------------------------------------------------------------ searches ---

class FileSearchTree : public ::testing::Test {
  protected:
    // Each group gets a directory of its own, so the path found tells which group answered. The
    // home list starts with an entry that does not exist, which every search reaching that group
    // has to pass over.
    void SetUp() override {
        for (const char* g : {"out", "home", "sys", "net"}) dirs_[g] = tree_.mkdir(g);
        Slot(t_, kGroupOut, kKindData).paths = {dirs_["out"]};
        Slot(t_, kGroupHome, kKindData).paths = {tree_.path("missing"), dirs_["home"]};
        Slot(t_, kGroupSys, kKindData).paths = {dirs_["sys"]};
        Slot(t_, kGroupNet, kKindData).paths = {dirs_["net"]};
        Slot(t_, kGroupSys, kKindLib).paths = {dirs_["sys"]};
    }
    // GoogleTest builds a new fixture object for each test, so files and lists do not carry over
    // from one test to the next.
    TempTree tree_;
    std::map<std::string, std::string> dirs_;
    Z4DirTable t_;
};

TEST_F(FileSearchTree, ReadingSearchOrder) {
    // The groups in the order out, home, sys, net; in each entry first the
    // name, then the name with ".dat".
    tree_.write("net/x", "net");
    // Files are only added, each one ranking ahead of those already there, so the answer moves
    // from net to sys to home to out.
    EXPECT_EQ(openfile(t_, kKindData, "x", "r"), tree_.path("net/x"));
    tree_.write("sys/x.dat", "sys");
    EXPECT_EQ(openfile(t_, kKindData, "x", "r"), tree_.path("sys/x.dat"));
    tree_.write("home/x.dat", "home");
    EXPECT_EQ(openfile(t_, kKindData, "x", "rb"), tree_.path("home/x.dat"));
    // Searches in the same way as openfile but returns the entry that holds the file, not the
    // file's path.
    EXPECT_EQ(opendir(t_, kKindData, "x", "r"), dirs_["home"]);
    tree_.write("home/x", "home");
    EXPECT_EQ(openfile(t_, kKindData, "x", "r"), tree_.path("home/x"));
    tree_.write("out/x.dat", "out");
    EXPECT_EQ(openfile(t_, kKindData, "x", "r"), tree_.path("out/x.dat"));
    EXPECT_EQ(opendir(t_, kKindData, "x", "r"), dirs_["out"]);

    // Libraries get ".lib"; other kinds no extension.
    tree_.write("sys/stats.lib", "");
    EXPECT_EQ(openfile(t_, kKindLib, "stats", "r"), tree_.path("sys/stats.lib"));
    EXPECT_EQ(opendir(t_, kKindLib, "stats", "r"), dirs_["sys"]);
    EXPECT_EQ(openfile(t_, kKindDll, "stats", "r"), std::nullopt);

    // A directory is not a file; a file that is not there is not found.
    tree_.mkdir("sys/adir");
    EXPECT_EQ(openfile(t_, kKindData, "adir", "r"), std::nullopt);
    EXPECT_EQ(openfile(t_, kKindData, "nothing", "r"), std::nullopt);
    EXPECT_EQ(opendir(t_, kKindData, "nothing", "r"), std::nullopt);
}

TEST_F(FileSearchTree, NamesWithParentOrHomeAreRefused) {
    // These files exist, and the root is added to the list below, so a refusal comes from the name
    // and not from a missing file. Two dots are refused even inside a name such as "a..b".
    tree_.write("a..b", "");
    tree_.write("home/~x", "");
    Slot(t_, kGroupHome, kKindData).paths.push_back(tree_.root());
    for (const char* name : {"a..b", "~x", "../out/x", "..", "sub/../x"}) {
        EXPECT_EQ(openfile(t_, kKindData, name, "r"), std::nullopt) << name;
        EXPECT_EQ(opendir(t_, kKindData, name, "r"), std::nullopt) << name;
        EXPECT_EQ(openfile(t_, kKindData, name, "w"), std::nullopt) << name;
    }
    EXPECT_EQ(openfile(t_, kKindData, nullptr, "r"), std::nullopt);
    // An absolute name is searched under the entries, not opened directly.
    tree_.write("abs", "");
    EXPECT_EQ(openfile(t_, kKindData, tree_.path("abs").c_str(), "r"), std::nullopt);
}

TEST_F(FileSearchTree, WritingSearchCreatesNothing) {
    // The out list of the kind only; the first place that can take the file.
    Slot(t_, kGroupOut, kKindData).paths = {tree_.path("missing"), dirs_["out"], dirs_["home"]};
    // The missing directory is passed over, and the search stops at out before it reaches home.
    EXPECT_EQ(openfile(t_, kKindData, "new.txt", "w"), tree_.path("out/new.txt"));
    EXPECT_FALSE(z4exists(tree_.path("out/new.txt").c_str()));
    // An existing file is neither truncated nor appended to by the search.
    std::string kept = tree_.write("out/old.txt", "keep me");
    for (const char* mode : {"w", "a", "wb"}) {
        EXPECT_EQ(openfile(t_, kKindData, "old.txt", mode), kept) << mode;
    }
    EXPECT_EQ(ReadFile(kept), "keep me");
    // Reading lists of other groups are not used for writing.
    Slot(t_, kGroupOut, kKindData).paths.clear();
    EXPECT_EQ(openfile(t_, kKindData, "new.txt", "w"), std::nullopt);
}

TEST_F(FileSearchTree, HelpFallsBackToTheNetAddress) {
    // No help list is filled yet, so the result is put together from the address, "/help/" and the
    // name. Nothing is looked up there.
    EXPECT_EQ(openfile(t_, kKindHelp, "mean", "r", "http://n/z"), "http://n/z/help/mean");
    EXPECT_EQ(opendir(t_, kKindHelp, "mean", "r", "http://n/z"), "http://n/z/help");
    // The address serves reading only, and the check of the name comes before the fallback.
    EXPECT_EQ(openfile(t_, kKindHelp, "mean", "w", "http://n/z"), std::nullopt);
    EXPECT_EQ(openfile(t_, kKindHelp, "~mean", "r", "http://n/z"), std::nullopt);
    Slot(t_, kGroupHome, kKindHelp).paths = {dirs_["home"]};
    tree_.write("home/mean", "help text");
    EXPECT_EQ(openfile(t_, kKindHelp, "mean", "r"), tree_.path("home/mean"));
}

TEST_F(FileSearchTree, OpenDataFileUsesTheProcessLists) {
    // SearchDataFile takes no table but reads the global z4dir, so the old lists are kept and put
    // back at the end for other tests in the process.
    Z4DirTable saved = z4dir;
    z4dir = t_;
    tree_.write("home/table.dat", "1 2\r\n3 4\r\n");
    std::FILE* f = SearchDataFile("table", "r");
    ASSERT_NE(f, nullptr);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    // The carriage return is still there: the file's bytes arrive without line-end conversion.
    EXPECT_STREQ(line, "1 2\r\n");
    std::fclose(f);
    EXPECT_EQ(SearchDataFile("../home/table.dat", "r"), nullptr);
    EXPECT_EQ(SearchDataFile("absent", "r"), nullptr);

    // Unlike the bare search with openfile, this opens the file and so creates it in the out
    // directory.
    f = SearchDataFile("made.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(ReadFile(tree_.path("out/made.txt")), "x");

    EXPECT_EQ(removedatafile("table"), 0);
    EXPECT_FALSE(z4exists(tree_.path("home/table.dat").c_str()));
    // The first call removed the only match, so the same search now finds nothing and reports -1.
    EXPECT_EQ(removedatafile("table"), -1);
    z4dir = saved;
}

// ------------------------------------------------------ temporary names ---

TEST(FileSearch, TemporaryNamesAreCreatedExclusively) {
    TempTree tree;
    Z4DirTable t;
    // The trailing backslash must not show up in the name, and only the first entry is used.
    Slot(t, kGroupOut, kKindTemp).paths = {tree.root() + "\\", "/unused"};
    tmpnum = 1;
    std::optional<std::string> first = xtmpnam(t);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, tree.path("tmp+00000001"));
    EXPECT_EQ(ReadFile(*first), "");
    struct stat st;
    // Proves that the file exists, which the empty content alone would not. The mask leaves the
    // permission bits: read and write for the owner, nothing for others.
    ASSERT_EQ(::stat(first->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(tmpnum, 2);

    // An existing name, or a link planted under it, is skipped untouched.
    tree.write("tmp+00000002", "someone else's");
    std::string target = tree.write("target", "precious");
    // The link points to an existing file, so opening it for writing would damage "precious".
    ASSERT_EQ(::symlink(target.c_str(), tree.path("tmp+00000003").c_str()), 0);
    EXPECT_EQ(xtmpnam(t), tree.path("tmp+00000004"));
    // Skipped numbers are used up as well: 2 and 3 were taken, 4 was given out, so 5 is next.
    EXPECT_EQ(tmpnum, 5);
    EXPECT_EQ(ReadFile(tree.path("tmp+00000002")), "someone else's");
    EXPECT_EQ(ReadFile(target), "precious");

    // Negative numbers keep the sign in the name.
    tmpnum = -12;
    // The sign takes the place of the plus, and the number is still padded to eight digits.
    EXPECT_EQ(xtmpnam(t), tree.path("tmp-00000012"));

    // No out-temp directory, or one that does not exist: no name.
    Slot(t, kGroupOut, kKindTemp).paths = {tree.path("missing")};
    EXPECT_EQ(xtmpnam(t), std::nullopt);
    Slot(t, kGroupOut, kKindTemp).paths.clear();
    EXPECT_EQ(xtmpnam(t), std::nullopt);
    // The counter is global, so it goes back to its starting value for other tests.
    tmpnum = 1;
}

// ------------------------------------------------ procedure directories ---

TEST(FileSearch, MacroListHandsOutADirectoryOnce) {
    Z4MacroList ml;
    ml.insert("mean", "/lib/a");
    // A name that is already known keeps its first directory and is not counted twice.
    ml.insert("mean", "/lib/b");
    EXPECT_EQ(ml.length(), 1);
    EXPECT_EQ(ml.getdir("Mean"), std::nullopt);  // exact comparison
    EXPECT_EQ(ml.getdir("mean"), "/lib/a");
    // Asking for a directory takes the entry out of the list, so the same question gets no second
    // answer.
    EXPECT_EQ(ml.getdir("mean"), std::nullopt);
    // Loaded again: known again.
    ml.insert("mean", "/lib/b");
    EXPECT_EQ(ml.getdir("mean"), "/lib/b");

    EXPECT_EQ(ml.size(), 256);
    // The list is empty at this point, so these names fill its 256 places exactly and it need not
    // grow yet. The next insert doubles it to 512.
    for (int i = 0; i < 256; ++i)
        ml.insert(std::string("p").append(std::to_string(i)).c_str(), "/d");
    EXPECT_EQ(ml.size(), 256);
    ml.insert("p256", "/d");
    EXPECT_EQ(ml.size(), 512);
    EXPECT_EQ(ml.length(), 257);
    // An entry from before the growth is still found, and handing it out lowers the length from
    // 257 to 256.
    EXPECT_EQ(ml.getdir("p17"), "/d");
    EXPECT_EQ(ml.length(), 256);
}

// ---------------------------------------------------- directory listing ---

TEST(FileSearch, PatternMatching) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // Only the first star is a wildcard, and it may stand for nothing, as with ".hlp2". Any later
    // star is an ordinary character: "a*c*" wants a name that starts with a and ends in "c*", so
    // "ac*" fits and "abc" does not. Case counts.
    const Case cases[] = {
        {"a.hlp2", "*.hlp2", true}, {"a.hlp2x", "*.hlp2", false}, {"hlp2", "*.hlp2", false},
        {".hlp2", "*.hlp2", true},  {"x.zbl", "x.zbl", true},     {"xx.zbl", "x.zbl", false},
        {"abc", "a*", true},        {"abc", "*", true},           {"abc", "a*c*", false},
        {"ac*", "a*c*", true},      {"abc", "", false},           {"ABC.zbl", "*.ZBL", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(z4matchpattern(c.name, c.pattern), c.match) << c.name << " / " << c.pattern;
    }
}

TEST(FileSearch, ListingFindsMatchingEntries) {
    TempTree tree;
    for (const char* f : {"a.hlp2", "b.hlp2", "a.hlp2x", "hlp2", "c.zbl"}) tree.write(f, "");
    std::vector<std::string> found;
    // z4findnext takes no arguments and continues the listing begun by the last z4findfirst, so
    // two listings cannot be interleaved. Each name is copied into a string at once.
    for (const char* n = z4findfirst(tree.root().c_str(), "*.hlp2"); n; n = z4findnext()) {
        found.push_back(n);
    }
    // The system returns directory entries in no fixed order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Paths{"a.hlp2", "b.hlp2"}));

    EXPECT_STREQ(z4findfirst(tree.root().c_str(), "c.zbl"), "c.zbl");
    EXPECT_EQ(z4findnext(), nullptr);
    EXPECT_EQ(z4findfirst(tree.root().c_str(), "*.none"), nullptr);
    EXPECT_EQ(z4findfirst(tree.path("missing").c_str(), "*"), nullptr);
    // A search that failed leaves nothing to continue; the earlier listing is not resumed.
    EXPECT_EQ(z4findnext(), nullptr);
}

TEST(FileSearch, DateIsACalendarDate) {
    // Zero fails the lower bound of each value, so an output that z4date left untouched would be
    // noticed.
    int d = 0, m = 0, y = 0;
    z4date(&d, &m, &y);
    // The C library's struct tm counts years from 1900 and months from 0, so an unadjusted 2024
    // would arrive as 124 and January as 0.
    EXPECT_GE(y, 2024);  // the full year, not an offset
    EXPECT_GE(m, 1);
    EXPECT_LE(m, 12);
    EXPECT_GE(d, 1);
    EXPECT_LE(d, 31);
}

}  // namespace
}  // namespace zbl
